#pragma once

// Intrusive hash map of counted elements with a bucket count fixed at
// construction: each bucket is a chain through the elements' own links, so
// storing an element allocates nothing. An element is in at most one map through the link the
// Access policy names, and the policy also gives the element's key:
//   static K KeyOf(const T&); static DRXListLink& Of(T&);
// The map holds one reference on each element it stores. No lock: the owner
// serialises changes; the element count may be read at any time.

#include "drx/LinkedList.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <list>
#include <memory>

namespace drx {

// The sdbm string hash, bytes taken as signed (0xE9 enters as -23), modulo 2^32.
struct DRXStrHash {
    uint32_t operator()(const char* key) const
    {
        uint32_t h = 0;
        for (const char* p = key; *p; ++p)
            h = h * 65599u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
        return h;
    }
};

struct DRXCharEqual {
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) == 0; }
};

template <class K, class T, class Hash, class Equal, class Access>
class CStaticHashMap : public CRefCountNumber {
public:
    explicit CStaticHashMap(uint32_t bucketCount)
        : m_nBucketCount(std::max<uint32_t>(bucketCount, 1)), m_heads(new DRXListLink*[m_nBucketCount]())
    {
    }
    ~CStaticHashMap() override
    {
        for (uint32_t b = 0; b < m_nBucketCount; ++b) {
            while (DRXListLink* link = m_heads[b]) {
                T* element = Owner(*link);
                Unlink(b, *link);
                element->Release();
            }
        }
    }

    CRefCount<T> find(const K& key) const { return Find(key); }
    // The element without taking a reference: for an owner that keeps the
    // map from changing while it uses the pointer.
    T* lookup(const K& key) const { return Find(key); }

    // Stores the element at the end of its chain; the element of equal key
    // it displaces, if any, is handed back with the map's reference.
    CRefCount<T> insert(T* element)
    {
        CRefCount<T> displaced = _insert(element);
        if (!displaced)
            ++m_nCount;
        return displaced;
    }

    CRefCount<T> erase(const K& key)
    {
        uint32_t b = BucketOf(key);
        for (DRXListLink* link = m_heads[b]; link; link = link->m_pNext) {
            T* element = Owner(*link);
            if (Equal()(Access::KeyOf(*element), key)) {
                Unlink(b, *link);
                --m_nCount;
                CRefCount<T> removed;
                removed.Attach(element);
                return removed;
            }
        }
        return {};
    }

    // Every element's plain pointer, bucket by bucket, in chain order; no
    // references are taken, so the map must not change meanwhile.
    void GetAllCache(std::list<T*>& out, size_t& n) const
    {
        n = 0;
        ForEach([&](T* e) {
            out.push_back(e);
            ++n;
        });
    }

    // A clone of every element into the other map (which may then hold
    // elements of equal key only once); n counts the clones made.
    void _copyListTo(CStaticHashMap& target, uint32_t& n) const
    {
        n = 0;
        ForEach([&](T* e) {
            CRefCount<T> clone = e->Clone();
            if (!clone)
                return;
            target.insert(clone.get());
            ++n;
        });
    }

    uint32_t GetCount() const { return m_nCount.load(); }
    uint32_t GetBucketCount() const { return m_nBucketCount; }

private:
    // Chains are bare doubly linked runs from a head pointer: a bucket costs
    // one pointer, which keeps a map of many buckets small enough for the
    // processor caches.
    static T* Owner(const DRXListLink& link) { return static_cast<T*>(link.m_pOwner); }
    uint32_t BucketOf(const K& key) const { return Hash()(key) % m_nBucketCount; }

    T* Find(const K& key) const
    {
        for (DRXListLink* link = m_heads[BucketOf(key)]; link; link = link->m_pNext) {
            T* element = Owner(*link);
            if (Equal()(Access::KeyOf(*element), key))
                return element;
        }
        return nullptr;
    }

    CRefCount<T> _insert(T* element)
    {
        uint32_t b = BucketOf(Access::KeyOf(*element));
        CRefCount<T> displaced;
        DRXListLink* last = nullptr;
        for (DRXListLink* link = m_heads[b]; link;) {
            DRXListLink* next = link->m_pNext;
            if (!displaced && Equal()(Access::KeyOf(*Owner(*link)), Access::KeyOf(*element))) {
                T* old = Owner(*link);
                Unlink(b, *link);
                displaced.Attach(old);
            } else {
                last = link;
            }
            link = next;
        }
        element->AddRef();
        DRXListLink& link = Access::Of(*element);
        link.m_pOwner = element;
        link.m_pPrev = last;
        link.m_pNext = nullptr;
        (last ? last->m_pNext : m_heads[b]) = &link;
        return displaced;
    }

    void Unlink(uint32_t b, DRXListLink& link)
    {
        (link.m_pPrev ? link.m_pPrev->m_pNext : m_heads[b]) = link.m_pNext;
        if (link.m_pNext)
            link.m_pNext->m_pPrev = link.m_pPrev;
        link.m_pPrev = link.m_pNext = nullptr;
    }

    template <class F>
    void ForEach(F&& visit) const
    {
        for (uint32_t b = 0; b < m_nBucketCount; ++b) {
            for (DRXListLink* link = m_heads[b]; link; link = link->m_pNext)
                visit(Owner(*link));
        }
    }

    uint32_t m_nBucketCount;
    std::unique_ptr<DRXListLink*[]> m_heads;
    std::atomic<uint32_t> m_nCount{0};
};

} // namespace drx
