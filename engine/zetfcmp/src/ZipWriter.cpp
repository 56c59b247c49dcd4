// The ZIP writer: items appended one at a time into a memory file, stored or deflated,
// then the central directory and end records (ZIP64 ones from 65535 items on).
#include <cstdarg>
#include <ctime>

#include "Internal.h"

namespace {

// One central directory record waiting to be written: 46 fixed bytes plus the variable parts whose
// lengths stand at offsets 28, 30 and 32 of the record. Appending fills in only the name; extra
// and comment stay null with length 0.
struct CDirEntry {
    uint8_t record[46];
    char* name;
    char* extra;
    char* comment;
};

}  // namespace

// The local header is a template reused from item to item, so method, date and time carry over
// until an option changes them. writeOffset is both where the next item begins and where the
// directory is written. owned is set by CZIP_Initialize alone, to the same file as output;
// builders on a caller's file leave it null.
struct ZipBuilder {
    VFILE* output;
    uint32_t writeOffset;
    uint8_t local[30];
    uint32_t options;
    int32_t level;
    const char* prefix;
    Array* directory;
    int dirty;
    VFILE* owned;
    uint32_t lastError;
};

namespace {

void cdirentry_free(void* element) {
    CDirEntry* e = static_cast<CDirEntry*>(element);
    Pfree(e->name);
    Pfree(e->extra);
    Pfree(e->comment);
}

// Clears the header but carries flags and name length across, so both must be readable before the
// call. The method becomes 0, stored, and the date 0x2A21 equals dosDate(2001, 1, 1).
void resetTemplate(ZipBuilder* b) {
    uint32_t flags = rd16(b->local + 6), nameLen = rd16(b->local + 26);
    std::memset(b->local, 0, 30);
    wr32(b->local, kSigLocal);
    wr16(b->local + 4, 10);
    wr16(b->local + 6, flags);
    wr16(b->local + 12, 0x2A21);
    wr16(b->local + 26, nameLen);
}

// A null text counts as success with nothing written, which lets absent extra fields and comments
// pass through. A negative length means the text is measured up to its terminator.
int Write_string(VFILE* out, const char* text, int32_t length) {
    if (!text) return 0;
    if (length < 0) length = static_cast<int32_t>(std::strlen(text));
    return VWrite(text, 1, length, out) == length ? 0 : 7;
}

// Adds one record to a running sum, so a caller folds it over the directory without writing
// anything.
int32_t cdirentry_length(int32_t sum, const CDirEntry* e) {
    return sum + 46 + rd16(e->record + 28) + rd16(e->record + 30) + rd16(e->record + 32);
}

int cdirentry_write(VFILE* out, const CDirEntry* e) {
    if (VWrite(e->record, 1, 46, out) != 46) return 7;
    if (Write_string(out, e->name, rd16(e->record + 28)) != 0) return 7;
    if (Write_string(out, e->extra, rd16(e->record + 30)) != 0) return 7;
    return Write_string(out, e->comment, rd16(e->record + 32));
}

// Packs seven bits of years since 1980, four of month and five of day: 1 January 2001 gives 21 <<
// 9 | 1 << 5 | 1 = 0x2A21. Years outside 1980 to 2107 wrap.
uint16_t dosDate(int year, int month, int day) {
    return static_cast<uint16_t>(((year - 1980) & 0x7F) << 9 | (month & 15) << 5 | (day & 31));
}
// Seconds are kept in steps of two, so an odd second is rounded down: 13:45:31 stores 15 in the
// low five bits and reads back as 13:45:30.
uint16_t dosTime(int hour, int minute, int second) {
    return static_cast<uint16_t>(hour << 11 | (minute & 63) << 5 | ((second / 2) & 31));
}

// Compressed or stored copy of the input after the local header; 0 or a result code.
int writeData(ZipBuilder* b, VFILE* input, int32_t n, uint32_t* crc, uint32_t* csize) {
    uint8_t chunk[2048];
    uint16_t method = rd16(b->local + 8);
    // The input's current position is ignored: the whole file is copied from its start.
    if (VSeek(input, 0, 0) != 0) return 9;
    if (method == 8) {
        LZWriter* w = lzopen(b->output, b->level, nullptr);
        if (!w) return 7;
        int rc = 0;
        // Feeds at most 2048 bytes at a time, so 5000 bytes go as 2048, 2048 and 904. An empty
        // input skips the loop, and the flush below still runs.
        for (int32_t left = n; left > 0 && rc == 0;) {
            int32_t k = left < 2048 ? left : 2048;
            if (VRead(chunk, 1, k, input) != k || lzwrite(w, chunk, k) != k) rc = 7;
            left -= k;
        }
        // Flushing comes before the CRC and size are read, because pending output would otherwise
        // be missing from the compressed size. The writer is closed after that, on failure too.
        if (rc == 0 && lzflush(w) != 0) rc = 7;
        *crc = lzgetcrc(w);
        *csize = lzgetsizecmp(w);
        lzclose(w);
        return rc;
    }
    if (method != 0) return 2;
    *crc = 0;
    for (int32_t left = n; left > 0;) {
        int32_t k = left < 2048 ? left : 2048;
        if (VRead(chunk, 1, k, input) != k || VWrite(chunk, 1, k, b->output) != k) return 7;
        *crc = cmp_crc32(*crc, chunk, static_cast<uint32_t>(k));
        left -= k;
    }
    *csize = static_cast<uint32_t>(n);
    return 0;
}

}  // namespace

