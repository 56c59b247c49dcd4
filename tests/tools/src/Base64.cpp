/*
 * Encodes bytes as padded Base64, turning each group of up to three bytes into four characters.
 */
#include "hx/test/Base64.h"

#include <cstdint>

namespace hx::test {

std::string toBase64(const std::string& bytes)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t left = bytes.size() - at;
        // Going through unsigned char keeps bytes from 0x80 up from being sign-extended over the
        // rest of the group.
        uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) << 16;
        if (left > 1)
            group |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
        if (left > 2)
            group |= static_cast<unsigned char>(bytes[at + 2]);
        // A lone "M" (0x4D) gives the group 0x4D0000, hence digits 19 and 16 and two pads: "TQ==".
        text += digits[(group >> 18) & 63];
        text += digits[(group >> 12) & 63];
        text += left > 1 ? digits[(group >> 6) & 63] : '=';
        text += left > 2 ? digits[group & 63] : '=';
    }
    return text;
}

} // namespace hx::test
