#pragma once

// Reference counting of the URL SDK base library. Objects start with a count of
// 0; the holder that first takes them brings it to 1.

#include <atomic>
#include <cstdint>
#include <utility>

class CRefCountNumber {
public:
    CRefCountNumber() = default;
    CRefCountNumber(const CRefCountNumber&) = delete;
    CRefCountNumber& operator=(const CRefCountNumber&) = delete;
    virtual ~CRefCountNumber() = default;

    int32_t AddRef() { return m_nRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }

    // The release from 1 to 0 sets the count back to 1 before deleting, so a
    // destructor that takes and drops a temporary reference cannot recurse.
    int32_t Release()
    {
        int32_t before = m_nRefCount.fetch_sub(1, std::memory_order_acq_rel);
        if (before == 1) {
            m_nRefCount.store(1, std::memory_order_relaxed);
            delete this;
            return 0;
        }
        return before - 1;
    }

    int32_t GetRefCount() const { return m_nRefCount.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> m_nRefCount{0};
};

// Holder of one counted reference (or of none). Works over any type with
// AddRef and Release.
template <class T>
class CRefCount {
public:
    CRefCount() = default;
    CRefCount(T* p) : m_p(p) // NOLINT: implicit by design, as a raw pointer converts to its holder
    {
        if (m_p)
            m_p->AddRef();
    }
    CRefCount(const CRefCount& other) : CRefCount(other.m_p) {}
    CRefCount(CRefCount&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    template <class U>
    CRefCount(const CRefCount<U>& other) : CRefCount(static_cast<T*>(other.get()))
    {
    }
    ~CRefCount() { reset(); }

    CRefCount& operator=(const CRefCount& other)
    {
        CRefCount copy(other);
        swap(copy);
        return *this;
    }
    CRefCount& operator=(CRefCount&& other) noexcept
    {
        CRefCount moved(std::move(other));
        swap(moved);
        return *this;
    }
    CRefCount& operator=(T* p)
    {
        CRefCount copy(p);
        swap(copy);
        return *this;
    }

    // Takes over a reference the caller already owns (no AddRef).
    void Attach(T* p)
    {
        reset();
        m_p = p;
    }
    // Gives up the reference without releasing it.
    T* Detach() { return std::exchange(m_p, nullptr); }

    void reset()
    {
        if (T* p = std::exchange(m_p, nullptr))
            p->Release();
    }
    void swap(CRefCount& other) noexcept { std::swap(m_p, other.m_p); }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    bool operator==(std::nullptr_t) const { return m_p == nullptr; }
    bool operator==(const CRefCount& other) const { return m_p == other.m_p; }

private:
    T* m_p = nullptr;
};

namespace drx {

// Counting smart pointer over any object with an atomic 32-bit count (AddRef/Release).
template <class T>
class CSmartPtr : public CRefCount<T> {
public:
    using CRefCount<T>::CRefCount;
    using CRefCount<T>::operator=;
};

} // namespace drx
