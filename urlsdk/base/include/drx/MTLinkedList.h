#pragma once

// Intrusive, spin-locked list of counted elements. Elements derive from
// DRXListLink; the list holds one reference on each.

#include "drx/RefCount.h"
#include "drx/Sync.h"

#include <atomic>
#include <cstdint>

namespace drx {

struct DRXListLink {
    DRXListLink* m_pPrev = nullptr;
    DRXListLink* m_pNext = nullptr;
};

template <class T>
class CMTLinkedList : public CRefCountNumber {
public:
    CMTLinkedList()
    {
        m_head.m_pNext = &m_tail;
        m_tail.m_pPrev = &m_head;
    }
    ~CMTLinkedList() override
    {
        while (pop_front()) {
        }
    }

    void push_back(T* element)
    {
        element->AddRef();
        CLockPtr lock(m_nLockWord);
        DRXListLink& link = *element;
        link.m_pPrev = m_tail.m_pPrev;
        link.m_pNext = &m_tail;
        m_tail.m_pPrev->m_pNext = &link;
        m_tail.m_pPrev = &link;
        m_nCount.fetch_add(1);
    }

    CRefCount<T> pop_front()
    {
        CRefCount<T> result;
        CLockPtr lock(m_nLockWord);
        if (m_nCount.load() == 0)
            return result;
        DRXListLink* link = m_head.m_pNext;
        m_head.m_pNext = link->m_pNext;
        link->m_pNext->m_pPrev = &m_head;
        link->m_pPrev = link->m_pNext = nullptr;
        m_nCount.fetch_sub(1);
        result.Attach(&static_cast<T&>(*link));
        return result;
    }

    int32_t GetCount() const { return m_nCount.load(); }
    bool IsEmpty() const { return GetCount() == 0; }

private:
    DRXListLink m_head;
    DRXListLink m_tail;
    std::atomic<int32_t> m_nCount{0};
    unsigned int m_nLockWord = 0;
};

} // namespace drx
