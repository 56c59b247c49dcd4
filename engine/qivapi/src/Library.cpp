// The library's start and stop, run when the server loads and unloads it, and
// the state every instance shares: the locks, the name cache and the per-thread
// semaphores.
#include "Internal.h"

#include "zetalloc.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

// Built on first use, since the library's start may run before this file's
// static objects are constructed, and never destroyed, since its stop runs
// among the static destructors.
std::recursive_mutex& generalLock()
{
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

std::mutex& namesLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}
std::map<std::uint32_t, std::string>* g_names = nullptr;
PSYNC_ELEMENT g_updateLock = nullptr;

// Closing the semaphore at thread end: a thread_local keeps this library mapped
// until the last thread that used it has ended, which a raw thread-specific key
// would not.
struct ThreadSemaphore {
    HANDLE handle = nullptr;
    ~ThreadSemaphore()
    {
        if (handle != nullptr)
            PCloseHandle(handle);
    }
};

thread_local ThreadSemaphore t_semaphore;

void settleMachineIdentifier()
{
    QIVAPI_CONFIG* config = CONFIG_Get();
    if (std::strcmp(config->muid, kMachineIdPlaceholder) != 0 || config->muidCalculate == 0)
        return;
    char folder[QIVAPI_PATH_SIZE];
    GetAppPath(folder);
    MUID_Calculate(folder, config->muid);
    CONFIG_LoadConfiguration(1);
}

} // namespace

QIVAPI_EXPORT __attribute__((constructor)) void QivApiStart(void)
{
    static bool started = false;
    if (started)
        return;
    started = true;
    PCreateSyncElement(&g_updateLock, nullptr);
    g_names = new std::map<std::uint32_t, std::string>{{0, "Suspicious File"}};
    CONFIG_SetDefaults();
    CONFIG_LoadConfiguration(0);
    settleMachineIdentifier();
    QIVAPI_CONFIG* config = CONFIG_Get();
    config->cloudQueryEnabled = config->cloudQueryUrl[0] != '\0';
    config->sampleUploadEnabled = config->sampleUploadUrl[0] != '\0';
    config->iexmEnabled = config->iexmUrl[0] != '\0';
}

QIVAPI_EXPORT __attribute__((destructor)) void QivApiStop(void)
{
    static bool stopped = false;
    if (stopped)
        return;
    stopped = true;
    FreeModules();
    {
        std::lock_guard lock(namesLock());
        delete g_names;
        g_names = nullptr;
    }
    if (g_updateLock != nullptr)
        PDestroySyncElement(&g_updateLock);
}

SharedUpdateLock::SharedUpdateLock()
{
    PAdquireSyncLite(g_updateLock);
}

SharedUpdateLock::~SharedUpdateLock()
{
    PReleaseSyncLite(g_updateLock);
}

void updateLockToExclusive()
{
    PSyncSharedToExclusive(g_updateLock);
}

void updateLockToShared()
{
    PSyncExclusiveToShared(g_updateLock);
}

void enterGeneralLock()
{
    generalLock().lock();
}

void leaveGeneralLock()
{
    generalLock().unlock();
}

void* threadSemaphore()
{
    if (t_semaphore.handle == nullptr)
        t_semaphore.handle = PCreateSemaphore(nullptr, 0, 30000, nullptr);
    return t_semaphore.handle;
}

bool cachedName(std::uint32_t id, char* name, std::uint32_t size)
{
    std::lock_guard lock(namesLock());
    if (g_names == nullptr)
        return false;
    const auto it = g_names->find(id);
    if (it == g_names->end())
        return false;
    std::snprintf(name, size, "%s", it->second.c_str());
    return true;
}

void cacheName(std::uint32_t id, const char* name)
{
    std::lock_guard lock(namesLock());
    if (g_names != nullptr)
        g_names->emplace(id, name);  // a name already cached stays
}
