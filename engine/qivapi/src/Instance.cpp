// Engine instances: the analysis system on the instance's options folder with
// its virtual-file, file-scanning and antiviral subsystems, configured from the
// configuration record.
#include "Internal.h"

#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

namespace {

// Product identity and machine identifier, in the order the analysis system
// expects them; texts go with their NUL.
ZETRESULT initializeAS(void* as)
{
    const ZetasTable& z = zetas();
    const QIVAPI_CONFIG* c = CONFIG_Get();
    auto text = [&](std::uint32_t item, const char* value) {
        return z.AS_SetConfigString(as, item, value, static_cast<std::uint32_t>(std::strlen(value) + 1));
    };
    auto word = [&](std::uint32_t item, std::uint32_t value) {
        return z.AS_SetConfigString(as, item, &value, sizeof value);
    };
    // The first non-zero answer stays in r and every later item is then skipped, so the order
    // holds and one refusal fails the whole set.
    std::uint32_t r = text(0x10000001, c->muid);
    r = r != 0 ? r : word(0x1000000B, static_cast<std::uint32_t>(c->clientProductId));
    r = r != 0 ? r : word(0x10000002, static_cast<std::uint32_t>(c->productId));
    r = r != 0 ? r : text(0x10000003, c->productVersion);
    r = r != 0 ? r : word(0x10000007, c->secondVersionNumber);
    r = r != 0 ? r : text(0x10000008, c->secondVersion);
    r = r != 0 ? r : text(0x10000004, c->clientId);
    r = r != 0 ? r : word(0x10000005, c->productType);
    r = r != 0 ? r : word(0x10000009, c->systemVersion);
    r = r != 0 ? r : word(0x1000000A, c->servicePack);
    return r == 0 ? ZET_OK : ZET_E_FAIL;
}

// Brings the subsystems up in dependency order and records each step in the instance. On failure
// it returns with the instance partly started; the caller must then pass it to destroy, which
// reads those records to know what to undo.
ZETRESULT startSubsystems(QivapiInstance* instance)
{
    const ZetasTable& z = zetas();
    char* options = AllocSubDirPath(instance->folder, "opts");
    if (options == nullptr) {
        LOG_AddEx("No opts path found at '%s'\n", instance->folder);
        return ZET_E_FAIL;
    }
    void* as = nullptr;
    const std::uint32_t started = z.AS_InitializeAnalysisSystem(options, 0, &as);
    FreeSubDirPath(options);
    if (started != 0) {
        // A failed start may still have handed back a system. The instance does not hold it yet,
        // so destroy would not find it and it is released here.
        if (as != nullptr)
            z.AS_FreeAnalysisSystem(as);
        return ZET_E_FAIL;
    }
    // Stored before the configuration below, so that a failure from here on leaves the system for
    // destroy to free.
    instance->analysisSystem = as;
    LOG_Add("Analysis Subsystem loaded OK\n");
    if (initializeAS(as) != ZET_OK)
        return ZET_E_FAIL;
    // The result is kept and judged only after the XML and crypto bindings have been attempted.
    const std::uint32_t communications = InitializeCommunications(instance);
    XML_Init(&instance->xml);
    // An instance goes on without the crypto module when none is installed.
    CRYPT_Init(&instance->crypt);
    if (communications != 0)
        return ZET_E_FAIL;
    LOG_Add("Analysis Subsystem initialized OK\n");
    if (z.VFS_InitializeVirtualFileSystem(as, 0) != 0)
        return ZET_E_FAIL;
    LOG_Add("Virtual File Subsystem initialized OK\n");
    if (z.FSS_InitializeFileScanningSubsystem(as, 0, 0) != 0)
        return ZET_E_FAIL;
    // Set only after success: destroy frees this subsystem only when the flag is set.
    instance->fileScanningStarted = 1;
    LOG_Add("File Scanning Subsystem initialized OK\n");
    if (z.AVS_InitializeAntiviralSubsystem(as, 0, 0) != 0)
        return ZET_E_FAIL;
    instance->antiviralStarted = 1;
    LOG_Add("Antiviral Subsystem initialized OK\n");
    // A refusal here fails the whole start although every subsystem is up; both flags are set by
    // now, so destroy takes them all down.
    return z.AVS_SetConfigInt(as, 1013, 1) == 0 ? ZET_OK : ZET_E_FAIL;
}

// Undoes a complete or a partial start, the subsystems in reverse order of their creation. It
// relies on the instance having been created zeroed, so that whatever was never reached is still
// null or 0.
void destroy(QivapiInstance* instance)
{
    const ZetasTable& z = zetas();
    std::free(instance->folder);
    instance->folder = nullptr;
    void* as = instance->analysisSystem;
    if (instance->antiviralStarted != 0)
        z.AVS_FreeAntiviralSubsystem(as, 0, 0);
    if (instance->fileScanningStarted != 0)
        z.FSS_FreeFileScanningSubsystem(as, 0, 0);
    if (as != nullptr) {
        z.VFS_FreeVirtualFileSystem(as, 0);
        z.AS_FreeAnalysisSystem(as);
    }
    XML_End(instance->xml);
    CRYPT_End(instance->crypt);
    FinalizeCommunications(instance);
    instance->mark = 0;
    delete instance;
}

// Options of a new instance, in the order the antiviral subsystem takes them.
void applyDefaultOptions(QivapiInstance* instance)
{
    static constexpr std::uint32_t kDefaults[][2] = {{4, 1}, {8, 0}, {6, 0}, {5, 20}, {7, 150000},
                                                     {2, 0}, {1, 0}, {3, 2}, {10, 0}};
    // Each pair is option, then value: {5, 20} sets option 5 to 20. The internal setter is used
    // because the exported entry point already holds the update lock. Its results are not looked
    // at, so a refused option does not fail the creation.
    for (const auto& [option, value] : kDefaults)
        setAnalysisOption(instance, QIVAPI_ANTIMALWARE_FUNCTIONALITY, option, value);
}

// Once the arguments are accepted the caller's handle is null until everything has succeeded, so a
// failure never leaves a half-built instance in it.
ZETRESULT initialize(const char* path, std::uint32_t flags, QIVAPI_CLID* clid)
{
    if (path == nullptr || clid == nullptr)
        return ZET_E_INVALID_STATE;
    *clid = nullptr;
    if ((flags & QIVAPI_ANTIMALWARE_FUNCTIONALITY) == 0)
        return ZET_E_UNKNOWN_FUNCTIONALITY;
    // The configuration record must have received a real machine identifier before the first
    // instance is created.
    if (std::strcmp(CONFIG_Get()->muid, kMachineIdPlaceholder) == 0)
        return ZET_E_NO_MACHINE_ID;
    LOG_AddEx("ConfigPath: '%s'\n", path);
    // Until the instance takes this string over, each early return has to free it; afterwards
    // destroy does.
    char* folder = AllocPath(path);
    if (folder == nullptr)
        return ZET_E_FAIL;
    struct stat st{};
    if (::stat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::free(folder);
        return ZET_E_INVALID_HANDLE;
    }
    if (const ZETRESULT loaded = LoadModules(); loaded != ZET_OK) {
        std::free(folder);
        return loaded;
    }
    LOG_Add("Qivapi modules loaded!!\n");
    auto* instance = new QivapiInstance{};
    instance->mark = kInstanceMark;
    instance->folder = folder;
    // No separator is added, so folder has to end with "/": "/a/b/" gives "/a/b/sigs". The record
    // is process-wide, so the latest instance created decides the path.
    std::snprintf(CONFIG_Get()->sigsPath, sizeof CONFIG_Get()->sigsPath, "%ssigs", folder);
    LOG_Add("Initializing anti malware subsystem..\n");
    const ZETRESULT started = startSubsystems(instance);
    LOG_AddEx("Anti malware subsystem initialized with retval: %08x\n", started);
    if (started != ZET_OK) {
        destroy(instance);
        return started;
    }
    instance->flags |= flags;
    applyDefaultOptions(instance);
    *clid = instance;
    return ZET_OK;
}

} // namespace

