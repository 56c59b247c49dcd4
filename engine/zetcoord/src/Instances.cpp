// Coordinator instances: the library's start and end, creating an instance and starting it
// against the plug-in generation of the files on disk, and ending it.
#include "CoordInternal.h"

#include "ResultCodes.h"

#include <string>

namespace {

// Starts and ends the library and its coordinator instances. Loading the library creates the
// critical section, and the first COORD_Initialize creates the lock object. Each instance is
// entered in the global plug-in control and then started against the dates of the files on disk,
// joining the existing generations or creating a new one. COORD_Finalize undoes this, and the last
// instance to leave takes the generations with it. The critical section keeps starts from running
// at the same time, while the shared and exclusive holds separate them from an ending instance.
constexpr uint32_t kAllSubsystemBits = 0x7F;
constexpr uint32_t kAnalysisBits = 8 | 16;

// Must give the same key as the function of this name in Generations.cpp, which removes the
// entries inserted here.
uint32_t asKey(const void* pointer)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// Returns 0 when the footer cannot be read, so 0 serves as "no usable file". The name is appended
// without a separator, so folder must end with one.
uint32_t footerDate(const char* folder, const char* name)
{
    OPTIMIZED_FOOTER footer;
    if (OPTIMIZED_GetFooter((std::string(folder) + name).c_str(), &footer) != ZET_OK)
        return 0;
    return footer.date;
}

void clearGlobals()
{
    GLOBAL_pluginControl = PLUGIN_CONTROL {};
    GLOBAL_sincObject = nullptr;
    GLOBAL_csInitialize = nullptr;
    GLOBAL_hModule = nullptr;
}

// The instance is attached to a generation by being one of its clients.
ZETRESULT attach(COORD_CLID* instance, PELOAD_NODE* generation)
{
    uint32_t value = 0;
    if (PFindDictionary(generation->clients, asKey(instance), &value) == ZET_OK)
        return ZET_OK;
    return coordInsert(generation->clients, asKey(instance), 0);
}

// A generation whose manager container cannot be loaded is dropped at once: an instance that
// later starts on the same dates tries again instead of attaching to a generation without plug-ins.
void dropNewest(PELOAD_NODE* previous)
{
    // The failed generation has not been superseded, so freeing it deletes no backup files.
    FreeHandleNode(GLOBAL_pluginControl.newest->loader, &GLOBAL_pluginControl.newest);
    // CreateNewPluginHandle had marked the previous head as superseded. It is the newest again,
    // and with the mark left on, freeing it would delete backup files.
    if (previous != nullptr)
        previous->superseded = 0;
}

// Holds the critical section for a scope, so each return path leaves it.
struct Section {
    Section() { PEnterCriticalSection(GLOBAL_csInitialize); }
    ~Section() { PLeaveCriticalSection(GLOBAL_csInitialize); }
};

// Two separate flags, so after the end has run a further start call does nothing. Both are false
// before g_lifetime is constructed, as static storage is zeroed first.
bool g_started;
bool g_ended;

} // namespace

extern "C" uint32_t COORD_UNIX_Init(void);
extern "C" uint32_t COORD_UNIX_Term(void);

namespace {

// The library's load and unload run the start and end once each.
struct LibraryLifetime {
    LibraryLifetime() { COORD_UNIX_Init(); }
    ~LibraryLifetime() { COORD_UNIX_Term(); }
} g_lifetime;

} // namespace

