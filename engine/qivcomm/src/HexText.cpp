// Texts of the sample items turned into header bytes. Characters that are not hexadecimal
// digits read as 0, and a text that ends early leaves the remaining bytes 0: nothing is read
// past the given length.
#include "qivcomm.h"

#include "HexDigit.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int nibble(char c)
{
    const int value = engine::hexDigitValue(c);
    return value < 0 ? 0 : value;
}

// The text up to its first NUL within the given length.
std::string boundedText(const char* text, uint32_t length)
{
    if (text == nullptr)
        return {};
    const void* end = std::memchr(text, '\0', length);
    return std::string(text, end == nullptr ? length : static_cast<uint32_t>(static_cast<const char*>(end) - text));
}

} // namespace

extern "C" void toHex(const char* text, uint32_t textLength, uint8_t* bytes, uint32_t count)
{
    std::memset(bytes, 0, count);
    const std::string digits = boundedText(text, textLength);
    for (uint32_t i = 0; i < count && 2 * i + 1 < digits.size(); ++i)
        bytes[i] = static_cast<uint8_t>(nibble(digits[2 * i]) * 16 + nibble(digits[2 * i + 1]));
}

extern "C" void toHexMUID(const char* text, uint32_t length, uint8_t* bytes, uint32_t count)
{
    std::string digits;
    for (char c : boundedText(text, length)) {
        if (c != '-')
            digits += c;
    }
    toHex(digits.c_str(), static_cast<uint32_t>(digits.size()), bytes, count);
}

extern "C" void toHexVersion(const char* text, uint32_t length, uint8_t* bytes, uint32_t count)
{
    std::memset(bytes, 0, count);
    const std::string version = boundedText(text, length);
    unsigned long parts[4] = {};
    std::size_t start = 0;
    for (int i = 0; i < 4 && start <= version.size(); ++i) {
        const std::size_t dot = i < 3 ? version.find('.', start) : std::string::npos;
        const std::string part = version.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        parts[i] = std::strtoul(part.c_str(), nullptr, 10);
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    const uint8_t out[5] = {static_cast<uint8_t>(parts[0]), static_cast<uint8_t>(parts[1]), static_cast<uint8_t>(parts[2]),
                            static_cast<uint8_t>(parts[3]), static_cast<uint8_t>(parts[3] >> 8)};
    std::memcpy(bytes, out, count < 5 ? count : 5);
}
