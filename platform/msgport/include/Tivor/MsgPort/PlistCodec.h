#pragma once

#include <map>
#include <string>

namespace Tivor::MsgPort {

// Property lists of text to text, the payload of the VPN message ports. Written in the
// binary format ("bplist00"); binary and XML lists are read. Text is UTF-8 both ways.
class PlistCodec {
public:
    using Map = std::map<std::string, std::string>;

    enum class Read {
        NoData,          // zero bytes
        NotPlist,        // bytes that are no property list in any format
        NotDictionary,   // a property list whose root is not a dictionary
        BadEntry,        // a dictionary holding a key or value that is not text (not a string,
                         // not UTF-8, or with a NUL)
        EmptyDictionary, // a dictionary without pairs
        Dictionary,      // pairs were read
    };

    // An empty map gives zero bytes. False when the list cannot be built, and when a key or
    // value is not UTF-8 or holds a NUL: the list would carry other text than was given.
    static bool write(const Map& map, std::string& data);
    // Fills `map` with what was read (also the text pairs before a bad entry).
    static Read read(const std::string& data, Map& map);
};

} // namespace Tivor::MsgPort
