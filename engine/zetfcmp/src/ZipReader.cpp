// The ZIP reader: opens an archive held in a memory file, walks its items in the order
// of their local headers, completes them from the central directory, and extracts one.
//
// Archives are outside input: every position and length taken from one is checked
// against the memory file before it is used (VSeek refuses a position past the end,
// VRead stops at it).
#include "Zip.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace {

constexpr int kOk = 0, kShort = 6, kBad = 8, kSeek = 9, kNoMore = 90;

int32_t seekCb(void* handle, int32_t offset, int whence) { return VSeek(static_cast<VFILE*>(handle), offset, whence); }
int32_t readCb(void* handle, uint8_t** buffer, int32_t count) {
    void* p = nullptr;
    int32_t n = VReadPtr(&p, 1, count, static_cast<VFILE*>(handle));
    *buffer = static_cast<uint8_t*>(p);
    return n;
}


int GetCentralEntry(ZipHandle* z, uint64_t position, uint8_t* record) {
    if (zipSeek(z, z->base + position) != 0) return kSeek;
    int32_t n = VRead(record, 1, 46, z->file);
    if (n < 4) return kShort;
    uint32_t sig = rd32(record);
    if (sig == kSigCentral) return n == 46 ? kOk : kShort;
    if (sig == kSigEnd || sig == kSigZip64End || sig == kSigZip64Locator) return kNoMore;
    return kBad;
}

uint64_t recordLength(const uint8_t* r) {
    return 46u + rd16(r + cen::nameLen) + rd16(r + cen::extraLen) + rd16(r + cen::commentLen);
}

uint32_t CountCentralEntries(ZipHandle* z, uint32_t limit) {
    if (z->firstDirPos == kNone) return 0;
    uint8_t r[46];
    uint64_t pos = z->firstDirPos;
    uint32_t n = 0;
    // Each record is at least 46 bytes, so a walk longer than the file is impossible; the
    // limit only stops a count that can no longer match.
    while (n <= limit && GetCentralEntry(z, pos, r) == kOk) {
        ++n;
        pos += recordLength(r);
    }
    return n;
}

void ReadExtraFieldCentralZIP(ZipHandle* z, ZipDirEntry& e) {
    e.zip64 = 0;
    e.uncompressed = e.compressed = e.localOffset = kNone;
    e.disk = 0xFFFFFFFFu;
    uint32_t extra = rd16(e.record + cen::extraLen);
    if (extra == 0) return;
    Zip64Values v{kNone, kNone, kNone, 0xFFFFFFFFu};
    e.zip64 = ProcessExtraField(z, &v, rd32(e.record + cen::usize), rd32(e.record + cen::csize),
                                rd32(e.record + cen::offset), rd16(e.record + cen::disk),
                                e.position + 46 + rd16(e.record + cen::nameLen), extra, false);
    e.uncompressed = v.uncompressed;
    e.compressed = v.compressed;
    e.localOffset = v.offset;
    e.disk = v.disk;
}

int ReadLocalZIP(ZipHandle* z, uint64_t position) {
    z->localPos = position;
    if (zipSeek(z, z->base + position) != 0) return kSeek;
    if (VRead(z->local, 1, 30, z->file) != 30) return kShort;
    if (rd32(z->local) != kSigLocal) return kBad;
    z->localZip64 = 0;
    z->localUncompressed = z->localCompressed = z->localOffset = kNone;
    z->localDisk = 0xFFFFFFFFu;
    uint32_t extra = rd16(z->local + loc::extraLen);
    if (extra) {
        Zip64Values v{kNone, kNone, kNone, 0xFFFFFFFFu};
        z->localZip64 = ProcessExtraField(z, &v, rd32(z->local + loc::usize), rd32(z->local + loc::csize), 0, 0,
                                          position + 30 + rd16(z->local + loc::nameLen), extra, false);
        z->localUncompressed = v.uncompressed;
        z->localCompressed = v.compressed;
    }
    return kOk;
}

uint64_t wideSize(uint32_t field, uint64_t wide) { return field == 0xFFFFFFFFu && wide != kNone ? wide : field; }

void indexByOffset(ZipHandle* z) {
    z->byOffset = static_cast<uint32_t*>(Pmalloc(sizeof(uint32_t) * z->count));
    if (!z->byOffset) return;
    for (uint32_t i = 0; i < z->count; ++i) z->byOffset[i] = i;
    const ZipDirEntry* entries = z->entries;
    std::sort(z->byOffset, z->byOffset + z->count, [entries](uint32_t a, uint32_t b) {
        uint64_t oa = entryLocalOffset(entries[a]), ob = entryLocalOffset(entries[b]);
        return oa != ob ? oa < ob : a < b;
    });
    z->byOffsetValid = 1;
}

