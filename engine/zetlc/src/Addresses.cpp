// Relative addresses, the zero-filling allocators and the prime rule of the bucket counts.
#include "Internal.h"

#include "zetheap.h"

#include <cmath>

namespace zetlc {

// Converts between addresses in a heap and 32-bit offsets from its base, with 0 standing for no
// address, and refuses what lies outside the size the heap reports. The internal helpers check a
// whole span, the exported conversions a single address. The rest hands out zeroed blocks, frees
// them through the address of the caller's pointer, and finds primes for bucket counts.
DWORD heapSize(void* heap)
{
    DWORD size = 0;
    if (heap == nullptr || !PGetInfoHeap(heap, PHEAP_INFO_SIZE, &size, sizeof size))
        return 0;
    return size;
}

unsigned char* resolve(void* heap, DWORD relative, DWORD length)
{
    const DWORD size = heapSize(heap);
    // Testing relative first keeps the subtraction from wrapping. With size 100 and relative 90,
    // length 10 passes and 11 fails.
    if (relative == 0 || relative > size || length > size - relative)
        return nullptr;
    return static_cast<unsigned char*>(heap) + relative;
}

DWORD relativeInside(void* heap, const void* absolute, DWORD length)
{
    const DWORD relative = PGetRelativeAddress(heap, absolute);
    return resolve(heap, relative, length) != nullptr ? relative : 0;
}

} // namespace zetlc

using namespace zetlc;

extern "C" {

void* PGetAbsoluteAddress(void* heap, DWORD relative)
{
    if (heap == nullptr || relative == 0)
        return nullptr;
    const uintptr_t base = reinterpret_cast<uintptr_t>(heap);
    if (base + relative < base || relative > heapSize(heap))
        return nullptr;
    return static_cast<unsigned char*>(heap) + relative;
}

DWORD PGetRelativeAddress(void* heap, const void* absolute)
{
    if (heap == nullptr || absolute == nullptr)
        return 0;
    const uintptr_t base = reinterpret_cast<uintptr_t>(heap);
    const uintptr_t at = reinterpret_cast<uintptr_t>(absolute);
    if (at < base || at - base > heapSize(heap))
        return 0;
    return static_cast<DWORD>(at - base);
}

void* PAllocateHeapEx(void* heap, DWORD size)
{
    if (heap == nullptr || size == 0)
        return nullptr;
    return PAllocateHeap(heap, PHEAP_ZERO_MEMORY, size);
}

void PFreeHeapEx(void* heap, void* variable)
{
    // The caller passes the address of its pointer, not the block, so the pointer can be cleared
    // and a second call does nothing.
    void** slot = static_cast<void**>(variable);
    if (slot == nullptr || *slot == nullptr)
        return;
    PFreeHeap(heap, *slot);
    *slot = nullptr;
}

void* PMallocEx(DWORD size)
{
    if (size == 0)
        return nullptr;
    void* block = Pmalloc(size);
    if (block != nullptr)
        std::memset(block, 0, size);
    return block;
}

void PFreeEx(void* variable)
{
    void** slot = static_cast<void**>(variable);
    if (slot == nullptr || *slot == nullptr)
        return;
    Pfree(*slot);
    *slot = nullptr;
}

DWORD CalculateNextPrimeFromSeed(DWORD seed)
{
    if (seed == 2)
        return 2;
    // The square root is taken of the candidate rounded to single precision, so that the
    // bucket counts of existing files come out the same.
    for (DWORD n = seed;; ++n) {
        if (n % 2 == 0)
            continue;
        const double s = std::sqrt(static_cast<double>(static_cast<float>(n)));
        // Below 9 an odd candidate needs no trial division, so 1, 3, 5 and 7 return at once and
        // seed 0 gives 1. Seed 8 skips 8, finds 9 divisible by 3, skips 10 and returns 11.
        if (s < 3)
            return n;
        bool prime = true;
        for (DWORD d = 3; static_cast<double>(d) <= s; d += 2) {
            if (n % d == 0) {
                prime = false;
                break;
            }
        }
        if (prime)
            return n;
    }
}

} // extern "C"
