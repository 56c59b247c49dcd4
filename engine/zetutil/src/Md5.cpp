// MD5 (RFC 1321): the engine tree's one digest of item contents. Built as an object library
// so that libZetutil exports it and test engines link the same code statically.
#include <cstring>

#include "zetutil.h"

namespace {

// floor(abs(sin(i + 1)) * 2^32)
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

inline uint32_t rotate(uint32_t x, uint32_t n) { return (x << n) | (x >> (32 - n)); }

// The four round functions; F and G in forms with one operation fewer than the textbook ones.
struct F { static uint32_t of(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); } };
struct G { static uint32_t of(uint32_t x, uint32_t y, uint32_t z) { return y ^ (z & (x ^ y)); } };
struct H { static uint32_t of(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; } };
struct I { static uint32_t of(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); } };

template <class Round>
inline void step(Round, uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t added, uint32_t shift) {
  a = b + rotate(a + Round::of(b, c, d) + added, shift);
}

// Every file the engine reports under notify-all is digested whole, so the 64 steps are written
// out: a loop that picks the round function and the word per step costs twice the time.
void transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t m[16];
  for (int i = 0; i < 16; ++i)
    m[i] = static_cast<uint32_t>(block[i * 4]) | static_cast<uint32_t>(block[i * 4 + 1]) << 8 |
           static_cast<uint32_t>(block[i * 4 + 2]) << 16 | static_cast<uint32_t>(block[i * 4 + 3]) << 24;
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  step(F{}, a, b, c, d, m[0] + kSine[0], 7);
  step(F{}, d, a, b, c, m[1] + kSine[1], 12);
  step(F{}, c, d, a, b, m[2] + kSine[2], 17);
  step(F{}, b, c, d, a, m[3] + kSine[3], 22);
  step(F{}, a, b, c, d, m[4] + kSine[4], 7);
  step(F{}, d, a, b, c, m[5] + kSine[5], 12);
  step(F{}, c, d, a, b, m[6] + kSine[6], 17);
  step(F{}, b, c, d, a, m[7] + kSine[7], 22);
  step(F{}, a, b, c, d, m[8] + kSine[8], 7);
  step(F{}, d, a, b, c, m[9] + kSine[9], 12);
  step(F{}, c, d, a, b, m[10] + kSine[10], 17);
  step(F{}, b, c, d, a, m[11] + kSine[11], 22);
  step(F{}, a, b, c, d, m[12] + kSine[12], 7);
  step(F{}, d, a, b, c, m[13] + kSine[13], 12);
  step(F{}, c, d, a, b, m[14] + kSine[14], 17);
  step(F{}, b, c, d, a, m[15] + kSine[15], 22);
  step(G{}, a, b, c, d, m[1] + kSine[16], 5);
  step(G{}, d, a, b, c, m[6] + kSine[17], 9);
  step(G{}, c, d, a, b, m[11] + kSine[18], 14);
  step(G{}, b, c, d, a, m[0] + kSine[19], 20);
  step(G{}, a, b, c, d, m[5] + kSine[20], 5);
  step(G{}, d, a, b, c, m[10] + kSine[21], 9);
  step(G{}, c, d, a, b, m[15] + kSine[22], 14);
  step(G{}, b, c, d, a, m[4] + kSine[23], 20);
  step(G{}, a, b, c, d, m[9] + kSine[24], 5);
  step(G{}, d, a, b, c, m[14] + kSine[25], 9);
  step(G{}, c, d, a, b, m[3] + kSine[26], 14);
  step(G{}, b, c, d, a, m[8] + kSine[27], 20);
  step(G{}, a, b, c, d, m[13] + kSine[28], 5);
  step(G{}, d, a, b, c, m[2] + kSine[29], 9);
  step(G{}, c, d, a, b, m[7] + kSine[30], 14);
  step(G{}, b, c, d, a, m[12] + kSine[31], 20);
  step(H{}, a, b, c, d, m[5] + kSine[32], 4);
  step(H{}, d, a, b, c, m[8] + kSine[33], 11);
  step(H{}, c, d, a, b, m[11] + kSine[34], 16);
  step(H{}, b, c, d, a, m[14] + kSine[35], 23);
  step(H{}, a, b, c, d, m[1] + kSine[36], 4);
  step(H{}, d, a, b, c, m[4] + kSine[37], 11);
  step(H{}, c, d, a, b, m[7] + kSine[38], 16);
  step(H{}, b, c, d, a, m[10] + kSine[39], 23);
  step(H{}, a, b, c, d, m[13] + kSine[40], 4);
  step(H{}, d, a, b, c, m[0] + kSine[41], 11);
  step(H{}, c, d, a, b, m[3] + kSine[42], 16);
  step(H{}, b, c, d, a, m[6] + kSine[43], 23);
  step(H{}, a, b, c, d, m[9] + kSine[44], 4);
  step(H{}, d, a, b, c, m[12] + kSine[45], 11);
  step(H{}, c, d, a, b, m[15] + kSine[46], 16);
  step(H{}, b, c, d, a, m[2] + kSine[47], 23);
  step(I{}, a, b, c, d, m[0] + kSine[48], 6);
  step(I{}, d, a, b, c, m[7] + kSine[49], 10);
  step(I{}, c, d, a, b, m[14] + kSine[50], 15);
  step(I{}, b, c, d, a, m[5] + kSine[51], 21);
  step(I{}, a, b, c, d, m[12] + kSine[52], 6);
  step(I{}, d, a, b, c, m[3] + kSine[53], 10);
  step(I{}, c, d, a, b, m[10] + kSine[54], 15);
  step(I{}, b, c, d, a, m[1] + kSine[55], 21);
  step(I{}, a, b, c, d, m[8] + kSine[56], 6);
  step(I{}, d, a, b, c, m[15] + kSine[57], 10);
  step(I{}, c, d, a, b, m[6] + kSine[58], 15);
  step(I{}, b, c, d, a, m[13] + kSine[59], 21);
  step(I{}, a, b, c, d, m[4] + kSine[60], 6);
  step(I{}, d, a, b, c, m[11] + kSine[61], 10);
  step(I{}, c, d, a, b, m[2] + kSine[62], 15);
  step(I{}, b, c, d, a, m[9] + kSine[63], 21);
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

