// Shared by the containers and the store: checked lookups in a heap whose bytes come from a
// file, and unaligned little-endian words (records in the region are packed).
#pragma once

#include "zetlc.h"

#include <cstring>

namespace zetlc {

DWORD heapSize(void* heap);

// The `length` bytes at `relative`, or nullptr when they do not lie wholly inside the heap.
// PGetAbsoluteAddress lets an address equal to the heap's end resolve, which is right for an
// end marker but not for something that is read, so every read goes through here.
unsigned char* resolve(void* heap, DWORD relative, DWORD length);

// The relative address of `length` bytes at `absolute` when they lie wholly inside the heap, else 0.
DWORD relativeInside(void* heap, const void* absolute, DWORD length);

inline DWORD load32(const unsigned char* p, DWORD word = 0)
{
    DWORD v;
    std::memcpy(&v, p + 4 * word, sizeof v);
    return v;
}

inline void store32(unsigned char* p, DWORD word, DWORD v)
{
    std::memcpy(p + 4 * word, &v, sizeof v);
}

template <typename T>
T* newHandle()
{
    return static_cast<T*>(PMallocEx(sizeof(T)));
}

} // namespace zetlc
