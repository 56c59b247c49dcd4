// The store's side of the cache file: writing the whole store into a PersistentObject,
// loading one back, and finding each stored volume among the volumes mounted now.

#include "Tivor/QIVCache/QIVCache.h"

#include "QIVCacheLog.h"

#include "Tivor/Base/LogText.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/IConfigurationManager.h"
#include "Tivor/QIVCache/PersistentObject.h"
#include "qiv_cache/qiv_cache.pb.h"

#include <cerrno>
#include <algorithm>
#include <vector>

#include <sys/stat.h>

namespace Tivor {

// A volume is registered before its items, and each item carries the device number that load()
// later looks up in the mapping. Skipping a volume is no failure, so the result is true even if
// nothing was written. The caller still has to call Save() on the object.
bool QIVCache::dump(PersistentObject& persistent)
{
    forEachVolume([&persistent](LRUCache& index, VolumeID_t volume) {
        // Records of a volume that is no longer mounted are not written.
        if (!persistent.AddVolumeInfo(volume))
            return;
        index.forEach([&](const std::string& path, const metadata& record) { persistent.AddItem(path, record, volume); });
    });
    return true;
}

// Returns stored device number to present device number. If a volume was saved as 45 and the same
// source, type and path are now mounted as 52, the result holds 45 -> 52. A stored volume without
// an entry loses its records in load().
std::map<VolumeID_t, VolumeID_t> QIVCache::doVolumesMapping(const PersistentObject& persistent)
{
    std::map<VolumeID_t, VolumeID_t> mapping;
    const Proto::QIVCacheResult* message = persistent.message();
    if (message == nullptr)
        return mapping;
    LOG4CPLUS_TRACE(cacheLogger(), "Volumes mapping: number of descriptions:" << message->volumes_size());
    // A stored volume is the same one when the same source is mounted with the same type at
    // the same place; only its device number may have changed.
    std::map<VolumeID_t, const Proto::QIVCacheResult::VolumeDescription*> byDevice;
    for (const auto& description : message->volumes()) {
        // The stored number may be out of date, so the path is asked which device it lies on now.
        // A path that cannot be read gives no candidate.
        struct stat status {};
        if (::stat(description.fs_path().c_str(), &status) == 0)
            byDevice.emplace(static_cast<VolumeID_t>(status.st_dev), &description);
    }
    // Kept only for the trace lines below; the caller gets the mapping alone.
    std::map<VolumeID_t, MountedVolume> current;
    for (const MountedVolume& mounted : listMountedVolumes()) {
        const auto found = byDevice.find(mounted.id);
        if (found == byDevice.end())
            continue;
        const auto& description = *found->second;
        // All three must agree, so another disk mounted at the same folder does not inherit the
        // records of the former one.
        if (description.fs_name() == mounted.source && description.fs_type() == mounted.type
            && description.fs_path() == mounted.path) {
            const auto stored = static_cast<VolumeID_t>(description.fs_id());
            // A stored number is mapped once, by the first mount that matches; a further match
            // changes neither map, which keeps the two in step.
            if (mapping.emplace(stored, mounted.id).second)
                current.emplace(stored, mounted);
        }
    }
    for (const auto& [stored, now] : current) {
        LOG4CPLUS_TRACE(cacheLogger(),
            "Mapping volume(" << stored << ") to new description{ fs_id(" << now.id << ") fs_name("
                              << logSafe(now.source) << ") fs_type(" << now.type << ") fs_path(" << logSafe(now.path)
                              << ")}");
    }
    return mapping;
}

// Returns false when the file cannot be read or belongs to another sequence number, and in both
// cases before any entry is added. Records that find no volume are skipped one by one and do not
// make the load fail.
bool QIVCache::load(const std::string& path)
{
    PersistentObject persistent(_configuration, _secrets);
    if (!persistent.Load(path)) {
        // A first start has no file yet: that is no error, and the store starts empty either way.
        struct stat st {};
        // Only a path with nothing at all behind it counts as missing. lstat() does not follow
        // links, so a dangling link is still reported as an error, as is any failure other than
        // ENOENT.
        const bool missing = ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
        if (missing)
            LOG4CPLUS_INFO_FMT(cacheLogger(), "Failed to load cache from file (%s) items(%lu)", path.c_str(),
                               static_cast<unsigned long>(persistent.ItemsCount()));
        else
            LOG4CPLUS_ERROR_FMT(cacheLogger(), "Failed to load cache from file (%s) items(%lu)", path.c_str(),
                                static_cast<unsigned long>(persistent.ItemsCount()));
        return false;
    }
    const Proto::QIVCacheResult& message = *persistent.message();
    const Poco::UInt64 sequence = _configuration.getUInt64(Configuration::IConfigurationManager::PROFILE_DEFAULT,
                                                           Configuration::engine_cache_global_sequence, false);
    // Both numbers are compared as signed 64-bit values. Any difference, higher or lower, rejects
    // the whole file, so changing the configured number discards what was saved.
    const auto loaded = static_cast<int64_t>(message.sequence());
    if (static_cast<int64_t>(sequence) != loaded) {
        LOG4CPLUS_WARN(cacheLogger(), "Found the sequence number diff current(" << sequence << ") loaded(" << loaded
                                                                               << "). Skipping ("
                                                                               << message.items_size() << ") items");
        return false;
    }
    const std::map<VolumeID_t, VolumeID_t> mapping = doVolumesMapping(persistent);
    // A file holding more than the ceiling (written before there was one, or under a larger
    // configuration) is taken in order of last insert, so that the oldest are the ones pushed
    // out again; a file within it keeps its order.
    std::vector<const Proto::QIVCacheResult::Metadata*> items;
    // Only pointers are collected and sorted. They point into the message owned by persistent,
    // which must therefore outlive the loop below.
    items.reserve(static_cast<std::size_t>(message.items_size()));
    for (const auto& item : message.items())
        items.push_back(&item);
    // The sort is stable, so items with the same update time stay in file order. With a ceiling of
    // 20 and 30 items, the ten with the lowest times go in first and are pushed out again.
    if (items.size() > _ceiling.load())
        std::stable_sort(items.begin(), items.end(),
                         [](const auto* a, const auto* b) { return a->updatetime() < b->updatetime(); });
    for (const Proto::QIVCacheResult::Metadata* entry : items) {
        const auto& item = *entry;
        const auto stored = static_cast<VolumeID_t>(item.volumeid());
        const auto mapped = mapping.find(stored);
        if (mapped == mapping.end()) {
            // Logged for each record, not once for each volume: three records of a volume that is
            // gone give three lines.
            LOG4CPLUS_ERROR(cacheLogger(), "Not found transaction for volume(" << stored << ")");
            continue;
        }
        std::shared_ptr<LRUCache> index;
        const auto existing = _volumes.find(mapped->second);
        if (existing != _volumes.end()) {
            index = existing->second;
        } else {
            // Running out of memory here costs this one record; the next record of the same volume
            // tries again.
            try {
                index = std::make_shared<LRUCache>();
                _volumes.emplace(mapped->second, index);
            } catch (const std::bad_alloc&) {
                LOG4CPLUS_ERROR(cacheLogger(), "Failed to allocate memory for LRUCache");
                continue;
            }
        }
        // The fields are copied as they were saved, times and TTL included, so a restart does not
        // make a record look newer than it is.
        metadata record;
        record.type = item.type();
        record.mtime = item.mtime();
        record.fsize = item.fsize();
        record.ttl = item.ttl();
        record.creationTime = item.creationtime();
        record.updateTime = item.updatetime();
        record.hasTTL = item.hasttl();
        record.incomplete = item.incomplete();
        const auto& info = item.detinfo();
        record.code = info.code();
        record.category = info.category();
        record.detectionType = info.detectiontype();
        record.recomendedAction = info.recomendedaction();
        record.malwareId = info.malwareid();
        record.ruvelaAnalyzed = info.ruvelaanalyzed();
        record.isStored = info.isstored();
        record.md5 = item.md5();
        // An absent id becomes -1, so it cannot be taken for a file whose id is 0.
        record.fileId = item.has_fileid() ? item.fileid() : -1;
        record.sigsVersion = item.sigsversion();
        record.archivesAnalyzed = item.archivesanalyzed();
        // A path that occurs twice on one volume is refused the second time, so _count rises only
        // for entries really added. Trimming after each insert keeps the store from first growing
        // to the full size of the file.
        if (index->insert(item.filename(), record)) {
            ++_count;
            keepWithinCeiling(*index);
        }
    }
    LOG4CPLUS_INFO_FMT(cacheLogger(), "Successfully loaded cache from file (%s) items(%lu)", path.c_str(),
                       static_cast<unsigned long>(message.items_size()));
    return true;
}

} // namespace Tivor
