/*
 * Heaps in caller-supplied areas (every link an offset from the heap's start, so
 * an area stays valid wherever it is mapped), the offset lists and bitmaps they
 * are made of, and sorted sets. Part of libZetalloc; exported with C linkage.
 */
#ifndef ZETHEAP_H
#define ZETHEAP_H

#include "zetalloc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Heaps ------------------------------------------------------------------ */

#define PHEAP_MAGIC 0xFEEDu
#define PHEAP_CHECKING 0x1u /* guards, fill, validation of each touched block */
#define PHEAP_VALIDATE_ALWAYS 0x2u /* validate the whole heap on every call */
#define PHEAP_ZERO_MEMORY 0x1u /* allocation flag */
#define PHEAP_BLOCK_USED 0xC0FEu
#define PHEAP_BLOCK_FREE 0xF00Du
#define PHEAP_FIRST_BLOCK 1056u
#define PHEAP_INFO_SIZE 1u
#define PHEAP_INFO_OVERHEAD 2u

ZET_EXPORT void* PCreateHeap(DWORD flags, void* area, DWORD size, DWORD reserved);
ZET_EXPORT void* PAllocateHeap(void* heap, DWORD flags, DWORD size);
ZET_EXPORT BOOL PFreeHeap(void* heap, void* pointer);
ZET_EXPORT DWORD PSizeHeap(void* heap, void* pointer);
ZET_EXPORT BOOL PGetInfoHeap(void* heap, DWORD type, DWORD* value, DWORD size);
ZET_EXPORT BOOL PValidateHeap(void* heap, BOOL assertOnFailure);
/* The whole structure of a heap that comes from outside (a file): every block where its
 * neighbours say, the blocks tiling the heap, and every free block on exactly the one free list
 * its size names, with the class bitmap to match. 1 or 0; never asserts. */
ZET_EXPORT BOOL PCheckHeap(void* heap);
/* For a heap PCheckHeap accepted: the caller's bytes of the next block in use after `previous`
 * (the first when `previous` is NULL), in address order, with their usable size in *usable;
 * NULL after the last, or when `previous` names no block in use. */
ZET_EXPORT void* PNextBlockHeap(void* heap, const void* previous, DWORD* usable);
ZET_EXPORT BOOL PCompactHeap(void);
ZET_EXPORT void PDestroyHeap(void* heap);
ZET_EXPORT void heapInitialize(void* heap, DWORD flags, DWORD size);
ZET_EXPORT BOOL heapValidatePointer(void* heap, const void* pointer, BOOL assertOnFailure);
ZET_EXPORT BOOL heapValidateBlock(void* heap, const void* block, BOOL assertOnFailure);

/* Offset lists: a head and its entries are {next offset, previous offset} from base. */
ZET_EXPORT void HeapListInitializeByPointer(void* base, void* head);
ZET_EXPORT void HeapListInitializeByOffset(void* base, DWORD head);
ZET_EXPORT BOOL IsHeapListEmptyByPointer(void* base, void* head);
ZET_EXPORT BOOL IsHeapListEmptyByOffset(void* base, DWORD head);
ZET_EXPORT void HeapListHeadInsertByPointer(void* base, void* head, void* entry);
ZET_EXPORT void HeapListHeadInsertByOffset(void* base, DWORD head, DWORD entry);
ZET_EXPORT void HeapListTailInsertByPointer(void* base, void* head, void* entry);
ZET_EXPORT void HeapListTailInsertByOffset(void* base, DWORD head, DWORD entry);
ZET_EXPORT void* HeapListHeadRemoveByPointer(void* base, void* head);
ZET_EXPORT DWORD HeapListHeadRemoveByOffset(void* base, DWORD head);
ZET_EXPORT void* HeapListTailRemoveByPointer(void* base, void* head);
ZET_EXPORT DWORD HeapListTailRemoveByOffset(void* base, DWORD head);
ZET_EXPORT void* HeapListRemoveEntryByPointer(void* base, void* entry);
ZET_EXPORT DWORD HeapListRemoveEntryByOffset(void* base, DWORD entry);

