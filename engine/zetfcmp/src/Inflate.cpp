// Deflate and Deflate64 decoding as an input filter. Decoded bytes go straight into
// the history window and are handed out from it in pieces of at most 2048 bytes, so
// the decoder keeps its place across refills (inside a stored block or a match copy).
//
// Input bytes are pulled only when a code needs them: a stream that ends right after
// its final end-of-block code decodes without reading past its last byte. While the
// source's current buffer holds more than any one symbol can take, codes are decoded
// from a 64-bit register filled a word at a time; the whole bytes it read ahead go back
// to the source before the decoder returns, so the zip and gzip readers find the source
// standing right after the last bit used, as the byte-wise path leaves it.
#include <cstdarg>
#include <cstddef>

#include "Internal.h"

extern "C" {
extern InflateClass class_Inflate;
OOcClass* Inflate_Class(void);
}

namespace {

constexpr const char* kUnit = "inflate";
constexpr int kMaxBits = 15;
constexpr int kMaxCodes = 288;

// A Huffman code: canonical counts and sorted symbols for the bit-by-bit path, plus a
// direct table for codes up to fastBits long.
struct Code {
    uint16_t count[kMaxBits + 1];
    uint16_t symbol[kMaxCodes];
    int fastBits;
    uint16_t fastSymbol[1 << 9];
    uint8_t fastLength[1 << 9];  // 0: not decodable from the table
};

enum BuildResult { kComplete = 0, kIncomplete = 1, kOversubscribed = 2, kNoMemory = 3 };

struct InflateState {
    uint8_t* window;
    uint32_t wp, w0, stop;
    uint32_t windowSize, windowMask;
    uint32_t bitBuffer, bitCount;
    int headerDue;
    int finalBlock;
    int blockKind;
    uint32_t remaining;
    uint32_t copySource;
    int resumeMode;
    Code* lit;
    Code* dist;
};

struct Inflate {
    InStreamFilter filter;
    InflateState* state;
};

const uint8_t kStoreFlags = 0x80;
const uint8_t kBtype[4] = {0, 1, 2, 3};
const uint16_t kCplens[31] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27, 31,
                              35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0};
const uint8_t kCplext[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 255, 255};
const uint16_t kCplens64[31] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27, 31,
                                35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3, 0,  0};
const uint8_t kCplext64[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16, 255, 255};
const uint32_t kCpdist[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,    33,
                              49,   65,   97,   129,  193,  257,   385,   513,   769,   1025,  1537,
                              2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
const uint8_t kCpdext[32] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 255, 255};
const uint8_t kCpdext64[32] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
const uint8_t kBorder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

InflateClass& inflateClassOf(BaseStream* s) { return *reinterpret_cast<InflateClass*>(s->klass); }
InflateState& st(BaseStream* s) { return *reinterpret_cast<Inflate*>(s)->state; }

// Builds a code from n lengths. The empty code yields null.
int buildCode(const uint8_t* lengths, int n, int fastBits, Code** out) {
    *out = nullptr;
    uint16_t count[kMaxBits + 1] = {};
    for (int i = 0; i < n; ++i) count[lengths[i]]++;
    int used = n - count[0];
    if (used == 0) return kOversubscribed;  // callers tell the empty code apart by *out
    int left = 1;
    for (int len = 1; len <= kMaxBits; ++len) {
        left <<= 1;
        left -= count[len];
        if (left < 0) return kOversubscribed;
    }
    Code* c = static_cast<Code*>(Pmalloc(sizeof(Code)));
    if (!c) return kNoMemory;
    std::memset(c, 0, sizeof *c);
    std::memcpy(c->count, count, sizeof count);
    c->count[0] = 0;
    uint16_t offs[kMaxBits + 2] = {};
    for (int len = 1; len <= kMaxBits; ++len) offs[len + 1] = static_cast<uint16_t>(offs[len] + count[len]);
    for (int i = 0; i < n; ++i)
        if (lengths[i]) c->symbol[offs[lengths[i]]++] = static_cast<uint16_t>(i);
    c->fastBits = fastBits;
    // Canonical codes in order, each stored bit-reversed (Deflate sends codes MSB first).
    uint32_t code = 0;
    int index = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
        for (int k = 0; k < count[len]; ++k, ++index, ++code) {
            if (len > fastBits) continue;
            uint32_t rev = 0;
            for (int b = 0; b < len; ++b) rev |= ((code >> b) & 1u) << (len - 1 - b);
            for (uint32_t e = rev; e < (1u << fastBits); e += 1u << len) {
                c->fastSymbol[e] = c->symbol[index];
                c->fastLength[e] = static_cast<uint8_t>(len);
            }
        }
        code <<= 1;
    }
    *out = c;
    bool single = used == 1 && count[1] == 1;
    return left > 0 && !single ? kIncomplete : kComplete;
}

