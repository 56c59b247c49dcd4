#pragma once

#include <functional>

namespace Tivor {

namespace Verdane {
class VdTaskProcessor;
}

// How the decisions reach the service's advanced-security task processor, which the
// application owns: the wiring installs the accessor, tests install a recording processor.
// Without an accessor, or while it answers null, there is no processor.
using VdTaskProcessorAccessor = std::function<Verdane::VdTaskProcessor*()>;

void setVdTaskProcessorAccessor(VdTaskProcessorAccessor accessor);
Verdane::VdTaskProcessor* vdTaskProcessor();

} // namespace Tivor