// The mark is read through the handle itself, so a non-null handle must point to readable memory.
QivapiInstance* instanceOf(QIVAPI_CLID clid)
{
    auto* instance = static_cast<QivapiInstance*>(clid);
    return instance != nullptr && instance->mark == kInstanceMark ? instance : nullptr;
}

QIVAPI_EXPORT ZETRESULT Qivapi_InitializeAntiMalwareSystem(const char* path, std::uint32_t flags, QIVAPI_CLID* clid)
{
    // Held for the whole call, so a signature switch cannot run while the subsystems are starting.
    SharedUpdateLock lock;
    LOG_StartFunc(kLogInitialize, 3, reinterpret_cast<long>(path), static_cast<long>(flags), reinterpret_cast<long>(clid));
    return LOG_EndFunc(kLogInitialize, initialize(path, flags, clid));
}

QIVAPI_EXPORT ZETRESULT Qivapi_FreeAntiMalwareSystem(QIVAPI_CLID clid)
{
    SharedUpdateLock lock;
    LOG_StartFunc(kLogFree, 1, reinterpret_cast<long>(clid));
    QivapiInstance* instance = instanceOf(clid);
    if (instance == nullptr)
        return LOG_EndFunc(kLogFree, ZET_E_NO_MEMORY);
    destroy(instance);
    return LOG_EndFunc(kLogFree, ZET_OK);
}

QIVAPI_EXPORT ZETRESULT Qivapi_IsValidClid(QIVAPI_CLID clid)
{
    const QivapiInstance* instance = instanceOf(clid);
    const bool valid = instance != nullptr && instance->analysisSystem != nullptr && instance->folder != nullptr
        && instance->antiviralStarted != 0 && instance->fileScanningStarted != 0;
    return valid ? ZET_OK : ZET_E_INCOMPLETE_HANDLE;
}
