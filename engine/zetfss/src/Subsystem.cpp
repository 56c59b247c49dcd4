// The subsystem's instances, their configuration and last error, all under the global lock that
// the library creates when it is loaded.
#include "FssInternal.h"

#include "zetplat.h"

#include <dlfcn.h>

#include <cstring>

using namespace zetfss;

void* CSClidString = nullptr;
char g_FSSPath[4096] = {};

namespace {

constexpr uint32_t kProcessDetach = 0;
constexpr uint32_t kProcessAttach = 1;
constexpr uint32_t kConfigCoordinator = 1;
constexpr uint32_t kConfigFileSystem = 2;
constexpr uint32_t kItemPackedDepth = 19;
constexpr int32_t kDeepestPackedDepth = 20;

int g_initDone = 0;
int g_freeDone = 0;

struct FlagItem {
    uint32_t item;
    uint16_t bit;
};
constexpr FlagItem kFlagItems[] = {{10, 0x0040}, {11, 0x0020}, {13, 0x0100}, {15, 0x0080}, {16, 0x0800}};

// The folder this library was loaded from, cut at its last '/'.
bool libraryFolder(char* folder, size_t size)
{
    Dl_info info {};
    if (::dladdr(reinterpret_cast<void*>(&libraryFolder), &info) == 0 || info.dli_fname == nullptr)
        return false;
    const char* slash = std::strrchr(info.dli_fname, '/');
    const size_t length = slash != nullptr ? static_cast<size_t>(slash - info.dli_fname) : 0;
    if (length == 0 || length >= size)
        return false;
    std::memcpy(folder, info.dli_fname, length);
    folder[length] = '\0';
    return true;
}

} // namespace

namespace zetfss {

// As in the other engine libraries: reason 1 creates the lock and finds the folder, 0 ends it.
// Only the library's own start and end call it: it is not exported, and its name stays apart
// from the exported ones of the libraries below.
int DllMain(void*, uint32_t reason, void*)
{
    if (reason == kProcessAttach) {
        CRITICAL_SECTION section = nullptr;
        PInitializeCriticalSection(&section);
        CSClidString = section;
        g_FSSPath[0] = '\0';
        return libraryFolder(g_FSSPath, sizeof g_FSSPath) ? 1 : 0;
    }
    if (reason == kProcessDetach && CSClidString != nullptr) {
        auto section = static_cast<CRITICAL_SECTION>(CSClidString);
        PDeleteCriticalSection(&section);
        CSClidString = nullptr;
    }
    return 1;
}

} // namespace zetfss

extern "C" {

__attribute__((constructor)) int LinuxInit(void)
{
    if (g_initDone)
        return 1;
    g_initDone = 1;
    return zetfss::DllMain(nullptr, kProcessAttach, nullptr);
}

__attribute__((destructor)) int LinuxFree(void)
{
    if (g_freeDone)
        return 1;
    g_freeDone = 1;
    return zetfss::DllMain(nullptr, kProcessDetach, nullptr);
}

FSSClid* FSSInitializeFileScanningSubsystem(void*, void*)
{
    GlobalLock lock;
    auto* fss = static_cast<FSSClid*>(Pcalloc(1, sizeof(FSSClid), 0));
    if (fss == nullptr)
        return nullptr;
    fss->osVersion = static_cast<uint16_t>(OSUtil_GetOSVersion());
    fss->flags = FSS_DEFAULT_FLAGS;
    fss->packedDepth = FSS_DEFAULT_PACKED_DEPTH;
    return fss;
}

void FSSFreeFileScanningSubsystem(FSSClid* fss)
{
    if (fss == nullptr)
        return;
    GlobalLock lock;
    Pfree(fss);
}

uint32_t FSSSetConfigPtr(FSSClid* fss, uint32_t item, void* value, void*)
{
    if (fss == nullptr)
        return 1;
    GlobalLock lock;
    if (item == kConfigCoordinator) {
        fss->coordinator = static_cast<COORD_CLID*>(value);
        return 0;
    }
    if (item == kConfigFileSystem) {
        fss->vfs = static_cast<VFS_CLID*>(value);
        return 0;
    }
    return 1;
}

uint32_t COORD_ITem_convert(uint32_t item)
{
    switch (item) {
    case 7: return 0x1020037;
    case 8: return 0x1020036;
    case 17: return 0x1020035;
    case 18: return 0x1020034;
    default: return 0xFFFFFFFFu;
    }
}

uint32_t FSSSetConfigInt(FSSClid* fss, uint32_t item, uint32_t value)
{
    if (fss == nullptr)
        return 1;
    GlobalLock lock;
    if (fss->coordinator == nullptr)
        return 1;
    const uint32_t coordinatorItem = COORD_ITem_convert(item);
    if (coordinatorItem != 0xFFFFFFFFu)
        return zetFailed(COORD_SetConfig(fss->coordinator, coordinatorItem, &value, sizeof value)) ? 1 : 0;
    for (const FlagItem& flag : kFlagItems) {
        if (flag.item == item) {
            fss->flags = static_cast<uint16_t>((value & 1) != 0 ? fss->flags | flag.bit : fss->flags & ~flag.bit);
            return 0;
        }
    }
    if (item == kItemPackedDepth) {
        // Compared as signed: a negative depth is kept and, read unsigned, limits nothing.
        fss->packedDepth = static_cast<int32_t>(value) > kDeepestPackedDepth ? kDeepestPackedDepth : value;
        return 0;
    }
    return 1;
}

uint32_t FSSGetLastError(FSSClid* fss)
{
    if (fss == nullptr)
        return ZET_E_INVALID_PARAMETER;
    GlobalLock lock;
    return fss->lastError;
}

void FSSSetLastError(FSSClid* fss, uint32_t value)
{
    if (fss == nullptr)
        return;
    GlobalLock lock;
    fss->lastError = value;
}

void FSS_SetLastError(FSSClid* fss, uint32_t value)
{
    if (fss != nullptr)
        fss->lastError = value;
}

// The message rewriting comes with the MIME parser; until then both calls report a failed
// rewrite, as any failure of the rewriting is reported.
uint32_t FSSMIMEReplace(FSSClid* fss, FichComp* message, void*, void* arguments)
{
    if (fss == nullptr)
        return 1;
    GlobalLock lock;
    return MIME_Replace_Headers(fss, message, static_cast<const char* const* const*>(arguments)) != 0 ? 1 : 0;
}

uint32_t FSSMIMEInsertAlertEx(FSSClid* fss, FichComp* message, uint32_t position, const char* text, uint32_t size,
    uint32_t encoding, const char* contentType, void* list)
{
    if (fss == nullptr)
        return 1;
    GlobalLock lock;
    return MIME_Insert_Alert(fss, message, position, text, size, encoding, contentType, list) != 0 ? 1 : 0;
}

} // extern "C"
