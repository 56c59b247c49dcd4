// Base64 of the cloud request headers: the text goes on one HTTP header line, so it has
// no line breaks.
#include "zetcrypt.h"

#include <cstddef>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

extern "C" int32_t EncodeBase64(const void* input, uint32_t inputLength, char* output, uint32_t* outputLength)
{
    if (outputLength == nullptr || (input == nullptr && inputLength != 0))
        return 1;
    // Computed in 64 bits: four characters per three bytes overflows 32 bits near 3 GiB.
    const uint64_t needed = (static_cast<uint64_t>(inputLength) + 2) / 3 * 4 + 1;
    if (needed > UINT32_MAX)
        return 1;
    if (output == nullptr) {
        *outputLength = static_cast<uint32_t>(needed);
        return 0;
    }
    if (*outputLength < needed) {
        *outputLength = static_cast<uint32_t>(needed);
        return 1;
    }
    const auto* bytes = static_cast<const unsigned char*>(input);
    char* out = output;
    uint32_t i = 0;
    for (; i + 3 <= inputLength; i += 3) {
        const uint32_t group = (uint32_t {bytes[i]} << 16) | (uint32_t {bytes[i + 1]} << 8) | bytes[i + 2];
        *out++ = kAlphabet[(group >> 18) & 63];
        *out++ = kAlphabet[(group >> 12) & 63];
        *out++ = kAlphabet[(group >> 6) & 63];
        *out++ = kAlphabet[group & 63];
    }
    const uint32_t rest = inputLength - i;
    if (rest > 0) {
        uint32_t group = uint32_t {bytes[i]} << 16;
        if (rest == 2)
            group |= uint32_t {bytes[i + 1]} << 8;
        *out++ = kAlphabet[(group >> 18) & 63];
        *out++ = kAlphabet[(group >> 12) & 63];
        *out++ = rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        *out++ = '=';
    }
    *out = '\0';
    return 0;
}