// The run of the index whose entries name the local header at `recorded`, in directory order.
std::pair<const uint32_t*, const uint32_t*> namingHeader(const ZipHandle* z, uint64_t recorded) {
    const ZipDirEntry* entries = z->entries;
    return std::equal_range(z->byOffset, z->byOffset + z->count, recorded, [entries](const auto& a, const auto& b) {
        if constexpr (std::is_same_v<std::decay_t<decltype(a)>, uint64_t>)
            return a < entryLocalOffset(entries[b]);
        else
            return entryLocalOffset(entries[a]) < b;
    });
}

// Every directory entry naming the local header just read is done with: many entries may point
// at one header, and each would otherwise hand out the same member again.
void markVisited(ZipHandle* z) {
    uint64_t recorded = z->base + z->localPos + static_cast<uint64_t>(z->bias);
    if (z->byOffsetValid) {
        auto [first, last] = namingHeader(z, recorded);
        for (const uint32_t* at = first; at != last; ++at)
            if (z->entries[*at].state == 0) z->entries[*at].state = 1;
        return;
    }
    for (uint32_t i = 0; i < z->count; ++i) {
        ZipDirEntry& e = z->entries[i];
        if (e.state == 0 && entryLocalOffset(e) == recorded) e.state = 1;
    }
}

int FindFileZIP(ZipHandle* z) {
    for (;;) {
        uint64_t descriptor = (z->flags & 8) ? (z->localZip64 ? 24 : 16) : 0;
        uint64_t candidate = z->dataPos + z->compressed + descriptor;
        bool found = candidate >= z->dataPos && candidate >= z->freshFrom && ReadLocalZIP(z, candidate) == kOk;
        if (!found) {
            while (z->firstUnvisited < z->count && z->entries[z->firstUnvisited].state != 0) ++z->firstUnvisited;
            for (uint32_t i = z->firstUnvisited; i < z->count && !found; ++i) {
                ZipDirEntry& e = z->entries[i];
                if (e.state != 0) continue;
                e.state = 1;
                if (rd32(e.record + cen::csize) == 0 && rd16(e.record + cen::method) == 0 &&
                    !(rd16(e.record + cen::flags) & 8))
                    continue;
                uint64_t offset = entryLocalOffset(e);
                uint64_t pos = offset - z->base - static_cast<uint64_t>(z->bias);
                found = ReadLocalZIP(z, pos) == kOk;
            }
            if (!found) return kNoMore;
        }
        z->dataPos = z->localPos + 30 + rd16(z->local + loc::nameLen) + rd16(z->local + loc::extraLen);
        if (z->localPos + 1 > z->freshFrom) z->freshFrom = z->localPos + 1;
        ZipDirEntry* e = FindCurrentCentralEntry(z);
        markVisited(z);
        z->compressed = wideSize(rd32(z->local + loc::csize), z->localCompressed);
        z->uncompressed = wideSize(rd32(z->local + loc::usize), z->localUncompressed);
        z->crc = rd32(z->local + loc::crc);
        z->method = rd16(z->local + loc::method);
        z->flags = rd16(z->local + loc::flags);
        bool cOpen = z->compressed == 0 || z->compressed == kNone;
        bool uOpen = z->uncompressed == 0 || z->uncompressed == kNone;
        if ((cOpen || uOpen) && e) {
            if (cOpen) z->compressed = wideSize(rd32(e->record + cen::csize), e->compressed);
            if (uOpen) z->uncompressed = wideSize(rd32(e->record + cen::usize), e->uncompressed);
            z->crc = rd32(e->record + cen::crc);
        }
        // An all-ones size the directory could not complete is no size at all.
        if (z->compressed == kNone) z->compressed = 0;
        if (z->compressed == 0) continue;
        uint32_t n = rd16(z->local + loc::nameLen);
        if (n > 4095) n = 4095;
        if (zipRead(z, z->base + z->localPos + 30, z->name, static_cast<int32_t>(n)) != 0) n = 0;
        z->name[n] = 0;
        return kOk;
    }
}

// Bytes of archive comment the search for the end record looks back over.
constexpr int32_t kCommentReach = 32768;

// Directory records the choice of an end record may read over all its candidates: each candidate
// may lead to a directory of its own, and comment text can hold many candidates.
constexpr uint64_t kChoiceBudget = 1u << 20;