void freeTables(InflateState& s) {
    Pfree(s.lit);
    Pfree(s.dist);
    s.lit = s.dist = nullptr;
}

// The next source byte; at the end of the input the decoder fails (status 1).
bool nextByte(BaseStream* self, uint32_t* byte) {
    BaseStream* src = reinterpret_cast<InStreamFilter*>(self)->source;
    if (src->ptr == src->end && src->status == 0) Stream_GetBuff(src);
    if (src->ptr < src->end) {
        *byte = *src->ptr++;
        return true;
    }
    self->status = 1;
    return false;
}

bool need(BaseStream* self, uint32_t n) {
    InflateState& s = st(self);
    while (s.bitCount < n) {
        uint32_t b;
        if (!nextByte(self, &b)) return false;
        s.bitBuffer |= b << s.bitCount;
        s.bitCount += 8;
    }
    return true;
}

bool bits(BaseStream* self, uint32_t n, uint32_t* value) {
    if (n == 0) {
        *value = 0;
        return true;
    }
    if (!need(self, n)) return false;
    InflateState& s = st(self);
    *value = s.bitBuffer & ((1u << n) - 1);
    s.bitBuffer >>= n;
    s.bitCount -= n;
    return true;
}

// Decodes one symbol; -1 at the end of the input or for a bit pattern the code lacks.
int decode(BaseStream* self, const Code* c) {
    InflateState& s = st(self);
    for (;;) {
        uint32_t index = s.bitBuffer & ((1u << c->fastBits) - 1);
        uint32_t len = c->fastLength[index];
        if (len && len <= s.bitCount) {
            s.bitBuffer >>= len;
            s.bitCount -= len;
            return c->fastSymbol[index];
        }
        if (len == 0 && s.bitCount >= static_cast<uint32_t>(c->fastBits)) break;
        if (!need(self, s.bitCount + 1)) return -1;
    }
    // Longer codes, bit by bit.
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
        uint32_t bit;
        if (!bits(self, 1, &bit)) return -1;
        code |= static_cast<int>(bit);
        int count = c->count[len];
        if (code - count < first) return c->symbol[index + (code - first)];
        index += count;
        first += count;
        first <<= 1;
        code <<= 1;
    }
    return -1;
}

