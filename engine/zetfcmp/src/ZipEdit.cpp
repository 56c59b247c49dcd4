// In-place editing of an opened archive: replace, rename or delete the current item.
// Every change moves the bytes behind it by the size difference and fixes the recorded
// offsets, sizes and counts, so the walk goes on with the next item afterwards.
#include <initializer_list>

#include "Zip.h"

namespace {

using EntryFn = int (*)(ZipHandle* z, ZipDirEntry* e);

// A position equal to `from` moves too, because the byte there is the first one shifted: with from
// 100 and d -20, 100 becomes 80 and 99 stays. kNone marks an unset position and must stay as it
// is.
void shiftPos(uint64_t* p, uint64_t from, int64_t d) {
    if (*p != kNone && *p >= from) *p = static_cast<uint64_t>(static_cast<int64_t>(*p) + d);
}

// Writes the end records at endPos and zip64EndPos, so a ZIP_Shift that moves them has to come
// first. When the end record names different disks for itself and for the directory, nothing is
// written and the result is still 0.
int UpdateCentralEnd(ZipHandle* z) {
    uint32_t disk = rd16(z->end + 4), dirDisk = rd16(z->end + 6);
    if (disk == 0xFFFF && z->isZip64) disk = rd32(z->zip64End + 16);
    if (dirDisk == 0xFFFF && z->isZip64) dirDisk = rd32(z->zip64End + 20);
    if (disk != dirDisk) return 0;
    int rc = zipWrite(z, z->base + z->endPos, z->end, 22);
    if (rc != 0 || !z->isZip64) return rc;
    if ((rc = zipWrite(z, z->base + z->zip64EndPos, z->zip64End, 56)) != 0) return rc;
    // The locator holds the zip64 record's position from the start of the file, base included, as
    // placeDirectory reads it back. It takes the 20 bytes directly before the end record.
    wr64(z->locator + 8, z->base + z->zip64EndPos);
    return zipWrite(z, z->base + z->endPos - 20, z->locator, 20);
}

// Puts the entry's 46 fixed bytes back, then its wide values through ProcessExtraField in write
// mode, which stores only those whose 32-bit or 16-bit field is all ones.
int UpdateCentralZIP(ZipHandle* z, ZipDirEntry* e) {
    int rc = zipWrite(z, z->base + e->position, e->record, 46);
    if (rc != 0 || !e->zip64) return rc;
    Zip64Values v{e->uncompressed, e->compressed, e->localOffset, e->disk};
    return ProcessExtraField(z, &v, rd32(e->record + cen::usize), rd32(e->record + cen::csize),
                             rd32(e->record + cen::offset), rd16(e->record + cen::disk),
                             e->position + 46 + rd16(e->record + cen::nameLen), rd16(e->record + cen::extraLen), true)
               ? 0
               : 8;
}

// All ones in a 32-bit field means that the real value lives in a zip64 field; adding to it would
// destroy that mark.
void add32(uint8_t* field, int64_t d) {
    uint32_t v = rd32(field);
    if (v != 0xFFFFFFFFu) wr32(field, static_cast<uint32_t>(static_cast<int64_t>(v) + d));
}
void add64(uint64_t* v, int64_t d) {
    if (*v != kNone) *v = static_cast<uint64_t>(static_cast<int64_t>(*v) + d);
}

// Takes the item's growth d after ZIP_Shift has moved the bytes. Entries naming a later header get
// a new offset, those naming the current header go to the callback, and the end records are
// written last.
int UpdateCentralDirectory(ZipHandle* z, int64_t d, EntryFn callback) {
    // The index is sorted by the offsets about to change, so lookups scan the table from here on.
    z->byOffsetValid = 0;
    // Recorded offsets differ from file positions by the bias. With 100 uncounted bytes before the
    // archive the bias is -100, and a header at 150 is recorded as 50.
    uint64_t current = z->base + z->localPos + static_cast<uint64_t>(z->bias);
    for (uint32_t i = 0; i < z->count; ++i) {
        ZipDirEntry* e = &z->entries[i];
        if (e->state == -1) continue;
        uint64_t l = entryLocalOffset(*e);
        int rc = 0;
        if (l == current) {
            // The callback may itself shift the directory; ZIP_Shift then corrects the position of
            // each later entry before the loop writes it.
            if (callback) rc = callback(z, e);
        } else if (l > current) {
            add32(e->record + cen::offset, d);
            if (e->zip64) add64(&e->localOffset, d);
            rc = UpdateCentralZIP(z, e);
        }
        if (rc != 0) return rc;
    }
    add32(z->end + 16, d);
    // Without a zip64 end record this buffer is all ones, which add64 leaves alone.
    uint64_t off = rd64(z->zip64End + 48);
    add64(&off, d);
    wr64(z->zip64End + 48, off);
    return UpdateCentralEnd(z);
}

// Copies sizes, crc, method and flags from the handle, so ZIP_update must have stored the new ones
// there before the directory pass.
int UpdateCentralEntry(ZipHandle* z, ZipDirEntry* e) {
    uint8_t* r = e->record;
    if (rd32(r + cen::csize) != 0xFFFFFFFFu) wr32(r + cen::csize, static_cast<uint32_t>(z->compressed));
    else if (e->zip64 && e->compressed != kNone) e->compressed = z->compressed;
    if (rd32(r + cen::usize) != 0xFFFFFFFFu) wr32(r + cen::usize, static_cast<uint32_t>(z->uncompressed));
    else if (e->zip64 && e->uncompressed != kNone) e->uncompressed = z->uncompressed;
    wr32(r + cen::crc, z->crc);
    wr16(r + cen::method, z->method);
    wr16(r + cen::flags, z->flags);
    return UpdateCentralZIP(z, e);
}

int DeleteCentralEntry(ZipHandle* z, ZipDirEntry* e) {
    // Length of the whole record: a 5-byte name without extra field or comment gives 51.
    int64_t r = 46 + rd16(e->record + cen::nameLen) + rd16(e->record + cen::extraLen) + rd16(e->record + cen::commentLen);
    if (ZIP_Shift(z, static_cast<int64_t>(e->position) + r, -r) != 0) return 7;
    // Both entry counts go down, the one for this disk and the total. 0xFFFF is kept, as it refers
    // to the zip64 counts.
    for (int at : {8, 10}) {
        uint32_t v = rd16(z->end + at);
        if (v != 0xFFFF && v > 0) wr16(z->end + at, v - 1);
    }
    for (int at : {24, 32}) {
        uint64_t v = rd64(z->zip64End + at);
        if (v != kNone && v > 0) wr64(z->zip64End + at, v - 1);
    }
    add32(z->end + 12, -r);
    uint64_t size = rd64(z->zip64End + 40);
    add64(&size, -r);
    wr64(z->zip64End + 40, size);
    // The slot stays in the table, but its position is now that of the following record. Lookups
    // and directory passes skip state -1, so nothing is written through it.
    e->state = -1;
    return 0;
}

// Raw deflate of the content into a fixed memory file sized for incompressible data.
VFILE* deflateContent(ZipHandle* z, VFILE* input, int32_t n, uint32_t* csize, uint32_t* crc) {
    // Stored blocks cost 5 bytes for each 32768 of content, plus 5 for the last one: 100000 bytes
    // need 100000 + 15 + 5 = 100020.
    int64_t cap = static_cast<int64_t>(n) + 5 * (n / 32768) + 5;
    if (cap > INT32_MAX) return nullptr;
    VFILE* out = VOpen(nullptr, static_cast<int32_t>(cap), "wb");
    if (!out) return nullptr;
    LZWriter* w = lzopen(out, 9, nullptr);
    bool ok = w && VSeek(input, 0, 0) == 0;
    for (int32_t left = n; ok && left > 0;) {
        int32_t k = left < 4096 ? left : 4096;
        ok = VRead(z->work, 1, k, input) == k && lzwrite(w, z->work, k) == k;
        left -= k;
    }
    ok = ok && lzflush(w) == 0;
    if (w) {
        *crc = lzgetcrc(w);
        *csize = lzgetsizecmp(w);
        lzclose(w);
    }
    // The file was opened at full capacity, so it is cut to the bytes produced; CMP_UpdateFileB is
    // given no length of its own.
    if (!ok || VSeek(out, 0, 0) != 0 || VChsize(out, static_cast<int32_t>(*csize)) != 0) {
        VClose(out);
        return nullptr;
    }
    return out;
}

}  // namespace

