#include "Tivor/MsgPort/PlistCodec.h"

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace Tivor::MsgPort {

namespace {

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using Plist = std::unique_ptr<void, PlistFree>;

bool startsWith(const std::string& data, const char* prefix)
{
    return data.rfind(prefix, 0) == 0;
}

// Well-formed UTF-8 without NUL: what libplist carries through unchanged. It writes other
// bytes as UTF-16 it makes up, and a NUL cuts the C string it keeps, so text of that kind
// would arrive as some other text.
bool isText(const char* text, std::size_t size)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = 0;
    while (i < size) {
        const unsigned lead = p[i];
        std::size_t more = 0;
        std::uint32_t code = 0;
        std::uint32_t least = 0;
        if (lead == 0)
            return false;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0) {
            more = 1, code = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            more = 2, code = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            more = 3, code = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (size - i - 1 < more)
            return false;
        for (std::size_t k = 1; k <= more; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return true;
}

std::uint64_t bigEndian(const unsigned char* p, std::size_t size)
{
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < size; ++k)
        value = (value << 8) | p[k];
    return value;
}

// Whether a binary list holds a text object with a NUL in it, ASCII or UTF-16. libplist
// stops at the NUL of an ASCII one, and asserts (aborting the process) on a UTF-16 one once
// its key or value is asked for, so such a list is refused before it is read. Every object
// is named in the offset table at the end; whatever does not add up is left to libplist,
// which refuses it.
bool holdsTextWithNul(const std::string& data)
{
    constexpr std::size_t trailerSize = 32;
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t size = data.size();
    if (size < 8 + trailerSize)
        return false;
    const unsigned char* trailer = p + size - trailerSize;
    const std::size_t offsetSize = trailer[6];
    const std::uint64_t count = bigEndian(trailer + 8, 8);
    const std::uint64_t table = bigEndian(trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || table >= size || count > (size - table) / offsetSize)
        return false;
    for (std::uint64_t n = 0; n < count; ++n) {
        const std::uint64_t at = bigEndian(p + table + n * offsetSize, offsetSize);
        if (at >= size)
            continue;
        const unsigned marker = p[at];
        const std::size_t unit = (marker & 0xF0) == 0x50 ? 1 : (marker & 0xF0) == 0x60 ? 2 : 0;
        if (unit == 0)
            continue;
        std::uint64_t length = marker & 0x0F;
        std::uint64_t start = at + 1;
        if (length == 0x0F) {
            // The length follows as an integer object of 1, 2, 4, 8 or 16 bytes.
            if (start >= size || (p[start] & 0xF0) != 0x10 || (p[start] & 0x0F) > 4)
                continue;
            const std::size_t bytes = std::size_t{1} << (p[start] & 0x0F);
            if (bytes > size - start - 1)
                continue;
            const std::size_t high = bytes > 8 ? bytes - 8 : 0;
            if (high > 0 && bigEndian(p + start + 1, high) != 0)
                continue;
            length = bigEndian(p + start + 1 + high, bytes - high);
            start += 1 + bytes;
        }
        if (start > size || length > (size - start) / unit)
            continue;
        for (std::uint64_t k = 0; k < length; ++k) {
            const unsigned char* c = p + start + k * unit;
            if (c[0] == 0 && (unit == 1 || c[1] == 0))
                return true;
        }
    }
    return false;
}

} // namespace

bool PlistCodec::write(const Map& map, std::string& data)
{
    data.clear();
    if (map.empty())
        return true;
    Plist dict(plist_new_dict());
    if (!dict)
        return false;
    for (const auto& [key, value] : map) {
        if (!isText(key.data(), key.size()) || !isText(value.data(), value.size()))
            return false;
        plist_t node = plist_new_string(value.c_str());
        if (node == nullptr)
            return false;
        plist_dict_set_item(dict.get(), key.c_str(), node);
    }
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(dict.get(), &bytes, &length);
    if (bytes == nullptr)
        return false;
    data.assign(bytes, length);
    plist_to_bin_free(bytes);
    return true;
}

PlistCodec::Read PlistCodec::read(const std::string& data, Map& map)
{
    map.clear();
    if (data.empty())
        return Read::NoData;
    if (data.size() > UINT32_MAX)
        return Read::NotPlist;
    plist_t parsed = nullptr;
    // Only the two formats the ports carry; libplist's other readers (JSON, OpenStep)
    // would take text that is no property list.
    if (startsWith(data, "bplist00"))
        plist_from_bin(data.data(), static_cast<uint32_t>(data.size()), &parsed);
    else
        plist_from_xml(data.data(), static_cast<uint32_t>(data.size()), &parsed);
    Plist root(parsed);
    if (!root)
        return Read::NotPlist;
    if (plist_get_node_type(root.get()) != PLIST_DICT)
        return Read::NotDictionary;
    if (plist_dict_get_size(root.get()) == 0)
        return Read::EmptyDictionary;
    if (startsWith(data, "bplist00") && holdsTextWithNul(data))
        return Read::BadEntry;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(root.get(), &iter);
    Read result = Read::Dictionary;
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(root.get(), iter, &key, &value);
        if (key == nullptr)
            break;
        std::unique_ptr<char, decltype(&std::free)> keyHolder(key, &std::free);
        if (value == nullptr || plist_get_node_type(value) != PLIST_STRING) {
            result = Read::BadEntry;
            continue;
        }
        std::uint64_t length = 0;
        const char* text = plist_get_string_ptr(value, &length);
        // An ASCII object may carry any byte, and an XML character reference a lone
        // surrogate: such text is no UTF-8, and no caller could send it on unchanged.
        if (text == nullptr || !isText(key, std::strlen(key)) || !isText(text, length)) {
            result = Read::BadEntry;
            continue;
        }
        map[key] = std::string(text, length);
    }
    std::free(iter);
    return result;
}

} // namespace Tivor::MsgPort
