// The library's process-wide state: the modification lock, the live-instance count and the
// subsystem and service libraries, each loaded once on first use and unloaded together when the
// last analysis system goes.
#include "AnalysisSystem.h"

#include "zetutil.h"

#include <iterator>

namespace zetas {

// Created by createLocks after the family locks, and valid until deleteLocks.
CRITICAL_SECTION g_CSModifyASClid = nullptr;
volatile LONG RefCount = 0;

namespace {

// Both flags go from false to true once and are never set back, so the locks are created at most
// once and cannot come back after deletion.
bool g_initialized = false;
bool g_freed = false;

// A name's position in its table is the index of its address in the family's entries. The Entry
// enumerations in the service files count in the same order, so a name may be added or moved only
// together with its enumerator. For example, ZETRAS_SetPropertyEngine is at index 2 of kRasNames,
// and SetPropertyEngine is 2 in the RAS engine's enumeration.
constexpr const char* kVfsNames[] = {"VFSOpen", "VFSClose", "VFSCopy", "VFSDelete", "VFSFilelength", "VFSSeek",
    "VFSTell", "VFSRead", "VFSWrite", "VFSChsize", "VFSGetInfoInt", "VFSSetInfoInt", "VFSGetInfoString",
    "VFSSetInfoString", "VFSGetLastError", "VFSFreeVirtualFileSystem", "VFSInitializeVirtualFileSystem",
    "VFSSetConfigPtr"};
constexpr const char* kFssNames[] = {"FSSInitializeFileScanningSubsystem", "FSSFreeFileScanningSubsystem",
    "FSSFindFirstDir", "FSSFindNextDir", "FSSFindCloseDir", "FSSFindFirstPacked", "FSSFindNextPacked",
    "FSSFindClosePacked", "FSSFindFirstMIME", "FSSFindNextMIME", "FSSFindCloseMIME", "FSSMIMERead",
    "FSSSetConfigInt", "FSSGetLastError", "FSSMIMEReplace", "FSSMIMEInsertAlertEx", "FSSSetConfigPtr"};
constexpr const char* kAvsNames[] = {"AVSInitializeAntiviralSubsystem", "AVSFreeAntiviralSubsystem",
    "AVSGetLastError", "AVSSetConfigInt", "AVSDetectVirus", "AVSDisinfectVirus", "AVSDeleteMalware",
    "AVSSetConfigString", "AVSGetConfigInt", "AVSGetConfigString", "AVSAnalysisConfigCreate",
    "AVSAnalysisConfigSetItem", "AVSAnalysisConfigGetItem", "AVSAnalysisConfigFree", "AVSSetConfigPtr"};
constexpr const char* kAdsNames[] = {"ADSInitializeAnomalyDetectionSystem", "ADSFreeAnomalyDetectionSystem",
    "ADSDetectAnomaly", "ADSSetConfigInt", "ADSSetConfigString", "ADSGetConfigPtr", "ADSGetConfigInt",
    "ADSGetConfigString", "ADSSetConfigPtr"};
constexpr const char* kUftsNames[] = {"UFTSInitializeURLFilteringSystem", "UFTSFreeURLFilteringSystem",
    "UFTSSetConfigInt", "UFTSSetConfigString", "UFTSCreateFilterObject", "UFTSSetFilterObjectData",
    "UFTSFreeFilterObject", "UFTSFilterURL", "UFTSGetResultInfoInt", "UFTSGetResultInfoString",
    "UFTSFreeResultObject", "UFTSGetLastError", "UFTSSetConfigPtr"};
constexpr const char* kMfsNames[] = {"MFSInitializeMsgFilteringSystem", "MFSFreeMsgFilteringSystem",
    "MFSFilterMsgContentFirst", "MFSFilterMsgContentNext", "MFSFilterMsgContentClose", "MFSDetectMaliciousMsg",
    "MFSDetectSuspiciousMsg", "MFSSetConfigInt", "MFSSetConfigString", "MFSSetConfigPtr", "MFSGetLastError"};
constexpr const char* kSrfNames[] = {"ZETSRF_CreateManager", "ZETSRF_ReleaseManager", "ZETSRF_Action",
    "ZETSRF_SetProperty"};
constexpr const char* kRasNames[] = {"ZETRAS_CreateEngine", "ZETRAS_GetPropertyEngine", "ZETRAS_SetPropertyEngine",
    "ZETRAS_Action", "ZETRAS_ReleaseEngine", "ZETRAS_CreateObject", "ZETRAS_GetPropertyObject",
    "ZETRAS_SetPropertyObject", "ZETRAS_ReleaseObject"};
constexpr const char* kLcNames[] = {"ZETLC_CreateCache", "ZETLC_SetPropertyCache", "ZETLC_Initialize",
    "ZETLC_Action", "ZETLC_Reset", "ZETLC_ReleaseCache", "ZETLC_CreateObject", "ZETLC_SetPropertyObject",
    "ZETLC_ReleaseObject"};

// Each accessor owns one Family in function-local statics, built on the first call. That makes it
// usable from the load hook, whatever the order in which other static objects are initialised. The
// address table has as many slots as the name table, all null until loadFamily fills them.
#define ZETAS_FAMILY(NAME, FILE, NAMES)                                                                   \
    Family& NAME()                                                                                          \
    {                                                                                                       \
        static void* entries[std::size(NAMES)] = {};                                                        \
        static Family f {FILE, NAMES, static_cast<uint32_t>(std::size(NAMES)), entries, nullptr, nullptr}; \
        return f;                                                                                           \
    }

// The order in which the last instance's going unloads them.
Family& (*const kUnloadOrder[])() = {
    avsFamily, adsFamily, mfsFamily, fssFamily, uftsFamily, vfsFamily, srfFamily, rasFamily, lcFamily};

} // namespace

// The file name given here is what loadFamily loads; the accessors differ only in that name and in
// their table.
ZETAS_FAMILY(vfsFamily, "libZetvfs.so", kVfsNames)
ZETAS_FAMILY(fssFamily, "libZetfss.so", kFssNames)
ZETAS_FAMILY(avsFamily, "libZetavs.so", kAvsNames)
ZETAS_FAMILY(adsFamily, "libZetads.so", kAdsNames)
ZETAS_FAMILY(uftsFamily, "libZetufts.so", kUftsNames)
ZETAS_FAMILY(mfsFamily, "libZetmfs.so", kMfsNames)
ZETAS_FAMILY(srfFamily, "libZetsrf.so", kSrfNames)
ZETAS_FAMILY(rasFamily, "libZetras.so", kRasNames)
ZETAS_FAMILY(lcFamily, "libZetlc.so", kLcNames)

uint32_t loadFamily(Family& f)
{
    // The module is tested under the family's own lock, so of two threads arriving together one
    // loads the library and the other finds it loaded. Different families do not wait for each
    // other.
    PEnterCriticalSection(f.loadLock);
    uint32_t result = kOk;
    if (f.module == nullptr) {
        // A bare name: the engine library folder, never the library search path.
        void* module = OSUtil_LoadLibraryExUTF8(f.file);
        if (module == nullptr) {
            result = kNoLibrary;
        } else {
            bool complete = true;
            // The loop runs to the end even after a name is not found; complete remembers the
            // miss.
            for (uint32_t i = 0; i < f.count; ++i) {
                f.entries[i] = OSUtil_GetProcAddress(module, f.names[i]);
                complete = complete && f.entries[i] != nullptr;
            }
            if (complete) {
                // The module is recorded only when every name was resolved, so a non-null module
                // means a full table.
                f.module = module;
            } else {
                // The addresses already found point into the library about to be freed, so they
                // are wiped first.
                for (uint32_t i = 0; i < f.count; ++i)
                    f.entries[i] = nullptr;
                OSUtil_FreeLibrary(module);
                // An incomplete library gives the same result as an absent one. The module stays
                // null, so the next call tries again.
                result = kNoLibrary;
            }
        }
    }
    PLeaveCriticalSection(f.loadLock);
    return result;
}

// Clearing the module and the addresses lets a later loadFamily start afresh. loadLock is not
// taken here, so the caller must make sure that no call through this table is running.
void unloadFamily(Family& f)
{
    if (f.module == nullptr)
        return;
    OSUtil_FreeLibrary(f.module);
    f.module = nullptr;
    for (uint32_t i = 0; i < f.count; ++i)
        f.entries[i] = nullptr;
}

// Families that were never loaded have a null module and are passed over by unloadFamily.
void unloadAllFamilies()
{
    for (auto* f : kUnloadOrder)
        unloadFamily(f());
}

// Calling each accessor here also builds its Family, so every loadLock exists before the first
// loadFamily enters it.
void createLocks()
{
    if (g_initialized)
        return;
    g_initialized = true;
    for (auto* f : kUnloadOrder)
        PInitializeCriticalSection(&f().loadLock);
    PInitializeCriticalSection(&g_CSModifyASClid);
}

// Does nothing if the locks were never created or are already gone.
void deleteLocks()
{
    if (g_freed || !g_initialized)
        return;
    g_freed = true;
    for (auto* f : kUnloadOrder)
        PDeleteCriticalSection(&f().loadLock);
    PDeleteCriticalSection(&g_CSModifyASClid);
}

} // namespace zetas

// Load and unload hooks: the locks exist before any export can run and go with the library.
extern "C" __attribute__((constructor)) void DllInit(void)
{
    zetas::createLocks();
}

extern "C" __attribute__((destructor)) void DllFree(void)
{
    zetas::deleteLocks();
}