bool setFixed(BaseStream* self) {
    InflateState& s = st(self);
    uint8_t lengths[288];
    for (int i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    if (buildCode(lengths, 288, 9, &s.lit) != kComplete) return false;
    uint8_t d[32];
    std::memset(d, 5, sizeof d);
    return buildCode(d, 32, 5, &s.dist) == kComplete;
}

bool setDynamic(BaseStream* self) {
    InflateState& s = st(self);
    uint32_t hlit, hdist, hclen;
    if (!bits(self, 5, &hlit) || !bits(self, 5, &hdist) || !bits(self, 4, &hclen)) return false;
    uint32_t nlen = hlit + 257, ndist = hdist + 1;
    uint8_t lengths[320] = {};
    for (uint32_t i = 0; i < hclen + 4; ++i) {
        uint32_t v;
        if (!bits(self, 3, &v)) return false;
        lengths[kBorder[i]] = static_cast<uint8_t>(v);
    }
    Code* lencode = nullptr;
    if (buildCode(lengths, 19, 7, &lencode) != kComplete) {
        Pfree(lencode);
        return false;
    }
    std::memset(lengths, 0, sizeof lengths);
    uint32_t i = 0;
    bool ok = true;
    while (ok && i < nlen + ndist) {
        int sym = decode(self, lencode);
        if (sym < 0) {
            ok = false;
        } else if (sym < 16) {
            lengths[i++] = static_cast<uint8_t>(sym);
        } else {
            uint32_t repeat, extra;
            uint8_t value = 0;
            if (sym == 16) {
                value = i > 0 ? lengths[i - 1] : 0;
                ok = bits(self, 2, &extra);
                repeat = 3 + extra;
            } else if (sym == 17) {
                ok = bits(self, 3, &extra);
                repeat = 3 + extra;
            } else {
                ok = bits(self, 7, &extra);
                repeat = 11 + extra;
            }
            if (ok && i + repeat > nlen + ndist) ok = false;
            while (ok && repeat--) lengths[i++] = value;
        }
    }
    Pfree(lencode);
    if (!ok) return false;
    if (buildCode(lengths, static_cast<int>(nlen), 9, &s.lit) != kComplete) return false;
    int rc = buildCode(lengths + nlen, static_cast<int>(ndist), 6, &s.dist);
    if (!s.dist) return rc == kOversubscribed && hlit == 0 && [&] {
        for (uint32_t k = 0; k < ndist; ++k)
            if (lengths[nlen + k]) return false;
        return true;
    }();
    return rc == kComplete || rc == kIncomplete;
}

void put(InflateState& s, uint8_t byte) { s.window[s.wp++] = byte; }

// n bytes from source to destination inside the window, as a forward byte loop would copy
// them: a source less than a step behind repeats its pattern.
void copyForward(uint8_t* window, uint32_t to, uint32_t from, uint32_t n) {
    uint8_t* d = window + to;
    const uint8_t* f = window + from;
    if (from >= to) {
        std::memmove(d, f, n);  // reads ahead of every write, as the byte loop does
        return;
    }
    uint32_t distance = to - from;
    if (distance >= n) {
        std::memcpy(d, f, n);
    } else if (distance == 1) {
        std::memset(d, *f, n);
    } else if (distance >= 8) {
        uint32_t i = 0;
        for (; i + 8 <= n; i += 8) std::memcpy(d + i, f + i, 8);
        for (; i < n; ++i) d[i] = f[i];
    } else {
        for (uint32_t i = 0; i < n; ++i) d[i] = f[i];
    }
}

// Continues a match copy until it is done or the piece is full.
void copyMatch(InflateState& s) {
    while (s.remaining > 0 && s.wp < s.stop) {
        // A step stays inside the window on both sides.
        uint32_t n = s.remaining;
        if (s.stop - s.wp < n) n = s.stop - s.wp;
        if (s.windowSize - s.copySource < n) n = s.windowSize - s.copySource;
        copyForward(s.window, s.wp, s.copySource, n);
        s.wp += n;
        s.copySource = (s.copySource + n) & s.windowMask;
        s.remaining -= n;
    }
    s.resumeMode = s.wp >= s.stop ? 2 : 1;
}

// A code longer than the direct table, walked canonically from its first bit out of at
// least kMaxBits bits at hand; -1 for a pattern the code lacks.
int decodeLong(const Code* c, uint64_t bitsAtHand, uint32_t* length) {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
        code |= static_cast<int>(bitsAtHand & 1u);
        bitsAtHand >>= 1;
        int count = c->count[len];
        if (code - count < first) {
            *length = static_cast<uint32_t>(len);
            return c->symbol[index + (code - first)];
        }
        index += count;
        first += count;
        first <<= 1;
        code <<= 1;
    }
    return -1;
}

// One symbol from the register, which holds at least kMaxBits bits.
inline int decodeHeld(const Code* c, uint64_t& held, uint32_t& count) {
    uint32_t index = static_cast<uint32_t>(held) & ((1u << c->fastBits) - 1);
    uint32_t len = c->fastLength[index];
    int sym;
    if (len) {
        sym = c->fastSymbol[index];
    } else {
        sym = decodeLong(c, held, &len);
        if (sym < 0) return -1;
    }
    held >>= len;
    count -= len;
    return sym;
}

// Input the register may read ahead: two fills of at most 7 bytes each, each loading 8.
constexpr ptrdiff_t kFastInput = 16;

inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

// Tops the register up to 56 bits or more from whole bytes of the input.
inline void fill(uint64_t& held, uint32_t& count, const uint8_t*& in) {
    held |= load64(in) << count;
    in += (63 - count) >> 3;
    count |= 56;
}

enum class FastEnd { kMoreInput, kPieceFull, kBlockEnd, kBad };

