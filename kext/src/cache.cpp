/*
 * Keeps verdicts on files in a fixed table where a key hashes to one bucket, so a new verdict
 * replaces whatever the bucket held. avpm_cache_init must succeed before lookups and updates,
 * which use the table and its spin lock unchecked; avpm_cache_stop gives both back. Beside the
 * table, and without the lock, numbered sightings of writes let a caller find out whether a file
 * was written after it took a mark.
 */
#include "kext/cache.h"
#include "kext/logger.h"

#include "Tivor/Kpi/Clock.h"
#include "Tivor/Kpi/Locks.h"
#include "Tivor/Kpi/Memory.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace {

// An all-zero entry is an empty bucket, since its valid bit is clear, so dropping an entry is a
// memset. utime and ttl are both in microseconds.
struct avpm_cache_entry {
    avpm_cache_key key;
    uint32_t flags;
    uint32_t ttl;
    uint64_t utime;
    avpm_cache_stamp stamp;
};
static_assert(sizeof(avpm_cache_entry) == 72);

bool same_stamp(const avpm_cache_stamp& a, const avpm_cache_stamp& b)
{
    return a.ctime_sec == b.ctime_sec && a.ctime_nsec == b.ctime_nsec && a.size == b.size;
}

// avpm_cache_index masks its hash with 0xFFFF, so the table must have at least this many buckets
// to be indexed within its end.
constexpr uint32_t Buckets = 65536;
// Bits 0 to 2 of the flags hold the request type, bits 3 to 5 the result, and bit 6 marks the
// bucket as used.
constexpr uint32_t FlagValid = 1u << 6;
constexpr uint64_t StatisticsPeriodUs = 300000000;

constexpr std::size_t WrittenSlots = 4096;
std::atomic<uint64_t> written_sightings{0};
std::atomic<uint64_t> written_at[WrittenSlots];

// The modification time is left out, so a file keeps its slot when a write changes that time.
// Files that share a slot can make an unwritten one look written.
std::atomic<uint64_t>& written_slot(const avpm_cache_key& key)
{
    return written_at[(key.fileid * 0x9E3779B97F4A7C15ull ^ key.fsid) % WrittenSlots];
}

Tivor::Kpi::MemoryTag* cache_tag = nullptr;
avpm_cache_entry* table = nullptr;
Tivor::Kpi::LockGroup* cache_group = nullptr;
Tivor::Kpi::SpinLock* cache_lock = nullptr;
uint64_t stat_total = 0;
uint64_t stat_hit = 0;
uint64_t stat_collisions = 0;
uint64_t stat_dump_timestamp = 0;

// The table goes back before its tag and the lock before its group, because each is freed through
// the other. The pointers are nulled so that init can run again and invalidate and clear see that
// there is no table.
void release_resource()
{
    if (table != nullptr)
        Tivor::Kpi::kfree(cache_tag, table, Buckets * sizeof(avpm_cache_entry));
    table = nullptr;
    Tivor::Kpi::tagFree(cache_tag);
    cache_tag = nullptr;
    Tivor::Kpi::spinFree(cache_group, cache_lock);
    cache_lock = nullptr;
    Tivor::Kpi::lockGroupFree(cache_group);
    cache_group = nullptr;
}

} // namespace

uint64_t avpm_cache_written_mark()
{
    return written_sightings.load();
}

// The sighting is stored before the entry is dropped. The other way round, a verdict checked and
// stored between the two steps would outlive the write.
void avpm_cache_note_written(const avpm_cache_key* key, const char* why)
{
    written_slot(*key).store(written_sightings.fetch_add(1) + 1);
    avpm_cache_invalidate(key, why);
}

// With a mark of 5, the next sighting stores 6, and 6 > 5 reports the write; a slot last set at 5
// or earlier does not.
bool avpm_cache_written_since(const avpm_cache_key* key, uint64_t mark)
{
    return written_slot(*key).load() > mark;
}

// Hashes the whole key, pad field and modification time included: keys that should meet must agree
// in every byte, and a changed time usually leads to another bucket.
uint32_t avpm_cache_index(const avpm_cache_key* key)
{
    unsigned char bytes[sizeof(avpm_cache_key)];
    std::memcpy(bytes, key, sizeof(bytes));
    uint32_t hash = 0x811C9DC5u;
    for (const unsigned char b : bytes) {
        hash *= 0x01000193u;
        hash ^= b;
    }
    return hash & 0xFFFFu;
}

