// Building the store object on a region: formatting a new store, attaching to an existing
// one (whose bytes came from a file and are checked before anything in them is followed),
// resetting it and saving the region.
#include "Blocks.h"
#include "SCacheObject.h"

#include "zetheap.h"

using namespace zetlc;

namespace {

DWORD overhead(void* heap)
{
    DWORD b = 20;
    PGetInfoHeap(heap, PHEAP_INFO_OVERHEAD, &b, sizeof b);
    return b;
}

// A hash needs two buckets at least; a region too small for its data size still gets a store,
// which then answers that it is full.
DWORD atLeastTwo(DWORD buckets)
{
    return buckets < 2 ? 2 : buckets;
}

// Bucket counts follow the heap's size so that the sets stay short (32-bit arithmetic).
DWORD uniqueBuckets(DWORD heapBytes, DWORD b, DWORD dataSize)
{
    const DWORD per = (dataSize + 4 * b) * 10 + b + 574;
    return atLeastTwo(CalculateNextPrimeFromSeed(per == 0 ? 0 : ((heapBytes * 16) / 20) / per));
}

DWORD quickBuckets(DWORD heapBytes, DWORD b)
{
    const DWORD per = 11 * b + 124;
    return atLeastTwo(CalculateNextPrimeFromSeed(per == 0 ? 0 : ((heapBytes * 4) / 20) / per));
}

void releaseHandles(SCACHE* s)
{
    DestroyHashP(0, &s->unique);
    DestroyHashP(0, &s->quick);
    DestroyDLinkP(0, &s->lru);
    DestroyDLinkP(0, &s->expiry);
}

// Creates the four containers in their fixed order; on failure nothing of them is left.
ZETRESULT createContainers(SCACHE* s, DWORD dataSize)
{
    const DWORD heapBytes = heapSize(s->heap);
    const DWORD b = overhead(s->heap);
    ZETRESULT r = CreateNewHashP(uniqueBuckets(heapBytes, b, dataSize), kSetStep, uniqueMatches, s->heap, &s->unique);
    if (r == ZETLC_OK)
        r = CreateNewHashP(quickBuckets(heapBytes, b), kSetStep, quickMatches, s->heap, &s->quick);
    if (r == ZETLC_OK)
        r = CreateNewDLinkP(s->heap, &s->lru);
    if (r == ZETLC_OK)
        r = CreateNewDLinkP(s->heap, &s->expiry);
    if (r != ZETLC_OK) {
        DestroyHashP(1, &s->unique);
        DestroyHashP(1, &s->quick);
        DestroyDLinkP(1, &s->lru);
        DestroyDLinkP(1, &s->expiry);
    }
    return r;
}

void recordContainers(SCACHE* s)
{
    DWORD relative = 0;
    GetSerialHashP(s->unique, &relative);
    put(s->header, kHdrUnique, relative);
    GetSerialHashP(s->quick, &relative);
    put(s->header, kHdrQuick, relative);
    GetSerialDLinkP(s->lru, &relative);
    put(s->header, kHdrLru, relative);
    GetSerialDLinkP(s->expiry, &relative);
    put(s->header, kHdrExpiry, relative);
}

SCACHE* newStore(DWORD mode, const ZETLC_MAPPING* mapping)
{
    auto* s = static_cast<SCACHE*>(PMallocEx(sizeof(SCACHE)));
    if (s == nullptr)
        return nullptr;
    s->mode = mode;
    s->mapping = *mapping;
    s->header = static_cast<unsigned char*>(mapping->view);
    return s;
}

// What the header says about the region must match the region we mapped, or offsets in it
// could lead outside the view.
bool headerFits(const ZETLC_MAPPING* mapping)
{
    if (mapping->view == nullptr || mapping->size < 2 * SCACHE_HEAP_OFFSET)
        return false;
    const auto* h = static_cast<const unsigned char*>(mapping->view);
    if (get(h, kHdrMagic) != SCACHE_MAGIC || get(h, kHdrSize) != mapping->size
        || get(h, kHdrHeapOffset) != SCACHE_HEAP_OFFSET)
        return false;
    void* heap = static_cast<unsigned char*>(mapping->view) + SCACHE_HEAP_OFFSET;
    // The heap's lists come from the file too: checked whole before anything walks them.
    return PValidateHeap(heap, 0) && heapSize(heap) == mapping->size - SCACHE_HEAP_OFFSET && PCheckHeap(heap);
}

} // namespace

