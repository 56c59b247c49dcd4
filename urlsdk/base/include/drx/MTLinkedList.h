#pragma once

// The intrusive list of LinkedList.h for elements shared between threads:
// every step takes the list's spin lock, held only for the pointer changes.

#include "drx/LinkedList.h"
#include "drx/Sync.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace drx {

template <class T, class Link = DRXBaseLink<T>>
class CMTLinkedList : public CRefCountNumber {
public:
    void push_front(T* element) { Locked([&] { m_list.push_front(element); }); }
    void push_back(T* element) { Locked([&] { m_list.push_back(element); }); }

    CRefCount<T> pop_front()
    {
        CRefCount<T> element;
        Locked([&] { element = m_list.pop_front(); });
        return element;
    }
    CRefCount<T> pop_back()
    {
        CRefCount<T> element;
        Locked([&] { element = m_list.pop_back(); });
        return element;
    }

    // References handed over by the list are dropped outside the lock: the
    // last one runs the element's destructor.
    bool remove(T* element)
    {
        CRefCount<T> removed;
        Locked([&] { removed = m_list.remove(element); });
        return static_cast<bool>(removed);
    }

    // The cheap refresh of a recency list: one lock, no reference change.
    bool move_to_front(T* element)
    {
        CLockPtr lock(m_nLockWord);
        return m_list.move_to_front(element);
    }

    // The incoming element takes the linked one's place.
    void replace(T* linked, T* incoming)
    {
        CRefCount<T> replaced;
        Locked([&] { replaced = m_list.replace(linked, incoming); });
    }

    // The elements front to back, each with a reference, so a caller can walk
    // them at leisure while the list goes on changing.
    std::vector<CRefCount<T>> Snapshot() const
    {
        std::vector<CRefCount<T>> elements;
        CLockPtr lock(m_nLockWord);
        elements.reserve(m_list.GetCount());
        for (T* e = m_list.front(); e; e = m_list.next(e))
            elements.emplace_back(e);
        return elements;
    }

    int32_t GetCount() const { return m_nCount.load(); }
    bool IsEmpty() const { return GetCount() == 0; }

private:
    template <class F>
    void Locked(F&& step)
    {
        CLockPtr lock(m_nLockWord);
        step();
        m_nCount.store(static_cast<int32_t>(m_list.GetCount()));
    }

    CLinkedList<T, Link> m_list;
    std::atomic<int32_t> m_nCount{0}; // read without the lock
    mutable unsigned int m_nLockWord = 0;
};

} // namespace drx