extern "C" {

int ARCZIP_Init(ZipBuilder* b, VFILE* output) {
    b->directory = Array_New(0, sizeof(CDirEntry), cdirentry_free);
    if (!b->directory) return 1;
    b->output = output;
    b->options = 0;
    b->level = 0;
    b->prefix = nullptr;
    // resetTemplate reads flags and name length from this header, so it has to be zeroed first.
    std::memset(b->local, 0, 30);
    resetTemplate(b);
    b->writeOffset = 0;
    b->dirty = 0;
    return 0;
}

// Writes a provisional header, the name and the data, then completes the header and records a
// directory entry. writeOffset moves only at the end, so after a failure the next append starts at
// the same place and overwrites the partial item.
int ARCZIP_Append(ZipBuilder* b, VFILE* input, const char* name) {
    int32_t n = VFilelength(input);
    if (n < 0) return 9;
    size_t nameLen = name ? std::strlen(name) : 0;
    if (nameLen > 0xFFFF) return 1;
    wr16(b->local + 26, static_cast<uint32_t>(nameLen));
    // Flag bit 3 announces a data descriptor and is recomputed from option bit 1 for each item;
    // the other flags are kept.
    uint16_t flags = static_cast<uint16_t>((rd16(b->local + 6) & ~8u) | ((b->options & 2) ? 8 : 0));
    wr16(b->local + 6, flags);
    // CRC and sizes are unknown until the data has been written, and the template still holds
    // those of the previous item.
    wr32(b->local + 14, 0);
    wr32(b->local + 18, 0);
    wr32(b->local + 22, 0);
    if (VSeek(b->output, static_cast<int32_t>(b->writeOffset), 0) != 0) return 9;
    if (VWrite(b->local, 1, 30, b->output) != 30 || Write_string(b->output, name, static_cast<int32_t>(nameLen)) != 0)
        return 7;
    uint32_t crc = 0, csize = 0;
    int rc = writeData(b, input, n, &crc, &csize);
    if (rc != 0) return rc;
    if (flags & 8) {
        uint8_t d[16];
        wr32(d, kSigDescriptor);
        wr32(d + 4, crc);
        wr32(d + 8, csize);
        wr32(d + 12, static_cast<uint32_t>(n));
        if (VWrite(d, 1, 16, b->output) != 16) return 7;
    }
    // Taken before the seek back to the header, which would lose the end position.
    int32_t itemEnd = VTell(b->output);
    wr32(b->local + 14, crc);
    wr32(b->local + 18, csize);
    wr32(b->local + 22, static_cast<uint32_t>(n));
    // With option bit 0 set, the header in the output keeps its zeros. The template is filled in
    // either way, so the directory entry still gets the real CRC and sizes.
    if (!(b->options & 1)) {
        if (VSeek(b->output, static_cast<int32_t>(b->writeOffset), 0) != 0) return 9;
        if (VWrite(b->local, 1, 30, b->output) != 30) return 7;
    }
    CDirEntry e;
    std::memset(&e, 0, sizeof e);
    wr32(e.record, kSigCentral);
    wr16(e.record + 4, rd16(b->local + 4));
    // The two layouts agree here apart from a shift of two bytes: the CRC at 14 lands at 16, the
    // name length at 26 lands at 28.
    std::memcpy(e.record + 6, b->local + 4, 26);  // version needed .. name length
    wr32(e.record + 42, b->writeOffset);
    e.name = static_cast<char*>(Pmalloc(nameLen + 1));
    if (!e.name) return 1;
    if (nameLen) std::memcpy(e.name, name, nameLen);
    e.name[nameLen] = 0;
    // Once pushed, the name is released through the array's cdirentry_free; if the push fails it
    // still belongs to this function.
    if (!Array_Push(b->directory, &e)) {
        cdirentry_free(&e);
        return 1;
    }
    b->writeOffset = static_cast<uint32_t>(itemEnd);
    b->dirty = 1;
    return 0;
}

// Leaves writeOffset alone, so the call can be repeated, and a later append overwrites this
// directory with its item.
int ARCZIP_directory_write(ZipBuilder* b) {
    if (VSeek(b->output, static_cast<int32_t>(b->writeOffset), 0) != 0) return 9;
    uint32_t count = Array_Dim(b->directory);
    for (uint32_t i = 0; i < count; ++i)
        if (cdirentry_write(b->output, static_cast<CDirEntry*>(Array_Get(b->directory, i))) != 0) return 7;
    uint32_t dirSize = static_cast<uint32_t>(VTell(b->output)) - b->writeOffset;
    uint8_t end[22] = {};
    wr32(end, kSigEnd);
    // In the 16-bit count 0xFFFF marks a value held in the ZIP64 record, so 65534 is the largest
    // count written directly.
    if (count < 65535) {
        wr16(end + 8, count);
        wr16(end + 10, count);
        wr32(end + 12, dirSize);
        wr32(end + 16, b->writeOffset);
        return VWrite(end, 1, 22, b->output) == 22 ? 0 : 7;
    }
    uint8_t z64[56] = {};
    wr32(z64, kSigZip64End);
    // The record's size field leaves out its own first 12 bytes: 56 - 12 = 44.
    wr64(z64 + 4, 44);
    wr16(z64 + 12, 10);
    wr16(z64 + 14, 10);
    wr64(z64 + 24, count);
    wr64(z64 + 32, count);
    wr64(z64 + 40, dirSize);
    wr64(z64 + 48, b->writeOffset);
    uint8_t locator[20] = {};
    wr32(locator, kSigZip64Locator);
    // The ZIP64 record begins right after the directory, and the locator holds that position.
    wr64(locator + 8, static_cast<uint64_t>(b->writeOffset) + dirSize);
    wr32(locator + 16, 1);
    wr16(end + 4, 0xFFFF);
    wr16(end + 6, 0xFFFF);
    wr16(end + 8, 0xFFFF);
    wr16(end + 10, 0xFFFF);
    wr32(end + 12, 0xFFFFFFFFu);
    wr32(end + 16, 0xFFFFFFFFu);
    if (VWrite(z64, 1, 56, b->output) != 56 || VWrite(locator, 1, 20, b->output) != 20 ||
        VWrite(end, 1, 22, b->output) != 22)
        return 7;
    return 0;
}

int ZIP_compress2(ZipBuilder* b, VFILE* input, const char* name) {
    return ARCZIP_Append(b, input, name) == 0 && ARCZIP_directory_write(b) == 0 ? 0 : 1;
}

int ZIP_compress(VFILE* input, VFILE* output, int level, const char* name) {
    ZipBuilder b;
    std::memset(&b, 0, sizeof b);
    if (ARCZIP_Init(&b, output) != 0) return 1;
    b.level = level;
    wr16(b.local + 8, level ? 8 : 0);
    int rc = ZIP_compress2(&b, input, name ? name : "");
    Array_Delete(b.directory);
    return rc;
}

// The bytes around one item's data: 30 local, 46 central and 22 end make 98, and the name appears
// twice. Descriptors are not counted.
int32_t ZIP_headers(const char* name) { return 98 + (name ? 2 * static_cast<int32_t>(std::strlen(name)) : 0); }

// Starts a builder on its own memory file, with deflate level 9 and the current local time as
// defaults. Each failure releases what was already acquired.
ZipBuilder* CZIP_Initialize(int32_t capacity) {
    ZipBuilder* b = static_cast<ZipBuilder*>(Pmalloc(sizeof(ZipBuilder)));
    if (!b) return nullptr;
    std::memset(b, 0, sizeof *b);
    VFILE* out = VOpen(nullptr, capacity, "wb");
    if (!out) {
        Pfree(b);
        return nullptr;
    }
    if (ARCZIP_Init(b, out) != 0) {
        VClose(out);
        Pfree(b);
        return nullptr;
    }
    b->level = 9;
    wr16(b->local + 8, 8);
    time_t now = time(nullptr);
    struct tm t;
    if (localtime_r(&now, &t)) {
        wr16(b->local + 10, dosTime(t.tm_hour, t.tm_min, t.tm_sec));
        wr16(b->local + 12, dosDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday));
    }
    b->owned = out;
    return b;
}