extern "C" {

BOOL IsValidColourConfig(const ZETLC_COLOUR_CONFIG* colour)
{
    return colour != nullptr && colour->dwLifetime != 0 && colour->bPercent <= 100;
}

BOOL IsValidConfig(const ZETLC_CONFIG* config)
{
    if (config == nullptr || config->folder == nullptr || config->folder[0] == '\0' || config->size < 8192
        || config->size % 4096 != 0 || config->dataSize == 0)
        return 0;
    for (const ZETLC_COLOUR_CONFIG& colour : config->colours) {
        if (!IsValidColourConfig(&colour))
            return 0;
    }
    return 1;
}

ZETRESULT CreateNew(DWORD mode, const ZETLC_MAPPING* mapping, const ZETLC_CONFIG* config, SCACHE** out)
{
    if (mapping == nullptr || config == nullptr || out == nullptr || mapping->view == nullptr
        || config->size < 2 * SCACHE_HEAP_OFFSET || config->size > mapping->size || config->dataSize == 0)
        return ZETLC_ERROR_INVALID_PARAMETER;
    SCACHE* s = newStore(mode, mapping);
    if (s == nullptr)
        return ZETLC_ERROR_NO_MEMORY;
    s->heap = PCreateHeap(0, s->header + SCACHE_HEAP_OFFSET, config->size - SCACHE_HEAP_OFFSET, 0);
    if (s->heap == nullptr) {
        PFreeEx(&s);
        return ZETLC_ERROR_INVALID_PARAMETER;
    }
    const ZETRESULT r = createContainers(s, config->dataSize);
    if (r != ZETLC_OK) {
        PDestroyHeap(s->heap);
        PFreeEx(&s);
        return r;
    }
    std::memset(s->header, 0, SCACHE_HEADER_SIZE);
    put(s->header, kHdrMagic, SCACHE_MAGIC);
    put(s->header, kHdrSize, config->size);
    put(s->header, kHdrHeapOffset, SCACHE_HEAP_OFFSET);
    put(s->header, kHdrCreated, now(s));
    put(s->header, kHdrDataSize, config->dataSize);
    recordContainers(s);
    for (DWORD k = 0; k < SCACHE_COLOURS; ++k)
        std::memcpy(colourAt(s, k) + kColLifetime, &config->colours[k], sizeof(ZETLC_COLOUR_CONFIG));
    *out = s;
    return ZETLC_OK;
}

ZETRESULT Attach(DWORD mode, const ZETLC_MAPPING* mapping, DWORD purgeExpired, SCACHE** out)
{
    if (mapping == nullptr || out == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    if (!headerFits(mapping))
        return ZETLC_ERROR_BAD_STRUCTURE;
    SCACHE* s = newStore(mode, mapping);
    if (s == nullptr)
        return ZETLC_ERROR_NO_MEMORY;
    s->heap = s->header + SCACHE_HEAP_OFFSET;
    ZETRESULT r = AttachHashP(kSetStep, uniqueMatches, s->heap, get(s->header, kHdrUnique), &s->unique);
    if (r == ZETLC_OK)
        r = AttachHashP(kSetStep, quickMatches, s->heap, get(s->header, kHdrQuick), &s->quick);
    if (r == ZETLC_OK)
        r = AttachDLinkP(s->heap, get(s->header, kHdrLru), &s->lru);
    if (r == ZETLC_OK)
        r = AttachDLinkP(s->heap, get(s->header, kHdrExpiry), &s->expiry);
    if (r == ZETLC_OK && !blocksHold(s->heap, s->header))
        r = ZETLC_ERROR_BAD_STRUCTURE;
    if (r != ZETLC_OK) {
        releaseHandles(s);
        PFreeEx(&s);
        return r == ZETLC_ERROR_NO_MEMORY ? r : ZETLC_ERROR_BAD_STRUCTURE;
    }
    if (purgeExpired)
        LiberateSpace(s, 1);
    *out = s;
    return ZETLC_OK;
}

void ReleaseStore(SCACHE** scache)
{
    if (scache == nullptr || *scache == nullptr)
        return;
    releaseHandles(*scache);
    PFreeEx(scache);
}

ZETRESULT SCacheReset(SCACHE* s)
{
    if (s == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    releaseHandles(s);
    put(s->header, kHdrCreated, now(s));
    const DWORD offset = get(s->header, kHdrHeapOffset);
    s->heap = PCreateHeap(0, s->header + offset, get(s->header, kHdrSize) - offset, 0);
    if (s->heap == nullptr)
        return ZETLC_ERROR_BAD_STRUCTURE;
    const ZETRESULT r = createContainers(s, get(s->header, kHdrDataSize));
    if (r != ZETLC_OK)
        return r;
    // A fresh heap hands out the same blocks in the same order, so these are the addresses the
    // header already holds; writing them keeps the header true should that ever change.
    recordContainers(s);
    for (DWORD k = 0; k < SCACHE_COLOURS; ++k)
        put(colourAt(s, k), kColCounter, 0);
    return SCacheSave(s);
}

} // extern "C"
