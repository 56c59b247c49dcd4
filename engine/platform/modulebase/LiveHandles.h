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

// A module's registry of T. It is built in static storage on first use and never destroyed:
// another library's exit step (the server freeing the instances left) may still hand a handle
// back after this module's statics would be gone. With no handle left it holds no memory of
// its own, so unloading the module leaves nothing behind.
template <class T>
LiveHandles<T>& moduleHandles()
{
    alignas(LiveHandles<T>) static unsigned char storage[sizeof(LiveHandles<T>)];
    static LiveHandles<T>* const handles = new (storage) LiveHandles<T>;
    return *handles;
}

} // namespace hxengine