int avpm_cache_init()
{
    KLOG(12, "halvex: CACHE: Enter cache_initialize");
    if (table == nullptr) {
        cache_tag = Tivor::Kpi::tagAlloc("com.halvex.cache.tag");
        if (cache_tag == nullptr) {
            KLOG(1, "halvex: CACHE: cache_initialize: OSMalloc_tagalloc error");
            return -1;
        }
        table = static_cast<avpm_cache_entry*>(Tivor::Kpi::kalloc(cache_tag, Buckets * sizeof(avpm_cache_entry)));
        if (table == nullptr) {
            KLOG(1, "halvex: CACHE: cache_initialize: OSMalloc error");
            release_resource();
            return -1;
        }
        cache_group = Tivor::Kpi::lockGroupAlloc("com.halvex.cache.group.lock");
        if (cache_group == nullptr) {
            KLOG(1, "halvex: CACHE: cache_initialize: lck_grp_alloc_init error");
            release_resource();
            return -1;
        }
        cache_lock = Tivor::Kpi::spinAlloc(cache_group);
        if (cache_lock == nullptr) {
            KLOG(1, "halvex: CACHE: cache_initialize: lck_spin_alloc_init error");
            release_resource();
            return -1;
        }
        std::memset(table, 0, Buckets * sizeof(avpm_cache_entry));
        stat_total = stat_hit = stat_collisions = stat_dump_timestamp = 0;
        KLOG(3, "halvex: CACHE: cache_initialize : success : number of items = %d, size = %d", Buckets,
             static_cast<int>(Buckets * sizeof(avpm_cache_entry)));
    }
    KLOG(12, "halvex: CACHE: Exit cache_initialize");
    return 0;
}

// Nothing may still be using the cache: the table and the lock itself are freed without taking the
// lock.
void avpm_cache_stop()
{
    release_resource();
    KLOG(3, "halvex: CACHE: cache_deinitialize : success");
}

int avpm_cache_lookup(const avpm_cache_key* key, uint32_t profile, int* result, const avpm_cache_stamp& stamp)
{
    const uint32_t index = avpm_cache_index(key);
    const uint64_t now = Tivor::Kpi::microtime();
    bool hit = false, expired = false, timediff = false, collision = false;
    // A copy for the log line, which is written after the spin lock is released.
    avpm_cache_entry seen{};
    bool dump = false;
    uint64_t total = 0, hits = 0, collisions = 0;
    {
        std::lock_guard lock(*cache_lock);
        ++stat_total;
        avpm_cache_entry& entry = table[index];
        seen = entry;
        // An empty bucket, another file or an unsuitable type is a miss that leaves the entry
        // alone, while expiry or a changed time or stamp clears it. Profile 1 takes a verdict of
        // any type; other profiles need one of their own.
        if (!(entry.flags & FlagValid)) {
        } else if (entry.key.fsid != key->fsid || entry.key.fileid != key->fileid) {
            collision = true;
            ++stat_collisions;
        } else if (profile != 1 && (entry.flags & 7u) != profile) {
        } else if (now > entry.utime + entry.ttl) {
            // An entry stored at 1000000000 with a ttl of 1000 still hits at 1000001000 and
            // expires at 1000001001.
            expired = true;
            std::memset(&entry, 0, sizeof(entry));
        } else if (entry.key.mtime_sec == key->mtime_sec && entry.key.mtime_nsec == key->mtime_nsec &&
                   same_stamp(entry.stamp, stamp)) {
            // The caller's result is written on a hit alone; on a miss it keeps its old value.
            hit = true;
            *result = static_cast<int>((entry.flags >> 3) & 7u);
            ++stat_hit;
        } else {
            timediff = true;
            std::memset(&entry, 0, sizeof(entry));
        }
        // The timestamp starts at 0, so once the clock is past the period the first lookup reports
        // at once. Later reports need a lookup more than five minutes after the last one, and the
        // counters restart each time.
        if (now - stat_dump_timestamp > StatisticsPeriodUs) {
            dump = true;
            total = stat_total;
            hits = stat_hit;
            collisions = stat_collisions;
            stat_dump_timestamp = now;
            stat_total = stat_hit = stat_collisions = 0;
        }
    }
    KLOG(9,
         "halvex: CACHE: lookup entry(%d) : idx:(%u) entry.node(%llu) entry.fsid(%u) entry.mtime(.sec:(%u) .nsec:(%u)) "
         "entry.flags:(%u) entry.ttl(%u) entry.utime(%llu) finfo.node(%llu) finfo.dev(%u) ctime:(%llu) is_expired(%d) "
         "is_timediff(%d) is_collision(%d)",
         hit ? 1 : 0, index, static_cast<unsigned long long>(seen.key.fileid), seen.key.fsid,
         static_cast<unsigned>(seen.key.mtime_sec), static_cast<unsigned>(seen.key.mtime_nsec), seen.flags, seen.ttl,
         static_cast<unsigned long long>(seen.utime), static_cast<unsigned long long>(key->fileid), key->fsid,
         static_cast<unsigned long long>(now), expired, timediff, collision);
    // total is at least 1, because this lookup was counted under the same lock, so the divisions
    // hold. One hit in three lookups prints as 33.
    if (dump)
        KLOG(4,
             "halvex: CACHE: Statistics : total: %5llu, hits: %5llu, hit ratio: %3llu, collisions: %5llu, collisions "
             "ratio: %3llu",
             static_cast<unsigned long long>(total), static_cast<unsigned long long>(hits),
             static_cast<unsigned long long>(hits * 100 / total), static_cast<unsigned long long>(collisions),
             static_cast<unsigned long long>(collisions * 100 / total));
    return hit ? 1 : 0;
}