// Decodes symbols straight from the source's current buffer while it holds kFastInput
// bytes or more, into the piece. The register's whole unused bytes go back to the source
// on the way out, and what remains of it fits the state's bit buffer again.
FastEnd decodeFast(BaseStream* self, InflateState& s, const InflateClass& k) {
    BaseStream* src = reinterpret_cast<InStreamFilter*>(self)->source;
    const uint8_t* in = src->ptr;
    const uint8_t* const start = in;
    const uint8_t* const end = src->end;
    uint64_t held = s.bitBuffer;
    uint32_t count = s.bitCount;
    uint8_t* const window = s.window;
    uint32_t wp = s.wp;
    const uint32_t stop = s.stop;
    FastEnd why = FastEnd::kMoreInput;
    while (end - in >= kFastInput) {
        if (wp >= stop) {
            why = FastEnd::kPieceFull;
            break;
        }
        fill(held, count, in);
        int sym = decodeHeld(s.lit, held, count);
        if (sym < 0) {
            why = FastEnd::kBad;
            break;
        }
        if (sym < 256) {
            window[wp++] = static_cast<uint8_t>(sym);
            continue;
        }
        if (sym == 256) {
            s.headerDue = 1;
            why = FastEnd::kBlockEnd;
            break;
        }
        uint32_t li = static_cast<uint32_t>(sym - 257);
        if (li >= 31 || k.lengthExtra[li] == 255 || !s.dist) {
            why = FastEnd::kBad;
            break;
        }
        uint32_t extraBits = k.lengthExtra[li];
        uint32_t length = k.lengthBase[li] + (static_cast<uint32_t>(held) & ((1u << extraBits) - 1));
        held >>= extraBits;
        count -= extraBits;
        // A long length's extra bits can leave too few for the distance and its own.
        if (count < 2 * kMaxBits) fill(held, count, in);
        int dsym = decodeHeld(s.dist, held, count);
        if (dsym < 0 || dsym >= 32 || k.distanceExtra[dsym] == 255) {
            why = FastEnd::kBad;
            break;
        }
        extraBits = k.distanceExtra[dsym];
        uint32_t distance = kCpdist[dsym] + (static_cast<uint32_t>(held) & ((1u << extraBits) - 1));
        held >>= extraBits;
        count -= extraBits;
        // A distance beyond what was produced reads older (or zero) window contents.
        s.wp = wp;
        s.copySource = (wp - distance) & s.windowMask;
        s.remaining = length;
        copyMatch(s);
        wp = s.wp;
    }
    s.wp = wp;
    uint32_t back = count >> 3;
    if (back > static_cast<uint32_t>(in - start)) back = static_cast<uint32_t>(in - start);
    in -= back;
    count -= back * 8;
    ZF_ASSERT(count <= 32, kUnit);
    s.bitBuffer = static_cast<uint32_t>(held & ((uint64_t{1} << count) - 1));
    s.bitCount = count;
    src->ptr = const_cast<uint8_t*>(in);
    return why;
}

// Decodes literal/length and distance codes until the piece is full or the block ends.
// False on bad data or missing input.
bool decodeCodes(BaseStream* self) {
    InflateState& s = st(self);
    InflateClass& k = inflateClassOf(self);
    if (s.resumeMode == 2) {
        copyMatch(s);
        if (s.wp >= s.stop) return true;
    }
    BaseStream* src = reinterpret_cast<InStreamFilter*>(self)->source;
    while (s.wp < s.stop) {
        if (src->end - src->ptr >= kFastInput) {
            FastEnd why = decodeFast(self, s, k);
            if (why == FastEnd::kBad) return false;
            if (why != FastEnd::kMoreInput) return true;
            if (s.wp >= s.stop) return true;
        }
        int sym = decode(self, s.lit);
        if (sym < 0) return false;
        if (sym < 256) {
            put(s, static_cast<uint8_t>(sym));
            continue;
        }
        if (sym == 256) {
            s.headerDue = 1;
            return true;
        }
        uint32_t li = static_cast<uint32_t>(sym - 257);
        if (li >= 31 || k.lengthExtra[li] == 255) return false;
        uint32_t extra;
        if (!bits(self, k.lengthExtra[li], &extra)) return false;
        uint32_t length = k.lengthBase[li] + extra;
        if (!s.dist) return false;
        int dsym = decode(self, s.dist);
        if (dsym < 0 || dsym >= 32 || k.distanceExtra[dsym] == 255) return false;
        if (!bits(self, k.distanceExtra[dsym], &extra)) return false;
        uint32_t distance = kCpdist[dsym] + extra;
        // A distance beyond what was produced reads older (or zero) window contents.
        s.copySource = (s.wp - distance) & s.windowMask;
        s.remaining = length;
        copyMatch(s);
    }
    return true;
}