extern "C" {

// Here p counts from base. Tracked positions change only once the file's bytes have moved.
// localPos is not among them, so callers shift from behind the current header, and the offsets
// recorded inside the directory are left for UpdateCentralDirectory.
int ZIP_Shift(ZipHandle* z, int64_t p, int64_t d) {
    int64_t at = static_cast<int64_t>(z->base) + p;
    if (at < 0 || at > INT32_MAX || d < INT32_MIN || d > INT32_MAX) return 9;
    int rc = CMP_ShiftDataB(z->file, static_cast<int32_t>(at), static_cast<int32_t>(d), z->work, sizeof z->work);
    if (rc != 0) return rc;
    uint64_t from = static_cast<uint64_t>(p);
    shiftPos(&z->dataPos, from, d);
    shiftPos(&z->zip64EndPos, from, d);
    shiftPos(&z->endPos, from, d);
    shiftPos(&z->firstDirPos, from, d);
    shiftPos(&z->curDirPos, from, d);
    for (uint32_t i = 0; i < z->count; ++i) shiftPos(&z->entries[i].position, from, d);
    return 0;
}

// Checksum and compression are finished before the first shift, so a failure up to there leaves
// the archive unchanged. Stored items stay stored; any other method ends up as deflate.
int ZIP_update(ZipHandle* z, VFILE* content) {
    if (!z || !content || z->localPos == kNone) return 1;
    int32_t n = VFilelength(content);
    if (n < 0) return 1;
    uint32_t crc = 0, csize = 0;
    uint16_t method = z->method, flags = z->flags;
    VFILE* compressed = nullptr;
    if (method == 0) {
        if (VSeek(content, 0, 0) != 0) return 1;
        for (int32_t left = n; left > 0;) {
            int32_t k = left < 4096 ? left : 4096;
            if (VRead(z->work, 1, k, content) != k) return 1;
            crc = cmp_crc32(crc, z->work, static_cast<uint32_t>(k));
            left -= k;
        }
        csize = static_cast<uint32_t>(n);
    } else {
        compressed = deflateContent(z, content, n, &csize, &crc);
        if (!compressed) return 1;
        if (method != 8) {
            method = 8;
            // Bits 1 and 2 describe the deflate level, so what another method left there is
            // replaced by 2: flags 0x0E become 0x0A.
            flags = static_cast<uint16_t>((flags & ~6u) | 2u);
        }
    }
    uint64_t oldSize = z->compressed;
    int64_t d = static_cast<int64_t>(csize) - static_cast<int64_t>(oldSize);
    // Shifting starts just behind the old data and carries any descriptor along. With data at 40,
    // old size 20 and new size 50, the bytes from 60 move to 90, where the new data ends.
    int rc = ZIP_Shift(z, static_cast<int64_t>(z->dataPos + oldSize), d);
    if (rc == 0) {
        // FindFileZIP adds the compressed size and descriptor length to dataPos to reach the next
        // header, so the handle must hold the new values.
        z->crc = crc;
        z->compressed = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(csize)));
        z->uncompressed = static_cast<uint64_t>(static_cast<int64_t>(n));
        z->method = method;
        z->flags = flags;
        wr16(z->local + loc::flags, flags);
        wr16(z->local + loc::method, method);
        wr32(z->local + loc::crc, crc);
        wr32(z->local + loc::csize, csize);
        wr32(z->local + loc::usize, static_cast<uint32_t>(n));
        rc = zipWrite(z, z->base + z->localPos, z->local, 30);
    }
    if (rc == 0 && z->localZip64) {
        Zip64Values v{z->localUncompressed, z->localCompressed, kNone, 0};
        if (!ProcessExtraField(z, &v, rd32(z->local + loc::usize),
                               rd32(z->local + loc::csize), 0, 0, z->localPos + 30 + rd16(z->local + loc::nameLen),
                               rd16(z->local + loc::extraLen), true))
            rc = 8;
    }
    if (rc == 0) {
        int32_t at = static_cast<int32_t>(z->base + z->dataPos);
        rc = CMP_UpdateFileB(z->file, at, compressed ? compressed : content, z->work, sizeof z->work);
    }
    if (rc == 0 && (flags & 8)) {
        uint8_t desc[24];
        wr32(desc, kSigDescriptor);
        wr32(desc + 4, crc);
        // Signature, crc and two 32-bit sizes make 16 bytes; with 64-bit sizes it is 24.
        // FindFileZIP steps over the same lengths.
        int32_t len = 16;
        if (z->localZip64) {
            wr64(desc + 8, csize);
            wr64(desc + 16, static_cast<uint64_t>(n));
            len = 24;
        } else {
            wr32(desc + 8, csize);
            wr32(desc + 12, static_cast<uint32_t>(n));
        }
        rc = zipWrite(z, z->base + z->dataPos + csize, desc, len);
    }
    VClose(compressed);
    if (rc == 0) rc = UpdateCentralDirectory(z, d, UpdateCentralEntry);
    return rc ? 1 : 0;
}