// Settings apply to items appended afterwards. Unknown options are ignored and also return 0.
uint32_t CZIP_Options_va(ZipBuilder* b, int option, va_list args) {
    switch (option) {
    case 0:
        b->prefix = nullptr;
        b->options = 0;
        b->level = 0;
        resetTemplate(b);
        break;
    case 1: {
        int level = va_arg(args, int);
        b->level = level;
        wr16(b->local + 8, level ? 8 : 0);
        break;
    }
    case 2:
        // Only the pointer is kept, so the string must stay valid for as long as items are
        // appended with it.
        b->prefix = va_arg(args, const char*);
        break;
    case 3: {
        int year = va_arg(args, int), month = va_arg(args, int), day = va_arg(args, int);
        wr16(b->local + 12, dosDate(year, month & 0xFF, day & 0xFFFF));
        break;
    }
    case 4: {
        int hour = va_arg(args, int), minute = va_arg(args, int), second = va_arg(args, int);
        wr16(b->local + 10, dosTime(hour & 0xFFFF, minute & 0xFF, second));
        break;
    }
    case 9: {
        int bit = va_arg(args, int), on = va_arg(args, int);
        // Masking keeps the shift below 32, so bit 33 acts as bit 1.
        uint32_t mask = 1u << (bit & 31);
        b->options = on ? b->options | mask : b->options & ~mask;
        break;
    }
    default:
        break;
    }
    return 0;
}

