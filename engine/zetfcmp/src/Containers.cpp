// Growable arrays of fixed-size elements and of bytes.
#include <cstdlib>

#include "Internal.h"

namespace {

// Makes room for needed elements in total, not in addition. Capacity grows by a quarter plus 8, or
// straight to needed if that is more: from 8, a request for 9 gives 18 and one for 50 gives 50.
// Data and capacity are updated only on success.
bool reserveFor(uint8_t** data, uint32_t* capacity, uint64_t needed, uint32_t elementSize) {
    if (needed <= *capacity) return true;
    uint64_t cap = static_cast<uint64_t>(*capacity) + *capacity / 4 + 8;
    if (cap < needed) cap = needed;
    // The 64-bit product cannot wrap, so the limit of INT32_MAX bytes is checked against the true
    // size.
    uint64_t bytes = cap * elementSize;
    if (bytes > INT32_MAX) return false;
    uint8_t* p = static_cast<uint8_t*>(Prealloc(*data, static_cast<size_t>(bytes)));
    if (!p) return false;
    *data = p;
    *capacity = static_cast<uint32_t>(cap);
    return true;
}

}  // namespace

extern "C" {

Array* Array_New(uint32_t capacity, uint32_t elementSize, ArrayElementFree release) {
    Array* a = static_cast<Array*>(Pmalloc(sizeof(Array)));
    if (!a) return nullptr;
    *a = Array{nullptr, 0, 0, elementSize, release};
    // A small request is rounded up by the growth rule, so a capacity of 1 allocates 8. A capacity
    // of 0 leaves data null until the first add.
    if (capacity > 0 && !reserveFor(&a->data, &a->capacity, capacity, elementSize)) {
        Pfree(a);
        return nullptr;
    }
    return a;
}

// Releases the elements and their storage but not the Array itself, and leaves its fields stale.
// Array_Clear resets them so that the array can be used again.
void Array_Dtor(Array* a) {
    if (a->release)
        for (uint32_t i = 0; i < a->N; ++i) a->release(a->data + static_cast<size_t>(i) * a->elementSize);
    Pfree(a->data);
}

void Array_Clear(Array* a) {
    Array_Dtor(a);
    a->data = nullptr;
    a->N = a->capacity = 0;
}

void Array_Delete(Array* a) {
    if (!a) return;
    Array_Dtor(a);
    Pfree(a);
}

void* Array_Ptr(Array* a) { return a->data; }
uint32_t Array_Dim(const Array* a) { return a->N; }

// Returns the first of k new slots, which are counted in N at once but not initialised. Growth may
// move the storage, so element pointers obtained earlier must not be used afterwards.
void* Array_Add(Array* a, uint32_t k) {
    if (!reserveFor(&a->data, &a->capacity, static_cast<uint64_t>(a->N) + k, a->elementSize)) return nullptr;
    void* first = a->data + static_cast<size_t>(a->N) * a->elementSize;
    a->N += k;
    return first;
}

// The values must not lie in this array, as growing may move them before they are copied.
void* Array_Append(Array* a, const void* values, uint32_t k) {
    void* first = Array_Add(a, k);
    if (first && k) std::memcpy(first, values, static_cast<size_t>(k) * a->elementSize);
    return first;
}

void* Array_Push(Array* a, const void* value) { return Array_Append(a, value, 1); }

void* Array_Get(Array* a, uint32_t i) {
    ZF_ASSERT(i < a->N, "adt");
    return a->data + static_cast<size_t>(i) * a->elementSize;
}

// The removed element is not released: its ownership passes to the caller. The pointer still leads
// into the array, and the next add overwrites that slot.
void* Array_Pop(Array* a) {
    if (a->N == 0) return nullptr;
    --a->N;
    return a->data + static_cast<size_t>(a->N) * a->elementSize;
}

void Array_Erase(Array* a, uint32_t i) {
    ZF_ASSERT(i < a->N, "adt");
    uint8_t* e = a->data + static_cast<size_t>(i) * a->elementSize;
    if (a->release) a->release(e);
    // Closes the gap with the elements behind it: erasing index 1 of 5 moves 3.
    std::memmove(e, e + a->elementSize, static_cast<size_t>(a->N - i - 1) * a->elementSize);
    --a->N;
}

// Any nonzero result from fn stops the walk and is reported as 1, whatever its value.
int Array_Map(Array* a, int (*fn)(void*, void*), void* context) {
    for (uint32_t i = 0; i < a->N; ++i)
        if (fn(context, a->data + static_cast<size_t>(i) * a->elementSize)) return 1;
    return 0;
}

ByteArray* ByteArray_New(uint32_t capacity) {
    ByteArray* b = static_cast<ByteArray*>(Pmalloc(sizeof(ByteArray)));
    if (!b) return nullptr;
    *b = ByteArray{nullptr, 0, 0};
    if (capacity > 0 && !reserveFor(&b->data, &b->capacity, capacity, 1)) {
        Pfree(b);
        return nullptr;
    }
    return b;
}

void ByteArray_Delete(ByteArray* b) {
    if (!b) return;
    Pfree(b->data);
    Pfree(b);
}

uint32_t ByteArray_Len(const ByteArray* b) { return b->len; }

uint8_t* ByteArray_Append(ByteArray* b, const void* bytes, uint32_t count) {
    if (!reserveFor(&b->data, &b->capacity, static_cast<uint64_t>(b->len) + count, 1)) return nullptr;
    uint8_t* first = b->data + b->len;
    if (count) std::memcpy(first, bytes, count);
    b->len += count;
    return first;
}

uint8_t* ByteArray_Push(ByteArray* b, uint8_t byte) { return ByteArray_Append(b, &byte, 1); }

// The caller releases the copy with Pfree. Null means either an empty array or a failed
// allocation.
char* ByteArray_to_cstr(const ByteArray* b) {
    if (b->len == 0) return nullptr;
    char* s = static_cast<char*>(Pmalloc(b->len + 1));
    if (!s) return nullptr;
    std::memcpy(s, b->data, b->len);
    s[b->len] = 0;
    return s;
}

}  // extern "C"

