#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace Tivor::Kpi {

// A named group the locks of one module are made from, as the kernel's lock groups are.
struct LockGroup {
    std::string name;
};

// A lock held only for a few instructions: waiters spin instead of sleeping.
class SpinLock {
public:
    void lock() noexcept
    {
        while (_flag.test_and_set(std::memory_order_acquire))
            _flag.wait(true, std::memory_order_relaxed);
    }
    bool try_lock() noexcept { return !_flag.test_and_set(std::memory_order_acquire); }
    void unlock() noexcept
    {
        _flag.clear(std::memory_order_release);
        _flag.notify_one();
    }

private:
    std::atomic_flag _flag;
};

enum class LockKind { Group, Mutex, RwLock, Spin };

// Each returns null when the test hook refuses, as a kernel allocation can fail.
LockGroup* lockGroupAlloc(const char* name);
void lockGroupFree(LockGroup* group);
std::mutex* mutexAlloc(LockGroup* group);
void mutexFree(LockGroup* group, std::mutex* mutex);
std::shared_mutex* rwLockAlloc(LockGroup* group);
void rwLockFree(LockGroup* group, std::shared_mutex* lock);
SpinLock* spinAlloc(LockGroup* group);
void spinFree(LockGroup* group, SpinLock* lock);

// Tests make chosen lock creations fail: the hook gets the group's name (or the name of the
// group being made) and the kind, and returns false to fail. An empty function lets all through.
void setLockHook(std::function<bool(const std::string& group, LockKind kind)> hook);

} // namespace Tivor::Kpi