uint32_t CZIP_Options(ZipBuilder* b, int option, ...) {
    va_list args;
    va_start(args, option);
    uint32_t rc = CZIP_Options_va(b, option, args);
    va_end(args);
    return rc;
}

uint32_t CZIP_Append(ZipBuilder* b, const char* name, const void* buffer, int32_t size) {
    VFILE* in = VOpen(const_cast<void*>(buffer), size, "rb");
    if (!in) return 0xC0000006u;
    char* full = Pstrcat3(b->prefix, name ? name : "", nullptr);
    // Each append that gets this far replaces lastError, so a success clears an earlier failure.
    b->lastError = full ? static_cast<uint32_t>(ARCZIP_Append(b, in, full)) : 1;
    Pfree(full);
    VClose(in);
    return b->lastError ? 0xC0000001u : 0;
}

// Meant to be called twice: a null buffer yields the size, computed without writing, then a second
// call copies the archive.
uint32_t CZIP_GetBuffer(ZipBuilder* b, void* buffer, int32_t* size) {
    if (!buffer) {
        uint32_t count = Array_Dim(b->directory);
        // From 65535 items on, the ending is 56 + 20 + 22 = 98 bytes.
        int64_t total = static_cast<int64_t>(b->writeOffset) + (count >= 65535 ? 98 : 22);
        for (uint32_t i = 0; i < count; ++i)
            total = cdirentry_length(static_cast<int32_t>(total), static_cast<CDirEntry*>(Array_Get(b->directory, i)));
        *size = static_cast<int32_t>(total);
        return 0;
    }
    if (*size < 0) return 0xC0000002u;
    if (ARCZIP_directory_write(b) != 0) return 0xC0000001u;
    // Writing the directory leaves the position at the archive's end, so this is the full length.
    // If the buffer is too small nothing is copied, and the call can be repeated with a larger
    // one.
    int32_t length = VTell(b->owned);
    if (*size < length) return 0x80000001u;
    std::memcpy(buffer, b->owned->data, static_cast<size_t>(length));
    return 0;
}

uint32_t CZIP_GetLastError(ZipBuilder* b) { return b->lastError ? 0xC0000001u : 0; }

void CZIP_Finalize(ZipBuilder* b) {
    if (!b) return;
    Array_Delete(b->directory);
    VClose(b->owned);
    Pfree(b);
}

}  // extern "C"
