// The cloud services of an instance: the communication library bound per instance and
// use, the three communication managers shared by every instance (counted, released by
// the last instance that took them), the analysis system's cloud-query items and the
// instance's two sample module managers. All of it runs under the library's general
// lock, which also guards the stored network configuration.
#include "HttpClient.h"

#include "zetalloc.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include <dlfcn.h>

// Binds the communication library at run time and uses it to give an instance cloud queries and
// sample uploads. InitializeCommunications builds the proxy text; startCloudQuery and
// startSampleUpload then load a binding, configure shared managers, count the instance in and hand
// the manager handles to the analysis system or the sample modules. A failed start undoes little
// itself: FinalizeCommunications reads the holds flags and gives back just what was taken.
// iQIVAPIUTIL_SetNetworkParams later pushes a new proxy into managers that already exist.
inline constexpr char kCommLibrary[] = "libqivcomm.so";
inline constexpr std::uint32_t kMaxAddress = 4095;
inline constexpr std::int32_t kLoadFailed = -256;

// A null library marks the binding as unusable: the manager functions test it before calling
// through the pointers. A failed load resets the whole struct, so the library and its entry points
// are set or cleared together.
struct CommBinding {
    void* library = nullptr;
    std::int32_t (*InitLibrary)() = nullptr;
    std::int32_t (*CreateManager)(std::int32_t, void**) = nullptr;
    std::int32_t (*SetUrl)(void*, const char*) = nullptr;
    std::int32_t (*SetProxy)(void*, const char*) = nullptr;
    std::int32_t (*ReleaseManager)(void*) = nullptr;
    std::int32_t (*ReleaseLibrary)() = nullptr;
};

namespace {

// The count covers instances whose matching holds flag is set. The handle exists slightly earlier
// than its first reference, which is why configureShared can meet a manager with a count of 0.
struct SharedManager {
    void* handle = nullptr;
    std::atomic<int> refs{0};
};

SharedManager g_cloudManager;
SharedManager g_sampleInfoManager;
SharedManager g_sampleSendManager;

constexpr std::int32_t kFileQuery = 0;
constexpr std::int32_t kSampleUpload = 2;

template <typename F>
bool bindEntry(void* library, const char* name, F& out)
{
    // F is deduced from the field, so the symbol is cast to that field's signature. Nothing checks
    // the cast; the declarations in CommBinding must match the library.
    out = reinterpret_cast<F>(::dlsym(library, name));
    return out != nullptr;
}

// The returned text belongs to the caller, who gives it back with Pfree.
char* proxyFrom(const std::uint8_t* net)
{
    const HttpProxy proxy = HttpProxy::fromNetConfig(net);
    return createEscapedProxyString(proxy.user.c_str(), proxy.password.c_str(), proxy.address.c_str(), proxy.port,
                                    proxy.isProtected ? 1 : 0, proxy.used ? 1 : 0);
}

// Only the part from "@" on: the credentials before it never reach the log.
void logProxy(int code, const char* proxy)
{
    // The search takes the last "@", so "u:p@host:80" is logged as "@host:80", and an "@" inside
    // the password would not expose the rest of it. A text without "@" is logged as empty.
    const char* at = proxy != nullptr ? std::strrchr(proxy, '@') : nullptr;
    LOG_ShowFuncDataStr(code, "PR", at != nullptr ? at : "");
}

void giveBack(CommBinding* binding, SharedManager& manager)
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last holder.
    // With two holders the first gets 2 and leaves the manager alone. The binding must still be
    // loaded here, as the release goes through it.
    if (manager.refs.fetch_sub(1) == 1) {
        ReleaseManager(binding, manager.handle);
        manager.handle = nullptr;
    }
}

// Configures the shared manager, creating it when it does not exist yet; true when it
// is configured. A manager that fails is released and cleared.
bool configureShared(CommBinding* binding, SharedManager& manager, std::int32_t kind, const char* address,
                     const char* proxy)
{
    // An existing manager is reused but still configured again below, so the address and proxy of
    // the newest start apply to all instances sharing it.
    if (manager.handle == nullptr && !CreateManager(binding, kind, &manager.handle))
        return false;
    if (ConfigureManager(binding, manager.handle, address, proxy))
        return true;
    // Only a manager nobody has counted is released. If another instance holds it, it stays, even
    // though this configuration failed.
    if (manager.refs.load() == 0) {
        ReleaseManager(binding, manager.handle);
        manager.handle = nullptr;
    }
    return false;
}

