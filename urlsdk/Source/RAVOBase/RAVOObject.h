#pragma once

// Objects that cross the exported interface. Their count is 64 bits wide and
// changed with sequentially consistent atomics, because a host may release a
// handle on another thread than the one that received it. Objects that stay
// inside the library use the base library's 32-bit CRefCountNumber instead.

#include <atomic>
#include <cstdint>
#include <utility>

namespace RAVOSDK {

class IObject {
public:
    virtual int64_t AddRef() = 0;
    virtual int64_t Release() = 0;
    virtual ~IObject() = default;
};

// Makes T counted. A new object starts at 0; its creator takes it to 1.
template <class T>
class CObject final : public T {
public:
    template <class... Args>
    explicit CObject(Args&&... args) : T(std::forward<Args>(args)...)
    {
    }

    int64_t AddRef() override { return m_nCount.fetch_add(1) + 1; }
    int64_t Release() override
    {
        int64_t before = m_nCount.fetch_sub(1);
        if (before == 1)
            delete this;
        return before - 1;
    }
    int64_t GetCount() const { return m_nCount.load(); }

private:
    std::atomic<int64_t> m_nCount{0};
};

// Holds one reference. Taking a pointer in adds the new reference before it
// drops the old one, so assigning an object to its own holder is safe.
template <class T>
class CPtr {
public:
    CPtr() = default;
    CPtr(T* p) : m_p(p) // NOLINT: a raw pointer converts to its holder, as in the base library
    {
        if (m_p)
            m_p->AddRef();
    }
    CPtr(const CPtr& other) : CPtr(other.m_p) {}
    CPtr(CPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    virtual ~CPtr()
    {
        if (m_p)
            m_p->Release();
    }
    CPtr& operator=(T* p)
    {
        if (p)
            p->AddRef();
        T* old = std::exchange(m_p, p);
        if (old)
            old->Release();
        return *this;
    }
    CPtr& operator=(const CPtr& other) { return *this = other.m_p; }
    CPtr& operator=(CPtr&& other) noexcept
    {
        if (this != &other) {
            T* old = std::exchange(m_p, std::exchange(other.m_p, nullptr));
            if (old)
                old->Release();
        }
        return *this;
    }

    // Hands the reference out without changing the count.
    T* Detach() { return std::exchange(m_p, nullptr); }
    // Takes over a reference the caller owns.
    void Attach(T* p)
    {
        T* old = std::exchange(m_p, p);
        if (old)
            old->Release();
    }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

// A new counted T with the creator's one reference in a holder.
template <class T, class... Args>
CPtr<T> MakeObject(Args&&... args)
{
    CPtr<T> holder;
    auto* object = new CObject<T>(std::forward<Args>(args)...);
    object->AddRef();
    holder.Attach(object);
    return holder;
}

} // namespace RAVOSDK
