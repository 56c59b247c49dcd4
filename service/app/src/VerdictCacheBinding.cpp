/*
 * Translates between the module's cache entry and the proxy's metadata, carrying the whole record
 * inside the entry so that fields without an entry member survive a look-up followed by an insert.
 */
#include "VerdictCacheBinding.h"

#include "Tivor/QIVCache/QIVProxy.h"

namespace Tivor {

uint32_t VerdictCacheBinding::lookup(const std::string& path, int32_t type, Verdane::VerdictCacheEntry& entry)
{
    metadata record;
    const cache_lookup_t answer = _proxy.lookup(path.c_str(), type, &record);
    // Copied whatever the answer is, so a filled entry alone does not mean a hit.
    entry.type = record.type;
    entry.mtime = record.mtime;
    entry.creationTime = record.creationTime;
    entry.updateTime = record.updateTime;
    entry.md5 = record.md5;
    entry.record = record;
    return answer;
}

bool VerdictCacheBinding::insert(const std::string& path, int32_t type, const Verdane::VerdictCacheEntry& entry)
{
    // The entry the look-up found, with what the module filled in.
    const auto* found = std::any_cast<metadata>(&entry.record);
    // Without a record from a look-up the cast gives null, and the defaults are used.
    metadata record = found != nullptr ? *found : metadata{};
    record.type = entry.type;
    record.mtime = entry.mtime;
    record.creationTime = entry.creationTime;
    record.updateTime = entry.updateTime;
    record.md5 = entry.md5;
    return _proxy.insert(path.c_str(), type, record);
}

} // namespace Tivor