void setCloudQueryItems(QivapiInstance* instance)
{
    const ZetasTable& z = zetas();
    void* as = instance->analysisSystem;
    const QIVAPI_CONFIG* config = CONFIG_Get();
    const std::string folder = config->dataPath[0] != '\0'
        ? std::string(config->dataPath, ::strnlen(config->dataPath, sizeof config->dataPath - 1))
        : std::string("./");
    // The length includes the terminating zero: "./" is passed with 3.
    z.AS_SetConfigString(as, 0x20000004, folder.c_str(), static_cast<std::uint32_t>(folder.size() + 1));
    z.AS_SetConfigInt(as, 0x20000001, 1);
    z.AS_SetConfigString(as, 0x30000005, kCommLibrary, sizeof kCommLibrary);
    // The item's data is the pointer value itself, not a text, hence the address of a local and
    // the size of a pointer.
    void* handle = g_cloudManager.handle;
    z.AS_SetConfigString(as, 0x30000006, &handle, sizeof handle);
    z.AS_SetConfigInt(as, 0x30000007, 1);
    z.AS_SetConfigInt(as, 0x30000002, 5000);
    z.AS_SetConfigInt(as, 0x30000003, instance->cloudValue);
    z.AS_SetConfigInt(as, 0x30000001, 1);
}

// A sample module manager with the identity every request of it carries, started.
bool startSampleModule(void*& module, void* shared)
{
    const ZetsrfTable& s = zetsrf();
    const QIVAPI_CONFIG* c = CONFIG_Get();
    if (static_cast<std::int32_t>(s.ZETSRF_CreateManager(&module)) < 0)
        return false;
    const std::uint32_t product = static_cast<std::uint32_t>(c->productId);
    const std::uint32_t client = static_cast<std::uint32_t>(c->clientProductId);
    // A braced list is evaluated from left to right, so the start action runs after all the
    // properties are set. The answers are looked at only afterwards.
    const std::uint32_t results[] = {
        s.ZETSRF_SetProperty(module, 1, kCommLibrary, sizeof kCommLibrary),
        s.ZETSRF_SetProperty(module, 2, &shared, sizeof shared),
        s.ZETSRF_SetProperty(module, 3, c->muid, kMachineIdLength + 1),
        s.ZETSRF_SetProperty(module, 4, &product, sizeof product),
        s.ZETSRF_SetProperty(module, 5, c->productVersion, sizeof c->productVersion),
        s.ZETSRF_SetProperty(module, 6, "0", 1),
        s.ZETSRF_SetProperty(module, 7, &client, sizeof client),
        s.ZETSRF_Action(module, ZETSRF_ACTION_START),
    };
    for (std::uint32_t r : results) {
        // Read as signed, a status with its top bit set is negative and means failure: 0x80000001
        // fails, 0 and 1 pass. The module pointer stays set on failure, so stopSampleModule can
        // still release it.
        if (static_cast<std::int32_t>(r) < 0)
            return false;
    }
    return true;
}

void stopSampleModule(void*& module)
{
    // Covers a module that was never created as well as one already stopped, because the pointer
    // is cleared at the end.
    if (module == nullptr)
        return;
    zetsrf().ZETSRF_Action(module, ZETSRF_ACTION_STOP);
    zetsrf().ZETSRF_ReleaseManager(module);
    module = nullptr;
}

std::uint32_t startCloudQuery(QivapiInstance* instance, const char* proxy)
{
    const QIVAPI_CONFIG* config = CONFIG_Get();
    instance->useCloud = 1;
    if (!LoadRuvelaCommunications(&instance->cloudBinding, kCommLibrary))
        return 1;
    if (!configureShared(instance->cloudBinding, g_cloudManager, kFileQuery, config->cloudQueryUrl, proxy))
        return 1;
    // The count and the flag change together, and only after the configuration succeeded;
    // FinalizeCommunications relies on this to give back one reference per flag.
    ++g_cloudManager.refs;
    instance->holdsCloudManager = true;
    setCloudQueryItems(instance);
    return 0;
}

std::uint32_t startSampleUpload(QivapiInstance* instance, const char* proxy)
{
    const QIVAPI_CONFIG* config = CONFIG_Get();
    if (!LoadVazCommunications(&instance->sampleBinding, kCommLibrary))
        return 1;
    CommBinding* binding = instance->sampleBinding;
    // A failure here is not returned by itself: the result depends on the send manager and the two
    // modules below.
    if (configureShared(binding, g_sampleInfoManager, kSampleUpload, config->sampleInfoUrl, proxy)) {
        ++g_sampleInfoManager.refs;
        instance->holdsSampleInfoManager = true;
    }
    if (!configureShared(binding, g_sampleSendManager, kSampleUpload, config->sampleUploadUrl, proxy))
        return 1;
    ++g_sampleSendManager.refs;
    instance->holdsSampleSendManager = true;
    if (!startSampleModule(instance->sampleInfoManager, g_sampleInfoManager.handle))
        return 1;
    return startSampleModule(instance->sampleSendManager, g_sampleSendManager.handle) ? 0 : 1;
}

} // namespace

