// The two catalogs of the signature files: the one the catalog service sends (which
// files are current, where they lie, their digests and the patches that lead to
// them) and the local one in the signature folder (which file of each subtype is in
// force). The update runs compare them; the signature-date query reads the local one.
#pragma once

#include "Internal.h"

#include <cstdint>

inline constexpr int kCatalogFiles = 30;
inline constexpr int kCatalogPatches = 32;
inline constexpr int kLocalEntries = 30;
inline constexpr std::uint32_t kCatalogText = 4096;
inline constexpr std::uint32_t kMd5Text = 32;
inline constexpr std::uint32_t kDateText = 8;
inline constexpr std::uint32_t kHourText = 6;
inline constexpr std::uint32_t kLocalName = 4095;

struct QIVSIG_CATALOG_PATCH {
    char PatchName[kCatalogText + 1];
    char PatchMd5[kMd5Text + 1];
    char PatchUrl[kCatalogText + 1];
    char Date[kDateText + 1];
    char Hour[kHourText + 1];
};

struct QIVSIG_CATALOG_FILE {
    std::int32_t CatalogId;
    std::int32_t SubType;
    char FileName[kCatalogText + 1];
    char BaseName[kCatalogText + 1];
    char Md5[kMd5Text + 1];
    char Url[kCatalogText + 1];
    char Date[kDateText + 1];
    char Hour[kHourText + 1];
    std::int32_t PatchCount;
    QIVSIG_CATALOG_PATCH Patches[kCatalogPatches];
};

struct QIVSIG_CATALOG {
    std::int32_t Type;
    std::int32_t Count;
    QIVSIG_CATALOG_FILE Files[kCatalogFiles];
};

struct QIVSIG_LOCAL_ENTRY {
    std::int32_t SubType;
    char Date[kDateText + 1];
    char Hour[kHourText + 1];
    char Name[kLocalName + 1];
    std::uint32_t TypeUpdate;
    std::uint32_t Result;
};

struct QIVSIG_LOCAL_CATALOG {
    std::uint32_t Loaded;
    std::int32_t Count;
    QIVSIG_LOCAL_ENTRY Entries[kLocalEntries];
};

inline constexpr char kLocalCatalogName[] = ".localCatalog.txt";

// The process-wide catalog: it keeps the last document that parsed.
QIVSIG_CATALOG* processCatalog();

// Parses a catalog document into catalog with the instance's XML module: 0 when the
// catalog holds a file afterwards, 0xC0000001 when not, 0xC0000006 without a module.
QIVAPI_EXPORT ZETRESULT XML_ParseCatalog(QIVAPI_CLID clid, const char* text, std::uint32_t length,
                                         QIVSIG_CATALOG* catalog);
// The local catalog file of the signature folder into a zeroed record, and back.
QIVAPI_EXPORT ZETRESULT ReadLocalCatalog(QIVSIG_LOCAL_CATALOG* catalog);
QIVAPI_EXPORT ZETRESULT WriteLocalCatalog(const QIVSIG_LOCAL_CATALOG* catalog);
// The stamp YYYYMMDD_HHMMSS right before a name's last "."; 1 when the name has one.
// date holds 9 bytes and hour 7.
QIVAPI_EXPORT int GetDateTime(const char* name, char* date, char* hour);
// The signature type a file name names, 0 when none.
QIVAPI_EXPORT std::uint32_t FindSubType(const char* name);
// The signature date text of the files in force.
QIVAPI_EXPORT ZETRESULT GetUpdateInfo(QIVAPI_UPDATE_INFO* info);
// The stamp of the newest entry, date "YYYYMMDD" (9 bytes) and hour "HHMMSS" (7 bytes);
// zeros without entries. A stamp that is not all digits counts as none: the text reaches
// the catalog query.
QIVAPI_EXPORT void NewestStamp(const QIVSIG_LOCAL_CATALOG* catalog, char* date, char* hour);
// Whether a name from a catalog, a local catalog or a caller's folder may become part
// of a path: letters, digits, ".", "_" and "-", not starting with "." and without "..".
QIVAPI_EXPORT int IsSafeUpdateName(const char* name);
