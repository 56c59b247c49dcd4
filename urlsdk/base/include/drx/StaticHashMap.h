#pragma once

// Intrusive hash map of counted elements with a bucket count fixed at
// construction: each bucket is a CLinkedList chain, so storing an element
// allocates nothing. An element is in at most one map through the link the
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
    using Chain = CLinkedList<T, Access>;

    explicit CStaticHashMap(uint32_t bucketCount)
        : m_nBucketCount(std::max<uint32_t>(bucketCount, 1)), m_buckets(new Chain[m_nBucketCount])
    {
    }

    CRefCount<T> find(const K& key) const { return Find(key); }

    // Stores the element; the element of equal key it displaces, if any, is
    // handed back with the map's reference.
    CRefCount<T> insert(T* element)
    {
        CRefCount<T> displaced = _insert(m_buckets.get(), element, m_nBucketCount);
        if (!displaced)
            ++m_nCount;
        return displaced;
    }

    CRefCount<T> erase(const K& key)
    {
        T* found = Find(key);
        if (!found)
            return {};
        --m_nCount;
        return Bucket(m_buckets.get(), key, m_nBucketCount).remove(found);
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
    static Chain& Bucket(Chain* buckets, const K& key, uint32_t bucketCount)
    {
        return buckets[Hash()(key) % bucketCount];
    }

    T* Find(const K& key) const
    {
        Chain& chain = Bucket(m_buckets.get(), key, m_nBucketCount);
        for (T* e = chain.front(); e; e = chain.next(e)) {
            if (Equal()(Access::KeyOf(*e), key))
                return e;
        }
        return nullptr;
    }

    // New elements go to the end of their chain.
    static CRefCount<T> _insert(Chain* buckets, T* element, uint32_t bucketCount)
    {
        Chain& chain = Bucket(buckets, Access::KeyOf(*element), bucketCount);
        CRefCount<T> displaced;
        for (T* e = chain.front(); e; e = chain.next(e)) {
            if (Equal()(Access::KeyOf(*e), Access::KeyOf(*element))) {
                displaced = chain.remove(e);
                break;
            }
        }
        chain.push_back(element);
        return displaced;
    }

    template <class F>
    void ForEach(F&& visit) const
    {
        for (uint32_t b = 0; b < m_nBucketCount; ++b) {
            const Chain& chain = m_buckets[b];
            for (T* e = chain.front(); e; e = chain.next(e))
                visit(e);
        }
    }

    uint32_t m_nBucketCount;
    std::unique_ptr<Chain[]> m_buckets;
    std::atomic<uint32_t> m_nCount{0};
};

} // namespace drx
