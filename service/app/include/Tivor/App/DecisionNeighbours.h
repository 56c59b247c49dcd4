#pragma once

namespace Tivor {

// Installs the quarantine, the engine upload and the technologies' neighbours (statistics,
// protected components) that the decisions reach, over the
// process's quarantine manager, engine client pool and engine client library. Before the
// decision manager is made; they live until the process ends.
void installDecisionNeighbours();

} // namespace Tivor