void avpm_cache_update(const avpm_cache_key* key, uint32_t type, uint32_t ttl_us, int result,
                       const avpm_cache_stamp& stamp)
{
    const uint32_t index = avpm_cache_index(key);
    avpm_cache_entry entry{};
    entry.key = *key;
    // Type 1 with result 2 gives 64 | 16 | 1 = 81. Both values are cut to three bits, so neither
    // can spill into its neighbour.
    entry.flags = FlagValid | ((static_cast<uint32_t>(result) & 7u) << 3) | (type & 7u);
    entry.ttl = ttl_us;
    entry.utime = Tivor::Kpi::microtime();
    entry.stamp = stamp;
    {
        std::lock_guard lock(*cache_lock);
        table[index] = entry;
    }
    KLOG(9, "halvex: CACHE: updated entry: idx:(%u) finfo { .node:(%llu) .fsid:(%u) mtime(.sec:(%u) .nsec:(%u)) } "
            "flags:(%u) ttl:(%u) utime(%u)",
         index, static_cast<unsigned long long>(key->fileid), key->fsid, static_cast<unsigned>(key->mtime_sec),
         static_cast<unsigned>(key->mtime_nsec), entry.flags, ttl_us, static_cast<unsigned>(entry.utime));
}

void avpm_cache_invalidate(const avpm_cache_key* key, const char* reason)
{
    if (table == nullptr)
        return;
    const uint32_t index = avpm_cache_index(key);
    bool invalidated = false;
    {
        std::lock_guard lock(*cache_lock);
        avpm_cache_entry& entry = table[index];
        // The modification time is not compared here, but it helped to choose the bucket, so the
        // key should carry the time the entry was stored with.
        if ((entry.flags & FlagValid) && entry.key.fsid == key->fsid && entry.key.fileid == key->fileid) {
            std::memset(&entry, 0, sizeof(entry));
            invalidated = true;
        }
    }
    if (invalidated)
        KLOG(7, "halvex: CACHE: entry is invalidated(%s): node(%lu) dev(%lu) pid(%d)", reason ? reason : "NULL",
             static_cast<unsigned long>(key->fileid), static_cast<unsigned long>(key->fsid), static_cast<int>(::getpid()));
}

uint32_t avpm_cache_clear()
{
    uint32_t cleared = 0;
    if (table == nullptr)
        return 0;
    {
        std::lock_guard lock(*cache_lock);
        // Counted and wiped under one hold of the lock, so the number returned matches what was
        // dropped.
        for (uint32_t i = 0; i < Buckets; ++i) {
            if (table[i].flags & FlagValid)
                ++cleared;
        }
        std::memset(table, 0, Buckets * sizeof(avpm_cache_entry));
    }
    KLOG(4, "halvex: CACHE: every entry is invalidated: %u", cleared);
    return cleared;
}