QIVAPI_EXPORT std::int32_t Load(CommBinding* binding, const char* name)
{
    if (name == nullptr || *name == '\0')
        return 87;
    binding->library = openBesideSelf(name);
    if (binding->library == nullptr)
        return kLoadFailed;
    void* l = binding->library;
    // The chain ends at the first missing symbol. One missing entry point is enough to close the
    // library and clear the pointers already found, which would otherwise point into unmapped
    // code.
    const bool complete = bindEntry(l, "CommInitLibrary", binding->InitLibrary)
        && bindEntry(l, "CommCreateManager", binding->CreateManager) && bindEntry(l, "CommSetUrl", binding->SetUrl)
        && bindEntry(l, "CommSetProxy", binding->SetProxy)
        && bindEntry(l, "CommReleaseManager", binding->ReleaseManager)
        && bindEntry(l, "CommReleaseLibrary", binding->ReleaseLibrary);
    if (!complete) {
        ::dlclose(l);
        *binding = CommBinding{};
        return kLoadFailed;
    }
    return 0;
}

QIVAPI_EXPORT std::int32_t InitLibrary(CommBinding* binding, const char* name)
{
    // Both failures of Load, 87 for a missing name and -256 for a library that cannot be bound,
    // come out as -256. Other nonzero results are the library's own start code.
    if (Load(binding, name) != 0)
        return kLoadFailed;
    const std::int32_t started = binding->InitLibrary();
    // Clearing the binding also keeps UnLoadRuvelaCommunications from calling ReleaseLibrary on a
    // library that never started.
    if (started != 0) {
        ::dlclose(binding->library);
        *binding = CommBinding{};
    }
    return started;
}

QIVAPI_EXPORT bool LoadRuvelaCommunications(CommBinding** binding, const char* name)
{
    *binding = new (std::nothrow) CommBinding;
    // When the load fails, *binding still points to an allocated, cleared struct. The instance
    // keeps it until UnLoadRuvelaCommunications deletes it; it is null only when the allocation
    // failed.
    return *binding != nullptr && InitLibrary(*binding, name) == 0;
}

QIVAPI_EXPORT bool LoadVazCommunications(CommBinding** binding, const char* name)
{
    return LoadRuvelaCommunications(binding, name);
}

// The library stays mapped until the process ends: the managers other instances
// share live in it.
QIVAPI_EXPORT void UnLoadRuvelaCommunications(CommBinding* binding)
{
    if (binding == nullptr)
        return;
    // A non-null library means that InitLibrary succeeded, so each start is paired with one
    // release.
    if (binding->library != nullptr)
        binding->ReleaseLibrary();
    delete binding;
}

QIVAPI_EXPORT bool CreateManager(CommBinding* binding, std::int32_t kind, void** handle)
{
    *handle = nullptr;
    return binding != nullptr && binding->library != nullptr && binding->CreateManager(kind, handle) == 0;
}

QIVAPI_EXPORT bool ConfigureManager(CommBinding* binding, void* manager, const char* address, const char* proxy)
{
    // The limit excludes the terminating zero: 4095 characters pass, 4096 do not. A service
    // without an address is refused here, after configureShared has already created its manager.
    if (manager == nullptr || address == nullptr || *address == '\0' || std::strlen(address) > kMaxAddress)
        return false;
    if ((proxy != nullptr && std::strlen(proxy) > kMaxAddress) || binding == nullptr || binding->library == nullptr)
        return false;
    // The address goes in first, so a proxy that is refused afterwards leaves the manager with its
    // new address.
    if (binding->SetUrl(manager, address) != 0)
        return false;
    // No proxy is passed as an empty text, which the library takes as "no proxy":
    // otherwise a manager would keep using a proxy the user turned off.
    return binding->SetProxy(manager, proxy != nullptr ? proxy : "") == 0;
}

QIVAPI_EXPORT void ReleaseManager(CommBinding* binding, void* manager)
{
    if (binding != nullptr && binding->library != nullptr && manager != nullptr)
        binding->ReleaseManager(manager);
}

