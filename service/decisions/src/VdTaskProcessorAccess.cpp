/*
 * Keeps one process-wide accessor and calls it anew for each lookup of the Verdane task processor,
 * giving null while none is installed.
 */
#include "Tivor/Decisions/VdTaskProcessorAccess.h"

#include <mutex>

namespace Tivor {

namespace {

std::mutex accessorMutex;
VdTaskProcessorAccessor installedAccessor;

} // namespace

void setVdTaskProcessorAccessor(VdTaskProcessorAccessor accessor)
{
    std::lock_guard lock(accessorMutex);
    installedAccessor = std::move(accessor);
}

Verdane::VdTaskProcessor* vdTaskProcessor()
{
    // The accessor runs under this lock, so it must not call either function here: the mutex is
    // not recursive.
    std::lock_guard lock(accessorMutex);
    return installedAccessor ? installedAccessor() : nullptr;
}

} // namespace Tivor
