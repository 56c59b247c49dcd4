/*
 * Turns maps and seconds into text for the log, and request text into seconds and booleans. The
 * functions keep no state.
 */
#include "Tivor/Tunneld/TextForms.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace Tivor::Tunneld {

std::string printedMap(const std::map<std::string, std::string>& map)
{
    if (map.empty())
        return "[:]";
    std::string out = "[";
    for (const auto& [key, value] : map) {
        // True from the second entry on, once more than the opening bracket is there.
        if (out.size() > 1)
            out += ", ";
        out += "\"" + key + "\": \"" + value + "\"";
    }
    return out + "]";
}

std::string printedSeconds(double seconds)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    std::string text(buffer, result.ptr);
    // Whole numbers get a fraction, so 600 prints as "600.0" and 0.2 stays as it is. The "n"
    // catches "inf" and "nan".
    if (text.find_first_of(".eEn") == std::string::npos)
        text += ".0";
    return text;
}

std::optional<double> parseSeconds(const std::string& text)
{
    // strtod would skip leading blanks, so they are refused here; the end check refuses what
    // trails, as in "40s".
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())))
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size())
        return std::nullopt;
    // A period of zero or less would make a repeating timer spin.
    if (!std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

// After blanks, one sign and zeros, the next character decides: "YES" and "007" are true, "0" and
// "no" false.
bool readBool(const std::string& text)
{
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    while (at < text.size() && text[at] == '0')
        ++at;
    if (at >= text.size())
        return false;
    const char c = text[at];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

} // namespace Tivor::Tunneld
