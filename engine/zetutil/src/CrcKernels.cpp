// The raw CRC-32 register update. A byte-at-a-time table walk costs a dependent
// load per byte; scanning whole files needs more than that, so long buffers are
// folded with carry-less multiplication where the processor has it, and the rest
// goes sixteen bytes per step through tables derived from the standard one.
#include "CrcKernels.h"

#include <array>
#include <cstring>

#include <immintrin.h>

namespace zetutil {
namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;

using SliceTables = std::array<std::array<uint32_t, 256>, 16>;

// Table k advances a byte followed by k zero bytes.
constexpr SliceTables makeSliceTables()
{
    SliceTables t {};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) != 0 ? (c >> 1) ^ kPolynomial : c >> 1;
        t[0][i] = c;
    }
    for (size_t k = 1; k < t.size(); ++k)
        for (uint32_t i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
    return t;
}

constexpr SliceTables kSlices = makeSliceTables();

inline uint32_t load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline uint32_t sliceWord(uint32_t word, size_t table)
{
    return kSlices[table][word & 0xFFu] ^ kSlices[table - 1][(word >> 8) & 0xFFu]
        ^ kSlices[table - 2][(word >> 16) & 0xFFu] ^ kSlices[table - 3][word >> 24];
}

// The folding code needs these instructions; crcFoldSupported() checks for them at run time.
#define ZETUTIL_CRC_FOLD __attribute__((target("pclmul,sse4.1")))

ZETUTIL_CRC_FOLD inline __m128i fold(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

ZETUTIL_CRC_FOLD inline __m128i load128(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

} // namespace

uint32_t crcUpdateSliced(uint32_t reg, const uint8_t* p, size_t length)
{
    while (length >= 16) {
        reg = sliceWord(load32(p) ^ reg, 15) ^ sliceWord(load32(p + 4), 11) ^ sliceWord(load32(p + 8), 7)
            ^ sliceWord(load32(p + 12), 3);
        p += 16;
        length -= 16;
    }
    while (length-- > 0)
        reg = kSlices[0][(reg ^ *p++) & 0xFFu] ^ (reg >> 8);
    return reg;
}

ZETUTIL_CRC_FOLD uint32_t crcUpdateFolded(uint32_t reg, const uint8_t* p, size_t length)
{
    // For the reflected polynomial: x^(4*128+32), x^(4*128-32), x^(128+32), x^(128-32)
    // and x^64 modulo P, then floor(x^64 / P) and P itself, each bit-reflected into 33 bits.
    const __m128i k1k2 = _mm_set_epi64x(0x1C6E41596LL, 0x154442BD4LL);
    const __m128i k3k4 = _mm_set_epi64x(0x0CCAA009ELL, 0x1751997D0LL);
    const __m128i k5 = _mm_set_epi64x(0, 0x163CD6124LL);
    const __m128i muPoly = _mm_set_epi64x(0x1F7011641LL, 0x1DB710641LL);
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);

    // Four independent 128-bit lanes keep the multipliers busy.
    __m128i x1 = _mm_xor_si128(load128(p), _mm_cvtsi32_si128(static_cast<int>(reg)));
    __m128i x2 = load128(p + 16);
    __m128i x3 = load128(p + 32);
    __m128i x4 = load128(p + 48);
    p += 64;
    length -= 64;
    while (length >= 64) {
        x1 = fold(x1, k1k2, load128(p));
        x2 = fold(x2, k1k2, load128(p + 16));
        x3 = fold(x3, k1k2, load128(p + 32));
        x4 = fold(x4, k1k2, load128(p + 48));
        p += 64;
        length -= 64;
    }
    x1 = fold(x1, k3k4, x2);
    x1 = fold(x1, k3k4, x3);
    x1 = fold(x1, k3k4, x4);
    while (length >= 16) {
        x1 = fold(x1, k3k4, load128(p));
        p += 16;
        length -= 16;
    }

    // 128 bits to 64, then to 32 with a Barrett reduction.
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00), _mm_srli_si128(x1, 4));
    __m128i q = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), muPoly, 0x10), low32);
    x1 = _mm_xor_si128(x1, _mm_clmulepi64_si128(q, muPoly, 0x00));
    return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

bool crcFoldSupported()
{
    static const bool supported = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return supported;
}

uint32_t crcUpdate(uint32_t reg, const uint8_t* p, size_t length)
{
    if (length >= 64 && crcFoldSupported()) {
        const size_t folded = length & ~static_cast<size_t>(15);
        reg = crcUpdateFolded(reg, p, folded);
        p += folded;
        length -= folded;
    }
    return crcUpdateSliced(reg, p, length);
}

} // namespace zetutil
