// Which values are live analysis systems. A handle check never reads through the value it is
// given: a freed record may already belong to someone else, and a stray value may point at
// memory that cannot be read. The last freed values are remembered, bounded, so that a late
// call on a freed handle is told so (13) rather than "not a handle" (11).
#include "AnalysisSystem.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <unordered_set>

namespace zetas {
namespace {

constexpr size_t kFreedRemembered = 256;

struct Registry {
    std::mutex lock;
    std::unordered_set<const void*> live;
    std::deque<const void*> freed;
};

Registry& registry()
{
    static Registry* r = new Registry; // outlives every instance freed from a static destructor
    return *r;
}

} // namespace

uint32_t checkHandle(const void* handle)
{
    if (handle == nullptr)
        return kMissing;
    Registry& r = registry();
    std::lock_guard hold(r.lock);
    if (r.live.count(handle) != 0)
        return kOk;
    if (std::find(r.freed.begin(), r.freed.end(), handle) != r.freed.end())
        return kFreedHandle;
    return kNotHandle;
}

void registerLive(AnalysisSystem* system)
{
    Registry& r = registry();
    std::lock_guard hold(r.lock);
    r.freed.erase(std::remove(r.freed.begin(), r.freed.end(), system), r.freed.end());
    r.live.insert(system);
}

bool retire(AnalysisSystem* system)
{
    Registry& r = registry();
    std::lock_guard hold(r.lock);
    if (r.live.erase(system) == 0)
        return false;
    r.freed.push_back(system);
    if (r.freed.size() > kFreedRemembered)
        r.freed.pop_front();
    return true;
}

} // namespace zetas

// The number of live analysis systems, for tests that check nothing is left behind.
ZETAS_C uint32_t ZETAS_LiveHandleCount(void)
{
    zetas::Registry& r = zetas::registry();
    std::lock_guard hold(r.lock);
    return static_cast<uint32_t>(r.live.size());
}