/* Bitmaps of 32-bit words, bit 0 of word 0 first. */
ZET_EXPORT void BitMapInitialize(DWORD* bitmap, DWORD bits);
ZET_EXPORT void BitMapSetBit(DWORD* bitmap, DWORD bits, DWORD bit);
ZET_EXPORT void BitMapClearBit(DWORD* bitmap, DWORD bits, DWORD bit);
ZET_EXPORT int BitMapFindFirstSetBit(const DWORD* bitmap, DWORD bits, DWORD start);
ZET_EXPORT int BitMapFindFirstClearBit(const DWORD* bitmap, DWORD bits, DWORD start);

/* ---- Sorted sets ------------------------------------------------------------ */

#define PSET_MARK 0x3472586Au
#define PSET_MARK_FREEING 0x23094854u
#define PSET_GROWTH 100u

enum {
    PSET_CONFIG_COMPARE = 0,
    PSET_CONFIG_DUPLICATE = 1,
    PSET_CONFIG_FREE = 2,
    PSET_CONFIG_COPY = 3,
    PSET_CONFIG_COUNT = 4
};

typedef int (*PSET_COMPARE)(const void* key, const void* item);
typedef void* (*PSET_DUPLICATE)(const void* item);
typedef void (*PSET_FREE)(void* item);
typedef void (*PSET_COPY)(void* target, const void* source);

typedef struct PSET {
    DWORD mark;
    CRITICAL_SECTION section;
    DWORD enumerating;
    DWORD position;
    DWORD count;
    DWORD capacity;
    void** items;
    PSET_COMPARE compare;
    PSET_DUPLICATE duplicate;
    PSET_FREE free;
    PSET_COPY copy;
} PSET, *PPSET;

ZET_EXPORT PPSET PSETInitialize(void);
ZET_EXPORT ZETRESULT PSETSetConfig(PPSET set, DWORD kind, void* function);
ZET_EXPORT ZETRESULT PSETGetConfig(PPSET set, DWORD kind, void* value, DWORD* size);
ZET_EXPORT ZETRESULT PSETInsert(PPSET set, const void* item, BOOL merge);
ZET_EXPORT ZETRESULT PSETRemove(PPSET set, const void* key);
ZET_EXPORT ZETRESULT PSETLookup(PPSET set, const void* key);
ZET_EXPORT ZETRESULT PSETFindFirst(PPSET set, void* target);
ZET_EXPORT ZETRESULT PSETFindNext(PPSET set, void* target);
ZET_EXPORT ZETRESULT PSETFindClose(PPSET set);
ZET_EXPORT ZETRESULT PSETFree(PPSET set);
ZET_EXPORT ZETRESULT PSETInsertUnsafe(PPSET set, const void* item, BOOL merge);
ZET_EXPORT ZETRESULT PSETRemoveUnsafe(PPSET set, const void* key);
ZET_EXPORT ZETRESULT PSETLookupUnsafe(PPSET set, const void* key);
ZET_EXPORT ZETRESULT PSETFreeUnsafe(PPSET set);
ZET_EXPORT BOOL verifySet(const PSET* set);
ZET_EXPORT BOOL PSETSetpHaveToGrow(const PSET* set);
ZET_EXPORT ZETRESULT PSETSetpGrow(PPSET set);
/* 1: absent, insert at *position; 2: present at *position. */
ZET_EXPORT int PSETSetpGetInsertionPos(PPSET set, const void* key, DWORD* position);
ZET_EXPORT void PSETSetpModifyInsertionPos(PPSET set, DWORD position, int direction);
ZET_EXPORT ZETRESULT PSETSetpInsert(PPSET set, const void* item, BOOL merge);

#ifdef __cplusplus
}
#endif

#endif
