// The coordinator's lock admits new shared holders while a writer waits, so a steady stream of
// analyses could keep an update out for ever. A waiting writer therefore closes a gate at which
// new shared holds wait. A thread that already holds the lock passes the gate (it would otherwise
// wait for the writer that waits for it), and the wait at the gate is bounded, so that a holder's
// callback running on another thread cannot tie the two together for good.
#include "CoordInternal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

constexpr auto kGateWait = std::chrono::milliseconds(200);

std::mutex gGateMutex;
std::condition_variable gGateOpen;
// Read without the mutex on every shared hold; the mutex only orders the waits at the gate.
std::atomic<uint32_t> gWaitingWriters {0};
thread_local uint32_t tlHolds;

} // namespace

extern "C" {

bool coordAcquireShared()
{
    if (GLOBAL_sincObject == nullptr)
        return false;
    if (tlHolds == 0 && gWaitingWriters.load() != 0) {
        std::unique_lock<std::mutex> lock(gGateMutex);
        gGateOpen.wait_for(lock, kGateWait, [] { return gWaitingWriters.load() == 0; });
    }
    PAdquireSyncLite(GLOBAL_sincObject);
    ++tlHolds;
    return true;
}

bool coordAcquireExclusive()
{
    if (GLOBAL_sincObject == nullptr)
        return false;
    {
        std::lock_guard<std::mutex> lock(gGateMutex);
        ++gWaitingWriters;
    }
    PAdquireSyncExclusive(GLOBAL_sincObject);
    {
        std::lock_guard<std::mutex> lock(gGateMutex);
        --gWaitingWriters;
    }
    // Readers let through now wait in the lock itself until the writer is done.
    gGateOpen.notify_all();
    ++tlHolds;
    return true;
}

void coordReleaseShared()
{
    if (tlHolds > 0)
        --tlHolds;
    PReleaseSyncLite(GLOBAL_sincObject);
}

void coordReleaseExclusive()
{
    if (tlHolds > 0)
        --tlHolds;
    PReleaseSyncExclusive(GLOBAL_sincObject);
}

} // extern "C"
