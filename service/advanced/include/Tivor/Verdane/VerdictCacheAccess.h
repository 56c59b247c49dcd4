#pragma once

#include <any>
#include <cstdint>
#include <string>

namespace Tivor::Verdane {

// The fields of a verdict-cache entry that the module's reports use. The entry as the cache
// holds it travels along in `record`, so that an insertion puts back the whole of it.
struct VerdictCacheEntry {
    int32_t type = 0;
    uint64_t mtime = 0;        // the file's modification time, nanoseconds since the epoch
    int64_t creationTime = 0;  // seconds since the epoch
    int64_t updateTime = 0;    // seconds since the epoch
    std::string md5;
    std::any record;
};

// The verdict cache, as the module reaches it. The module sits below the cache's own library,
// so the wiring binds this to it.
class VerdictCacheAccess {
public:
    // Bits of a look-up's answer, as the cache gives them.
    static constexpr uint32_t NotActive = 0x01;
    static constexpr uint32_t Found = 0x02;
    static constexpr uint32_t NoFileStatus = 0x08;
    static constexpr uint32_t Modified = 0x20;

    virtual ~VerdictCacheAccess() = default;
    virtual uint32_t lookup(const std::string& path, int32_t type, VerdictCacheEntry& entry) = 0;
    virtual bool insert(const std::string& path, int32_t type, const VerdictCacheEntry& entry) = 0;
};

} // namespace Tivor::Verdane
