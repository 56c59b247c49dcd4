#include "Tivor/LogText.h"

namespace Tivor {

std::string logSafe(std::string_view text)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string safe;
    safe.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '\n': safe += "\\n"; break;
        case '\r': safe += "\\r"; break;
        case '\t': safe += "\\t"; break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                safe += "\\x";
                safe += Hex[byte >> 4];
                safe += Hex[byte & 0x0f];
            } else {
                safe += c;
            }
        }
    }
    return safe;
}

} // namespace Tivor
