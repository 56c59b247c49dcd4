// Builds a kit signature set: "HXSG", u32 version 1, u32 count, then per entry six u32 (identifier,
// class, type, recommended action, offset, length) and the pattern padded to 4 bytes, all
// little-endian. A pattern must end within the first 65536 bytes of an element. When any entry
// is named, the names table follows: "HXNM", u32 count, then per identifier u32 identifier, u32
// length and the name padded to 4 bytes, identifiers ascending. A list without names gives the
// set the readers before the table knew, byte for byte.
#include "SignatureList.h"

#include "HexDigit.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <sstream>

namespace enginepack {

namespace {

constexpr uint32_t kVersion = 1;
// The bound is inclusive: offset 65532 with 4 bytes ends at 65536 and passes, while 65533 with 4
// bytes is refused.
constexpr uint64_t kReach = 65536;
// The engine answers a name in 65 bytes, its end included.
constexpr size_t kNameMax = 64;

void putU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Base 0 lets the prefix choose the base: "16" and "0x10" both give 16, and "010" gives 8. Signs
// are refused up front because strtoull accepts a minus and wraps the result. The value is written
// on success alone.
bool parseNumber(const std::string& text, uint32_t* value)
{
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
    // Text without digits, such as "x", leaves the end pointer at its start, so the same test
    // catches it and trailing letters as in "12x".
    if (errno != 0 || *end != '\0' || parsed > UINT32_MAX)
        return false;
    *value = static_cast<uint32_t>(parsed);
    return true;
}


// Returns "" or the reason. Bytes are appended as they are decoded, so after a failure the vector
// may hold the first part of the pattern.
std::string parseHex(const std::string& text, std::vector<uint8_t>* bytes)
{
    if (text.size() % 2 != 0)
        return "odd number of hex digits";
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = engine::hexDigitValue(text[i]);
        const int low = engine::hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return "bad hex digit in the pattern";
        bytes->push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return bytes->empty() ? "empty pattern" : "";
}

// Stripping the carriage return as well gives a list with CRLF line ends the same names as one
// with plain ends.
std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// An empty name passes, as it marks an entry without one. A tab inside a name is refused, being
// below 0x20.
std::string checkName(const std::string& name)
{
    if (name.size() > kNameMax)
        return "the name is longer than " + std::to_string(kNameMax) + " characters";
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return "the name holds a character other than printable ASCII";
    return "";
}

// The length word holds the unpadded size, so a reader can tell the name from its fill. Rounding
// the total size aligns the name because what precedes it is already a multiple of 4 bytes.
void putPadded(std::vector<uint8_t>& out, const std::string& text)
{
    putU32(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    out.resize((out.size() + 3) & ~size_t {3}, 0);
}

} // namespace

// Entries are collected apart from the result because their count stands before them. The names go
// to a map, which sorts them by identifier for the table. The first bad line ends the work and
// returns an empty set with the reason.
SignatureListResult buildSignatureSet(const std::string& listText)
{
    static const char* const kFieldNames[] = {"identifier", "class", "type", "action", "offset"};
    std::vector<uint8_t> entries;
    uint32_t count = 0;
    std::map<uint32_t, std::string> names;
    std::istringstream lines(listText);
    std::string line;
    for (unsigned number = 1; std::getline(lines, line); ++number) {
        const std::string where = "line " + std::to_string(number) + ": ";
        // The comment goes before the line is split, so a name cannot contain "#". A line that
        // held nothing else is skipped below but still counts in the line numbers.
        if (const size_t hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> fields;
        // The size is tested before a word is taken, so with six fields read the rest of the line
        // stays in the stream for the name.
        for (std::string w; fields.size() < 6 && words >> w;)
            fields.push_back(w);
        if (fields.empty())
            continue;
        if (fields.size() != 6)
            return {{}, where + "expected 6 fields, found " + std::to_string(fields.size())};
        std::string rest;
        std::getline(words, rest);
        const std::string name = trimmed(rest);
        uint32_t values[5] = {};
        for (int i = 0; i < 5; ++i)
            if (!parseNumber(fields[i], &values[i]))
                return {{}, where + kFieldNames[i] + " \"" + fields[i] + "\" is not a number"};
        std::vector<uint8_t> pattern;
        if (const std::string bad = parseHex(fields[5], &pattern); !bad.empty())
            return {{}, where + bad};
        // The sum is made in 64 bits: in 32 bits, offset 0xFFFFFFFF plus one byte would wrap to 0
        // and pass.
        if (values[4] + static_cast<uint64_t>(pattern.size()) > kReach)
            return {{}, where + "offset + length exceeds 65536"};
        if (const std::string bad = checkName(name); !bad.empty())
            return {{}, where + bad};
        if (!name.empty()) {
            // emplace keeps the first name of an identifier. Repeating that name is fine, and a
            // different one is refused.
            const auto [named, added] = names.emplace(values[0], name);
            if (!added && named->second != name)
                return {{}, where + "identifier " + fields[0] + " is already named \"" + named->second + "\""};
        }
        for (uint32_t v : values)
            putU32(entries, v);
        putU32(entries, static_cast<uint32_t>(pattern.size()));
        entries.insert(entries.end(), pattern.begin(), pattern.end());
        entries.resize((entries.size() + 3) & ~size_t {3}, 0);
        ++count;
    }
    SignatureListResult result;
    result.set = {'H', 'X', 'S', 'G'};
    putU32(result.set, kVersion);
    putU32(result.set, count);
    result.set.insert(result.set.end(), entries.begin(), entries.end());
    if (names.empty())
        return result;
    result.set.insert(result.set.end(), {'H', 'X', 'N', 'M'});
    putU32(result.set, static_cast<uint32_t>(names.size()));
    for (const auto& [identifier, name] : names) {
        putU32(result.set, identifier);
        putPadded(result.set, name);
    }
    return result;
}

} // namespace enginepack
