#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tivor {

// One object under judgement: a file, a process, a web request, a quarantine item. Producers
// fill it, technologies write their findings into `properties`, and event notifications copy
// it for the clients.
class Sample {
public:
    enum SampleKey : int32_t {
        TYPE = 0x5E000000,
        PROTOCOL = 0x5E000001,
        PID = 0x5E000002,
        UID = 0x5E000003,
        URL = 0x5E000004,
        FILENAME = 0x5E000005,
        CATEGORIES = 0x5E000006,
        RECOMMENDED_ACTION = 0x5E000007,
        POPUP = 0x5E000008,
        ASK_USER_SUSPICIOUS = 0x5E000009,
        ASK_USER_SUSPICIOUS_RESPONSE = 0x5E00000A,
        INFECTED = 0x5E00000B,
        ONDEMAND = 0x5E00000C,
        SCAN_ID = 0x5E00000D,
        CLASSIFICATION = 0x5E00000E,
        SUB_CLASSIFICATION = 0x5E00000F,
        MALWARE_ID = 0x5E000010,
        DETECTION_ID = 0x5E000011,
        MALWARE_TYPE = 0x5E000012,
        MALWARE_SUBTYPE = 0x5E000013,
        RESULT = 0x5E000014,
        IS_CRITICAL = 0x5E000015,
        MALWARE_IS_STORED = 0x5E000017,
        ASYNC = 0x5E000018,
        MALWARE_TECHNOLOGY_ID = 0x5E000019,
        EXTENSION_LISTED = 0x5E00001A,
        ANALYZED_WITH_RUVELA = 0x5E00001C,
        FILE_MD5 = 0x5E00001D,
        PPID = 0x5E00001E,
        FILE_ID = 0x5E00001F,
        PERFORMED_ACTION = 0x5E000108,
    };

    using Properties = std::unordered_map<SampleKey, std::string>;

    // What get() returns for a key the sample does not have.
    static inline const std::string NonExisted = "<non existed>";

    Properties properties;
    int32_t pid = -1;
    int32_t uid = -1;
    std::vector<uint16_t> categories;

    const std::string& get(SampleKey key) const
    {
        const auto found = properties.find(key);
        return found == properties.end() ? NonExisted : found->second;
    }

    bool contains(SampleKey key) const { return properties.count(key) != 0; }

    void set(SampleKey key, const std::string& value) { properties[key] = value; }
    void set(SampleKey key, const char* value) { properties[key] = value; }
    void set(SampleKey key, int value) { properties[key] = std::to_string(value); }
    void set(SampleKey key, bool value) { properties[key] = value ? "true" : "false"; }
};

} // namespace Tivor
