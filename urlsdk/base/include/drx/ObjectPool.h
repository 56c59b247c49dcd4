#pragma once

// A process-wide free list of counted objects: an object whose last
// reference goes away returns to its pool instead of the heap, and the pool
// keeps at most a bounded number of them. The lock is a spin lock held for a
// few instructions; objects are built and deleted outside it.

#include <atomic>
#include <cstdint>

namespace drx {

class CObjectPoolBase {
public:
    static int32_t s_nDefaultMax;
};

inline int32_t CObjectPoolBase::s_nDefaultMax = 100;

template <class T>
class CObjectPool;

// Base of a pooled object. m_pPoolLink names the owning pool while the object
// is in use and links the free list while it lies in the pool.
template <class T>
class CPooledObject {
public:
    CPooledObject() = default;
    CPooledObject(const CPooledObject&) = delete;
    CPooledObject& operator=(const CPooledObject&) = delete;
    virtual ~CPooledObject() = default;

    int32_t AddRef() { return m_nRefCount.fetch_add(1) + 1; }
    int32_t Release()
    {
        int32_t before = m_nRefCount.fetch_sub(1);
        if (before == 1) {
            if (auto* pool = static_cast<CObjectPool<T>*>(m_pPoolLink))
                pool->Free(static_cast<T*>(this));
            else
                delete static_cast<T*>(this);
        }
        return before - 1;
    }
    int32_t GetRefCount() const { return m_nRefCount.load(); }

private:
    friend class CObjectPool<T>;
    std::atomic<int32_t> m_nRefCount{0};
    void* m_pPoolLink = nullptr;
};

template <class T>
class CObjectPool : public CObjectPoolBase {
public:
    CObjectPool() = default;
    CObjectPool(const CObjectPool&) = delete;
    CObjectPool& operator=(const CObjectPool&) = delete;

    virtual ~CObjectPool()
    {
        for (;;) {
            Lock();
            T* object = m_pHead;
            if (!object) {
                Unlock();
                return;
            }
            m_pHead = static_cast<T*>(object->m_pPoolLink);
            --m_nCount;
            Unlock();
            object->m_pPoolLink = nullptr;
            delete object;
        }
    }

    // A recycled object reset with Construct, or a new one; never null. The
    // count is 0: the first holder takes it to 1.
    T* Alloc()
    {
        Lock();
        if (T* object = m_pHead) {
            m_pHead = static_cast<T*>(object->m_pPoolLink);
            --m_nCount;
            Unlock();
            object->m_pPoolLink = this;
            // The extra reference keeps Construct's own holders from
            // returning the object to the pool while it is reset.
            object->m_nRefCount.fetch_add(1);
            object->Construct();
            object->m_nRefCount.fetch_sub(1);
            return object;
        }
        Unlock();
        T* object = new T;
        object->m_pPoolLink = this;
        return object;
    }

    virtual void Free(T* object)
    {
        Lock();
        if (m_nCount < *m_pMax) {
            object->m_pPoolLink = m_pHead;
            m_pHead = object;
            ++m_nCount;
            Unlock();
            return;
        }
        Unlock();
        object->m_nRefCount.fetch_add(1);
        object->m_pPoolLink = nullptr;
        delete object;
    }

    int32_t GetFreeCount() const { return m_nCount; }

private:
    void Lock()
    {
        uint32_t expected = 0;
        while (!m_nLock.compare_exchange_weak(expected, 1, std::memory_order_acquire))
            expected = 0;
    }
    void Unlock() { m_nLock.store(0, std::memory_order_release); }

    T* m_pHead = nullptr;
    std::atomic<uint32_t> m_nLock{0};
    int32_t m_nCount = 0;
    int32_t* m_pMax = &s_nDefaultMax;
};

template <class T>
class CObjectPoolAllocator {
public:
    static CObjectPool<T> s_ObjectPool;
};

template <class T>
CObjectPool<T> CObjectPoolAllocator<T>::s_ObjectPool;

} // namespace drx
