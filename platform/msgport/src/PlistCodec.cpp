#include "Tivor/MsgPort/PlistCodec.h"

#include <plist/plist.h>

#include <cstdlib>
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
        char* text = nullptr;
        plist_get_string_val(value, &text);
        std::unique_ptr<char, decltype(&std::free)> textHolder(text, &std::free);
        map[key] = text != nullptr ? text : "";
    }
    std::free(iter);
    return result;
}

} // namespace Tivor::MsgPort
