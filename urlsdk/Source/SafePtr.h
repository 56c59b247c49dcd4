#pragma once

// A replaceable shared object (a map, a list) that readers copy out and keep
// while they use it: swapping it takes a spin lock only for the pointer
// exchange, and the object replaced lives on until its last reader lets go.

#include "drx/RefCount.h"
#include "drx/Sync.h"

namespace RAVOSDK {

template <class T>
class CSafePtr {
public:
    void Set(const CRefCount<T>& object)
    {
        CRefCount<T> replaced;
        CRefCount<T> incoming = object;
        {
            drx::CLockPtr lock(m_nLock);
            replaced.swap(m_object);
            m_object.swap(incoming);
        }
        // The replaced object is released outside the lock: its destructor may be long.
    }

    void Get(CRefCount<T>& out)
    {
        CRefCount<T> copy;
        {
            drx::CLockPtr lock(m_nLock);
            copy = m_object;
        }
        out.swap(copy);
    }

private:
    unsigned int m_nLock = 0;
    CRefCount<T> m_object;
};

} // namespace RAVOSDK