extern "C" {

ZETUTIL_EXPORT void MD5Init(MD5_CTX* context) {
  context->count = 0;
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
}

ZETUTIL_EXPORT void MD5Update(MD5_CTX* context, const void* data, size_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t used = static_cast<size_t>(context->count % 64);
  context->count += length;
  while (length > 0) {
    // Whole blocks are digested where they lie; only a block split between calls is copied.
    if (used == 0 && length >= 64) {
      transform(context->state, bytes);
      bytes += 64;
      length -= 64;
      continue;
    }
    const size_t take = length < 64 - used ? length : 64 - used;
    std::memcpy(context->buffer + used, bytes, take);
    used += take;
    bytes += take;
    length -= take;
    if (used == 64) {
      transform(context->state, context->buffer);
      used = 0;
    }
  }
}

ZETUTIL_EXPORT void MD5Final(uint8_t digest[16], MD5_CTX* context) {
  const uint64_t bits = context->count * 8;
  static const uint8_t kPad[64] = {0x80};
  const size_t used = static_cast<size_t>(context->count % 64);
  MD5Update(context, kPad, used < 56 ? 56 - used : 120 - used);
  uint8_t length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bits >> (8 * i));
  MD5Update(context, length, 8);
  for (int i = 0; i < 16; ++i) digest[i] = static_cast<uint8_t>(context->state[i / 4] >> (8 * (i % 4)));
  std::memset(context, 0, sizeof *context);
}

}  // extern "C"
