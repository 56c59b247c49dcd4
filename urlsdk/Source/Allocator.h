#pragma once

// Memory handed out against an owner's bound: the owner may make room (or
// refuse) before it allocates, and counts what it gave until it is freed.

#include <cstddef>

namespace RAVOSDK {

class CAllocator {
public:
    virtual ~CAllocator() = default;
    virtual void* Allocate(size_t size) = 0;
    // Frees p (nothing for null) and clears it; size is what was asked for.
    virtual void Free(void*& p, size_t size) = 0;
};

} // namespace RAVOSDK
