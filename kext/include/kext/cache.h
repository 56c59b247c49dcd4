#pragma once

#include <cstdint>

struct avpm_cache_key {
    uint32_t fsid;
    uint32_t pad; // always zero: the hash runs over all 32 bytes
    uint64_t fileid;
    int64_t mtime_sec;
    int64_t mtime_nsec;
};
static_assert(sizeof(avpm_cache_key) == 32);

// The rest of a file's identity that a cached verdict holds for. The change time moves on every
// write and attribute change, and no user can set it back as one can the modification time.
struct avpm_cache_stamp {
    int64_t ctime_sec;
    int64_t ctime_nsec;
    uint64_t size;
};

int avpm_cache_init();
void avpm_cache_stop();
// 1 on a hit, with the cached kauth result in *result: the key and the stamp match what was
// stored.
int avpm_cache_lookup(const avpm_cache_key* key, uint32_t profile, int* result, const avpm_cache_stamp& stamp = {});
void avpm_cache_update(const avpm_cache_key* key, uint32_t type, uint32_t ttl_us, int result,
                       const avpm_cache_stamp& stamp = {});
void avpm_cache_invalidate(const avpm_cache_key* key, const char* reason);
// Every entry goes; the number of entries there were.
uint32_t avpm_cache_clear();

// Files seen open for writing, by a slot of their identity (device and inode) with the number of
// the last sighting: a verdict asked for before a sighting of its file may describe bytes since
// overwritten through a mapping, which moves no stamp. Two files that share a slot only lose
// each other's caching.
// The number of the last sighting so far, taken when a request goes out.
uint64_t avpm_cache_written_mark();
// The file of key was seen written (or open for writing): its entry goes, and its slot moves on.
void avpm_cache_note_written(const avpm_cache_key* key, const char* why);
// Whether the file of key was seen written since mark.
bool avpm_cache_written_since(const avpm_cache_key* key, uint64_t mark);

// The bucket of a key: the low 16 bits of the FNV-1 hash of its 32 bytes.
uint32_t avpm_cache_index(const avpm_cache_key* key);
