#pragma once

#include <functional>

namespace Tivor {

namespace Verdane {
class VdTaskProcessor;
}

// How the decisions reach the service's advanced-security task processor, which the
// application owns and makes only for managed products: the wiring hands the accessor to the
// action controller, tests hand in one that answers a recording processor. Without an
// accessor, or while it answers null, there is no processor.
using VdTaskProcessorAccessor = std::function<Verdane::VdTaskProcessor*()>;

} // namespace Tivor
