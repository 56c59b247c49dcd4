#pragma once

// Process-wide singletons created on first use.

#include "drx/Sync.h"

#include <atomic>

namespace drx {

template <class T>
class DRXSingleton {
public:
    static T* getInstance()
    {
        // The instance pointer is atomic so the unlocked fast path is no data race.
        T* instance = s_instance.load(std::memory_order_acquire);
        if (instance)
            return instance;
        DRXScopedLock lock(s_lock);
        instance = s_instance.load(std::memory_order_relaxed);
        if (!instance) {
            instance = new T;
            s_instance.store(instance, std::memory_order_release);
        }
        return instance;
    }

private:
    static inline std::atomic<T*> s_instance{nullptr};
    static inline DRXCriticalSection s_lock; // one per singleton class, made by a static initialiser
};

} // namespace drx
