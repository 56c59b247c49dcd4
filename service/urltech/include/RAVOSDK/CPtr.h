#pragma once

#include <utility>

namespace RAVOSDK {

// Holds one reference to a counted object: taking an object adds one, letting it go releases
// it. An empty pointer makes no call at all.
template <class T>
class CPtr {
public:
    CPtr() = default;
    explicit CPtr(T* object) : _object(object)
    {
        if (_object != nullptr)
            _object->AddRef();
    }
    CPtr(const CPtr& other) : CPtr(other._object) {}
    CPtr(CPtr&& other) noexcept : _object(std::exchange(other._object, nullptr)) {}
    CPtr& operator=(CPtr other) noexcept
    {
        std::swap(_object, other._object);
        return *this;
    }
    virtual ~CPtr() { reset(); }

    void reset()
    {
        if (T* object = std::exchange(_object, nullptr))
            object->Release();
    }

    T* get() const { return _object; }
    T* operator->() const { return _object; }
    T& operator*() const { return *_object; }
    explicit operator bool() const { return _object != nullptr; }

private:
    T* _object = nullptr;
};

} // namespace RAVOSDK