// Takes the end record at `endAbs` as the archive's and places its central directory: by its
// size, back from the end record, when the entries found there are as many as it counts (the
// offsets it records then tell the bias of any bytes put before the archive), else at the offset
// it records. Whether the entries found are as many as the record counts is `agrees`. With
// `anyCount` the entries at the recorded offset are taken however many they are, as far as they
// go; without it no more than the record counts are read. The number found is the result, 0 when
// none.
uint32_t placeDirectory(ZipHandle* z, uint64_t endAbs, bool anyCount, bool* agrees) {
    *agrees = false;
    z->isZip64 = 0;
    z->bias = 0;
    z->firstDirPos = kNone;
    std::memset(z->zip64End, 0xFF, sizeof z->zip64End);
    if (endAbs < z->base || zipRead(z, endAbs, z->end, 22) != kOk) return 0;
    z->endPos = endAbs - z->base;
    if (endAbs >= 20 && zipRead(z, endAbs - 20, z->locator, 20) == kOk && rd32(z->locator) == kSigZip64Locator) {
        uint64_t at = rd64(z->locator + 8);
        uint8_t rec[56];
        if (zipRead(z, at, rec, 56) == kOk && rd32(rec) == kSigZip64End && at >= z->base) {
            std::memcpy(z->zip64End, rec, 56);
            z->isZip64 = 1;
            z->zip64EndPos = at - z->base;
        }
    }

    uint32_t expected = rd16(z->end + 8);
    if (expected == 0xFFFF && z->isZip64) expected = static_cast<uint32_t>(rd64(z->zip64End + 24));
    uint64_t dirSize = rd32(z->end + 12);
    if (dirSize == 0xFFFFFFFFu && z->isZip64) dirSize = rd64(z->zip64End + 40);
    uint64_t dirOffset = rd32(z->end + 16);
    if (dirOffset == 0xFFFFFFFFu && z->isZip64) dirOffset = rd64(z->zip64End + 48);

    if (!z->isZip64 && dirSize <= z->endPos) {
        z->firstDirPos = z->endPos - dirSize;
        uint32_t count = CountCentralEntries(z, expected);
        if (count == expected) {
            z->bias = static_cast<int64_t>(dirOffset) - static_cast<int64_t>(z->base + z->firstDirPos);
            *agrees = count != 0;
            return count;
        }
    }
    z->bias = 0;
    z->firstDirPos = dirOffset >= z->base ? dirOffset - z->base : kNone;
    uint32_t count = z->firstDirPos == kNone ? 0 : CountCentralEntries(z, anyCount ? UINT32_MAX - 1 : expected);
    *agrees = count != 0 && count == expected;
    return count;
}

// Chooses the end record and places the directory it describes. Every end signature in the
// last 22 bytes and the comment reach before them is a candidate, since comment text may hold
// anything, an end record or directory signatures included. A candidate whose directory is
// where it says and as long as it counts is preferred to one that merely leads to some entries;
// among those, the first whose comment reaches exactly to the end of the file is the format's
// own (any later one lies inside its comment), else the one nearest the end, as bytes may follow
// an archive. Without any, the candidate nearest the end is taken with whatever entries its
// recorded offset leads to. The number of entries is the result, 0 when none.
uint32_t chooseEndRecord(ZipHandle* z) {
    int32_t length = VFilelength(z->file);
    if (length < 22) return 0;
    int32_t lowest = length - 22 - kCommentReach;
    if (lowest < 0) lowest = 0;
    const int32_t window = length - lowest;
    uint8_t* tail = static_cast<uint8_t*>(Pmalloc(static_cast<size_t>(window)));
    if (!tail) return 0;
    if (zipRead(z, static_cast<uint64_t>(lowest), tail, window) != kOk) {
        Pfree(tail);
        return 0;
    }
    constexpr int64_t kNoOne = -1;
    int64_t chosen = kNoOne, nearest = kNoOne;
    uint64_t budget = kChoiceBudget;
    for (int32_t i = 0; i + 22 <= window; ++i) {
        if (tail[i] != 'P' || rd32(tail + i) != kSigEnd) continue;
        const uint64_t at = static_cast<uint64_t>(lowest) + static_cast<uint64_t>(i);
        nearest = static_cast<int64_t>(at);
        if (budget == 0) continue;
        bool agrees = false;
        const uint64_t walked = placeDirectory(z, at, false, &agrees) + 1u;
        budget = walked < budget ? budget - walked : 0;
        if (!agrees) continue;
        chosen = static_cast<int64_t>(at);
        if (rd16(tail + i + 20) == static_cast<uint32_t>(window - i - 22)) break;
    }
    Pfree(tail);
    bool agrees = false;
    if (chosen != kNoOne) return placeDirectory(z, static_cast<uint64_t>(chosen), false, &agrees);
    return nearest == kNoOne ? 0 : placeDirectory(z, static_cast<uint64_t>(nearest), true, &agrees);
}