std::uint32_t InitializeCommunications(QivapiInstance* instance)
{
    const QIVAPI_CONFIG* config = CONFIG_Get();
    // With both services off this is a success, and neither the lock nor the instance is touched.
    if (config->cloudQueryEnabled == 0 && config->sampleUploadEnabled == 0)
        return 0;
    enterGeneralLock();
    char* proxy = proxyFrom(config->netConfig);
    logProxy(13, proxy);
    std::uint32_t result = 1;
    bool stop = false;
    if (config->cloudQueryEnabled != 0) {
        result = startCloudQuery(instance, proxy);
        // Set when the library could not be loaded. The sample part needs the same library, so it
        // is skipped and the result stays 1. A manager that merely failed to configure leaves this
        // false.
        stop = instance->cloudBinding == nullptr || instance->cloudBinding->library == nullptr;
    }
    if (!stop && config->sampleUploadEnabled != 0) {
        const std::uint32_t sample = startSampleUpload(instance, proxy);
        // The sample part decides the result when it ran; a cloud query that could not be
        // configured then runs without its cloud, and says so.
        if (result != 0 && config->cloudQueryEnabled != 0 && sample == 0) {
            instance->useCloud = 0;
            LOG_Add("Cloud query manager not configured: the instance runs without the cloud query\n");
        }
        // For example, cloud 0 and sample 1 return 1, while cloud 1 and sample 0 return 0. With
        // sample upload off, the cloud query's own result stands.
        result = sample;
    }
    Pfree(proxy);
    leaveGeneralLock();
    return result;
}

void FinalizeCommunications(QivapiInstance* instance)
{
    enterGeneralLock();
    // The reference goes back before the binding is unloaded, since releasing the last one calls
    // through that binding.
    if (instance->holdsCloudManager)
        giveBack(instance->cloudBinding, g_cloudManager);
    instance->holdsCloudManager = false;
    UnLoadRuvelaCommunications(instance->cloudBinding);
    instance->cloudBinding = nullptr;
    // Each module is stopped before the manager whose handle it was given can be released.
    stopSampleModule(instance->sampleInfoManager);
    if (instance->holdsSampleInfoManager)
        giveBack(instance->sampleBinding, g_sampleInfoManager);
    stopSampleModule(instance->sampleSendManager);
    if (instance->holdsSampleSendManager)
        giveBack(instance->sampleBinding, g_sampleSendManager);
    // With flags, modules and bindings all cleared, a repeated call finds nothing left to give
    // back.
    instance->holdsSampleInfoManager = false;
    instance->holdsSampleSendManager = false;
    UnLoadRuvelaCommunications(instance->sampleBinding);
    instance->sampleBinding = nullptr;
    leaveGeneralLock();
}

// Reconfigures the shared managers with their addresses and the new proxy text. The
// binding is only borrowed: the instances that made the managers keep the library
// started.
QIVAPI_EXPORT ZETRESULT applyProxyConfiguration(const char* proxy)
{
    const QIVAPI_CONFIG* config = CONFIG_Get();
    if (g_cloudManager.handle == nullptr)
        return ZET_E_FAIL;
    CommBinding binding;
    // Load, not InitLibrary: the library is not started again, so closing the handle at the end is
    // all that has to balance it.
    if (Load(&binding, kCommLibrary) != 0)
        return ZET_E_FAIL;
    ZETRESULT result = ZET_E_FAIL;
    if (ConfigureManager(&binding, g_cloudManager.handle, config->cloudQueryUrl, proxy)) {
        // Without sample managers there is nothing more to reconfigure.
        const bool info = g_sampleInfoManager.handle == nullptr
            || ConfigureManager(&binding, g_sampleInfoManager.handle, config->sampleInfoUrl, proxy);
        // Evaluated even when the info manager failed, so one refusal does not keep the new proxy
        // from the other manager.
        const bool send = g_sampleSendManager.handle == nullptr
            || ConfigureManager(&binding, g_sampleSendManager.handle, config->sampleUploadUrl, proxy);
        result = info && send ? ZET_OK : ZET_E_FAIL;
    }
    ::dlclose(binding.library);
    return result;
}

// The network record is stored whatever the answer; instances created later use it.
QIVAPI_EXPORT ZETRESULT iQIVAPIUTIL_SetNetworkParams(const void* record)
{
    enterGeneralLock();
    QIVAPI_CONFIG* config = CONFIG_Get();
    // Copies a fixed kNetConfigSize bytes, so the record must be non-null and at least that long.
    // The proxy text is then built from the stored copy.
    std::memcpy(config->netConfig, record, kNetConfigSize);
    char* proxy = proxyFrom(config->netConfig);
    logProxy(12, proxy);
    ZETRESULT result = applyProxyConfiguration(proxy);
    Pfree(proxy);
    leaveGeneralLock();
    return result;
}
