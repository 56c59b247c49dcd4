// Growable memory files: the same calling convention as disk streams, so the container
// reader runs on either. Short transfers are not codes here; callers compare counts.
#include "CoordInternal.h"

#include "ResultCodes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t kMaxGrowths = 1024;
// Compared before the counter is raised, so the first four growths (counts 0 to 3) use the
// overshoot rule in grownCapacity and later ones may double.
constexpr uint32_t kGeometricAfter = 4;
constexpr uint64_t kSignBit = 1ull << 63;

// The capacity after a write that ends at `end`; 0 when it would not fit in 32 bits,
// where a wrapped value would be smaller than the write.
uint64_t grownCapacity(const COORD_MEMFILE* file, uint64_t end)
{
    const uint64_t capacity = file->capacity;
    const uint64_t need = end - capacity;
    uint64_t grown;
    // Early growths, and jumps at least as large as the buffer, add twice the shortfall; later
    // small ones double. From capacity 100, a write ending at 130 gives 160 early on and 200 after
    // four growths, while one ending at 250 gives 400 either way.
    if (file->growths < kGeometricAfter || need >= capacity)
        grown = capacity + 2 * need;
    else
        grown = 2 * capacity;
    return grown > UINT32_MAX ? 0 : grown;
}

} // namespace

