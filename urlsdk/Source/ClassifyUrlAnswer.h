#pragma once

// The centre's ClassifyUrl answer as the centre writes it: one parent record
// with its child and rule entries, before they become records. A child's
// prefix, port and path only become its key when read, so the answer keeps
// them apart; ReadClassifyUrlRecord (UrlCatRecord.h) reads what this writes.

#include "ProtocolStream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace RAVOSDK {

class CClassifyUrlAnswer {
public:
    struct Child {
        uint8_t opCode = 1;
        std::vector<uint16_t> ids{};
        std::string prefix{};
        uint16_t port = 80;
        std::string path{};
    };
    struct Rule {
        uint8_t opCode = 1;
        uint8_t type = 1;
        std::vector<uint16_t> ids{};
        std::string pattern{};
        std::string replacement{};
    };

    // The header's counts are the entries' numbers. Throws reqio_exception
    // 1026 for an id list or a text longer than its count field can tell
    // (before anything is written) and when the stream takes less than it
    // is given.
    void WriteToStream(VXStream& stream) const;

    bool full = true; // false: an update record for a parent already held
    std::vector<uint16_t> ids{};
    std::string key{};
    uint32_t ttl = 0;
    int32_t revision = 0;
    std::vector<Child> childs{};
    std::vector<Rule> rules{};
};

} // namespace RAVOSDK
