// The "Plg" container: a tag, an entry count, an entry table of (offset, size) and the
// module images. It is read the same way from a disk stream or a memory file.
#include "CoordInternal.h"

#include "ResultCodes.h"

#include <cstring>

namespace {

constexpr char kTag[4] = {'P', 'l', 'g', '\0'};
constexpr uint32_t kHeaderSize = 8;

ZETRESULT seekTo(void* stream, uint32_t kind, uint64_t position)
{
    if (kind != COORD_STREAM_MEMORY)
        return COORD_BASDISK_Seek(static_cast<COORD_DISK_STREAM*>(stream), position, SEEK_SET);
    return COORD_PLATMEM_Seek(static_cast<COORD_MEMFILE*>(stream), static_cast<int64_t>(position), SEEK_SET);
}

// Memory files do not report short reads as codes; here a short read is one.
ZETRESULT readExactly(void* stream, uint32_t kind, void* buffer, uint32_t size)
{
    if (size == 0)
        return ZET_OK;
    if (kind != COORD_STREAM_MEMORY)
        return COORD_BASDISK_Read(buffer, size, 1, static_cast<COORD_DISK_STREAM*>(stream), nullptr);
    uint64_t read = 0;
    const ZETRESULT r = COORD_PLATMEM_Read(buffer, 1, size, static_cast<COORD_MEMFILE*>(stream), &read);
    if (r != ZET_OK)
        return r;
    return read == size ? ZET_OK : ZET_W_SHORT_READ;
}

ZETRESULT lengthOf(void* stream, uint32_t kind, uint64_t* length)
{
    if (kind != COORD_STREAM_MEMORY)
        return COORD_BASDISK_Filelength(static_cast<COORD_DISK_STREAM*>(stream), length);
    return COORD_PLATMEM_Filelength(static_cast<COORD_MEMFILE*>(stream), length);
}

void freeIterator(PLUG_ITERATOR* iterator)
{
    if (iterator != nullptr) {
        Pfree(iterator->entries);
        Pfree(iterator);
    }
}

} // namespace

extern "C" {

ZETRESULT FindFirstPlug(void* stream, uint32_t kind, PLUG_ITERATOR** iterator, PLUG_IMAGE** image)
{
    if (stream == nullptr || iterator == nullptr || image == nullptr)
        return ZET_E_INVALID_PARAMETER;
    uint8_t header[kHeaderSize];
    ZETRESULT r = seekTo(stream, kind, 0);
    if (r == ZET_OK)
        r = readExactly(stream, kind, header, sizeof header);
    if (r != ZET_OK)
        return r;
    if (std::memcmp(header, kTag, sizeof kTag) != 0)
        return ZET_E_MODULE_NOT_FOUND;
    auto* created = static_cast<PLUG_ITERATOR*>(Pcalloc(1, sizeof(PLUG_ITERATOR), 0));
    if (created == nullptr)
        return ZET_E_NO_MEMORY;
    created->stream = stream;
    created->kind = kind;
    std::memcpy(&created->count, header + 4, sizeof created->count);
    r = lengthOf(stream, kind, &created->length);
    // An entry table longer than the stream is a short read; the check keeps a forged
    // count from asking for gigabytes.
    const uint64_t tableSize = static_cast<uint64_t>(created->count) * sizeof(PLUG_ENTRY);
    if (r == ZET_OK && tableSize > created->length - kHeaderSize)
        r = ZET_W_SHORT_READ;
    if (r == ZET_OK) {
        created->entries = static_cast<PLUG_ENTRY*>(Pmalloc(tableSize == 0 ? 1 : static_cast<size_t>(tableSize)));
        r = created->entries == nullptr ? ZET_E_NO_MEMORY
                                        : readExactly(stream, kind, created->entries, static_cast<uint32_t>(tableSize));
    }
    if (r != ZET_OK) {
        freeIterator(created);
        return r;
    }
    auto* buffer = static_cast<PLUG_IMAGE*>(Pcalloc(1, sizeof(PLUG_IMAGE), 0));
    if (buffer == nullptr) {
        freeIterator(created);
        return ZET_E_NO_MEMORY;
    }
    *iterator = created;
    *image = buffer;
    return FindNextPlug(created, buffer);
}

ZETRESULT FindNextPlug(PLUG_ITERATOR* iterator, PLUG_IMAGE* image)
{
    if (iterator == nullptr || image == nullptr || iterator->position >= iterator->count)
        return ZET_W_NO_MORE_ITEMS;
    const PLUG_ENTRY entry = iterator->entries[iterator->position];
    if (static_cast<uint64_t>(entry.offset) + entry.size > iterator->length)
        return ZET_W_NO_MORE_ITEMS;
    Pfree(image->data);
    image->data = nullptr;
    image->size = 0;
    // Zero-padded to whole words: the loader may read a header field that straddles the end.
    const uint64_t rounded = (static_cast<uint64_t>(entry.size) + 3) & ~3ull;
    void* data = Pcalloc(1, static_cast<size_t>(rounded == 0 ? 4 : rounded), 0);
    if (data == nullptr)
        return ZET_W_NO_MORE_ITEMS;
    ZETRESULT r = seekTo(iterator->stream, iterator->kind, entry.offset);
    if (r == ZET_OK)
        r = readExactly(iterator->stream, iterator->kind, data, entry.size);
    if (r != ZET_OK) {
        Pfree(data);
        return r;
    }
    image->data = data;
    image->size = entry.size;
    ++iterator->position;
    return ZET_OK;
}

ZETRESULT FindClosePlug(PLUG_ITERATOR* iterator, PLUG_IMAGE* image)
{
    if (image != nullptr) {
        Pfree(image->data);
        Pfree(image);
    }
    freeIterator(iterator);
    return ZET_OK;
}

} // extern "C"
