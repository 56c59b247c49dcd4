// One-shot GZIP and one-item ZIP compression and decompression between caller buffers.
#include <initializer_list>

#include "Internal.h"

namespace {

int32_t bound(int32_t overhead, int32_t n) {
    int64_t b = static_cast<int64_t>(overhead) + n + 5 * (n / 32768) + 5;
    return b > INT32_MAX ? -1 : static_cast<int32_t>(b);
}

constexpr uint8_t kFlagHeaderCrc = 2, kFlagExtra = 4, kFlagName = 8, kFlagComment = 16, kFlagsReserved = 0xE0;

enum GzipOutcome { kWhole = 0, kDamaged = 1, kTooLarge = 2 };

// Where a member's deflate data starts, after the optional fields its flags announce, or 0 when
// the header is not one of a deflated member (or its header CRC does not match).
int32_t memberData(const uint8_t* p, int32_t size, int32_t at) {
    if (size - at < 10 || p[at] != 0x1F || p[at + 1] != 0x8B || p[at + 2] != 8 || (p[at + 3] & kFlagsReserved)) return 0;
    const uint8_t flags = p[at + 3];
    int64_t h = at + 10;
    if (flags & kFlagExtra) {
        if (size - h < 2) return 0;
        h += 2 + rd16(p + h);
    }
    for (uint8_t text : {kFlagName, kFlagComment}) {
        if (!(flags & text)) continue;
        if (h >= size) return 0;
        const void* nul = std::memchr(p + h, 0, static_cast<size_t>(size - h));
        if (!nul) return 0;
        h = static_cast<const uint8_t*>(nul) - p + 1;
    }
    if (flags & kFlagHeaderCrc) {
        if (size - h < 2) return 0;
        if ((cmp_crc32(0, p + at, static_cast<uint32_t>(h - at)) & 0xFFFF) != rd16(p + h)) return 0;
        h += 2;
    }
    return h <= size ? static_cast<int32_t>(h) : 0;
}

// Inflates one member's deflate data from `start` to the end of its stream (wherever that is:
// the trailer is found after it, never from the end of the file), writing to `output` when
// there is one; at most `room` bytes are taken. The data's length in the file and the bytes it
// gave come back.
GzipOutcome inflateMember(const uint8_t* p, int32_t size, int32_t start, VFILE* output, int64_t room, int32_t* used,
                          int64_t* produced, uint32_t* crc) {
    *produced = 0;
    *crc = 0;
    BaseStream* in = static_cast<BaseStream*>(
        OOcNew(InStreamPtr_Class(), const_cast<uint8_t*>(p + start), static_cast<uint32_t>(size - start), 0u));
    if (!in) return kDamaged;
    BaseStream* inf = static_cast<BaseStream*>(OOcNew(Inflate_Class(), in));
    if (!inf) {
        OOcDelete(in);
        return kDamaged;
    }
    Stream_Reset(inf);
    GzipOutcome outcome = kWhole;
    while (Stream_Status(inf) == 0) {
        uint8_t* q = nullptr;
        int32_t n = Stream_GetPtrSome(inf, &q, 1024);
        if (n <= 0) {
            if (Stream_Status(inf) == 0) outcome = kDamaged;
            break;
        }
        if (*produced + n > room) {
            outcome = kTooLarge;
            break;
        }
        if (output && VWrite(q, 1, n, output) != n) {
            outcome = kDamaged;
            break;
        }
        *produced += n;
        *crc = cmp_crc32(*crc, q, static_cast<uint32_t>(n));
    }
    if (outcome == kWhole && Stream_Status(inf) > 0) outcome = kDamaged;
    // The decoder hands back what it read ahead, so the source stands after the stream's last byte.
    *used = static_cast<int32_t>(Stream_Offset(in));
    OOcDelete(inf);
    return outcome;
}

// Every member of a GZIP file, one after the other, into `output` (or only counted): at most
// `limit` bytes in all. Each member's CRC and length must match its trailer; a stored CRC of 0
// is not checked, as the writers that leave it out write 0. After the last member, zeros (the
// padding of tapes and blocked devices) end the file; anything else is `trailing`.
GzipOutcome walkGzip(const uint8_t* p, int32_t size, VFILE* output, int64_t limit, int64_t* total, bool* trailing) {
    *total = 0;
    *trailing = false;
    if (!p || size < 18) return kDamaged;
    int32_t at = 0;
    for (;;) {
        const int32_t start = memberData(p, size, at);
        if (start == 0) return kDamaged;
        int32_t used = 0;
        int64_t produced = 0;
        uint32_t crc = 0;
        const GzipOutcome o = inflateMember(p, size, start, output, limit - *total, &used, &produced, &crc);
        *total += produced;
        if (o != kWhole) return o;
        const int64_t trailer = static_cast<int64_t>(start) + used;
        if (size - trailer < 8) return kDamaged;
        const uint32_t expected = rd32(p + trailer);
        if ((expected != 0 && expected != crc) || rd32(p + trailer + 4) != static_cast<uint32_t>(produced))
            return kDamaged;
        at = static_cast<int32_t>(trailer + 8);
        if (at == size) return kWhole;
        if (size - at >= 2 && p[at] == 0x1F && p[at + 1] == 0x8B) continue;
        for (int32_t i = at; i < size; ++i) {
            if (p[i] != 0) {
                *trailing = true;
                break;
            }
        }
        return kWhole;
    }
}

// The output goes straight into the caller's buffer, which cannot grow: output that does
// not fit is a failure.
int32_t compressBuffer(const void* input, int32_t size, void* output, int32_t capacity, int32_t overhead,
                       int (*compress)(VFILE* in, VFILE* out)) {
    if (size < 0 || capacity < 0) return -2;
    if (size == 0) return 0;
    if (!output || capacity == 0) return bound(overhead, size);
    VFILE in, out;
    if (!input || VOpen_r(&in, const_cast<void*>(input), size) != 0 || VOpen_w(&out, output, capacity) != 0) return -1;
    if (compress(&in, &out) != 0) return -1;
    return VFilelength(&out);
}

}  // namespace

