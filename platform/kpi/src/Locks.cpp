/*
 * Hands out heap-allocated locks, each request first put to an optional hook that may refuse it.
 * The typed allocators share one template, which needs a group because the hook judges by the
 * group's name, while a new group is judged by its own name. Freeing is a plain delete and does
 * not consult the hook.
 */
#include "Tivor/Kpi/Locks.h"

namespace Tivor::Kpi {

namespace {
std::mutex hookMutex;
std::function<bool(const std::string&, LockKind)> lockHook;

bool allowed(const std::string& group, LockKind kind)
{
    // The mutex stays held while the hook runs, so a hook must not allocate locks here or replace
    // itself.
    std::lock_guard lock(hookMutex);
    return !lockHook || lockHook(group, kind);
}

template <typename Lock>
Lock* make(LockGroup* group, LockKind kind)
{
    if (group == nullptr || !allowed(group->name, kind))
        return nullptr;
    return new Lock;
}
} // namespace

LockGroup* lockGroupAlloc(const char* name)
{
    if (!allowed(name, LockKind::Group))
        return nullptr;
    return new LockGroup{name};
}

void lockGroupFree(LockGroup* group)
{
    delete group;
}

std::mutex* mutexAlloc(LockGroup* group)
{
    return make<std::mutex>(group, LockKind::Mutex);
}

void mutexFree(LockGroup*, std::mutex* mutex)
{
    delete mutex;
}

std::shared_mutex* rwLockAlloc(LockGroup* group)
{
    return make<std::shared_mutex>(group, LockKind::RwLock);
}

void rwLockFree(LockGroup*, std::shared_mutex* lock)
{
    delete lock;
}

SpinLock* spinAlloc(LockGroup* group)
{
    return make<SpinLock>(group, LockKind::Spin);
}

void spinFree(LockGroup*, SpinLock* lock)
{
    delete lock;
}

void setLockHook(std::function<bool(const std::string&, LockKind)> hook)
{
    std::lock_guard lock(hookMutex);
    lockHook = std::move(hook);
}

} // namespace Tivor::Kpi