extern "C" {

void* Array_Insert(Array* a, uint32_t index, const void* value) {
    if (!Array_Add(a, 1)) return nullptr;
    // Computed after the add, which may have moved the storage. The index may be at most the old
    // N, where the insert becomes an append.
    uint8_t* at = a->data + static_cast<size_t>(index) * a->elementSize;
    // N already counts the new slot, so inserting at 1 into 3 elements moves 4 - 1 - 1 = 2.
    std::memmove(at + a->elementSize, at, static_cast<size_t>(a->N - 1 - index) * a->elementSize);
    std::memcpy(at, value, a->elementSize);
    return at;
}

// Overwrites without releasing the old element, unlike Array_Put; use it when the old value is
// owned elsewhere or owns nothing.
void Array_Set(Array* a, uint32_t index, const void* value) { std::memcpy(Array_Get(a, index), value, a->elementSize); }

void Array_Put(Array* a, uint32_t index, const void* value) {
    void* e = Array_Get(a, index);
    if (a->release) a->release(e);
    std::memcpy(e, value, a->elementSize);
}

// Compares each element with the last one kept, so equal elements must be adjacent, as after
// Array_Sort. The first of each run stays and the others are released.
uint32_t Array_Unique(Array* a, int (*compare)(const void*, const void*)) {
    if (a->N == 0) return 0;
    uint32_t kept = 1;
    for (uint32_t i = 1; i < a->N; ++i) {
        uint8_t* e = a->data + static_cast<size_t>(i) * a->elementSize;
        uint8_t* last = a->data + static_cast<size_t>(kept - 1) * a->elementSize;
        if (compare(last, e) == 0) {
            if (a->release) a->release(e);
            continue;
        }
        // Once something was dropped, kept is below i, so the target slot lies before e and the
        // two do not overlap.
        if (kept != i) std::memcpy(last + a->elementSize, e, a->elementSize);
        ++kept;
    }
    a->N = kept;
    return kept;
}

void Array_Sort(Array* a, int (*compare)(const void*, const void*)) {
    // An array that has not allocated yet has null data, which qsort must not be given.
    if (a->data) std::qsort(a->data, a->N, a->elementSize, compare);
}

uint8_t* ByteArray_Ptr(ByteArray* b) { return b->data; }

uint8_t ByteArray_Get(ByteArray* b, uint32_t i) {
    ZF_ASSERT(i < b->len, "adt");
    return b->data[i];
}

void ByteArray_Put(ByteArray* b, uint32_t i, uint8_t byte) {
    ZF_ASSERT(i < b->len, "adt");
    b->data[i] = byte;
}

// The terminating zero is not stored; ByteArray_to_cstr adds one to its copy.
uint8_t* ByteArray_Puts(ByteArray* b, const char* text) {
    return ByteArray_Append(b, text, static_cast<uint32_t>(std::strlen(text)));
}

// Null also means there was nothing to append, not just that growing failed.
uint8_t* ByteArray_Cat(ByteArray* b, const ByteArray* other) {
    if (!other->data || other->len == 0) return nullptr;
    return ByteArray_Append(b, other->data, other->len);
}

uint8_t* ByteArray_Insert(ByteArray* b, uint32_t index, uint8_t byte) {
    // The push only gains a slot at the end; the shift then overwrites the pushed byte. With 3
    // bytes and index 1, two bytes move up before the new one is written.
    if (!ByteArray_Push(b, byte)) return nullptr;
    std::memmove(b->data + index + 1, b->data + index, b->len - 1 - index);
    b->data[index] = byte;
    return b->data + index;
}

// The returned pointer leads to the removed byte, which stays readable until the array is next
// changed or deleted.
uint8_t* ByteArray_Pop(ByteArray* b) {
    if (b->len == 0) return nullptr;
    return b->data + --b->len;
}

void ByteArray_Erase(ByteArray* b, uint32_t i) {
    ZF_ASSERT(i < b->len, "adt");
    std::memmove(b->data + i, b->data + i + 1, b->len - i - 1);
    --b->len;
}

}  // extern "C"