extern "C" {

int32_t GZIP_headers(const char* name) { return name ? 19 + static_cast<int32_t>(std::strlen(name)) : 18; }

// The size of the content, known only by inflating it: a trailer's length may stand anywhere
// before trailing bytes and counts one member only.
uint32_t GZIP_size(const void* buffer, int32_t size) {
    int64_t total = 0;
    bool trailing = false;
    if (walkGzip(static_cast<const uint8_t*>(buffer), size, nullptr, INT32_MAX, &total, &trailing) != kWhole) return 0;
    return static_cast<uint32_t>(total);
}

int GZIP_compress(VFILE* input, VFILE* output, int level, const char* name) {
    return lzcompressgzip2(input, output, level, name ? name : nullptr) == 0 ? 0 : 1;
}

// Input shorter than a header and a trailer is refused: there is no deflate data to read.
int GZIP_decompress(const void* buffer, int32_t size, VFILE* output) {
    int64_t total = 0;
    bool trailing = false;
    if (!output) return 1;
    return walkGzip(static_cast<const uint8_t*>(buffer), size, output, INT32_MAX, &total, &trailing) == kWhole ? 0 : 1;
}

int GZIP_inflate(const void* input, int32_t size, int32_t limit, void** content, int32_t* length, int32_t* trailing) {
    if (!content || !length || !trailing || limit < 0) return 1;
    *content = nullptr;
    *length = 0;
    *trailing = 0;
    VFILE out;
    if (VOpen_w(&out, nullptr, 0) != 0) return 3;
    int64_t total = 0;
    bool after = false;
    const GzipOutcome o = walkGzip(static_cast<const uint8_t*>(input), size, &out, limit, &total, &after);
    if (o != kWhole) {
        Pfree(out.data);
        return o == kTooLarge ? 2 : 1;
    }
    *content = out.data;
    *length = VFilelength(&out);
    *trailing = after ? 1 : 0;
    return 0;
}

int32_t CompressGZIP(const void* input, int32_t size, void* output, int32_t capacity) {
    return compressBuffer(input, size, output, capacity, GZIP_headers(nullptr),
                          [](VFILE* in, VFILE* out) { return lzcompressgzip(in, out, 9); });
}

int32_t CompressZIP(const void* input, int32_t size, void* output, int32_t capacity) {
    return compressBuffer(input, size, output, capacity, ZIP_headers(nullptr),
                          [](VFILE* in, VFILE* out) { return ZIP_compress(in, out, 9, nullptr); });
}

int32_t DecompressGZIP(const void* input, int32_t size, void* output, int32_t capacity) {
    if (size < 0 || capacity < 0) return -2;
    if (size == 0) return 0;
    if (!output || capacity == 0) {
        const uint32_t n = GZIP_size(input, size);
        return n == 0 || n > static_cast<uint32_t>(INT32_MAX) ? -1 : static_cast<int32_t>(n);
    }
    // The caller's buffer cannot grow: content that does not fit fails the write.
    VFILE out;
    if (VOpen_w(&out, output, capacity) != 0) return -1;
    int64_t total = 0;
    bool trailing = false;
    const GzipOutcome o = walkGzip(static_cast<const uint8_t*>(input), size, &out, capacity, &total, &trailing);
    return o == kWhole && total > 0 ? static_cast<int32_t>(total) : -1;
}

int32_t DecompressZIP(const void* input, int32_t size, void* output, int32_t capacity) {
    if (size < 0 || capacity < 0) return -2;
    if (size == 0) return 0;
    VFILE in;
    if (!input || VOpen_r(&in, const_cast<void*>(input), size) != 0) return -1;
    ZipHandle* z = ZIP_open(&in);
    if (!z) return -1;
    int32_t n = ZIP_decompress2(z, output, output ? capacity : 0);
    ZIP_close(z);
    return n;
}

}  // extern "C"
