// One-shot GZIP and one-item ZIP compression and decompression between caller buffers.
#include "Internal.h"

namespace {

int32_t bound(int32_t overhead, int32_t n) {
    int64_t b = static_cast<int64_t>(overhead) + n + 5 * (n / 32768) + 5;
    return b > INT32_MAX ? -1 : static_cast<int32_t>(b);
}

bool gzipHeaderReadable(const uint8_t* p, int32_t size) {
    return size >= 18 && p[0] == 0x1F && p[1] == 0x8B && p[2] == 8 && (p[3] & ~8u) == 0;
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

uint32_t GZIP_size(const void* buffer, int32_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    if (!p || !gzipHeaderReadable(p, size)) return 0;
    return rd32(p + size - 4);
}

int GZIP_compress(VFILE* input, VFILE* output, int level, const char* name) {
    return lzcompressgzip2(input, output, level, name ? name : nullptr) == 0 ? 0 : 1;
}

// Input shorter than a header and a trailer is refused: there is no deflate data to read.
int GZIP_decompress(const void* buffer, int32_t size, VFILE* output) {
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    if (!p || size < 18) return 1;
    int32_t start = 10;
    if (p[3] & 8) {
        const void* nul = std::memchr(p + 10, 0, static_cast<size_t>(size - 10));
        if (nul) start = static_cast<int32_t>(static_cast<const uint8_t*>(nul) - p) + 1;
    }
    int32_t end = size - 8;
    if (start > end) return 1;
    uint32_t expected = gzipHeaderReadable(p, size) ? rd32(p + size - 8) : 0;
    BaseStream* in = static_cast<BaseStream*>(
        OOcNew(InStreamPtr_Class(), const_cast<uint8_t*>(p + start), static_cast<uint32_t>(end - start), 0u));
    if (!in) return 1;
    BaseStream* inf = static_cast<BaseStream*>(OOcNew(Inflate_Class(), in));
    if (!inf) {
        OOcDelete(in);
        return 1;
    }
    Stream_Reset(inf);
    uint32_t crc = 0;
    int rc = 0;
    while (Stream_Status(inf) == 0) {
        uint8_t* q = nullptr;
        int32_t n = Stream_GetPtrSome(inf, &q, 1024);
        if (n <= 0) {
            if (Stream_Status(inf) == 0) rc = 1;
            break;
        }
        if (VWrite(q, 1, n, output) != n) {
            rc = 1;
            break;
        }
        crc = cmp_crc32(crc, q, static_cast<uint32_t>(n));
    }
    if (rc == 0 && Stream_Status(inf) > 0) rc = 1;
    OOcDelete(inf);
    if (rc == 0 && expected != 0 && crc != expected) rc = 1;
    return rc;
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
    uint32_t recorded = GZIP_size(input, size);
    if (recorded == 0 || recorded > static_cast<uint32_t>(INT32_MAX)) return -1;
    int32_t n = static_cast<int32_t>(recorded);
    if (!output || capacity == 0) return n;
    if (n > capacity) return -1;
    VFILE out;
    if (VOpen_w(&out, output, capacity) != 0) return -1;
    return GZIP_decompress(input, size, &out) == 0 && VFilelength(&out) == n ? n : -1;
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
