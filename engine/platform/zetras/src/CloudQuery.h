// The engine's cloud file query, as the query objects reach it.
#pragma once

#include "FileQuery.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Zetras {

// Asks the cloud about the files on the engine's channel, in as few packets as the packet's
// file count allows. A failure leaves every verdict zero and is reported through the
// module's failure notice, at most once a minute whichever engine met it. After a failure the
// engine asks nothing for a pause (CloudBackOff): those calls fail at once, the same way.
std::uint32_t askCloud(void* engine, const FileHashes* files, std::size_t count, std::vector<Verdict>& verdicts);

} // namespace Zetras