void release(ZipHandle* z) {
    if (!z) return;
    Pfree(z->byOffset);
    Pfree(z->entries);
    Pfree(z);
}

}  // namespace

int zipSeek(ZipHandle* z, uint64_t position) {
    if (position > static_cast<uint64_t>(INT32_MAX)) return -1;
    return VSeek(z->file, static_cast<int32_t>(position), 0);
}

int zipRead(ZipHandle* z, uint64_t position, void* buffer, int32_t size) {
    if (zipSeek(z, position) != 0) return kSeek;
    return VRead(buffer, 1, size, z->file) == size ? kOk : kShort;
}

int zipWrite(ZipHandle* z, uint64_t position, const void* buffer, int32_t size) {
    if (zipSeek(z, position) != 0) return kSeek;
    return VWrite(buffer, 1, size, z->file) == size ? kOk : 7;
}

uint64_t entryLocalOffset(const ZipDirEntry& e) {
    uint32_t field = rd32(e.record + cen::offset);
    return field == 0xFFFFFFFFu && e.localOffset != kNone ? e.localOffset : field;
}

int ProcessExtraField(ZipHandle* z, Zip64Values* v, uint32_t usize, uint32_t csize, uint32_t offset, uint32_t disk,
                      uint64_t position, uint32_t extraLen, bool write) {
    uint8_t extra[65535];
    if (zipSeek(z, z->base + position) != 0) return 0;
    int32_t n = VRead(extra, 1, static_cast<int32_t>(extraLen), z->file);
    if (n < 5) return 0;
    int32_t at = 0;
    while (n - at >= 5) {
        uint32_t id = rd16(extra + at);
        int32_t size = rd16(extra + at + 2);
        uint8_t* data = extra + at + 4;
        int32_t avail = n - at - 4;
        if (size > avail) size = avail;
        if (id == 0x0001) {
            int32_t k = 0;
            auto take64 = [&](bool present, uint64_t* value) {
                if (!present || size - k < 8) return;
                if (write) wr64(data + k, *value);
                else *value = rd64(data + k);
                k += 8;
            };
            take64(usize == 0xFFFFFFFFu, &v->uncompressed);
            take64(csize == 0xFFFFFFFFu, &v->compressed);
            take64(offset == 0xFFFFFFFFu, &v->offset);
            if (disk == 0xFFFF && size - k >= 4) {
                if (write) wr32(data + k, v->disk);
                else v->disk = rd32(data + k);
            }
            if (write) return zipWrite(z, z->base + position, extra, n) == kOk ? 1 : 0;
            return 1;
        }
        at += 4 + size;
    }
    return 0;
}

ZipDirEntry* FindCurrentCentralEntry(ZipHandle* z) {
    uint64_t recorded = z->base + z->localPos + static_cast<uint64_t>(z->bias);
    if (z->byOffsetValid) {
        auto [first, last] = namingHeader(z, recorded);
        for (const uint32_t* at = first; at != last; ++at) {
            if (z->entries[*at].state == -1) continue;
            z->current = *at;
            return &z->entries[*at];
        }
        z->current = z->count;
        return nullptr;
    }
    for (uint32_t i = 0; i < z->count; ++i) {
        if (z->entries[i].state == -1) continue;
        if (entryLocalOffset(z->entries[i]) == recorded) {
            z->current = i;
            return &z->entries[i];
        }
    }
    z->current = z->count;
    return nullptr;
}

