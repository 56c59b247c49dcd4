#include "Tivor/Base/LogText.h"

#include <algorithm>

namespace Tivor {

std::string logSafe(std::string_view text)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string safe;
    safe.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        // U+0080..U+009F (0xc2 0x80..0x9f in UTF-8) are controls as well: some terminals take
        // U+009B as the start of an escape sequence.
        if (byte == 0xc2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xe0) == 0x80) {
            const auto code = static_cast<unsigned char>(text[i + 1]);
            safe += "\\u00";
            safe += Hex[code >> 4];
            safe += Hex[code & 0x0f];
            ++i;
            continue;
        }
        switch (byte) {
        // An escaped line could otherwise be faked by a name that spells the escape itself.
        case '\\': safe += "\\\\"; break;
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

std::string logSafeUri(std::string_view uri)
{
    // The authority starts after "//" and ends at the first "/", "?" or "#"; its user
    // information ends at its last "@".
    const auto slashes = uri.find("//");
    if (slashes == std::string_view::npos)
        return logSafe(uri);
    const auto start = slashes + 2;
    const auto end = std::min(uri.find_first_of("/?#", start), uri.size());
    const auto at = uri.substr(start, end - start).rfind('@');
    if (at == std::string_view::npos)
        return logSafe(uri);
    const std::string_view userInfo = uri.substr(start, at);
    const auto colon = userInfo.find(':');
    if (colon == std::string_view::npos)
        return logSafe(uri);
    std::string masked(uri.substr(0, start + colon + 1));
    masked += "***";
    masked += uri.substr(start + at);
    return logSafe(masked);
}

} // namespace Tivor
