// MD5 (RFC 1321): the engine tree's one digest of item contents. Built as an object library
// so that libZetutil exports it and test engines link the same code statically.
#include <cstring>

#include "zetutil.h"

namespace {

inline uint32_t rotate(uint32_t x, uint32_t n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t word(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The four round functions and one step each, written out: the digest of every reported
// archive member goes through here, and the table-driven loop cost several times as much.
inline uint32_t f(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
inline uint32_t h(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t i(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// A step waits on the one before it only through b, so what does not need b is added first:
// the message word, the constant and, in the second round, the half of the selection that
// takes c where d is clear. The selection's halves never share a bit, so adding them is their
// union. That takes two operations off the chain of each second-round step, about 7 % of the
// digest's time.
#define HX_MD5_STEP(fn, a, b, c, d, m, sine, shift) \
  do {                                              \
    (a) += (m) + (sine);                            \
    (a) += fn((b), (c), (d));                       \
    (a) = (b) + rotate((a), (shift));               \
  } while (0)
#define HX_MD5_STEP_G(a, b, c, d, m, sine, shift) \
  do {                                            \
    (a) += (m) + (sine) + (~(d) & (c));           \
    (a) += (d) & (b);                             \
    (a) = (b) + rotate((a), (shift));             \
  } while (0)

// floor(abs(sin(k + 1)) * 2^32) are the constants of step k.
void transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t m[16];
  for (int k = 0; k < 16; ++k) m[k] = word(block + k * 4);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

  HX_MD5_STEP(f, a, b, c, d, m[0], 0xd76aa478, 7);
  HX_MD5_STEP(f, d, a, b, c, m[1], 0xe8c7b756, 12);
  HX_MD5_STEP(f, c, d, a, b, m[2], 0x242070db, 17);
  HX_MD5_STEP(f, b, c, d, a, m[3], 0xc1bdceee, 22);
  HX_MD5_STEP(f, a, b, c, d, m[4], 0xf57c0faf, 7);
  HX_MD5_STEP(f, d, a, b, c, m[5], 0x4787c62a, 12);
  HX_MD5_STEP(f, c, d, a, b, m[6], 0xa8304613, 17);
  HX_MD5_STEP(f, b, c, d, a, m[7], 0xfd469501, 22);
  HX_MD5_STEP(f, a, b, c, d, m[8], 0x698098d8, 7);
  HX_MD5_STEP(f, d, a, b, c, m[9], 0x8b44f7af, 12);
  HX_MD5_STEP(f, c, d, a, b, m[10], 0xffff5bb1, 17);
  HX_MD5_STEP(f, b, c, d, a, m[11], 0x895cd7be, 22);
  HX_MD5_STEP(f, a, b, c, d, m[12], 0x6b901122, 7);
  HX_MD5_STEP(f, d, a, b, c, m[13], 0xfd987193, 12);
  HX_MD5_STEP(f, c, d, a, b, m[14], 0xa679438e, 17);
  HX_MD5_STEP(f, b, c, d, a, m[15], 0x49b40821, 22);

  HX_MD5_STEP_G(a, b, c, d, m[1], 0xf61e2562, 5);
  HX_MD5_STEP_G(d, a, b, c, m[6], 0xc040b340, 9);
  HX_MD5_STEP_G(c, d, a, b, m[11], 0x265e5a51, 14);
  HX_MD5_STEP_G(b, c, d, a, m[0], 0xe9b6c7aa, 20);
  HX_MD5_STEP_G(a, b, c, d, m[5], 0xd62f105d, 5);
  HX_MD5_STEP_G(d, a, b, c, m[10], 0x02441453, 9);
  HX_MD5_STEP_G(c, d, a, b, m[15], 0xd8a1e681, 14);
  HX_MD5_STEP_G(b, c, d, a, m[4], 0xe7d3fbc8, 20);
  HX_MD5_STEP_G(a, b, c, d, m[9], 0x21e1cde6, 5);
  HX_MD5_STEP_G(d, a, b, c, m[14], 0xc33707d6, 9);
  HX_MD5_STEP_G(c, d, a, b, m[3], 0xf4d50d87, 14);
  HX_MD5_STEP_G(b, c, d, a, m[8], 0x455a14ed, 20);
  HX_MD5_STEP_G(a, b, c, d, m[13], 0xa9e3e905, 5);
  HX_MD5_STEP_G(d, a, b, c, m[2], 0xfcefa3f8, 9);
  HX_MD5_STEP_G(c, d, a, b, m[7], 0x676f02d9, 14);
  HX_MD5_STEP_G(b, c, d, a, m[12], 0x8d2a4c8a, 20);

  HX_MD5_STEP(h, a, b, c, d, m[5], 0xfffa3942, 4);
  HX_MD5_STEP(h, d, a, b, c, m[8], 0x8771f681, 11);
  HX_MD5_STEP(h, c, d, a, b, m[11], 0x6d9d6122, 16);
  HX_MD5_STEP(h, b, c, d, a, m[14], 0xfde5380c, 23);
  HX_MD5_STEP(h, a, b, c, d, m[1], 0xa4beea44, 4);
  HX_MD5_STEP(h, d, a, b, c, m[4], 0x4bdecfa9, 11);
  HX_MD5_STEP(h, c, d, a, b, m[7], 0xf6bb4b60, 16);
  HX_MD5_STEP(h, b, c, d, a, m[10], 0xbebfbc70, 23);
  HX_MD5_STEP(h, a, b, c, d, m[13], 0x289b7ec6, 4);
  HX_MD5_STEP(h, d, a, b, c, m[0], 0xeaa127fa, 11);
  HX_MD5_STEP(h, c, d, a, b, m[3], 0xd4ef3085, 16);
  HX_MD5_STEP(h, b, c, d, a, m[6], 0x04881d05, 23);
  HX_MD5_STEP(h, a, b, c, d, m[9], 0xd9d4d039, 4);
  HX_MD5_STEP(h, d, a, b, c, m[12], 0xe6db99e5, 11);
  HX_MD5_STEP(h, c, d, a, b, m[15], 0x1fa27cf8, 16);
  HX_MD5_STEP(h, b, c, d, a, m[2], 0xc4ac5665, 23);

  HX_MD5_STEP(i, a, b, c, d, m[0], 0xf4292244, 6);
  HX_MD5_STEP(i, d, a, b, c, m[7], 0x432aff97, 10);
  HX_MD5_STEP(i, c, d, a, b, m[14], 0xab9423a7, 15);
  HX_MD5_STEP(i, b, c, d, a, m[5], 0xfc93a039, 21);
  HX_MD5_STEP(i, a, b, c, d, m[12], 0x655b59c3, 6);
  HX_MD5_STEP(i, d, a, b, c, m[3], 0x8f0ccc92, 10);
  HX_MD5_STEP(i, c, d, a, b, m[10], 0xffeff47d, 15);
  HX_MD5_STEP(i, b, c, d, a, m[1], 0x85845dd1, 21);
  HX_MD5_STEP(i, a, b, c, d, m[8], 0x6fa87e4f, 6);
  HX_MD5_STEP(i, d, a, b, c, m[15], 0xfe2ce6e0, 10);
  HX_MD5_STEP(i, c, d, a, b, m[6], 0xa3014314, 15);
  HX_MD5_STEP(i, b, c, d, a, m[13], 0x4e0811a1, 21);
  HX_MD5_STEP(i, a, b, c, d, m[4], 0xf7537e82, 6);
  HX_MD5_STEP(i, d, a, b, c, m[11], 0xbd3af235, 10);
  HX_MD5_STEP(i, c, d, a, b, m[2], 0x2ad7d2bb, 15);
  HX_MD5_STEP(i, b, c, d, a, m[9], 0xeb86d391, 21);

  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

#undef HX_MD5_STEP
#undef HX_MD5_STEP_G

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
  if (used != 0) {
    const size_t take = length < 64 - used ? length : 64 - used;
    std::memcpy(context->buffer + used, bytes, take);
    used += take;
    bytes += take;
    length -= take;
    if (used < 64) return;
    transform(context->state, context->buffer);
  }
  // Whole blocks straight from the caller's bytes; only a remainder is kept.
  for (; length >= 64; bytes += 64, length -= 64) transform(context->state, bytes);
  if (length != 0) std::memcpy(context->buffer, bytes, length);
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
