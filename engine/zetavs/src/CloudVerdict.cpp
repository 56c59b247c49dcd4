#include "CloudVerdict.h"

#include "ResultCodes.h"
#include "ScanCacheEntry.h"
#include "zetcoord.h"
#include "zetras.h"
#include "zetutil.h"

#include <dlfcn.h>

#include <cstring>

namespace {

// Analysis configuration items.
constexpr uint32_t kDetectionHandle = 0x0401011A;
constexpr uint32_t kDetectionMode = 0x0401011D;
constexpr uint32_t kCloudFlag = 0x04010123;
constexpr uint32_t kCloudValue = 0x04010124;
constexpr uint32_t kCloudVerdict = 0x04010125;
// The second detection of an analysis, which asks the cloud even about a file the
// signatures decided.
constexpr uint32_t kSecondDetection = 6000;
// Coordinator items under which the analysis system publishes the RAS engine.
constexpr uint32_t kRasLibraryItem = 0x0102003B;
constexpr uint32_t kRasEngineItem = 0x01020027;

constexpr uint32_t kDigestChunk = 64 * 1024;
constexpr std::size_t kHashesSize = 48;
constexpr std::size_t kVerdictSize = 84;
constexpr std::size_t kClassificationAt = 16;
constexpr std::size_t kDetectionIdAt = 48;

struct RasEntries {
    uint32_t (*createObject)(void**) = nullptr;
    uint32_t (*getProperty)(void*, uint32_t, void*, uint32_t) = nullptr;
    uint32_t (*setProperty)(void*, uint32_t, const void*, uint32_t) = nullptr;
    uint32_t (*releaseObject)(void*) = nullptr;
};

bool readU32(COORD_CLID* coordinator, void* configuration, uint32_t item, uint32_t& value)
{
    uint32_t size = sizeof value;
    return !zetFailed(COORD_ANALYZER_AnalysisConfigGetItem(
        coordinator, static_cast<ZETFWDAT_OBJECT*>(configuration), item, &value, &size));
}

void writeU32(COORD_CLID* coordinator, void* configuration, uint32_t item, uint32_t value)
{
    COORD_ANALYZER_AnalysisConfigSetItem(
        coordinator, static_cast<ZETFWDAT_OBJECT*>(configuration), item, &value, sizeof value);
}

// The engine is only ever asked when the analysis system has loaded its library: nothing
// here loads it.
bool rasEngine(COORD_CLID* coordinator, RasEntries& entries, void*& engine)
{
    char library[64] = {};
    uint32_t size = sizeof library - 1;
    if (zetFailed(COORD_GetConfig(coordinator, kRasLibraryItem, library, &size)))
        return false;
    uint32_t word = 0;
    size = sizeof word;
    if (zetFailed(COORD_GetConfig(coordinator, kRasEngineItem, &word, &size)) || word == 0)
        return false;
    void* handle = ::dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    entries.createObject = reinterpret_cast<decltype(entries.createObject)>(::dlsym(handle, "ZETRAS_CreateObject"));
    entries.getProperty = reinterpret_cast<decltype(entries.getProperty)>(::dlsym(handle, "ZETRAS_GetPropertyObject"));
    entries.setProperty = reinterpret_cast<decltype(entries.setProperty)>(::dlsym(handle, "ZETRAS_SetPropertyObject"));
    entries.releaseObject = reinterpret_cast<decltype(entries.releaseObject)>(::dlsym(handle, "ZETRAS_ReleaseObject"));
    // The library stays loaded by the analysis system; this reference is not the one that keeps it.
    ::dlclose(handle);
    engine = reinterpret_cast<void*>(static_cast<uintptr_t>(word));
    return entries.createObject != nullptr && entries.getProperty != nullptr && entries.setProperty != nullptr
        && entries.releaseObject != nullptr;
}

// The whole content's MD5 as the analysis left it on a file opened to be read: a file known
// unchanged is not read again only to be named to the cloud.
constexpr uint32_t kContentDigestValue = 0x0203FE02;

// The element's whole content as MD5, read from offset 0; the position is restored.
bool digestOf(COORD_CLID* coordinator, ZETFWDAT_OBJECT* element, uint8_t digest[16])
{
    uint32_t known = 16;
    if (COORD_ACCESS_GetValue(coordinator, element, kContentDigestValue, digest, &known) == ZET_OK && known == 16)
        return true;
    uint64_t position = 0;
    uint64_t left = 0;
    if (zetFailed(COORD_ACCESS_Tell(coordinator, element, &position))
        || zetFailed(COORD_ACCESS_Filelength(coordinator, element, &left))
        || zetFailed(COORD_ACCESS_Seek(coordinator, element, 0, 0)))
        return false;
    auto* chunk = static_cast<uint8_t*>(Pmalloc(kDigestChunk));
    bool ok = chunk != nullptr;
    MD5_CTX context;
    MD5Init(&context);
    while (ok && left != 0) {
        const uint64_t want = left < kDigestChunk ? left : kDigestChunk;
        uint64_t got = 0;
        ok = !zetFailed(COORD_ACCESS_Read(coordinator, chunk, 1, want, element, &got)) && got == want;
        if (ok)
            MD5Update(&context, chunk, static_cast<size_t>(got));
        left -= want;
    }
    Pfree(chunk);
    if (ok)
        MD5Final(digest, &context);
    return !zetFailed(COORD_ACCESS_Seek(coordinator, element, position, 0)) && ok;
}

// The signatures found nothing in the file (always so at the first detection; the second
// detection also asks about a file they decided).
bool leftClean(COORD_CLID* coordinator, void* configuration)
{
    uint32_t detection = 0;
    return !readU32(coordinator, configuration, kDetectionHandle, detection) || detection == 0;
}

bool wanted(COORD_CLID* coordinator, void* configuration, const AVS_INSTANCE& settings)
{
    if (settings.setting6 == 0)
        return false;
    uint32_t flag = 0;
    if (readU32(coordinator, configuration, kCloudFlag, flag) && flag != 0)
        return false;
    uint32_t mode = 0;
    if (readU32(coordinator, configuration, kDetectionMode, mode) && mode == kSecondDetection)
        return true;
    return leftClean(coordinator, configuration);
}

// The cloud's verdict on the file whose hashes are given, when it named that file.
bool askCloud(COORD_CLID* coordinator, uint8_t (&hashes)[kHashesSize], uint8_t (&verdict)[kVerdictSize])
{
    RasEntries ras;
    void* engine = nullptr;
    if (!rasEngine(coordinator, ras, engine))
        return false;
    void* query = nullptr;
    if (ras.createObject(&query) != ZET_OK)
        return false;
    const bool answered = ras.setProperty(query, ZETRAS_OBJ_FILES, hashes, sizeof hashes) == ZET_OK
        && ras.setProperty(query, ZETRAS_OBJ_ASK, &engine, sizeof engine) == ZET_OK
        && ras.getProperty(query, ZETRAS_OBJ_VERDICTS, verdict, sizeof verdict) == ZET_OK
        && std::memcmp(verdict, hashes, 16) == 0;
    ras.releaseObject(query);
    return answered;
}

} // namespace

