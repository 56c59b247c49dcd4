// The ZIP handle shared by the reader, the in-place editing and the item interface.
#pragma once

#include "Internal.h"

constexpr uint64_t kNone = ~0ULL;

struct ZipDirEntry {
    uint64_t position;
    int32_t state;  // 0 not yet visited, 1 visited, -1 deleted
    uint8_t record[46];
    int zip64;
    uint64_t uncompressed, compressed, localOffset;
    uint32_t disk;
};

struct ZipHandle {
    VFILE* file;
    uint64_t base;
    int64_t bias;
    uint64_t localPos;
    // The walk's own local headers lie at or after this position: one before it was read
    // already, and reading it again would let overlapping entries repeat members.
    uint64_t freshFrom;
    uint64_t dataPos;
    uint64_t firstDirPos;
    uint64_t curDirPos;
    uint64_t endPos;
    uint64_t zip64EndPos;
    uint8_t end[22];
    int isZip64;
    uint8_t locator[20];
    uint8_t zip64End[56];
    ZipDirEntry* entries;
    uint32_t count;
    uint32_t current;
    // The entries' indexes ordered by (local offset, index), so the entries naming a header are
    // found without a walk over all of them; an archive of many entries is not read in square
    // time. An edit moves offsets and may break that order: from then on (and when the index
    // could not be allocated) the entries are walked.
    uint32_t* byOffset;
    int byOffsetValid;
    // Every entry before this one has been visited or deleted: the directory fallback starts here.
    uint32_t firstUnvisited;
    uint8_t local[30];
    int localZip64;
    uint64_t localUncompressed, localCompressed, localOffset;
    uint32_t localDisk;
    uint64_t compressed, uncompressed;
    uint32_t crc;
    uint16_t method, flags;
    char name[4096];
    uint8_t work[4096];
};

// Field offsets of the central record and the local header.
namespace cen {
constexpr int flags = 8, method = 10, crc = 16, csize = 20, usize = 24, nameLen = 28, extraLen = 30, commentLen = 32,
              disk = 34, offset = 42;
}
namespace loc {
constexpr int flags = 6, method = 8, crc = 14, csize = 18, usize = 22, nameLen = 26, extraLen = 28;
}

// Values of a ZIP64 extra block, in the order of the application note.
struct Zip64Values {
    uint64_t uncompressed, compressed, offset;
    uint32_t disk;
};

int zipSeek(ZipHandle* z, uint64_t position);
int zipRead(ZipHandle* z, uint64_t position, void* buffer, int32_t size);
int zipWrite(ZipHandle* z, uint64_t position, const void* buffer, int32_t size);
// Reads (write = false) or writes the ZIP64 block of an extra field; the record's own
// 32-bit fields decide which values the block holds. 1 when a block was found.
int ProcessExtraField(ZipHandle* z, Zip64Values* values, uint32_t usize, uint32_t csize, uint32_t offset,
                      uint32_t disk, uint64_t position, uint32_t extraLen, bool write);
ZipDirEntry* FindCurrentCentralEntry(ZipHandle* z);
uint64_t entryLocalOffset(const ZipDirEntry& e);
