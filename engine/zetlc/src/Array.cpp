// Fixed arrays of u32 slots in the heap: the bucket tables of the hashes.
#include "Internal.h"

using namespace zetlc;

namespace {

// Keeps a counted array as one heap block: a magic word, the count, then the slots from word 2 on.
// A separate handle holds the heap and the block's address; creating an array builds the block and
// then attaches to it like any stored one. Slot reads and writes check the block again on each
// call. Destroying the handle leaves the block in the heap unless the caller asks for it to be
// freed.
constexpr DWORD kMaxSlots = (0xFFFFFFFFu / 4) - 2;

// The serial form's slots lie inside the heap as its count claims.
bool fits(void* heap, const void* serial)
{
    const DWORD relative = relativeInside(heap, serial, 8);
    if (relative == 0)
        return false;
    const DWORD count = load32(static_cast<const unsigned char*>(serial), 1);
    // The limit is tested before the multiplication, which it keeps within 32 bits: the largest
    // count, 0x3FFFFFFD, needs 0xFFFFFFFC bytes.
    return count <= kMaxSlots && resolve(heap, relative, (count + 2) * 4) != nullptr;
}

} // namespace

extern "C" {

BOOL IsSerialArray(void* heap, const void* serial)
{
    return relativeInside(heap, serial, 8) != 0 && load32(static_cast<const unsigned char*>(serial)) == TADARRAY_MAGIC;
}

BOOL IsValidSerialArray(void* heap, const void* serial)
{
    // The magic test has already shown that the first 8 bytes lie in the heap, so the count can be
    // read. Counts below 2 are refused, so CreateNewArray with 1 allocates, fails to attach and
    // frees again.
    return IsSerialArray(heap, serial) && load32(static_cast<const unsigned char*>(serial), 1) >= 2 && fits(heap, serial);
}

BOOL IsArray(const TADArray* array)
{
    return array != nullptr && IsSerialArray(array->heap, array->serial);
}

BOOL IsValidArray(const TADArray* array)
{
    return array != nullptr && IsValidSerialArray(array->heap, array->serial);
}

ZETRESULT CreateNewArray(void* heap, DWORD count, TADArray** out)
{
    if (heap == nullptr || out == nullptr || count > kMaxSlots)
        return ZETLC_ERROR_INVALID_PARAMETER;
    auto* serial = static_cast<unsigned char*>(PAllocateHeapEx(heap, (count + 2) * 4));
    if (serial == nullptr)
        return ZETLC_ERROR_FULL;
    store32(serial, 0, TADARRAY_MAGIC);
    store32(serial, 1, count);
    const ZETRESULT r = AttachArray(heap, serial, out);
    if (!ZETLC_SUCCESS(r)) {
        // The magic goes before the block is freed, so that its old address no longer passes as an
        // array.
        store32(serial, 0, 0);
        PFreeHeapEx(heap, &serial);
    }
    return r;
}

ZETRESULT AttachArray(void* heap, void* serial, TADArray** out)
{
    if (heap == nullptr || out == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    if (!IsValidSerialArray(heap, serial))
        return ZETLC_ERROR_BAD_STRUCTURE;
    TADArray* array = newHandle<TADArray>();
    if (array == nullptr)
        return ZETLC_ERROR_NO_MEMORY;
    array->heap = heap;
    array->serial = static_cast<unsigned char*>(serial);
    *out = array;
    return ZETLC_OK;
}

ZETRESULT GetSerialArray(const TADArray* array, void** serial)
{
    if (array == nullptr || serial == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    *serial = array->serial;
    return ZETLC_OK;
}

ZETRESULT SetArray(TADArray* array, DWORD index, DWORD value)
{
    if (!IsValidArray(array) || index >= load32(array->serial, 1))
        return ZETLC_ERROR_INVALID_PARAMETER;
    store32(array->serial, 2 + index, value);
    return ZETLC_OK;
}

ZETRESULT GetArray(const TADArray* array, DWORD index, DWORD* value)
{
    if (value == nullptr || !IsValidArray(array) || index >= load32(array->serial, 1))
        return ZETLC_ERROR_INVALID_PARAMETER;
    *value = load32(array->serial, 2 + index);
    return ZETLC_OK;
}

DWORD GetCountArray(const TADArray* array)
{
    return IsValidArray(array) ? load32(array->serial, 1) : 0;
}

void DestroyArray(BOOL freeSerial, TADArray** array)
{
    if (array == nullptr || *array == nullptr)
        return;
    // IsArray looks at the magic alone, so a block whose count no longer fits is still freed.
    if (freeSerial && IsArray(*array)) {
        store32((*array)->serial, 0, 0);
        PFreeHeapEx((*array)->heap, &(*array)->serial);
    }
    PFreeEx(array);
}

} // extern "C"
