// The member list a splitter fills, replaced for the fuzz targets by one that lists nothing but
// reads every member's bytes, so a range outside the input shows; the decoded bytes come from
// and go back to whatever Pmalloc the target links.
#pragma once

extern "C" {
#include "../hxaccess/parts.h"
}

extern "C" {

u8* parts_reserve(PARTS* parts, u32 size)
{
    if (size > PARTS_DECODED_MOST - parts->decoded)
        return nullptr;
    parts->decoded += size;
    return static_cast<u8*>(Pmalloc(size + 1));
}

u32 parts_add(PARTS* parts, const char* name, u32 nameLength, const u8* data, u32 size, u8* owned, u32 refusal)
{
    volatile u8 sink = 0;
    for (u32 i = 0; i < nameLength; ++i)
        sink = sink ^ static_cast<u8>(name[i]);
    for (u32 i = 0; i < size; ++i)
        sink = sink ^ data[i];
    (void)refusal;
    Pfree(owned);
    if (parts->count == PARTS_MOST)
        return KIT_E_NO_MEMORY;
    ++parts->count;
    return KIT_OK;
}

} // extern "C"
