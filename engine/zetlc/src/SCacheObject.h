// The store object of one process and the region layout it reads: the serial header in the
// region's first page and the packed unique and quick entries in the heap.
#pragma once

#include "Internal.h"

struct SCACHE {
    DWORD mode;
    ZETLC_MAPPING mapping;
    unsigned char* header; // the view
    void* heap;
    TADHash* unique;
    TADHash* quick;
    TADDLink* lru;
    TADDLink* expiry;
    DWORD (*clock)(); // seconds since 1970; a seam for the expiry rows
};

namespace zetlc {

// Serial header fields (byte offsets).
enum : DWORD {
    kHdrMagic = 0,
    kHdrVersion = 4,
    kHdrSize = 8,
    kHdrHeapOffset = 12,
    kHdrCreated = 16,
    kHdrDataSize = 20,
    kHdrUnique = 24,
    kHdrQuick = 28,
    kHdrLru = 32,
    kHdrExpiry = 36,
    kHdrColours = 40,
    kColourSize = 13,
    kColCounter = 0,
    kColLifetime = 4,
    kColTouch = 8,
    kColPercent = 12,
};

// Unique entry fields.
enum : DWORD {
    kEntTime = 0,
    kEntColour = 4,
    kEntKey = 5,
    kEntQuick = 21,
    kEntLru = 25,
    kEntExpiry = 29,
    kEntSize = 33,
    kEntData = 37,
    kEntrySize = 41,
    kInlineData = 4,
    kQuickSize = 8,
    kSetStep = 10,
};

inline DWORD get(const unsigned char* p, DWORD offset)
{
    return load32(p + offset);
}

inline void put(unsigned char* p, DWORD offset, DWORD v)
{
    store32(p + offset, 0, v);
}

inline unsigned char* colourAt(const SCACHE* s, DWORD k)
{
    return s->header + kHdrColours + kColourSize * k;
}

inline DWORD lifetime(const SCACHE* s, DWORD k)
{
    return get(colourAt(s, k), kColLifetime);
}

inline bool expires(const SCACHE* s, DWORD k)
{
    return lifetime(s, k) != SCACHE_NEVER_EXPIRES;
}

inline unsigned char* entryAt(const SCACHE* s, const void* record)
{
    const DWORD relative = relativeInside(s->heap, record, kEntrySize);
    return relative != 0 ? static_cast<unsigned char*>(s->heap) + relative : nullptr;
}

DWORD now(const SCACHE* s);
bool isExpired(const SCACHE* s, const unsigned char* entry, DWORD at);
bool hasRoom(const SCACHE* s);
// Deletes the entry on which the unique hash stands (the entry that the last search found).
ZETRESULT deleteCurrentUnique(SCACHE* s, unsigned char* entry);
// Deletes the key's live entry; an expired one is deleted too but answers ZETLC_ERROR_NOT_FOUND.
ZETRESULT deleteByKey(SCACHE* s, const unsigned char* key);
BOOL uniqueMatches(TADHash* hash, const void* key, void* record);
BOOL quickMatches(TADHash* hash, const void* key, void* record);

} // namespace zetlc