int ZIP_rename(ZipHandle* z, const char* name) {
    if (!z || !name || z->localPos == kNone) return 1;
    uint32_t oldLen = rd16(z->local + loc::nameLen);
    // The handle keeps at most 4095 bytes of the name and strlen stops at a zero byte, so a longer
    // name or one containing a zero is refused.
    if (oldLen != std::strlen(z->name)) return 1;
    size_t newLen = std::strlen(name);
    if (newLen > 0xFFFF) return 1;
    if (newLen == oldLen) {
        // The entry is checked before either name is written, so a missing one leaves both
        // untouched.
        ZipDirEntry* e = FindCurrentCentralEntry(z);
        if (!e || rd16(e->record + cen::nameLen) != oldLen) return 1;
        if (zipWrite(z, z->base + z->localPos + 30, name, static_cast<int32_t>(newLen)) != 0) return 1;
        if (zipWrite(z, z->base + e->position + 46, name, static_cast<int32_t>(newLen)) != 0) return 1;
    } else {
        int64_t d = static_cast<int64_t>(newLen) - oldLen;
        if (ZIP_Shift(z, static_cast<int64_t>(z->localPos + 30 + oldLen), d) != 0) return 1;
        wr16(z->local + loc::nameLen, static_cast<uint32_t>(newLen));
        if (zipWrite(z, z->base + z->localPos, z->local, 30) != 0 ||
            zipWrite(z, z->base + z->localPos + 30, name, static_cast<int32_t>(newLen)) != 0)
            return 1;
        // The current entry's offset does not change when its own header grows, hence no callback.
        if (UpdateCentralDirectory(z, d, nullptr) != 0) return 1;
        ZipDirEntry* e = FindCurrentCentralEntry(z);
        if (!e) return 1;
        uint32_t entryOld = rd16(e->record + cen::nameLen);
        // The directory's copy of the name may have another length than the local one, so its
        // difference is taken separately: local 3, directory 5 and new 4 give d 1 and de -1.
        int64_t de = static_cast<int64_t>(newLen) - entryOld;
        if (ZIP_Shift(z, static_cast<int64_t>(e->position + 46 + entryOld), de) != 0) return 1;
        wr16(e->record + cen::nameLen, static_cast<uint32_t>(newLen));
        if (zipWrite(z, z->base + e->position, e->record, 46) != 0 ||
            zipWrite(z, z->base + e->position + 46, name, static_cast<int32_t>(newLen)) != 0)
            return 1;
        // The directory grows behind its start, so its recorded size changes and its offset does
        // not.
        add32(z->end + 12, de);
        uint64_t size = rd64(z->zip64End + 40);
        add64(&size, de);
        wr64(z->zip64End + 40, size);
        if (UpdateCentralEnd(z) != 0) return 1;
    }
    std::memcpy(z->name, name, newLen < 4095 ? newLen : 4095);
    z->name[newLen < 4095 ? newLen : 4095] = 0;
    return 0;
}

int ZIP_delete(ZipHandle* z) {
    if (!z || z->localPos == kNone) return 1;
    uint64_t descriptor = (z->flags & 8) ? (z->localZip64 ? 24 : 16) : 0;
    // Header, name, extra field, data and descriptor together: 31 bytes up to the data, 50 of data
    // and a 16-byte descriptor make 97.
    int64_t s = static_cast<int64_t>(z->dataPos - z->localPos + (z->compressed & 0xFFFFFFFFu) + descriptor);
    if (ZIP_Shift(z, static_cast<int64_t>(z->localPos) + s, -s) != 0) return 1;
    // Several entries may name this header; the callback removes each of them.
    if (UpdateCentralDirectory(z, -s, DeleteCentralEntry) != 0) return 1;
    z->dataPos = z->localPos;
    // The next item now stands where the deleted one was: a header the walk has not read.
    z->freshFrom = z->localPos;
    // With dataPos at the old header, no size and no descriptor bit, FindFileZIP's next candidate
    // is exactly localPos.
    z->compressed = 0;
    z->flags = static_cast<uint16_t>(z->flags & ~8u);
    return 0;
}

}  // extern "C"
