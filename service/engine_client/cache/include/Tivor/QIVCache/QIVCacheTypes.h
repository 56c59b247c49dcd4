#pragma once
// The verdict cache's record, its lookup answer and the identity of a volume.

#include "Tivor/QivapiClient/QivapiClient.h"

#include <cstdint>
#include <string>
#include <sys/stat.h>

namespace Tivor {

// The kind of analysis a lookup or insert serves: 1 with cloud queries, 0 without. Other
// values count as 0 except where a rule names 0 alone.
using cache_type_t = int32_t;

// Bits of a lookup's answer.
using cache_lookup_t = uint32_t;
enum : cache_lookup_t {
    CACHE_NOT_FOUND = 0x01,         // the whole answer when no record was found
    CACHE_RESULT = 0x02,            // a record was found
    CACHE_EXPIRED = 0x04,           // signatures changed since, or its TTL has passed
    CACHE_INVALID_FILEINFO = 0x08,  // the file is gone; the record was found through its folder
    CACHE_REQUIRE_RESCAN = 0x10,    // not to be trusted for this kind of lookup
    CACHE_DIFF_FILEINFO = 0x20,     // the file's time or size changed
};

// The full 64-bit st_dev of the volume's file system.
using VolumeID_t = uint64_t;

// One verdict.
struct metadata {
    bool incomplete = false;     // does not satisfy lookups of cache type 1
    bool hasTTL = false;         // expires by ttl (a cloud verdict)
    int64_t ttl = 0;             // seconds since the epoch
    uint64_t mtime = 0;          // nanoseconds since the epoch
    int64_t fsize = 0;
    int64_t creationTime = 0;    // first made for this version of the file
    int64_t updateTime = 0;      // last inserted
    int32_t type = 0;            // 1 expires by TTL; else the cache type it was stored for
    uint32_t code = 0;           // from here to isStored: the detection information
    uint32_t category = 0;
    uint32_t detectionType = 0;
    uint32_t recomendedAction = 0;
    uint32_t malwareId = 0;
    bool ruvelaAnalyzed = false;
    bool isStored = false;
    std::string md5;
    int32_t fileId = -1;
    uint64_t sigsVersion = 0;
    // The engine looked into the file's archive and mail members: a clean verdict made without
    // them says nothing about what they hold.
    bool archivesAnalyzed = false;

    bool operator==(const metadata&) const = default;
};

// What an engine analysis hands to an insert. Read during the call only.
struct analysisResult {
    const QIVAPI_MALWARE* malware = nullptr;
    const struct stat* fileStat = nullptr;
    std::string md5;     // the sample's text, or the absent-property text
    std::string fileId;  // decimal, or the absent-property text
    bool archivesAnalyzed = false;
};

} // namespace Tivor
