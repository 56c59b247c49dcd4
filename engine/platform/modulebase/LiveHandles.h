// The handles this module gave out and has not yet taken back. Callers hand handles in
// as untyped pointers; a stale or foreign one is answered with an error instead of
// being dereferenced.
#pragma once

#include <mutex>
#include <new>
#include <set>
#include <utility>

namespace hxengine {

template <class T>
class LiveHandles {
public:
    // A new registered object; null when it cannot be made or registered.
    template <class... Args>
    T* create(Args&&... args)
    {
        T* created = new (std::nothrow) T(std::forward<Args>(args)...);
        if (created != nullptr && !add(created)) {
            delete created;
            created = nullptr;
        }
        return created;
    }
    bool add(T* handle)
    {
        std::lock_guard<std::mutex> guard(lock_);
        try {
            return live_.insert(handle).second;
        } catch (...) {
            return false;
        }
    }
    T* find(void* handle)
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto found = live_.find(static_cast<T*>(handle));
        return found == live_.end() ? nullptr : *found;
    }
    T* take(void* handle)
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto found = live_.find(static_cast<T*>(handle));
        if (found == live_.end())
            return nullptr;
        T* taken = *found;
        live_.erase(found);
        return taken;
    }

private:
    std::mutex lock_;
    std::set<T*> live_;
};

} // namespace hxengine
