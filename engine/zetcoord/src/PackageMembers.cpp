// Members of an update package: the header names each member's place, size, key and whether it
// may be used; a member that is withheld or cut short is treated as absent, so the update falls
// back to the installed files.
#include "CoordInternal.h"

#include "ResultCodes.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr uint64_t kHeaderSize = 226;
constexpr uint64_t kEntrySize = 41;
constexpr uint32_t kMarkAt = 81;
constexpr uint32_t kCountAt = 222;
constexpr uint32_t kMark = 0xBECAFEDAu;
constexpr uint64_t kChunk = 512;

uint32_t wordAt(const uint8_t* bytes)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

ZETRESULT readAt(COORD_DISK_STREAM* stream, uint64_t offset, void* buffer, uint64_t size)
{
    ZETRESULT r = COORD_BASDISK_Seek(stream, offset, SEEK_SET);
    if (r != ZET_OK)
        return r;
    return COORD_BASDISK_Read(buffer, 1, size, stream, nullptr);
}

// Copies the member's bytes, undoing its key; *complete is false when the file ended first.
ZETRESULT copyMember(COORD_DISK_STREAM* stream, uint32_t size, uint8_t key, COORD_MEMFILE* file, bool* complete)
{
    uint8_t chunk[kChunk];
    uint64_t copied = 0;
    while (copied < size) {
        const uint64_t want = size - copied < kChunk ? size - copied : kChunk;
        uint64_t got = 0;
        const ZETRESULT r = COORD_BASDISK_Read(chunk, 1, want, stream, &got);
        if (r != ZET_OK && r != ZET_W_SHORT_READ)
            return r;
        if (got == 0)
            break;
        if (key != 0)
            for (uint64_t i = 0; i < got; ++i)
                chunk[i] ^= key;
        const ZETRESULT w = COORD_PLATMEM_Write(chunk, 1, got, file, nullptr);
        if (w != ZET_OK)
            return w;
        copied += got;
    }
    *complete = copied == size;
    return ZET_OK;
}

} // namespace

extern "C" {

ZETRESULT COORD_PLATSIG_Open(COORD_DISK_STREAM* stream, uint32_t identifier, COORD_MEMFILE** member)
{
    if (stream == nullptr || member == nullptr)
        return ZET_E_INVALID_PARAMETER;
    *member = nullptr;
    uint8_t first[kHeaderSize + kEntrySize];
    ZETRESULT r = readAt(stream, 0, first, sizeof first);
    if (r != ZET_OK)
        return r;
    if (wordAt(first + kMarkAt) != kMark)
        return ZET_E_FAIL;
    const uint64_t count = static_cast<uint64_t>(first[kCountAt]) | static_cast<uint64_t>(first[kCountAt + 1]) << 8;
    std::vector<uint8_t> header;
    try {
        header.resize(kHeaderSize + kEntrySize * (count + 1));
    } catch (const std::bad_alloc&) {
        return ZET_E_NO_MEMORY;
    }
    r = readAt(stream, 0, header.data(), header.size());
    if (r != ZET_OK)
        return r;
    const uint8_t* entry = nullptr;
    for (uint64_t i = 0; i < count && entry == nullptr; ++i)
        if (wordAt(&header[kHeaderSize + kEntrySize * i]) == identifier)
            entry = &header[kHeaderSize + kEntrySize * i];
    if (entry == nullptr)
        return ZET_OK;
    const uint32_t offset = wordAt(entry + 4);
    const uint32_t size = wordAt(entry + 8);
    const bool withheld = entry[16] != 0;
    const uint8_t key = entry[17];
    // A member that would run past the file's end is cut short: absent, and no room is taken
    // for the size its entry claims.
    uint64_t length = 0;
    r = COORD_BASDISK_Filelength(stream, &length);
    if (r != ZET_OK)
        return r;
    if (offset > length || size > length - offset)
        return ZET_OK;
    r = COORD_BASDISK_Seek(stream, offset, SEEK_SET);
    if (r != ZET_OK)
        return r;
    COORD_MEMFILE* file = nullptr;
    r = COORD_PLATMEM_Open(size, &file);
    if (r != ZET_OK)
        return r;
    bool complete = false;
    r = copyMember(stream, size, key, file, &complete);
    if (r == ZET_OK && complete && !withheld)
        r = COORD_PLATMEM_Seek(file, 0, SEEK_SET);
    if (r != ZET_OK || !complete || withheld) {
        COORD_PLATMEM_Close(file);
        return r;
    }
    *member = file;
    return ZET_OK;
}

} // extern "C"