extern "C" {

int ZIP_detect(const void* buffer, int32_t size) {
    if (!buffer || size < 4) return -1;
    return rd32(static_cast<const uint8_t*>(buffer)) == kSigLocal ? 0 : 1;
}

ZipHandle* ZIP_open(VFILE* file) {
    if (!file) return nullptr;
    ZipHandle* z = static_cast<ZipHandle*>(Pmalloc(sizeof(ZipHandle)));
    if (!z) return nullptr;
    std::memset(z, 0, sizeof *z);
    z->file = file;
    z->localPos = z->dataPos = z->firstDirPos = z->curDirPos = z->endPos = z->zip64EndPos = kNone;
    z->localCompressed = z->localUncompressed = z->localOffset = kNone;
    std::memset(z->zip64End, 0xFF, sizeof z->zip64End);

    // Bytes may stand before the archive (a self-extractor's program, a marker of spanned media):
    // where its first local header is not at the start, the directory says where the entries are.
    uint8_t head[34];
    if (zipRead(z, 0, head, 34) != kOk) return release(z), nullptr;
    if (rd32(head) == kSigLocal) z->base = 0;
    else if ((rd32(head) == 0x30304B50 || rd32(head) == kSigDescriptor) && rd32(head + 4) == kSigLocal) z->base = 4;
    else if (rd32(head + 1) == kSigLocal) z->base = 1;
    else z->base = 0;

    uint32_t count = chooseEndRecord(z);
    if (count == 0) return release(z), nullptr;
    // Every counted record is at least 46 bytes of the file, so the table is bounded by it.
    z->entries = static_cast<ZipDirEntry*>(Pmalloc(sizeof(ZipDirEntry) * count));
    if (!z->entries) return release(z), nullptr;
    z->count = count;
    uint64_t pos = z->firstDirPos;
    for (uint32_t i = 0; i < count; ++i) {
        ZipDirEntry& e = z->entries[i];
        std::memset(&e, 0, sizeof e);
        if (GetCentralEntry(z, pos, e.record) != kOk) return release(z), nullptr;
        e.position = pos;
        z->curDirPos = pos;
        ReadExtraFieldCentralZIP(z, e);
        pos += recordLength(e.record);
    }
    indexByOffset(z);
    z->current = count;
    z->dataPos = 0;
    z->compressed = 0;
    z->flags = 0;
    z->localZip64 = 0;
    if (FindFileZIP(z) != kOk) return release(z), nullptr;
    return z;
}

void ZIP_close(ZipHandle* z) { release(z); }

int ZIP_next(ZipHandle* z) { return z && FindFileZIP(z) == kOk ? 0 : 1; }

int32_t ZIP_size(ZipHandle* z) { return z->uncompressed < 0x80000000ULL ? static_cast<int32_t>(z->uncompressed) : -1; }

const char* ZIP_name(ZipHandle* z) { return z->name; }

BaseStream* ZIP_Stream(ZipHandle* z, OOcClass* decoder) {
    uint64_t start = z->base + z->dataPos;
    int32_t s = start <= static_cast<uint64_t>(INT32_MAX) ? static_cast<int32_t>(start) : -1;
    int32_t n = z->compressed <= static_cast<uint64_t>(INT32_MAX) ? static_cast<int32_t>(z->compressed) : -1;
    // Without a start the stream would read from wherever the file stands: refuse it.
    if (s < 0) return nullptr;
    BaseStream* file = static_cast<BaseStream*>(OOcNew(InStreamFile_Class(), 4096, static_cast<void*>(z->file),
                                                       static_cast<StreamSeekFn>(seekCb),
                                                       static_cast<StreamReadFn>(readCb), s, n));
    if (!file || !decoder) return file;
    BaseStream* decoded = static_cast<BaseStream*>(OOcNew(decoder, file));
    if (!decoded) OOcDelete(file);
    return decoded;
}

int ZIP_decompress(ZipHandle* z, VFILE* output) {
    OOcClass* decoder;
    if (z->method == 0) decoder = nullptr;
    else if (z->method == 8) decoder = Inflate_Class();
    else if (z->method == 9) decoder = Inflate64_Class();
    else return 1;
    BaseStream* s = ZIP_Stream(z, decoder);
    if (!s) return 1;
    Stream_Reset(s);
    // An output that cannot take all the item gives out holds only a prefix of it, which is not
    // the item: a short write fails the extraction instead of passing the prefix on.
    int rc = 0;
    while (Stream_Status(s) == 0) {
        uint8_t* p = nullptr;
        int32_t n = Stream_GetPtrSome(s, &p, 4096);
        if (n > 0 && VWrite(p, 1, n, output) != n) {
            rc = 1;
            break;
        }
    }
    OOcDelete(s);
    return rc;
}

int32_t ZIP_decompress2(ZipHandle* z, void* buffer, int32_t size) {
    int32_t n = ZIP_size(z);
    if (n < 1) return -1;
    // Without its password an encrypted item's bytes are noise of the right length: no content.
    if (z->flags & 1) return -1;
    if (!buffer || size == 0) return n;
    if (n > size) return -1;
    VFILE out;
    if (VOpen_w(&out, buffer, size) != 0) return -1;
    int rc = ZIP_decompress(z, &out);
    return rc == 0 && VFilelength(&out) == n ? n : -1;
}

}  // extern "C"
