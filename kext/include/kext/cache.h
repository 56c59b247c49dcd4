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

// The bucket of a key: the low 16 bits of the FNV-1 hash of its 32 bytes.
uint32_t avpm_cache_index(const avpm_cache_key* key);
