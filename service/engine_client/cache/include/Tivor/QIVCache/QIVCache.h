#pragma once
// The verdict cache store: one LRUCache per volume, looked up and filled by the analysing
// threads, maintained (validation, shrinking, saving, clearing) by one thread at a time.

#include "Tivor/QIVCache/LRUCache.h"
#include "Tivor/QIVCache/QIVCacheTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

namespace Tivor {

class SecretStore;
class PersistentObject;

namespace Configuration {
class IConfigurationManager;
}

class QIVCache {
public:
    // "Now" in seconds since the epoch.
    using Clock = std::function<int64_t()>;
    using VolumeVisitor = std::function<void(LRUCache&, VolumeID_t)>;
    static int64_t systemClock();

    // Reads the backoff hours once. isConnected tells whether TTLs run out (they do not while
    // the machine is offline). The collaborators must outlive the store.
    QIVCache(Configuration::IConfigurationManager& configuration, SecretStore& secrets,
             std::function<bool()> isConnected, Clock clock = &QIVCache::systemClock);
    virtual ~QIVCache();
    QIVCache(const QIVCache&) = delete;
    QIVCache& operator=(const QIVCache&) = delete;

    // Any thread.
    cache_lookup_t lookup(const char* path, cache_type_t type, metadata* out);
    bool insert(const char* path, cache_type_t type, const analysisResult& result);
    // device 0: taken from the file's status. The record receives the times and TTL computed.
    bool insert(const char* path, cache_type_t type, metadata& record, dev_t device);
    void setSignaturesVersion(uint64_t version);
    uint64_t size() const;
    // What the entries take in memory, about (LRUCache::entryBytes).
    uint64_t bytes() const;

    // Between two shrinks the store never holds more than twice the entries a shrink leaves
    // ("engine.cache.maxsize", read again at every shrink) nor more than kMostBytes: an insert
    // or a load beyond either pushes out the least recently used entries first.
    static constexpr uint64_t kMostBytes = 8 * 1024 * 1024;
    uint64_t ceiling() const { return _ceiling.load(); }

    // One thread at a time (the cache worker, or start-up and shut-down).
    std::size_t eraseVolume(VolumeID_t volume);
    std::size_t clear();
    void shrink();
    bool validate();
    void forEachVolume(const VolumeVisitor& visit);

    // The cache file (QIVCacheFile.cpp); same one-thread rule. load runs before any lookup.
    bool dump(PersistentObject& persistent);
    bool load(const std::string& path);
    std::map<VolumeID_t, VolumeID_t> doVolumesMapping(const PersistentObject& persistent);

    const std::vector<uint64_t>& backoff() const { return _backoff; }

    // The expiry of a verdict of this category and detection type whose previous TTL lasted
    // `hours`.
    int64_t calculateTTL(uint32_t category, uint32_t detectionType, int64_t now, uint64_t hours) const;

private:
    // Pairs (volume, index) in map order; a volume may hold several while a pass runs.
    using VolumeMap = std::multimap<VolumeID_t, std::shared_ptr<LRUCache>>;

    cache_lookup_t lookupResult(const char* path, const struct stat* fileStat, const metadata& m,
                                cache_type_t type) const;
    bool insertData(LRUCache& index, const char* path, cache_type_t type, metadata& record);
    metadata assign(const metadata& n, const metadata* p) const;
    bool connected() const;
    // Caller holds _lock (either way) or is the one thread that loads; `index` took an entry.
    void keepWithinCeiling(LRUCache& index);
    uint64_t bytesHeld() const;
    void readCeiling();

    Configuration::IConfigurationManager& _configuration;
    SecretStore& _secrets;
    std::function<bool()> _isConnected;
    Clock _clock;
    std::vector<uint64_t> _backoff;
    std::atomic<uint64_t> _count{0};
    std::atomic<uint64_t> _ceiling{0};
    std::atomic<uint64_t> _signaturesVersion{0};
    mutable std::shared_mutex _lock;
    VolumeMap _volumes;
};

} // namespace Tivor