// Copies a stored block's bytes in runs straight from the source's buffer. False when the
// input ends first.
bool copyStored(BaseStream* self, InflateState& s) {
    BaseStream* src = reinterpret_cast<InStreamFilter*>(self)->source;
    while (s.remaining > 0 && s.wp < s.stop) {
        if (s.bitCount >= 8) {  // whole bytes the header's bit reads left behind come first
            uint32_t byte;
            if (!bits(self, 8, &byte)) return false;
            put(s, static_cast<uint8_t>(byte));
            --s.remaining;
            continue;
        }
        if (src->ptr == src->end && src->status == 0) Stream_GetBuff(src);
        if (src->ptr >= src->end) {
            self->status = 1;
            return false;
        }
        uint32_t n = s.remaining;
        if (s.stop - s.wp < n) n = s.stop - s.wp;
        if (static_cast<uint32_t>(src->end - src->ptr) < n) n = static_cast<uint32_t>(src->end - src->ptr);
        std::memcpy(s.window + s.wp, src->ptr, n);
        src->ptr += n;
        s.wp += n;
        s.remaining -= n;
    }
    return true;
}

bool readHeader(BaseStream* self) {
    InflateState& s = st(self);
    InflateClass& k = inflateClassOf(self);
    uint32_t h;
    if (!bits(self, 3, &h)) return false;
    s.finalBlock = static_cast<int>(h & 1);
    s.blockKind = k.btypeMap[(h >> 1) & 3];
    s.resumeMode = 0;
    s.headerDue = 0;
    if (s.blockKind == 0) {
        s.bitBuffer >>= s.bitCount & 7;
        s.bitCount -= s.bitCount & 7;
        uint32_t len, nlen;
        if (!bits(self, 16, &len)) return false;
        if (*k.storeFlags & 0x80) {
            if (!bits(self, 16, &nlen) || nlen != (~len & 0xFFFF)) return false;
        }
        s.remaining = len;
        if (len == 0) s.headerDue = 1;
        return true;
    }
    if (s.blockKind == 1) return setFixed(self);
    if (s.blockKind == 2) return setDynamic(self);
    return false;
}

int32_t Inflate_Decode(BaseStream* self) {
    if (self->status != 0) {
        self->status = 1;
        return 0;
    }
    InflateState& s = st(self);
    ZF_ASSERT(s.wp >= s.w0, kUnit);
    s.wp &= s.windowMask;
    bool ok = true;
    while (ok && s.wp < s.stop && self->status == 0) {
        if (s.headerDue) {
            if (s.blockKind != 0) freeTables(s);
            if (s.finalBlock) {
                self->status = -1;
                break;
            }
            ok = readHeader(self);
        } else if (s.blockKind == 0) {
            ok = copyStored(self, s);
            if (ok && s.remaining == 0) s.headerDue = 1;
        } else {
            ok = decodeCodes(self);
        }
    }
    if (!ok || self->status > 0) {
        freeTables(s);
        s.blockKind = 0;
        s.headerDue = 1;
        self->status = 1;
    }
    uint32_t end = s.wp < s.stop ? s.wp : s.stop;
    ZF_ASSERT(end >= s.w0, kUnit);
    self->ptr = s.window + s.w0;
    self->end = s.window + end;
    int32_t count = static_cast<int32_t>(end - s.w0);
    s.w0 = end & s.windowMask;
    s.stop = s.w0 + 2048 < s.windowSize ? s.w0 + 2048 : s.windowSize;
    return count;
}

void resetState(InflateState& s) {
    freeTables(s);
    s.wp = s.w0 = 0;
    s.stop = 2048;
    s.bitBuffer = s.bitCount = 0;
    s.headerDue = 1;
    s.finalBlock = 0;
    s.blockKind = 0;
    s.remaining = 0;
    s.resumeMode = 0;
}

void Inflate_Reset(BaseStream* self) {
    InStreamFilter_Reset(self);
    resetState(st(self));
}

void* Inflate_Ctor(void* self, va_list* args) {
    if (!reinterpret_cast<OOcClass*>(&class_Inflate)->base->ctor(self, args)) return nullptr;
    Inflate* inf = static_cast<Inflate*>(self);
    uint32_t size = inflateClassOf(&inf->filter.base).windowSize;
    inf->state = static_cast<InflateState*>(Pmalloc(sizeof(InflateState)));
    if (!inf->state) return nullptr;
    std::memset(inf->state, 0, sizeof(InflateState));
    inf->state->window = static_cast<uint8_t*>(Pmalloc(size));
    if (!inf->state->window) {
        Pfree(inf->state);
        return nullptr;
    }
    std::memset(inf->state->window, 0, size);
    inf->state->windowSize = size;
    inf->state->windowMask = size - 1;
    resetState(*inf->state);
    return self;
}