void zetavs::consultCloud(
    COORD_CLID* coordinator, ZETFWDAT_OBJECT* element, void* configuration, const AVS_INSTANCE& settings)
{
    if (coordinator == nullptr || element == nullptr || configuration == nullptr
        || !wanted(coordinator, configuration, settings))
        return;
    uint8_t hashes[kHashesSize] = {};
    if (!digestOf(coordinator, element, hashes))
        return;
    uint8_t verdict[kVerdictSize] = {};
    if (!askCloud(coordinator, hashes, verdict)) {
        // The plug-in stored the signatures' clean verdict before the cloud was asked. One the
        // cloud had no say in (it failed, it was paused after a failure, or it did not name the
        // file) is not kept: the next analysis of the content decides afresh. A detection of the
        // signatures stands whatever the cloud does.
        if (leftClean(coordinator, configuration))
            zetavs::forgetScanVerdict(coordinator, hashes);
        return;
    }
    uint32_t classification = 0;
    uint32_t detectionId = 0;
    std::memcpy(&classification, verdict + kClassificationAt, 4);
    std::memcpy(&detectionId, verdict + kDetectionIdAt, 4);
    // The service's classification is the verdict as the report reads it; its detection
    // identifier travels as the cloud value.
    writeU32(coordinator, configuration, kCloudVerdict, classification);
    writeU32(coordinator, configuration, kCloudValue, detectionId);
    writeU32(coordinator, configuration, kCloudFlag, 1);
}
