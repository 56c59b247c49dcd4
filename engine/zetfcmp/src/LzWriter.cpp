// The compressed-stream writer: deflate through zlib into a memory file, framed as a
// GZIP member, a zlib stream or raw deflate.
#include <zlib.h>

#include "Internal.h"

// The free part of buffer is what zlib's next_out and avail_out describe, so the compressed bytes
// waiting for output number sizeof buffer minus avail_out. The crc covers the plain bytes that
// deflate accepted, gzip tells lzclose to add a trailer, and finished is set once the deflate
// stream has its end mark.
struct LZWriter {
    z_stream z;
    int last;
    VFILE* output;
    uint8_t buffer[4096];
    uint32_t crc;
    int gzip;
    int finished;
};

namespace {

voidpf zalloc(voidpf, uInt items, uInt size) { return Pmalloc(static_cast<size_t>(items) * size); }
void zfree(voidpf, voidpf p) { Pfree(p); }

enum class Framing { Raw, Zlib };

LZWriter* openlz(VFILE* output, int level, Framing framing) {
    if (!output || level < 0 || level > 9) return nullptr;
    LZWriter* w = static_cast<LZWriter*>(Pmalloc(sizeof(LZWriter)));
    if (!w) return nullptr;
    std::memset(w, 0, sizeof *w);
    w->z.zalloc = zalloc;
    w->z.zfree = zfree;
    // Negative window bits make zlib emit raw deflate without header or checksum. GZIP framing
    // uses the raw form too, because withGzipHeader and lzclose write the member's header and
    // trailer themselves.
    int bits = framing == Framing::Raw ? -15 : 15;
    if (deflateInit2(&w->z, level, Z_DEFLATED, bits, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        Pfree(w);
        return nullptr;
    }
    w->output = output;
    w->z.next_out = w->buffer;
    w->z.avail_out = sizeof w->buffer;
    return w;
}

// Takes over the writer: when the header can't be written, the writer is ended and freed here, so
// callers may use only the returned pointer. A null writer passes through as null.
LZWriter* withGzipHeader(LZWriter* w, const char* name) {
    if (!w) return nullptr;
    const uint8_t header[10] = {0x1F, 0x8B, 8, static_cast<uint8_t>(name ? 8 : 0), 0, 0, 0, 0, 0, 3};
    bool ok = VWrite(header, 1, 10, w->output) == 10;
    if (ok && name) {
        // The terminating zero belongs to the header field, so "a.txt" writes 6 bytes.
        int32_t n = static_cast<int32_t>(std::strlen(name)) + 1;
        ok = VWrite(name, 1, n, w->output) == n;
    }
    if (!ok) {
        deflateEnd(&w->z);
        Pfree(w);
        return nullptr;
    }
    w->gzip = 1;
    return w;
}

int drain(LZWriter* w) {
    int32_t n = static_cast<int32_t>(sizeof w->buffer - w->z.avail_out);
    // On a short write next_out and avail_out stay as they are and the buffer is not offered to
    // deflate again.
    if (n > 0 && VWrite(w->buffer, 1, n, w->output) != n) return w->last = -1;
    w->z.next_out = w->buffer;
    w->z.avail_out = sizeof w->buffer;
    return 0;
}

}  // namespace

extern "C" {

LZWriter* lzopengzip(VFILE* output, int level, const char* name) {
    return withGzipHeader(openlz(output, level, Framing::Raw), name);
}

// Without a name the result is bare deflate data, with no header or trailer; a name turns it into
// a GZIP member.
LZWriter* lzopen(VFILE* output, int level, const char* name) {
    LZWriter* w = openlz(output, level, Framing::Raw);
    return name ? withGzipHeader(w, name) : w;
}

LZWriter* lzopenzlib(VFILE* output, int level) { return openlz(output, level, Framing::Zlib); }

int32_t lzwrite(LZWriter* w, const void* data, int32_t length) {
    if (!w || length <= 0 || w->finished) return 0;
    w->z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    w->z.avail_in = static_cast<uInt>(length);
    while (w->z.avail_in > 0) {
        // The buffer goes out only when it is full, so compressed bytes can stay behind until
        // lzflush.
        if (w->z.avail_out == 0 && drain(w) != 0) break;
        int rc = deflate(&w->z, Z_NO_FLUSH);
        if (rc != Z_OK) {
            w->last = rc;
            break;
        }
    }
    // After an early stop only the accepted prefix counts: it alone enters the CRC and the return
    // value falls short of length.
    int32_t taken = length - static_cast<int32_t>(w->z.avail_in);
    w->crc = static_cast<uint32_t>(crc32(w->crc, static_cast<const Bytef*>(data), static_cast<uInt>(taken)));
    w->z.avail_in = 0;
    return taken;
}

int lzflush(LZWriter* w) {
    if (!w) return -1;
    for (;;) {
        // Draining comes first so that deflate gets an empty buffer, and the pass after
        // Z_STREAM_END writes the last bytes before 0 is returned. A second call finds nothing to
        // do; lzwrite accepts no more data from then on.
        if (drain(w) != 0) return -1;
        if (w->finished) return 0;
        int rc = deflate(&w->z, Z_FINISH);
        if (rc == Z_STREAM_END) w->finished = 1;
        else if (rc != Z_OK && rc != Z_BUF_ERROR) return w->last = rc;
    }
}

int lzclose(LZWriter* w) {
    if (!w) return -1;
    int rc = lzflush(w);
    if (rc == 0 && w->gzip) {
        uint8_t trailer[8];
        wr32(trailer, w->crc);
        // The size field holds the plain length modulo 2^32.
        wr32(trailer + 4, static_cast<uint32_t>(w->z.total_in));
        if (VWrite(trailer, 1, 8, w->output) != 8) rc = -1;
    }
    // The writer is released whatever the result was, while the output file stays open for its
    // owner.
    deflateEnd(&w->z);
    Pfree(w);
    return rc;
}

uint32_t lzgetcrc(LZWriter* w) { return w ? w->crc : 0; }
uint32_t lzgetsize(LZWriter* w) { return w ? static_cast<uint32_t>(w->z.total_in) : 0; }
uint32_t lzgetsizecmp(LZWriter* w) { return w ? static_cast<uint32_t>(w->z.total_out) : 0; }

// Compresses exactly length bytes and ends the stream. A short read or write gives -1 and leaves
// the writer open for lzclose.
int lzdeflate(LZWriter* w, VFILE* input, int32_t length) {
    uint8_t chunk[2048];
    while (length > 0) {
        int32_t n = length < 2048 ? length : 2048;
        if (VRead(chunk, 1, n, input) != n || lzwrite(w, chunk, n) != n) return -1;
        length -= n;
    }
    return lzflush(w);
}

}  // extern "C"

namespace {

int compressAll(LZWriter* w, VFILE* input) {
    if (!w) return -1;
    uint8_t chunk[2048];
    bool ok = true;
    for (;;) {
        int32_t n = VRead(chunk, 1, sizeof chunk, input);
        if (n == 0) break;
        if (lzwrite(w, chunk, n) != n) {
            ok = false;
            break;
        }
    }
    // The stream is flushed before lzclose, whose own flush then finds it finished and only the
    // trailer is left to write.
    if (ok && lzflush(w) == 0) return lzclose(w) == 0 ? 0 : -1;
    // A failed stream gets no trailer.
    deflateEnd(&w->z);
    Pfree(w);
    return -1;
}

}  // namespace

extern "C" {

int lzcompressgzip(VFILE* input, VFILE* output, int level) { return compressAll(lzopengzip(output, level, nullptr), input); }
int lzcompressgzip2(VFILE* input, VFILE* output, int level, const char* name) {
    return compressAll(lzopen(output, level, name), input);
}
int lzcompresszlib(VFILE* input, VFILE* output, int level) { return compressAll(lzopenzlib(output, level), input); }

}  // extern "C"