void Inflate_Dtor(void* self) {
    Inflate* inf = static_cast<Inflate*>(self);
    if (inf->state) {
        freeTables(*inf->state);
        Pfree(inf->state->window);
        Pfree(inf->state);
    }
    reinterpret_cast<OOcClass*>(&class_Inflate)->base->dtor(self);
}

void StreamZLIB_Reset(BaseStream* self) {
    Inflate_Reset(self);
    BaseStream* src = reinterpret_cast<InStreamFilter*>(self)->source;
    uint32_t cmf = static_cast<uint32_t>(InStream_GetByte_safe(src));
    uint32_t flg = static_cast<uint32_t>(InStream_GetByte_safe(src));
    bool ok = src->status <= 0 && (cmf & 15) == 8 && (cmf & 0x80) == 0 && (cmf * 256 + flg) % 31 == 0;
    if (ok && (flg & 0x20)) {
        uint32_t id = 0;
        for (int i = 0; i < 4; ++i) id = id << 8 | static_cast<uint32_t>(InStream_GetByte_safe(src));
        ok = src->status <= 0 && id == 1;
    }
    self->status = ok ? 0 : 1;
}

void setParams(InflateClass* k, uint32_t windowSize, const uint16_t* lengthBase, const uint8_t* lengthExtra,
               const uint8_t* distanceExtra) {
    if (!k->storeFlags) k->storeFlags = &kStoreFlags;
    if (!k->btypeMap) k->btypeMap = kBtype;
    if (!k->windowSize) k->windowSize = windowSize;
    if (!k->lengthBase) k->lengthBase = lengthBase;
    if (!k->lengthExtra) k->lengthExtra = lengthExtra;
    if (!k->distanceExtra) k->distanceExtra = distanceExtra;
}

}  // namespace

extern "C" {

InflateClass class_Inflate = {};
InflateClass class_Inflate64 = {};
InflateClass class_StreamZLIB = {};
void class_Inflate_Ctor(OOcClass* k);
void class_Inflate64_Ctor(OOcClass* k);
void class_StreamZLIB_Ctor(OOcClass* k);

OOcClass* Inflate_Class(void) {
    OOcClassSetup(&class_Inflate.stream.object, class_Inflate_Ctor, sizeof(Inflate));
    return &class_Inflate.stream.object;
}
OOcClass* Inflate64_Class(void) {
    OOcClassSetup(&class_Inflate64.stream.object, class_Inflate64_Ctor, sizeof(Inflate));
    return &class_Inflate64.stream.object;
}
OOcClass* StreamZLIB_Class(void) {
    OOcClassSetup(&class_StreamZLIB.stream.object, class_StreamZLIB_Ctor, sizeof(Inflate));
    return &class_StreamZLIB.stream.object;
}

// Restarts decoding at a block header where the source stands, without resetting it.
void Inflate_Sync(BaseStream* s) {
    InStreamFilter_Sync(s);
    resetState(st(s));
}

void class_Inflate_Ctor(OOcClass* k) {
    StreamClass* s = reinterpret_cast<StreamClass*>(k);
    if (!k->ctor) k->ctor = Inflate_Ctor;
    if (!k->dtor) k->dtor = Inflate_Dtor;
    if (!s->reset) s->reset = Inflate_Reset;
    if (!s->getBuff) s->getBuff = Inflate_Decode;
    setParams(reinterpret_cast<InflateClass*>(k), 32768, kCplens, kCplext, kCpdext);
    zfSetupFilterClass(k);
}

void class_Inflate64_Ctor(OOcClass* k) {
    setParams(reinterpret_cast<InflateClass*>(k), 65536, kCplens64, kCplext64, kCpdext64);
    Inflate_Class();
    if (!k->base) k->base = Inflate_Class();
    class_Inflate_Ctor(k);
}

void class_StreamZLIB_Ctor(OOcClass* k) {
    StreamClass* s = reinterpret_cast<StreamClass*>(k);
    if (!s->reset) s->reset = StreamZLIB_Reset;
    Inflate_Class();
    if (!k->base) k->base = Inflate_Class();
    class_Inflate_Ctor(k);
}

}  // extern "C"