extern "C" {

ZETRESULT COORD_PLATMEM_Open(uint64_t capacity, COORD_MEMFILE** file)
{
    if (capacity == 0 || file == nullptr)
        return ZET_E_INVALID_PARAMETER;
    *file = nullptr;
    // From here on a failure leaves *file null, so the caller has nothing to close.
    if (capacity > UINT32_MAX)
        return ZET_E_NO_MEMORY;
    // Zeroed memory gives the new file position 0, length 0 and no growths; capacity is only
    // reserved room, not content.
    auto* record = static_cast<COORD_MEMFILE*>(Pcalloc(1, sizeof(COORD_MEMFILE), 0));
    if (record == nullptr)
        return ZET_E_NO_MEMORY;
    record->buffer = static_cast<uint8_t*>(Pmalloc(static_cast<size_t>(capacity)));
    if (record->buffer == nullptr) {
        Pfree(record);
        return ZET_E_NO_MEMORY;
    }
    record->capacity = capacity;
    record->growable = 1;
    *file = record;
    return ZET_OK;
}

// Releases both the buffer and the record, so the handle must not be used afterwards.
ZETRESULT COORD_PLATMEM_Close(COORD_MEMFILE* file)
{
    if (file == nullptr)
        return ZET_E_INVALID_PARAMETER;
    Pfree(file->buffer);
    Pfree(file);
    return ZET_OK;
}

ZETRESULT COORD_PLATMEM_Read(void* buffer, uint64_t size, uint64_t count, COORD_MEMFILE* file, uint64_t* read)
{
    if (buffer == nullptr || file == nullptr)
        return ZET_E_INVALID_PARAMETER;
    uint64_t elements = 0;
    if (file->position < file->length && size != 0) {
        const uint64_t left = file->length - file->position;
        // Dividing first keeps size * count from overflowing. With 10 bytes left, size 4 and count
        // 3, 3 exceeds 10 / 4 = 2, so all 10 bytes are copied and the position moves by 10, but
        // only 2 whole elements are reported.
        const uint64_t wanted = count > left / size ? left : size * count;
        const uint64_t bytes = std::min(wanted, left);
        std::memcpy(buffer, file->buffer + file->position, static_cast<size_t>(bytes));
        file->position += bytes;
        elements = bytes / size;
    }
    if (read != nullptr)
        *read = elements;
    return ZET_OK;
}

ZETRESULT COORD_PLATMEM_Write(
    const void* data, uint64_t size, uint64_t count, COORD_MEMFILE* file, uint64_t* written)
{
    if (data == nullptr || file == nullptr)
        return ZET_E_INVALID_PARAMETER;
    uint64_t elements = 0;
    // Seek can leave a wrapped position, such as -1 from the start. Such a write transfers nothing
    // and still returns ZET_OK with a count of 0.
    const bool negative = ((size | count | file->position) & kSignBit) != 0;
    const bool overflows = size != 0 && count > (UINT64_MAX - file->position) / size;
    if (!negative && !overflows && size != 0) {
        uint64_t bytes = size * count;
        const uint64_t end = file->position + bytes;
        if (end > file->capacity) {
            const uint64_t grown = grownCapacity(file, end);
            // Failed attempts count too, and the counter stops at its limit instead of wrapping
            // back to the early growth rule.
            if (file->growths < kMaxGrowths)
                ++file->growths;
            void* storage = nullptr;
            if (file->growable && grown != 0)
                storage = Prealloc(file->buffer, static_cast<size_t>(grown));
            if (storage != nullptr) {
                file->buffer = static_cast<uint8_t*>(storage);
                file->capacity = grown;
            } else {
                // Without new storage the old buffer stays and the write is cut to the room left.
                // At position 90 of 100, five 4-byte elements become 10 bytes and a count of 2; a
                // position past the capacity writes none.
                bytes = file->position < file->capacity ? file->capacity - file->position : 0;
            }
        }
        std::memcpy(file->buffer + file->position, data, static_cast<size_t>(bytes));
        file->position += bytes;
        // Overwriting earlier bytes must not shorten the file.
        file->length = std::max(file->length, file->position);
        elements = bytes / size;
    }
    if (written != nullptr)
        *written = elements;
    return ZET_OK;
}

ZETRESULT COORD_PLATMEM_Seek(COORD_MEMFILE* file, int64_t offset, uint32_t origin)
{
    if (file == nullptr)
        return ZET_E_INVALID_PARAMETER;
    // Unsigned wraparound makes negative offsets work: -4 from position 10 gives 6. The result is
    // not checked against the length, and an unknown origin leaves the position alone.
    const auto step = static_cast<uint64_t>(offset);
    if (origin == SEEK_SET)
        file->position = step;
    else if (origin == SEEK_CUR)
        file->position += step;
    else if (origin == SEEK_END)
        file->position = file->length + step;
    return ZET_OK;
}

ZETRESULT COORD_PLATMEM_Tell(COORD_MEMFILE* file, uint64_t* position)
{
    if (file == nullptr || position == nullptr)
        return ZET_E_INVALID_PARAMETER;
    *position = file->position;
    return ZET_OK;
}

ZETRESULT COORD_PLATMEM_Filelength(COORD_MEMFILE* file, uint64_t* length)
{
    if (file == nullptr || length == nullptr)
        return ZET_E_INVALID_PARAMETER;
    *length = file->length;
    return ZET_OK;
}

// Only shortens: a larger length is ignored with ZET_OK. Position and capacity stay, so a position
// now past the end reads 0 elements.
ZETRESULT COORD_PLATMEM_Chsize(COORD_MEMFILE* file, uint64_t length)
{
    if (file == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (length < file->length)
        file->length = length;
    return ZET_OK;
}

// Drops the content but keeps the buffer and the record, so the file still has to be closed.
ZETRESULT COORD_PLATMEM_Delete(COORD_MEMFILE* file)
{
    if (file == nullptr)
        return ZET_E_INVALID_PARAMETER;
    file->length = 0;
    return ZET_OK;
}

// Members from COORD_PLATSIG_Open are ordinary memory files, so these calls forward unchanged.
ZETRESULT COORD_PLATSIG_Close(COORD_MEMFILE* file)
{
    return COORD_PLATMEM_Close(file);
}

ZETRESULT COORD_PLATSIG_Read(void* buffer, uint64_t size, uint64_t count, COORD_MEMFILE* file, uint64_t* read)
{
    return COORD_PLATMEM_Read(buffer, size, count, file, read);
}

ZETRESULT COORD_PLATSIG_Seek(COORD_MEMFILE* file, int64_t offset, uint32_t origin)
{
    return COORD_PLATMEM_Seek(file, offset, origin);
}

ZETRESULT COORD_PLATSIG_Filelength(COORD_MEMFILE* file, uint64_t* length)
{
    return COORD_PLATMEM_Filelength(file, length);
}

} // extern "C"
