// Byte-order access, the two checksums and text concatenation shared by the library.
#include <zlib.h>

#include "Internal.h"

namespace {

// Remainders of each byte value for the reflected CRC-16 with polynomial 0xA001, computed at
// compile time. For i = 128, seven shifts bring the set bit down to bit 0 and the eighth step
// gives 0xA001.
struct Crc16Table {
    uint16_t t[256];
    constexpr Crc16Table() : t{} {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
            t[i] = static_cast<uint16_t>(c);
        }
    }
};
constexpr Crc16Table kCrc16;

}  // namespace

extern "C" {

uint32_t get_be16(const uint8_t* p) { return static_cast<uint32_t>(p[0] << 8 | p[1]); }
uint32_t get_be24(const uint8_t* p) { return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]); }
// The top byte is widened to unsigned before the shift; as a promoted int, a value of 0x80 or more
// would overflow when moved up by 24.
uint32_t get_be32(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 24 | get_be24(p + 1); }
uint32_t get_le24(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16); }
// Each setter keeps the low bits that fit and drops the rest; the wider big-endian ones write the
// top byte and pass the remainder on.
void set_be16(uint8_t* p, uint32_t v) { p[0] = static_cast<uint8_t>(v >> 8); p[1] = static_cast<uint8_t>(v); }
void set_be24(uint8_t* p, uint32_t v) { p[0] = static_cast<uint8_t>(v >> 16); set_be16(p + 1, v); }
void set_be32(uint8_t* p, uint32_t v) { p[0] = static_cast<uint8_t>(v >> 24); set_be24(p + 1, v); }
void set_le24(uint8_t* p, uint32_t v) { p[0] = static_cast<uint8_t>(v); p[1] = static_cast<uint8_t>(v >> 8); p[2] = static_cast<uint8_t>(v >> 16); }

// The caller must have two readable bytes at *p, since no end is known here.
uint32_t pp_read_be16(const uint8_t** p) {
    const uint32_t v = get_be16(*p);
    *p += 2;
    return v;
}

uint32_t pp_read_be32(const uint8_t** p) {
    const uint32_t v = get_be32(*p);
    *p += 4;
    return v;
}

// Comparators in the shape qsort and bsearch take; the values are assembled byte by byte, as the
// records they sort lie at any alignment.
int compare_le32(const void* a, const void* b) {
    const uint8_t* x = static_cast<const uint8_t*>(a);
    const uint8_t* y = static_cast<const uint8_t*>(b);
    const uint32_t u = get_le24(x) | static_cast<uint32_t>(x[3]) << 24;
    const uint32_t v = get_le24(y) | static_cast<uint32_t>(y[3]) << 24;
    // Compares instead of subtracting, because a 32-bit unsigned difference need not fit the int
    // result.
    return u < v ? -1 : u > v ? 1 : 0;
}

int compare_be32(const void* a, const void* b) {
    const uint32_t u = get_be32(static_cast<const uint8_t*>(a));
    const uint32_t v = get_be32(static_cast<const uint8_t*>(b));
    return u < v ? -1 : u > v ? 1 : 0;
}

// Takes the previous result as crc, so data can be fed in pieces, starting from 0. There is no
// final inversion, and a count of 0 returns crc unchanged.
uint16_t cmp_crc16(uint16_t crc, const void* bytes, uint32_t count) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint32_t c = crc;
    for (uint32_t i = 0; i < count; ++i) c = (c >> 8) ^ kCrc16.t[(c ^ p[i]) & 0xFF];
    return static_cast<uint16_t>(c);
}

uint32_t cmp_crc32(uint32_t crc, const void* bytes, uint32_t count) {
    // zlib's crc32 answers a null buffer with its initial value 0, which would lose the running
    // CRC.
    if (!bytes) return crc;
    return static_cast<uint32_t>(crc32(crc, static_cast<const Bytef*>(bytes), count));
}

// Null pieces count as empty. The result is a new block the caller releases with Pfree, or null if
// the allocation fails.
char* Pstrcat3(const char* a, const char* b, const char* c) {
    size_t la = a ? std::strlen(a) : 0, lb = b ? std::strlen(b) : 0, lc = c ? std::strlen(c) : 0;
    char* s = static_cast<char*>(Pmalloc(la + lb + lc + 1));
    if (!s) return nullptr;
    if (la) std::memcpy(s, a, la);
    if (lb) std::memcpy(s + la, b, lb);
    if (lc) std::memcpy(s + la + lb, c, lc);
    s[la + lb + lc] = 0;
    return s;
}

}  // extern "C"