extern "C" {

CRITICAL_SECTION GLOBAL_csInitialize;
void* GLOBAL_hModule;

int DllMain(void* module, uint32_t reason, void*)
{
    if (reason == 1) {
        // The globals are cleared before the critical section is created, because clearing also
        // resets its handle.
        clearGlobals();
        GLOBAL_hModule = module;
        PInitializeCriticalSection(&GLOBAL_csInitialize);
    } else if (reason == 0) {
        // The lock object exists only if an instance was ever started, so it is tested first.
        if (GLOBAL_sincObject != nullptr)
            PDestroySyncElement(&GLOBAL_sincObject);
        if (GLOBAL_csInitialize != nullptr)
            PDeleteCriticalSection(&GLOBAL_csInitialize);
    }
    return 1;
}

uint32_t COORD_UNIX_Init(void)
{
    if (g_started)
        return 1;
    g_started = true;
    return static_cast<uint32_t>(DllMain(nullptr, 1, nullptr));
}

uint32_t COORD_UNIX_Term(void)
{
    if (g_ended)
        return 1;
    g_ended = true;
    return static_cast<uint32_t>(DllMain(nullptr, 0, nullptr));
}

void setLastError(COORD_CLID* instance, ZETRESULT result)
{
    if (instance != nullptr)
        instance->lastResult = result;
}

// Returns 1 only if each entry of configured is nonzero; a single zero gives 0.
uint32_t IsCoordinatorConfigured(const COORD_CLID* instance)
{
    for (const uint32_t flag : instance->configured)
        if (flag == 0)
            return 0;
    return 1;
}

uint32_t CompleteSubsystemMask(uint32_t mask)
{
    // The bits 8 and 16 belong together: 9 becomes 25 and 24 stays 24, while 3 has neither bit and
    // stays 3.
    return (mask & kAnalysisBits) != 0 ? mask | kAnalysisBits : mask;
}

uint32_t CalculateSubSystemsToUpdate(const COORD_CLID* instance, uint32_t mask)
{
    // Keeps the requested bits that the instance does not have yet. A mask of 0x1F against a
    // subsystemMask of 0x07 leaves 0x18; bits above 0x7F are dropped.
    return mask & ~instance->subsystemMask & kAllSubsystemBits;
}

// Declared here only: libZetsys exports a step of the same name.
ZETCOORD_EXPORT ZETRESULT OneTimeInit(const char* folder);

ZETRESULT OneTimeInit(const char* folder)
{
    // The test and the creation happen inside the section, so two first callers cannot both create
    // the lock object. The backup files are cleaned by the call that creates it.
    Section section;
    if (GLOBAL_sincObject != nullptr)
        return ZET_OK;
    if (!PCreateSyncElement(&GLOBAL_sincObject, nullptr))
        return ZET_E_FAIL;
    OPTIMIZED_CleanBackupFiles(folder);
    return ZET_OK;
}

// Stops at the first step that fails and undoes nothing; the caller runs FinalizeUtilities, which
// accepts a dictionary that was never created.
ZETRESULT InitializeUtilities(COORD_CLID* instance)
{
    ZETRESULT r = SYSCONFIG_Initialize(instance);
    if (r == ZET_OK)
        r = UpdateTracking_Initialize(instance);
    if (r == ZET_OK)
        r = PCreateDictionary(compareFunction, nullptr, &instance->registeredGenerations);
    return r;
}

ZETRESULT FinalizeUtilities(COORD_CLID* instance)
{
    if (instance == nullptr)
        return ZET_E_INVALID_PARAMETER;
    SYSCONFIG_ReleaseSysConfigList(instance, GLOBAL_pluginControl.newest);
    UpdateTracking_Finalize(instance);
    coordEmptyAndDestroy(instance->registeredGenerations);
    instance->registeredGenerations = nullptr;
    return ZET_OK;
}

ZETRESULT GetPlugAndEngDates(COORD_CLID* instance, uint32_t flag, uint32_t* dataDate, uint32_t* managerDate)
{
    if (instance == nullptr || dataDate == nullptr || managerDate == nullptr)
        return ZET_E_INVALID_PARAMETER;
    *dataDate = footerDate(instance->baseFolder, "0x1000000D.DAT");
    // A nonzero flag lets a start go on without a readable data file: the date 1 stands in for it
    // and passes the test for 0 in StartUpCoordClid.
    if (*dataDate == 0 && flag != 0)
        *dataDate = 1;
    *managerDate = footerDate(instance->baseFolder, "0x10000015.MNGR");
    return ZET_OK;
}

ZETRESULT StartUpCoordClid(COORD_CLID* instance, uint32_t flag)
{
    uint32_t dataDate = 0;
    uint32_t managerDate = 0;
    GetPlugAndEngDates(instance, flag, &dataDate, &managerDate);
    if (dataDate == 0 || managerDate == 0) {
        // Each file without a date has its integrity checked, both if both lack one; the start
        // fails in either case.
        if (managerDate == 0)
            CheckMagicFilesIntegrity(instance, OPTIMIZED_MAGIC_PLUGINS);
        if (dataDate == 0)
            CheckMagicFilesIntegrity(instance, OPTIMIZED_MAGIC_DATA);
        return ZET_E_PLUGIN_UNUSABLE;
    }
    PELOAD_NODE* newest = GLOBAL_pluginControl.newest;
    ZETRESULT r = ZET_OK;
    // Equal dates mean that the files on disk are those of the newest generation, so its plug-ins
    // are shared instead of loaded again.
    if (newest != nullptr && newest->dataDate == dataDate && newest->managerDate == managerDate) {
        for (PELOAD_NODE* g = newest; g != nullptr && r == ZET_OK; g = g->older)
            r = attach(instance, g);
    } else {
        r = CreateNewPluginHandle(instance, &GLOBAL_pluginControl, dataDate, managerDate);
        if (r == ZET_OK) {
            r = LoadPlugMgrPlugins(instance, GLOBAL_pluginControl.newest);
            if (r != ZET_OK)
                dropNewest(newest);
        }
    }
    // An instance that holds an object of a generation is one of its clients, so that the
    // object goes with the generation when that is dropped.
    for (PELOAD_NODE* g = GLOBAL_pluginControl.newest; g != nullptr && r == ZET_OK; g = g->older) {
        // Repeats the attachment without effect where it exists, and adds the instance to older
        // generations when a new one has just been created.
        r = attach(instance, g);
        if (r == ZET_OK)
            r = SYSCONFIG_CreateSysConfigObject(instance, g);
    }
    return r;
}

// The order matters: the configuration objects are released while the generations still exist,
// since FreePluginControl may free them all, and the instance's own memory goes last.
ZETRESULT FinalizeInner(COORD_CLID* instance)
{
    SIGFILESCTRL_Reset(instance);
    UnloadUnusedPluginsList(&GLOBAL_pluginControl.newest, 0);
    FinalizeUtilities(instance);
    FreePluginControl(&GLOBAL_pluginControl, instance);
    SIGFILESCTRL_Free(instance);
    Pfree(instance->baseFolder);
    Pfree(instance);
    return ZET_OK;
}

ZETRESULT COORD_Initialize(COORD_CLID** out, const char* folder)
{
    if (out == nullptr || folder == nullptr)
        return ZET_E_INVALID_PARAMETER;
    // Runs before the hold and the section are taken, because it creates the lock object and
    // enters the section itself.
    OneTimeInit(folder);
    CoordSharedHold hold;
    Section section;
    auto* instance = static_cast<COORD_CLID*>(Pcalloc(1, sizeof(COORD_CLID), 0));
    if (instance == nullptr)
        return ZET_E_NO_MEMORY;
    const bool crossSystem = XS_Load() == ZET_OK;
    InitializeCoordClidData(instance);
    instance->baseFolder = Pstrdup(folder);
    ZETRESULT r = instance->baseFolder == nullptr ? ZET_E_NO_MEMORY : InitializeUtilities(instance);
    PLUGIN_CONTROL& control = GLOBAL_pluginControl;
    // The first instance creates the dictionary; FreePluginControl destroys it again with the last
    // one.
    if (r == ZET_OK && control.instanceCount == 0 && control.instances == nullptr)
        r = PCreateDictionary(compareFunction, nullptr, &control.instances);
    if (r == ZET_OK)
        r = coordInsert(control.instances, asKey(instance), 0);
    if (r != ZET_OK) {
        // The instance has not been counted yet, so it is taken down here by hand and not through
        // FinalizeInner, which would lower the count.
        FinalizeUtilities(instance);
        Pfree(instance->baseFolder);
        Pfree(instance);
        if (crossSystem)
            XS_Unload();
        return r;
    }
    ++control.instanceCount;
    r = StartUpCoordClid(instance, 0);
    // Failure codes have the top bit set and are negative as signed numbers. They become
    // ZET_W_PARTIAL, so the caller still receives an instance and must end it with COORD_Finalize.
    if (static_cast<int32_t>(r) < 0)
        r = ZET_W_PARTIAL;
    if (r == ZET_OK || r == ZET_W_PARTIAL) {
        setLastError(instance, r);
        *out = instance;
        return r;
    }
    FinalizeInner(instance);
    if (crossSystem)
        XS_Unload();
    return r;
}

ZETRESULT COORD_Finalize(COORD_CLID* instance)
{
    if (instance == nullptr)
        return ZET_E_INVALID_PARAMETER;
    // Ending an instance may unload plug-ins, so the lock is held exclusively and no wrapper call
    // can be running in them.
    CoordExclusiveHold hold;
    FinalizeInner(instance);
    XS_Unload();
    return ZET_OK;
}

ZETRESULT COORD_GetLastError(COORD_CLID* instance)
{
    if (instance == nullptr)
        return ZET_E_INVALID_PARAMETER;
    CoordSharedHold hold;
    return instance->lastResult;
}

} // extern "C"
