#pragma once

// Intrusive doubly linked list of counted elements, without a lock of its
// own. An element carries one DRXListLink per list it can be in; the Link
// policy tells the list which one (by default the element is its own link).
// The list holds one reference on each element it links, so an element
// lives at least as long as it is linked.

#include "drx/RefCount.h"

#include <cstdint>

namespace drx {

struct DRXListLink {
    DRXListLink* m_pPrev = nullptr;
    DRXListLink* m_pNext = nullptr;
    void* m_pOwner = nullptr; // the element, as the list that linked it sees it

    bool IsLinked() const { return m_pPrev != nullptr && m_pNext != nullptr; }
};

template <class T>
struct DRXBaseLink {
    static DRXListLink& Of(T& element) { return element; }
};

template <class T, DRXListLink T::*Member>
struct DRXMemberLink {
    static DRXListLink& Of(T& element) { return element.*Member; }
};

template <class T, class Link = DRXBaseLink<T>>
class CLinkedList : public CRefCountNumber {
public:
    CLinkedList()
    {
        m_head.m_pNext = &m_tail;
        m_tail.m_pPrev = &m_head;
    }
    ~CLinkedList() override { clear(); }

    void push_front(T* element) { LinkBefore(m_head.m_pNext, element); }
    void push_back(T* element) { LinkBefore(&m_tail, element); }

    CRefCount<T> pop_front() { return m_nCount == 0 ? CRefCount<T>() : Unlink(*m_head.m_pNext); }
    CRefCount<T> pop_back() { return m_nCount == 0 ? CRefCount<T>() : Unlink(*m_tail.m_pPrev); }

    // Unlinks the element when this list's link of it is set, handing over
    // the list's reference; empty when it was not linked.
    CRefCount<T> remove(T* element)
    {
        DRXListLink& link = Link::Of(*element);
        return link.IsLinked() ? Unlink(link) : CRefCount<T>();
    }

    // The incoming element takes the linked one's place; the list's reference
    // to the linked one is handed over.
    CRefCount<T> replace(T* linked, T* incoming)
    {
        LinkBefore(&Link::Of(*linked), incoming);
        return remove(linked);
    }

    // Moves a linked element to the front, its reference staying with the
    // list; false when it is not linked.
    bool move_to_front(T* element)
    {
        DRXListLink& link = Link::Of(*element);
        if (!link.IsLinked())
            return false;
        link.m_pPrev->m_pNext = link.m_pNext;
        link.m_pNext->m_pPrev = link.m_pPrev;
        link.m_pPrev = &m_head;
        link.m_pNext = m_head.m_pNext;
        m_head.m_pNext->m_pPrev = &link;
        m_head.m_pNext = &link;
        return true;
    }

    // Walking without taking references: only while nothing changes the list.
    T* front() const { return m_nCount == 0 ? nullptr : Owner(*m_head.m_pNext); }
    T* back() const { return m_nCount == 0 ? nullptr : Owner(*m_tail.m_pPrev); }
    T* next(T* element) const
    {
        DRXListLink* n = Link::Of(*element).m_pNext;
        return n == &m_tail ? nullptr : Owner(*n);
    }
    T* prev(T* element) const
    {
        DRXListLink* p = Link::Of(*element).m_pPrev;
        return p == &m_head ? nullptr : Owner(*p);
    }

    uint32_t GetCount() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }

    void clear()
    {
        while (pop_front()) {
        }
    }

private:
    static T* Owner(const DRXListLink& link) { return static_cast<T*>(link.m_pOwner); }

    void LinkBefore(DRXListLink* before, T* element)
    {
        element->AddRef();
        DRXListLink& link = Link::Of(*element);
        link.m_pOwner = element;
        link.m_pPrev = before->m_pPrev;
        link.m_pNext = before;
        before->m_pPrev->m_pNext = &link;
        before->m_pPrev = &link;
        ++m_nCount;
    }

    CRefCount<T> Unlink(DRXListLink& link)
    {
        link.m_pPrev->m_pNext = link.m_pNext;
        link.m_pNext->m_pPrev = link.m_pPrev;
        link.m_pPrev = link.m_pNext = nullptr;
        --m_nCount;
        CRefCount<T> element;
        element.Attach(Owner(link));
        return element;
    }

    DRXListLink m_head;
    DRXListLink m_tail;
    uint32_t m_nCount = 0;
};

} // namespace drx
