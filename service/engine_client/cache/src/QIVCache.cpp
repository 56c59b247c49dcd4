/*
 * Remembers analysis verdicts by file path, in one LRUCache per volume, and answers look-ups with
 * flags that tell how far a held verdict still applies. An insert builds a record, insertData
 * combines it with the held one through assign, and calculateTTL sets the expiry. _lock guards the
 * map of volumes: its shared side is enough to work on an index, which has its own mutex, while
 * adding or removing an index needs the exclusive side. _count follows the entries of all volumes
 * and has to be adjusted whenever an index gains or loses some.
 */
#include "Tivor/QIVCache/QIVCache.h"

#include "QIVCacheLog.h"
#include "Tivor/QIVCache/CloudVerdict.h"

#include "Tivor/Base/LogText.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/IConfigurationManager.h"
#include "Tivor/Util/Platform.h"

#include <Poco/DateTime.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <sstream>

namespace Tivor {

namespace {

using Configuration::IConfigurationManager;
constexpr auto P0 = IConfigurationManager::PROFILE_DEFAULT;

constexpr uint32_t Goodware = 30;

uint64_t modificationTime(const struct stat& status)
{
    return static_cast<uint64_t>(Util::Platform::getModificationTime(status));
}

bool statPath(const char* path, struct stat& status, int& error)
{
    // stat follows links, so a link is judged by the time, size and device of its target.
    if (::stat(path, &status) == 0)
        return true;
    // errno is copied at once, before another call can overwrite it.
    error = errno;
    return false;
}

// The one expiry that never moves: verdicts of known-good files of this detection type.
int64_t farExpiry()
{
    static const int64_t value = Poco::DateTime(2037, 12, 20).timestamp().epochTime();
    return value;
}

} // namespace

int64_t QIVCache::systemClock()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

QIVCache::QIVCache(IConfigurationManager& configuration, SecretStore& secrets, std::function<bool()> isConnected,
                   Clock clock)
    : _configuration(configuration), _secrets(secrets), _isConnected(std::move(isConnected)),
      _clock(std::move(clock))
{
    for (const Poco::UInt64 hours :
         _configuration.getUInt64List(P0, Configuration::engine_cache_ttl_backoff_sequense_hours, false))
        _backoff.push_back(hours);
    // calculateTTL searches this list with upper_bound, which needs ascending order.
    std::sort(_backoff.begin(), _backoff.end());
    if (cacheLogger().isEnabledFor(log4cplus::DEBUG_LOG_LEVEL)) {
        std::ostringstream text;
        text << "Backoff sequence : [ ";
        for (const uint64_t hours : _backoff)
            text << hours << " ";
        text << "] ";
        LOG4CPLUS_DEBUG(cacheLogger(), text.str());
    }
    readCeiling();
}

QIVCache::~QIVCache() = default;

// Sets the entry limit for inserts to twice the configured maximum, so a maximum of 1500 allows
// 3000 until shrink brings the cache back down. Capping the setting at half the range of uint64_t
// keeps the doubling from overflowing, and a setting of 0 still leaves room for one entry.
void QIVCache::readCeiling()
{
    const uint64_t max = _configuration.getUInt64(P0, Configuration::engine_cache_maxsize, false);
    const uint64_t most = std::numeric_limits<uint64_t>::max() / 2;
    _ceiling = std::max<uint64_t>(1, 2 * std::min(max, most));
}

// The caller must already hold _lock, shared or exclusive. It is not taken here because a
// std::shared_mutex must not be locked twice by one thread.
uint64_t QIVCache::bytesHeld() const
{
    uint64_t total = 0;
    for (const auto& [volume, index] : _volumes)
        total += index->bytes();
    return total;
}

uint64_t QIVCache::bytes() const
{
    std::shared_lock<std::shared_mutex> lock(_lock);
    return bytesHeld();
}

// Evicts one entry at a time until both the entry count and the byte total fit. Runs under the
// caller's _lock, with the index mutex free, since size, bytes and evict each take it.
void QIVCache::keepWithinCeiling(LRUCache& index)
{
    while (_count.load() > _ceiling.load() || bytesHeld() > kMostBytes) {
        // The index that took the entry gives up its oldest, unless that is the new entry itself.
        LRUCache* from = index.size() > 1 ? &index : nullptr;
        // As soon as from is set the condition fails, so the first other index that holds
        // something is the one that gives up an entry.
        for (const auto& [volume, other] : _volumes)
            if (from == nullptr && other.get() != &index && other->size() > 0)
                from = other.get();
        // With nothing left to evict but the new entry, the loop ends even if a limit is still
        // exceeded.
        if (from == nullptr || from->evict(1) == 0)
            return;
        --_count;
    }
}

// Without a callback the cache counts as offline, and then expiry times are not applied.
bool QIVCache::connected() const
{
    return _isConnected && _isConnected();
}

// Held entries are not touched. Each keeps the version it was stored with, and lookupResult
// compares the two for entries whose type is not 1.
void QIVCache::setSignaturesVersion(uint64_t version)
{
    _signaturesVersion = version;
}

uint64_t QIVCache::size() const
{
    return _count.load();
}

cache_lookup_t QIVCache::lookup(const char* path, cache_type_t type, metadata* out)
{
    struct stat fileStatus {};
    struct stat* fileStat = &fileStatus;
    int error = 0;
    dev_t device = 0;
    if (statPath(path, fileStatus, error)) {
        device = fileStatus.st_dev;
    } else {
        LOG4CPLUS_TRACE_FMT(cacheLogger(), "lookup: failed to stat file(%s), errno(%d)", logSafe(path).c_str(), error);
        // The path itself cannot be read, but an entry for it may still be held. Its folder's
        // device tells which volume to search.
        const std::string folder = Util::Platform::getDirName(path);
        struct stat folderStatus {};
        if (!statPath(folder.c_str(), folderStatus, error)) {
            LOG4CPLUS_TRACE_FMT(
                cacheLogger(), "lookup: failed to stat directory(%s), errno(%d)", logSafe(folder).c_str(), error);
            return CACHE_NOT_FOUND;
        }
        device = folderStatus.st_dev;
        // A null status makes lookupResult report CACHE_INVALID_FILEINFO instead of comparing time
        // and size.
        fileStat = nullptr;
    }

    cache_lookup_t result = CACHE_NOT_FOUND;
    {
        std::shared_lock<std::shared_mutex> lock(_lock);
        const auto [first, last] = _volumes.equal_range(static_cast<VolumeID_t>(device));
        const std::string key(path);
        metadata found;
        // A volume can have two indexes while forEachVolume visits it. Walking from the back finds
        // the diverted one first, whose entry is the newer.
        for (auto index = last; index != first;) {
            --index;
            if (index->second->lookup(key, &found)) {
                result = lookupResult(path, fileStat, found, type);
                // out is written only on a hit; after CACHE_NOT_FOUND it holds whatever the caller
                // put there.
                if (out != nullptr)
                    *out = found;
                break;
            }
        }
    }
    LOG4CPLUS_TRACE(cacheLogger(),
        "lookup: result(" << ((result & CACHE_RESULT) ? 1 : 0) << ") Filename:(" << logSafe(path) << "), Type:(" << type
                          << "), FID:(" << device << "). Result states: expired_entry:("
                          << ((result & CACHE_EXPIRED) ? 1 : 0) << ") invalid_fileinfo:("
                          << ((result & CACHE_INVALID_FILEINFO) ? 1 : 0) << ") require_rescan:("
                          << ((result & CACHE_REQUIRE_RESCAN) ? 1 : 0) << ") has_diff_fileinfo:("
                          << ((result & CACHE_DIFF_FILEINFO) ? 1 : 0) << ")");
    return result;
}

// Turns a held record into result flags. CACHE_RESULT is set in each case, and the others add to
// it, so a changed file can also be reported as expired or due for a rescan. The file comparison
// comes first and does not cut the later checks short.
cache_lookup_t QIVCache::lookupResult(const char* path, const struct stat* fileStat, const metadata& m,
                                      cache_type_t type) const
{
    cache_lookup_t result = CACHE_RESULT;
    if (fileStat == nullptr) {
        // Neither time nor size can be compared without a status, yet the checks on version and
        // expiry below still run.
        result |= CACHE_INVALID_FILEINFO;
    } else if (modificationTime(*fileStat) != m.mtime) {
        result |= CACHE_DIFF_FILEINFO;
        LOG4CPLUS_DEBUG(cacheLogger(),
            "File(" << logSafe(path) << ") time was modified, prev(" << m.mtime << ") now("
                    << modificationTime(*fileStat) << ")");
    } else if (static_cast<int64_t>(fileStat->st_size) != m.fsize) {
        result |= CACHE_DIFF_FILEINFO;
        LOG4CPLUS_DEBUG(cacheLogger(),
            "File(" << logSafe(path) << ") size was modified, prev(" << m.fsize << ") now("
                    << static_cast<int64_t>(fileStat->st_size) << ")");
    }

    // Records of a type other than 1 age with the signatures, not with the clock, so their ttl is
    // not looked at here.
    if (m.type != 1) {
        if (m.sigsVersion < _signaturesVersion.load()) {
            result |= CACHE_EXPIRED;
            // A record stored under version 5 is expired once the version is 6. If it has type 2
            // and is asked for with type 0, that is the only mark it gets; a record of type 0 also
            // asks for a rescan.
            if (type != 0 || m.type == 0)
                result |= CACHE_REQUIRE_RESCAN;
        } else if (type == 1 && m.incomplete) {
            result |= CACHE_REQUIRE_RESCAN;
        }
        return result;
    }
    // connected() stands last, so the callback runs only for a record whose time is up. While
    // offline the verdict stays in use past its ttl.
    const bool ttlPassed = m.hasTTL && _clock() > m.ttl && connected();
    if (!ttlPassed) {
        if (type == 1 && m.incomplete)
            result |= CACHE_REQUIRE_RESCAN;
    } else if (m.recomendedAction != 0 || m.incomplete) {
        // Such a record is not marked expired when its time is up. The caller sees a change only
        // if it asked with a type other than 0, and then as a rescan request.
        if (type != 0)
            result |= CACHE_REQUIRE_RESCAN;
    } else {
        result |= CACHE_EXPIRED;
    }
    return result;
}

// Builds a record from an analysis result and passes it to the other insert. result.malware and
// result.fileStat are dereferenced without a test, so both must be set.
bool QIVCache::insert(const char* path, cache_type_t type, const analysisResult& result)
{
    metadata record;
    const QIVAPI_MALWARE& malware = *result.malware;
    const uint32_t technology = malware.TechnologyId;
    // Anything but an analysis of type 1 is kept as incomplete, so a later look-up of type 1 for
    // the unchanged file asks for a rescan.
    if (type != 1) {
        record.incomplete = true;
        record.type = type;
    } else if (malware.CloudError != 0 && !isCloudVerdict(malware)) {
        // A cloud verdict carries the cloud's detection in that field, not a failure: counted as
        // incomplete, it would send every later look-up of the unchanged file to the cloud again.
        record.incomplete = true;
        record.type = 0;
    } else {
        // The mask drops the low seven bits: 200 (0xC8) leaves 0x80 and matches, while 300 (0x12C)
        // leaves 0x100 and does not.
        record.incomplete = false;
        // Technologies 128 to 255 answer from the cloud; their verdicts expire.
        if ((technology & ~0x7FU) == 0x80U) {
            record.hasTTL = true;
            record.type = 1;
        } else {
            record.type = 0;
        }
    }
    record.mtime = modificationTime(*result.fileStat);
    record.fsize = static_cast<int64_t>(result.fileStat->st_size);
    record.code = detectionOf(malware);
    record.category = malware.MalwareType;
    record.detectionType = malware.MalwareSubType;
    record.recomendedAction = malware.RecommendedAction;
    record.malwareId = malware.MalwareId;
    record.ruvelaAnalyzed = malware.AnalyzedWithRuvela != 0;
    record.isStored = malware.IsStored != 0;
    record.sigsVersion = _signaturesVersion.load();
    record.archivesAnalyzed = result.archivesAnalyzed;
    // The absent marker is not stored as if it were a value; md5 and fileId then keep the defaults
    // of a new record.
    if (result.md5 != AbsentPropertyText)
        record.md5 = result.md5;
    // strtol gives 0 for text that does not start with a number.
    if (result.fileId != AbsentPropertyText)
        record.fileId = static_cast<int32_t>(std::strtol(result.fileId.c_str(), nullptr, 10));
    LOG4CPLUS_TRACE_FMT(cacheLogger(),
                        "qivapi result value: code(%d) category(%d) detectionType(%d) RecomendedAction(%d) "
                        "MalwareId(%d) RuvelaAnalyzed(%d) IsStored(%d) MD5(%s) FileId(%s)",
                        static_cast<int>(record.code), static_cast<int>(record.category),
                        static_cast<int>(record.detectionType), static_cast<int>(record.recomendedAction),
                        static_cast<int>(record.malwareId), static_cast<int>(malware.AnalyzedWithRuvela),
                        static_cast<int>(malware.IsStored), result.md5.c_str(), result.fileId.c_str());
    insert(path, type, record, result.fileStat->st_dev);
    return true;
}

// Stores the record in its volume's index, creating the index if needed. record is also an output:
// afterwards it holds what the cache really keeps, which may be the earlier verdict. A device of
// 0, or a record without time and size, is completed from the file's own status, and if that
// cannot be read nothing is stored.
bool QIVCache::insert(const char* path, cache_type_t type, metadata& record, dev_t device)
{
    if ((record.mtime == 0 && record.fsize == 0) || device == 0) {
        struct stat status {};
        int error = 0;
        if (!statPath(path, status, error)) {
            LOG4CPLUS_TRACE_FMT(cacheLogger(), "insert failed because stat for file(%s) exited with error, errno(%d)",
                logSafe(path).c_str(), error);
            return false;
        }
        device = status.st_dev;
        // Time and size supplied by the caller are kept when only the device was missing, as they
        // describe the file version that was analysed.
        if (record.mtime == 0 && record.fsize == 0) {
            record.mtime = modificationTime(status);
            record.fsize = static_cast<int64_t>(status.st_size);
        }
    }
    const auto volume = static_cast<VolumeID_t>(device);
    {
        std::shared_lock<std::shared_mutex> lock(_lock);
        // The last index of the volume is the one to write to. While forEachVolume visits the
        // volume, that is the diverted index and not the one being read.
        const auto last = _volumes.upper_bound(volume);
        if (last != _volumes.begin() && std::prev(last)->first == volume) {
            LRUCache& index = *std::prev(last)->second;
            if (insertData(index, path, type, record)) {
                ++_count;
                keepWithinCeiling(index);
            }
            return true;
        }
    }
    std::unique_lock<std::shared_mutex> lock(_lock);
    // The shared lock was released before the exclusive one was taken, and another thread may have
    // added the volume in between, so the search is repeated.
    auto last = _volumes.upper_bound(volume);
    std::shared_ptr<LRUCache> index;
    if (last != _volumes.begin() && std::prev(last)->first == volume) {
        index = std::prev(last)->second;
    } else {
        try {
            index = std::make_shared<LRUCache>();
            _volumes.emplace_hint(last, volume, index);
        } catch (const std::bad_alloc&) {
            LOG4CPLUS_ERROR(cacheLogger(), "Failed to allocate LRUCache");
            return false;
        }
    }
    // The exclusive lock is still held, so the new index cannot be removed before its first entry
    // is in.
    if (insertData(*index, path, type, record)) {
        ++_count;
        keepWithinCeiling(*index);
    }
    return true;
}

bool QIVCache::insertData(LRUCache& index, const char* path, cache_type_t type, metadata& record)
{
    metadata stored;
    // update calls this while it holds the index mutex, so reading the old record and replacing it
    // are one step for other threads. The copy in stored brings the result out to the caller.
    const bool inserted = index.update(path, record, [&](const metadata& n, const metadata* p) {
        stored = assign(n, p);
        return stored;
    });
    record = stored;
    LOG4CPLUS_TRACE_FMT(cacheLogger(),
                        "insert: inserted(%d)/updated(%d). Filename(%s) origin_type(%d) type(%d) fsize(%lu) "
                        "mtime(%lu) incomplete(%d) hasTTL(%d) TechnologyId(%d) isRuvelaError(%d)",
                        inserted ? 1 : 0, inserted ? 0 : 1, path, static_cast<int>(type),
                        static_cast<int>(record.type), static_cast<unsigned long>(record.fsize),
                        static_cast<unsigned long>(record.mtime), static_cast<int>(record.incomplete),
                        static_cast<int>(record.hasTTL), record.type == 1 ? 128 : 0,
                        static_cast<int>(record.incomplete));
    return inserted;
}

// Decides what is kept when a record arrives. The same time and size mean the same file version,
// which keeps its creation time and may lengthen its expiry step; otherwise the history starts
// afresh.
metadata QIVCache::assign(const metadata& newRecord, const metadata* previous) const
{
    const int64_t now = _clock();
    metadata n = newRecord;
    uint64_t hours = 0;
    if (previous != nullptr && previous->mtime == n.mtime && previous->fsize == n.fsize) {
        // An incomplete verdict never replaces a cloud verdict of the same file version.
        if (previous->type == 1 && n.incomplete)
            return *previous;
        // The previous step is recovered from the held record: a ttl 14400 seconds after its
        // updateTime gives 4 hours. A different category or detection type leaves hours at 0, so
        // the steps begin again.
        if (n.category == previous->category && n.detectionType == previous->detectionType)
            hours = static_cast<uint64_t>((previous->ttl - previous->updateTime) / 3600);
        n.creationTime = previous->creationTime;
        n.updateTime = now;
    } else {
        n.creationTime = now;
        n.updateTime = now;
    }
    n.ttl = calculateTTL(n.category, n.detectionType, now, hours);
    return n;
}

// Returns the moment of expiry in seconds. Categories without a rule get now, which makes the
// record expire as soon as the clock moves on.
int64_t QIVCache::calculateTTL(uint32_t category, uint32_t detectionType, int64_t now, uint64_t hours) const
{
    if (category == Goodware && detectionType == 31)
        return farExpiry();
    if (category == Goodware && detectionType == 34)
        return now + 2 * 3600;
    switch (category) {
    case 0:
    case 10:
    case 20:
    case 40:
    case 100:
    case 200:
        if (!_backoff.empty()) {
            uint64_t step = hours;
            // upper_bound finds the first step longer than the last one. With steps of 1, 4 and 12
            // hours, 0 leads to 1, 1 to 4 and 4 to 12; after 12 there is none longer, so 12 is
            // used again.
            const auto next = std::upper_bound(_backoff.begin(), _backoff.end(), hours);
            if (next != _backoff.end())
                step = *next;
            return now + static_cast<int64_t>(step * 3600);
        }
        break;
    default:
        break;
    }
    return now;
}

// Lets visit work on each volume's index without holding _lock, so look-ups and inserts go on
// during a long visit. Volumes that appear after the list is copied are not visited.
void QIVCache::forEachVolume(const VolumeVisitor& visit)
{
    std::vector<std::pair<VolumeID_t, std::shared_ptr<LRUCache>>> pairs;
    {
        std::shared_lock<std::shared_mutex> lock(_lock);
        // The copied shared_ptrs keep each index alive even if its volume is erased from the map
        // before its turn.
        pairs.assign(_volumes.begin(), _volumes.end());
    }
    // One diverted index serves all volumes in turn, because merge leaves it empty.
    const auto diverted = std::make_shared<LRUCache>();
    for (const auto& [volume, index] : pairs) {
        {
            // Inserts for this volume land in the diverted index while the visitor reads.
            std::unique_lock<std::shared_mutex> lock(_lock);
            // Placed behind the volume's own index, it is the one that insert picks and that
            // lookup searches first.
            _volumes.emplace_hint(_volumes.upper_bound(volume), volume, diverted);
        }
        visit(*index, volume);
        // The exclusive lock covers both the removal and the merge. No insert can still reach the
        // diverted index, and no look-up falls between the two and misses its entries.
        std::unique_lock<std::shared_mutex> lock(_lock);
        const auto [first, last] = _volumes.equal_range(volume);
        for (auto at = first; at != last; ++at) {
            if (at->second == diverted) {
                _volumes.erase(at);
                break;
            }
        }
        // A path inserted during the visit but already held in the index was counted twice. merge
        // returns the number of such replacements, and taking it off leaves one count per path.
        _count -= index->merge(*diverted);
    }
}

std::size_t QIVCache::eraseVolume(VolumeID_t volume)
{
    std::unique_lock<std::shared_mutex> lock(_lock);
    const auto found = _volumes.find(volume);
    if (found == _volumes.end())
        return 0;
    // Inserts need at least the shared lock, so the size cannot grow between this reading and the
    // erase.
    const std::size_t held = found->second->size();
    _count -= held;
    _volumes.erase(found);
    return held;
}

std::size_t QIVCache::clear()
{
    // The exclusive lock keeps inserts out between emptying the map and setting the count to zero.
    std::unique_lock<std::shared_mutex> lock(_lock);
    const uint64_t held = _count.load();
    _volumes.clear();
    _count = 0;
    return static_cast<std::size_t>(held);
}

// Brings the cache down to the configured maximum itself, not to the doubled ceiling that inserts
// respect, and picks up a changed setting on the way.
void QIVCache::shrink()
{
    const uint64_t max = _configuration.getUInt64(P0, Configuration::engine_cache_maxsize, false);
    readCeiling();
    const uint64_t total = _count.load();
    // Going on only when total exceeds max also means that total is not 0 in the division below.
    if (total <= max)
        return;
    const uint64_t rest = total - max;
    LOG4CPLUS_DEBUG_FMT(cacheLogger(), "shrinking cof: max(%lu) current(%lu) rest(%lu)",
                        static_cast<unsigned long>(max), static_cast<unsigned long>(total),
                        static_cast<unsigned long>(rest));
    std::shared_lock<std::shared_mutex> lock(_lock);
    for (const auto& [volume, index] : _volumes) {
        // With 3000 entries and a maximum of 1500, a volume holding 1001 gives up 501. Rounding up
        // makes even a volume with a single entry give it up, so the result can fall slightly
        // below the maximum.
        const uint64_t held = index->size();
        // Every volume gives up the same share, rounded up.
        const uint64_t drop = (held * rest + total - 1) / total;
        LOG4CPLUS_DEBUG(cacheLogger(), "shrinking size(" << held << ") drop(" << drop << ") volume(" << volume << ")");
        if (drop > 0)
            _count -= index->evict(static_cast<std::size_t>(drop));
    }
}

// Removes entries whose file is gone, has another time or size, or whose ttl has passed while
// online. Signature versions are not looked at. Clock and connection are read once, so all entries
// are measured alike.
bool QIVCache::validate()
{
    const int64_t now = _clock();
    const bool online = connected();
    std::size_t removed = 0;
    forEachVolume([&](LRUCache& index, VolumeID_t volume) {
        removed += index.remove_if([&](const std::string& path, const metadata& m) {
            LOG4CPLUS_TRACE(cacheLogger(),
                "validator: validating file (" << logSafe(path) << ") vid(" << volume << ") type(" << m.type << ")");
            struct stat status {};
            int error = 0;
            if (!statPath(path.c_str(), status, error)) {
                LOG4CPLUS_DEBUG_FMT(cacheLogger(), "validator: item invalid(%s) -> stat failed", logSafe(path).c_str());
                return true;
            }
            if (modificationTime(status) != m.mtime) {
                LOG4CPLUS_DEBUG_FMT(cacheLogger(),
                    "validator: item invalid(%s) -> time was modified, prev(%lu) now(%lu)", logSafe(path).c_str(),
                    static_cast<unsigned long>(m.mtime), static_cast<unsigned long>(modificationTime(status)));
                return true;
            }
            if (static_cast<int64_t>(status.st_size) != m.fsize) {
                LOG4CPLUS_DEBUG(cacheLogger(),
                    "validator: item invalid(" << logSafe(path) << ") -> size was modified, prev(" << m.fsize
                                               << ") now(" << static_cast<int64_t>(status.st_size) << ")");
                return true;
            }
            // Offline, an expired entry is kept, in line with lookupResult, which does not apply
            // the ttl then either.
            if (m.hasTTL && online && m.ttl < now) {
                LOG4CPLUS_DEBUG_FMT(cacheLogger(), "validator: item invalid(%s) -> TTL expired", logSafe(path).c_str());
                return true;
            }
            return false;
        });
    });
    LOG4CPLUS_INFO_FMT(cacheLogger(), "The cache is validated successfully (%lu) items deleted",
                       static_cast<unsigned long>(removed));
    // remove_if knows nothing of _count, so the removed entries come off here; until then size()
    // still includes them.
    _count -= removed;
    return true;
}

} // namespace Tivor
