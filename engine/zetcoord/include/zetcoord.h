/*
 * libZetcoord: the coordinator's streams (disk streams and growable memory files),
 * the optimized engine files of the base folder, and the plug-in generations with
 * their plug-in containers and interface tables. Everything is exported with C
 * linkage; plug-ins may call the stream functions too.
 */
#ifndef ZETCOORD_H
#define ZETCOORD_H

#include <stdint.h>
#include <stdio.h>

#include "zetalloc.h"
#include "zetutil.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZETCOORD_EXPORT __attribute__((visibility("default")))

typedef struct COORD_CLID COORD_CLID;
typedef struct PLUGIN_CONTROL PLUGIN_CONTROL;

/* ---- Streams ----------------------------------------------------------------
 * Sizes, counts and positions are u64 (two u32 words on the stack, low word first). */

/* Stream kinds of the plug-in container reader. */
#define COORD_STREAM_MEMORY 0u
#define COORD_STREAM_DISK 1u

typedef struct COORD_DISK_STREAM {
    FILE* file;
} COORD_DISK_STREAM;

typedef struct COORD_MEMFILE {
    uint8_t* buffer;
    uint64_t position;
    uint64_t length;
    uint64_t capacity;
    uint32_t growable;
    uint32_t growths;
} COORD_MEMFILE;

ZETCOORD_EXPORT ZETRESULT COORD_BASDISK_Open(const char* path, const char* mode, COORD_DISK_STREAM** stream);
ZETCOORD_EXPORT ZETRESULT COORD_BASDISK_Close(COORD_DISK_STREAM* stream);
ZETCOORD_EXPORT ZETRESULT COORD_BASDISK_Read(
    void* buffer, uint64_t size, uint64_t count, COORD_DISK_STREAM* stream, uint64_t* read);
ZETCOORD_EXPORT ZETRESULT COORD_BASDISK_Write(
    const void* data, uint64_t size, uint64_t count, COORD_DISK_STREAM* stream, uint64_t* written);
ZETCOORD_EXPORT ZETRESULT COORD_BASDISK_Seek(COORD_DISK_STREAM* stream, uint64_t offset, uint32_t origin);
ZETCOORD_EXPORT ZETRESULT COORD_BASDISK_Filelength(COORD_DISK_STREAM* stream, uint64_t* length);

ZETCOORD_EXPORT ZETRESULT COORD_PLATMEM_Open(uint64_t capacity, COORD_MEMFILE** file);
ZETCOORD_EXPORT ZETRESULT COORD_PLATMEM_Close(COORD_MEMFILE* file);
ZETCOORD_EXPORT ZETRESULT COORD_PLATMEM_Read(
    void* buffer, uint64_t size, uint64_t count, COORD_MEMFILE* file, uint64_t* read);
ZETCOORD_EXPORT ZETRESULT COORD_PLATMEM_Write(
    const void* data, uint64_t size, uint64_t count, COORD_MEMFILE* file, uint64_t* written);
ZETCOORD_EXPORT ZETRESULT COORD_PLATMEM_Seek(COORD_MEMFILE* file, int64_t offset, uint32_t origin);
ZETCOORD_EXPORT ZETRESULT COORD_PLATMEM_Tell(COORD_MEMFILE* file, uint64_t* position);
ZETCOORD_EXPORT ZETRESULT COORD_PLATMEM_Filelength(COORD_MEMFILE* file, uint64_t* length);
ZETCOORD_EXPORT ZETRESULT COORD_PLATMEM_Chsize(COORD_MEMFILE* file, uint64_t length);
ZETCOORD_EXPORT ZETRESULT COORD_PLATMEM_Delete(COORD_MEMFILE* file);

/* Package members are memory files. Opening one gives a null file when the package has no usable
 * member of that identifier (absent, withheld or cut short); 0xC0000001 when it is no package. */
ZETCOORD_EXPORT ZETRESULT COORD_PLATSIG_Open(COORD_DISK_STREAM* stream, uint32_t identifier, COORD_MEMFILE** member);
ZETCOORD_EXPORT ZETRESULT COORD_PLATSIG_Close(COORD_MEMFILE* file);
ZETCOORD_EXPORT ZETRESULT COORD_PLATSIG_Read(
    void* buffer, uint64_t size, uint64_t count, COORD_MEMFILE* file, uint64_t* read);
ZETCOORD_EXPORT ZETRESULT COORD_PLATSIG_Seek(COORD_MEMFILE* file, int64_t offset, uint32_t origin);
ZETCOORD_EXPORT ZETRESULT COORD_PLATSIG_Filelength(COORD_MEMFILE* file, uint64_t* length);

/* ---- Optimized files -------------------------------------------------------- */

#define OPTIMIZED_FOOTER_SIZE 276u
#define OPTIMIZED_FOOTER_MARK 0x00001601u
#define OPTIMIZED_EXTENSION_SIZE 6u

/* Kind bits; a kind set's extension is that of its first bit in precedence order. */
#define OPTIMIZED_KIND_SIG 0x001u
#define OPTIMIZED_KIND_ACT 0x002u
#define OPTIMIZED_KIND_MNGR 0x004u
#define OPTIMIZED_KIND_UTIL 0x008u
#define OPTIMIZED_KIND_DAT 0x010u
#define OPTIMIZED_KIND_CODE 0x020u
#define OPTIMIZED_KIND_PROT 0x040u
#define OPTIMIZED_KIND_PEV 0x080u
#define OPTIMIZED_KIND_SCS 0x100u
#define OPTIMIZED_KIND_STR 0x200u

#define OPTIMIZED_MAGIC_PLUGINS 0x10000015u
#define OPTIMIZED_MAGIC_DATA 0x1000000Du

/* The last 276 bytes of every optimized file, little-endian. */
typedef struct __attribute__((packed)) OPTIMIZED_FOOTER {
    uint32_t mark;
    uint32_t fileType;
    uint32_t kinds;
    uint32_t date;
    uint32_t crc;
    uint8_t text[28]; /* a zero byte, "-- Tivor Optimized File --", a zero byte */
    uint8_t fill[228]; /* 0xE0 */
} OPTIMIZED_FOOTER;

typedef struct OPTIMIZED_ENTRY {
    uint32_t fileType;
    const char* path;
} OPTIMIZED_ENTRY;

typedef struct PELOAD_NODE PELOAD_NODE;

ZETCOORD_EXPORT ZETRESULT OPTIMIZED_GetFooter(const char* path, OPTIMIZED_FOOTER* footer);
ZETCOORD_EXPORT ZETRESULT OPTIMIZED_CheckIntegrity(const char* path);
ZETCOORD_EXPORT ZETRESULT OPTIMIZED_GetBodyContent(const char* path, uint32_t footerSize, void** body, uint32_t* size);
ZETCOORD_EXPORT void OPTIMIZED_ReleaseBodyContent(void* body);
ZETCOORD_EXPORT ZETRESULT OPTIMIZED_GetBodySize(const char* path, uint32_t* size);
ZETCOORD_EXPORT ZETRESULT OPTIMIZED_StoreFile(
    const void* body, uint32_t size, const OPTIMIZED_ENTRY* entry, uint32_t date, uint32_t kinds);
ZETCOORD_EXPORT ZETRESULT OPTIMIZED_TypeToFileExtension(uint32_t kinds, char* extension);
ZETCOORD_EXPORT ZETRESULT OPTIMIZED_GetExtensionsAssociated(const char* folder, uint32_t magic, uint32_t* kinds);
ZETCOORD_EXPORT ZETRESULT OPTIMIZED_DeleteFilesByMagic(const char* folder, uint32_t magic);
ZETCOORD_EXPORT ZETRESULT OPTIMIZED_BackupFile(
    const char* folder, uint32_t magic, const char* extension, const PELOAD_NODE* generation);
ZETCOORD_EXPORT ZETRESULT OPTIMIZED_RestoreBackupFiles(
    const char* folder, uint32_t managerDate, uint32_t dataDate, uint32_t magic);
ZETCOORD_EXPORT ZETRESULT OPTIMIZED_DeleteBackupFiles(
    const char* folder, uint32_t managerDate, uint32_t dataDate, uint32_t magic);
ZETCOORD_EXPORT ZETRESULT OPTIMIZED_CleanBackupFiles(const char* folder);

/* ---- Plug-in containers and generations -------------------------------------- */

/* One image of a container: owned, zero-padded to a multiple of 4 bytes. */
typedef struct PLUG_IMAGE {
    void* data;
    uint32_t size;
} PLUG_IMAGE;

typedef struct PLUG_ENTRY {
    uint32_t offset;
    uint32_t size;
} PLUG_ENTRY;

typedef struct PLUG_ITERATOR {
    void* stream;
    uint32_t kind;
    uint32_t position;
    uint32_t count;
    uint64_t length;
    PLUG_ENTRY* entries;
} PLUG_ITERATOR;

/* The modules loaded from one container: load index (container order) -> module. */
typedef struct PLUGIN_TABLE {
    uint32_t count;
    PDICTIONARY modules;
} PLUGIN_TABLE;

typedef ZETRESULT (*DATAMNGR_SetInfo_t)(uint32_t kind, const void* value, uint32_t size);
typedef ZETRESULT (*DATAMNGR_GetInfo_t)(uint32_t kind, void* value, uint32_t* size);
typedef ZETRESULT (*DATAMNGR_CreateObject_t)(uint32_t type, void** object);
typedef ZETRESULT (*DATAMNGR_CreateChildObject_t)(void* parent, uint32_t type, void** object);
typedef ZETRESULT (*DATAMNGR_DestroyObject_t)(void* object);
typedef ZETRESULT (*DATAMNGR_FindFirstObject_t)(void* parent, void** enumeration, void** object);
typedef ZETRESULT (*DATAMNGR_FindNextObject_t)(void* enumeration, void** object);
typedef ZETRESULT (*DATAMNGR_FindCloseObject_t)(void* enumeration);
typedef ZETRESULT (*DATAMNGR_GetCurrentObject_t)(void* enumeration, void** object);
typedef ZETRESULT (*DATAMNGR_DestroyCurrentObject_t)(void* enumeration);
typedef ZETRESULT (*DATAMNGR_SetValue_t)(
    void* object, uint32_t item, const void* value, uint32_t size, uint32_t reserved, uint32_t flag);
typedef ZETRESULT (*DATAMNGR_GetValue_t)(void* object, uint32_t item, void* buffer, uint32_t* size);
typedef ZETRESULT (*DATAMNGR_ClearValue_t)(void* object, uint32_t item);
typedef ZETRESULT (*DATAMNGR_AddValue_t)(
    void* object, uint32_t item, const void* value, uint32_t size, uint32_t reserved, uint32_t flag);
typedef ZETRESULT (*DATAMNGR_FindFirstValue_t)(void* object, uint32_t item, void** enumeration);
typedef ZETRESULT (*DATAMNGR_FindNextValue_t)(void* enumeration);
typedef ZETRESULT (*DATAMNGR_FindCloseValue_t)(void* enumeration);
typedef ZETRESULT (*DATAMNGR_GetCurrentValue_t)(void* enumeration, uint32_t* item, void* buffer, uint32_t* size);
typedef ZETRESULT (*DATAMNGR_ClearCurrentValue_t)(void* enumeration);
typedef ZETRESULT (*DATAMNGR_CopyValues_t)(void* target, const void* source, uint32_t reserved);

/* The data manager's entry points, in the order they are looked up. */
typedef struct DATAMNGR_API {
    DATAMNGR_SetInfo_t SetInfo;
    DATAMNGR_GetInfo_t GetInfo;
    DATAMNGR_CreateObject_t CreateObject;
    DATAMNGR_CreateChildObject_t CreateChildObject;
    DATAMNGR_DestroyObject_t DestroyObject;
    DATAMNGR_FindFirstObject_t FindFirstObject;
    DATAMNGR_FindNextObject_t FindNextObject;
    DATAMNGR_FindCloseObject_t FindCloseObject;
    DATAMNGR_GetCurrentObject_t GetCurrentObject;
    DATAMNGR_DestroyCurrentObject_t DestroyCurrentObject;
    DATAMNGR_SetValue_t SetValue;
    DATAMNGR_GetValue_t GetValue;
    DATAMNGR_ClearValue_t ClearValue;
    DATAMNGR_AddValue_t AddValue;
    DATAMNGR_FindFirstValue_t FindFirstValue;
    DATAMNGR_FindNextValue_t FindNextValue;
    DATAMNGR_FindCloseValue_t FindCloseValue;
    DATAMNGR_GetCurrentValue_t GetCurrentValue;
    DATAMNGR_ClearCurrentValue_t ClearCurrentValue;
    DATAMNGR_CopyValues_t CopyValues;
} DATAMNGR_API;

#define DATAMNGR_API_ENTRIES 20u

typedef uint32_t (*SIGCV_GetNumberOfObjects_t)(void);
typedef ZETRESULT (*SIGCV_LoadContainer_t)(const void* data, uint32_t size, void** container);
typedef ZETRESULT (*SIGCV_GetFirstOptimized_t)(void* container, void** item);
typedef ZETRESULT (*SIGCV_GetNextOptimized_t)(void* container, void** item);
typedef ZETRESULT (*SIGCV_Container_GetInfo_t)(void* container, uint32_t info, void* buffer, uint32_t* size);
typedef ZETRESULT (*SIGCV_Optimized_GetInfo_t)(void* item, uint32_t info, void* buffer, uint32_t* size);
typedef ZETRESULT (*SIGCV_GetData_t)(void* item, void* buffer, uint32_t* size);
typedef ZETRESULT (*SIGCV_Optimized_Release_t)(void* item);
typedef ZETRESULT (*SIGCV_Container_Release_t)(void* container);

/* The signature-container reader's entry points, in the order they are looked up. */
typedef struct SigCvApi {
    SIGCV_GetNumberOfObjects_t GetNumberOfObjects;
    SIGCV_LoadContainer_t LoadContainer;
    SIGCV_GetFirstOptimized_t GetFirstOptimized;
    SIGCV_GetNextOptimized_t GetNextOptimized;
    SIGCV_Container_GetInfo_t Container_GetInfo;
    SIGCV_Optimized_GetInfo_t Optimized_GetInfo;
    SIGCV_GetData_t GetData;
    SIGCV_Optimized_Release_t pfnOptimizedRelease;
    SIGCV_Container_Release_t pfnContainerRelease;
} SigCvApi;

#define SIGCV_API_ENTRIES 9u

#define COORD_LAYER_SLOTS 7u

/* One plug-in generation: a PE-loader instance that owns every module of it. */
struct PELOAD_NODE {
    uint32_t subsystemMask;
    PELOAD_CONTEXT* loader;
    uint32_t dataDate;
    uint32_t managerDate;
    uint32_t sysConfigObjects;
    PDICTIONARY clients;
    PLUGIN_TABLE* pPlugMNGRTable;
    DATAMNGR_API dataManager;
    SigCvApi sigCv;
    uint32_t layerReferences[COORD_LAYER_SLOTS];
    uint32_t superseded;
    char* baseFolder;
    PELOAD_NODE* older;
};

/* The generation version that names a generation's backup files. */
#define PELOAD_GENERATION_VERSION(dataDate, managerDate) ((uint32_t)((dataDate) + (managerDate) + 0x01060000u))

/* The plug-in manager container's modules, as one text without separators. */
#define PLUGMNGR_MODULE_NAMES "RIRAVI.DLLMSVCRT.DLLVORN80.DLLRARADAV.DLLVEVEZOZO.DLL"

ZETCOORD_EXPORT ZETRESULT FindFirstPlug(void* stream, uint32_t kind, PLUG_ITERATOR** iterator, PLUG_IMAGE** image);
ZETCOORD_EXPORT ZETRESULT FindNextPlug(PLUG_ITERATOR* iterator, PLUG_IMAGE* image);
ZETCOORD_EXPORT ZETRESULT FindClosePlug(PLUG_ITERATOR* iterator, PLUG_IMAGE* image);

ZETCOORD_EXPORT ZETRESULT LoadAllPluginsEx(COORD_CLID* instance, PELOAD_CONTEXT* loader, void* stream,
    const uint32_t* typesToSkip, const char* names, uint32_t kind, PLUGIN_TABLE** table);
ZETCOORD_EXPORT ZETRESULT LoadAllPlugins(
    COORD_CLID* instance, PELOAD_CONTEXT* loader, void* stream, PLUGIN_TABLE** table);
ZETCOORD_EXPORT int MustUseThisPlugin(COORD_CLID* instance, PELOAD_CONTEXT* loader, void* module,
    const uint32_t* typesToSkip, const char* names);
ZETCOORD_EXPORT char* GetPluginName(PELOAD_CONTEXT* loader, void* module);
ZETCOORD_EXPORT void ReleasePluginName(char* name);
ZETCOORD_EXPORT ZETRESULT UnloadAllPlugins(PLUGIN_TABLE* table, PELOAD_CONTEXT* loader);
ZETCOORD_EXPORT ZETRESULT GetModuleByName(
    PELOAD_CONTEXT* loader, const char* names, PLUGIN_TABLE* table, void** module);

ZETCOORD_EXPORT ZETRESULT CreateNewPluginHandle(
    COORD_CLID* instance, PLUGIN_CONTROL* control, uint32_t dataDate, uint32_t managerDate);
ZETCOORD_EXPORT ZETRESULT LoadPlugMgrPlugins(COORD_CLID* instance, PELOAD_NODE* generation);
ZETCOORD_EXPORT ZETRESULT LoadRarAdavPluginAPI(PELOAD_NODE* generation);
ZETCOORD_EXPORT ZETRESULT LoadVevEzoZOPluginAPI(PELOAD_NODE* generation);
ZETCOORD_EXPORT ZETRESULT GetVevEzoZOPluginFunctions(PELOAD_CONTEXT* loader, void* module, SigCvApi* api);
ZETCOORD_EXPORT void ReleaseRarAdavPluginAPI(PELOAD_NODE* generation);
ZETCOORD_EXPORT void ReleaseVevEzoZOPluginAPI(PELOAD_NODE* generation);
ZETCOORD_EXPORT void ReleasePlugMgrPlugins(PELOAD_NODE* generation);

ZETCOORD_EXPORT ZETRESULT LoadPluginsFromContainer(COORD_CLID* instance, PELOAD_NODE* generation,
    PELOAD_CONTEXT* loader, uint32_t magic, const char* extension, const uint32_t* typesToSkip, const char* names,
    COORD_MEMFILE* stream, PLUGIN_TABLE** table);
ZETCOORD_EXPORT ZETRESULT LoadPluginsFromPlugMngr(COORD_CLID* instance, PELOAD_NODE* generation, PLUGIN_TABLE** table);
ZETCOORD_EXPORT ZETRESULT LoadPluginsFromPlugUtil(COORD_CLID* instance, PELOAD_NODE* generation, PLUGIN_TABLE** table);
ZETCOORD_EXPORT ZETRESULT LoadPluginsFromPlugDat(COORD_CLID* instance, PELOAD_NODE* generation, PLUGIN_TABLE** table);
ZETCOORD_EXPORT ZETRESULT LoadPluginsFromPlugCode(
    COORD_CLID* instance, PELOAD_NODE* generation, uint32_t reload, PLUGIN_TABLE** table);
ZETCOORD_EXPORT char* ReadPluginsNamesInSysconfigToLoad(const DATAMNGR_API* dataManager, void* sysConfig);
ZETCOORD_EXPORT ZETRESULT LoadSigCVPluginAPI(COORD_CLID* instance, PELOAD_CONTEXT* loader, COORD_MEMFILE* stream,
    PLUGIN_TABLE** table, SigCvApi* api);
ZETCOORD_EXPORT ZETRESULT ReleasePuginsFromSigCV(PELOAD_CONTEXT* loader, PLUGIN_TABLE* table);

ZETCOORD_EXPORT ZETRESULT UnloadUnusedPluginsList(PELOAD_NODE** newest, uint32_t promote);
ZETCOORD_EXPORT ZETRESULT UnloadBadPlugin(PELOAD_NODE** newest);
ZETCOORD_EXPORT ZETRESULT UPDATE_FreeBadPeload(void);
ZETCOORD_EXPORT ZETRESULT FreeHandleNode(PELOAD_CONTEXT* loader, PELOAD_NODE** newest);
ZETCOORD_EXPORT void FreeNodePlugin(PELOAD_NODE* generation);
ZETCOORD_EXPORT void FreePluginControl(PLUGIN_CONTROL* control, COORD_CLID* instance);

ZETCOORD_EXPORT ZETRESULT LoadPluginsFromTextFile(PELOAD_CONTEXT* loader, COORD_CLID* instance, const char* folder,
    const char* subfolder, const uint32_t* typesToSkip, const char* names, PLUGIN_TABLE** table);
ZETCOORD_EXPORT PLUG_IMAGE* ReadBufferFromPath(const char* path);
ZETCOORD_EXPORT void ReleaseBufferFromPath(PLUG_IMAGE* buffer);

/* ---- Signature files --------------------------------------------------------- */

/* The failing-magic list of the last subsystem addition, update or integrity check. */
ZETCOORD_EXPORT ZETRESULT SIGFILESCTRL_Reset(COORD_CLID* instance);
ZETCOORD_EXPORT uint32_t SIGFILESCTRL_IsAdded(COORD_CLID* instance, uint32_t magic);
ZETCOORD_EXPORT void SIGFILESCTRL_Free(COORD_CLID* instance);
ZETCOORD_EXPORT ZETRESULT CheckEngineFilesIntegrity(COORD_CLID* instance);
ZETCOORD_EXPORT ZETRESULT CheckSigFilesIntegrity(COORD_CLID* instance);
ZETCOORD_EXPORT ZETRESULT CheckAllOptimizedFilesIntegrity(COORD_CLID* instance);

/* Hand-overs that a layer slot accepted, keyed by (loader instance, slot, magic). */
ZETCOORD_EXPORT ZETRESULT UpdateTracking_Initialize(COORD_CLID* instance);
ZETCOORD_EXPORT ZETRESULT UpdateTracking_Finalize(COORD_CLID* instance);
ZETCOORD_EXPORT ZETRESULT UpdateTracking_IncrementReference(
    uint32_t loader, uint32_t slot, uint32_t magic, COORD_CLID* instance);
ZETCOORD_EXPORT ZETRESULT UpdateTracking_DecrementReference(
    uint32_t loader, uint32_t slot, uint32_t magic, COORD_CLID* instance);
ZETCOORD_EXPORT ZETRESULT UpdateTracking_GetReferences(
    COORD_CLID* instance, uint32_t loader, uint32_t slot, uint32_t magic, uint32_t* count);
ZETCOORD_EXPORT ZETRESULT UpdateTracking_ReleaseReferences(
    uint32_t loader, uint32_t slot, uint32_t magic, uint32_t* count, COORD_CLID* instance);
ZETCOORD_EXPORT ZETRESULT UpdateTracking_FindFirst(
    COORD_CLID* instance, uint32_t loader, uint32_t slot, uint32_t* magic, void** enumeration);
ZETCOORD_EXPORT ZETRESULT UpdateTracking_FindNext(void* enumeration, uint32_t loader, uint32_t slot, uint32_t* magic);
ZETCOORD_EXPORT ZETRESULT UpdateTracking_FindClose(void** enumeration);

/* The upper-case hexadecimal MD5 of a text without its NUL, and the optimized files' CRC-32. */
ZETCOORD_EXPORT ZETRESULT SIGNATURES_GetMD5(const char* text, char* buffer, uint32_t size);
ZETCOORD_EXPORT uint32_t SIGNATURES_GetCRC(const void* data, uint32_t size);

/* ---- Coordinator instances ---------------------------------------------------- */

ZETCOORD_EXPORT uint32_t COORD_UNIX_Init(void);
ZETCOORD_EXPORT uint32_t COORD_UNIX_Term(void);
/* DllMain(module, reason, reserved) and OneTimeInit(folder) are exported too; their names are
 * shared with other engine libraries, each of which binds its own. */

/* Creates an instance on a base folder that ends with "/": 0, or 0x80000007 when the
 * instance exists but could not start against a plug-in generation. */
ZETCOORD_EXPORT ZETRESULT COORD_Initialize(COORD_CLID** instance, const char* folder);
ZETCOORD_EXPORT ZETRESULT COORD_Finalize(COORD_CLID* instance);
ZETCOORD_EXPORT ZETRESULT COORD_GetLastError(COORD_CLID* instance);

/* Information: 0 the failing-magic count, 1 the failing magics, 2 a full integrity check. */
ZETCOORD_EXPORT ZETRESULT COORD_GetInfo(COORD_CLID* instance, uint32_t type, void* buffer, uint32_t* size);

ZETCOORD_EXPORT ZETRESULT InitializeCoordClidData(COORD_CLID* instance);
ZETCOORD_EXPORT ZETRESULT InitializeUtilities(COORD_CLID* instance);
ZETCOORD_EXPORT ZETRESULT FinalizeUtilities(COORD_CLID* instance);
ZETCOORD_EXPORT ZETRESULT StartUpCoordClid(COORD_CLID* instance, uint32_t flag);
ZETCOORD_EXPORT ZETRESULT GetPlugAndEngDates(
    COORD_CLID* instance, uint32_t flag, uint32_t* dataDate, uint32_t* managerDate);
ZETCOORD_EXPORT ZETRESULT FinalizeInner(COORD_CLID* instance);
ZETCOORD_EXPORT void setLastError(COORD_CLID* instance, ZETRESULT result);
ZETCOORD_EXPORT uint32_t IsCoordinatorConfigured(const COORD_CLID* instance);
ZETCOORD_EXPORT uint32_t CompleteSubsystemMask(uint32_t mask);
ZETCOORD_EXPORT uint32_t CalculateSubSystemsToUpdate(const COORD_CLID* instance, uint32_t mask);

/* The cross-system layer's library, "libZetxs.so" in the engine library folder. */
ZETCOORD_EXPORT ZETRESULT XS_Load(void);
ZETCOORD_EXPORT ZETRESULT XS_Unload(void);
ZETCOORD_EXPORT ZETRESULT XS_Initialize(void** handle);
ZETCOORD_EXPORT ZETRESULT XS_Finalize(void* handle);
ZETCOORD_EXPORT ZETRESULT XS_Configure(uint32_t level);
/* The access level the next cross-system layer starts with (item 0x99000008). */
ZETCOORD_EXPORT extern uint32_t g_access_level;

/* System-configuration objects: one per instance and generation. */
ZETCOORD_EXPORT ZETRESULT SYSCONFIG_Initialize(COORD_CLID* instance);
ZETCOORD_EXPORT ZETRESULT SYSCONFIG_CreateSysConfigObject(COORD_CLID* instance, PELOAD_NODE* generation);
ZETCOORD_EXPORT ZETRESULT SYSCONFIG_ReleaseSysConfigObject(COORD_CLID* instance, PELOAD_NODE* generation);
ZETCOORD_EXPORT ZETRESULT SYSCONFIG_ReleaseSysConfigList(COORD_CLID* instance, PELOAD_NODE* newest);

/* ---- Configuration ------------------------------------------------------------- */

ZETCOORD_EXPORT ZETRESULT COORD_SetConfig(COORD_CLID* instance, uint32_t item, const void* value, uint32_t size);
ZETCOORD_EXPORT ZETRESULT COORD_GetConfig(COORD_CLID* instance, uint32_t item, void* buffer, uint32_t* size);
ZETCOORD_EXPORT ZETRESULT SetConfigCascading(
    COORD_CLID* instance, PELOAD_NODE* newest, uint32_t item, const void* value, uint32_t size);
ZETCOORD_EXPORT ZETRESULT SysConfig_SetConfig(
    void* object, PELOAD_NODE* generation, uint32_t item, const void* value, uint32_t size, uint32_t* forward);
ZETCOORD_EXPORT ZETRESULT SYSCONFIG_MergeConfiguration(void* target, const DATAMNGR_API* dataManager, const void* source);
ZETCOORD_EXPORT uint32_t IsUnmergeableItem(uint32_t item);

/* The signature library, bound for one configuration: "ZETRAS_SetPropertyEngine"(kind,
 * property, data, size) answers 0 on success. */
typedef uint32_t (*RAS_SetProperty_t)(uint32_t kind, uint32_t property, const void* data, uint32_t size);

typedef struct RAS_BINDING {
    void* library;
    RAS_SetProperty_t setProperty;
    uint32_t kind;
} RAS_BINDING;

/* A signature record's property form: its bytes 1 and 6 and its u16 at 2. */
typedef struct RAS_PROPERTY {
    uint8_t first;
    uint8_t second;
    uint16_t value;
} RAS_PROPERTY;

ZETCOORD_EXPORT ZETRESULT RAS_Load(void* object, const DATAMNGR_API* dataManager, const char* folder, RAS_BINDING* binding);
ZETCOORD_EXPORT ZETRESULT RAS_UnLoad(RAS_BINDING* binding);
ZETCOORD_EXPORT ZETRESULT RAS_ConfigSignatures(void* object, const DATAMNGR_API* dataManager, const RAS_BINDING* binding);
ZETCOORD_EXPORT ZETRESULT RAS_SetSignatures(void* object, const DATAMNGR_API* dataManager, const char* folder, uint32_t kind);
ZETCOORD_EXPORT ZETRESULT RAS_Update(void* object, const DATAMNGR_API* dataManager, const char* folder);
ZETCOORD_EXPORT ZETRESULT RAS_ParseSysConfigSignatureData(const uint8_t* record, RAS_PROPERTY* property);
ZETCOORD_EXPORT ZETRESULT RAS_ParseError(ZETRESULT code);

/* ---- Subsystems and signature-file hand-over ---------------------------------- */

/* Subsystem bits: 1 signature calculation, 2 identification, 4 access (with the cross-system
 * access), 8 analysis, 16 algorithm detection, 32 actuation. */
ZETCOORD_EXPORT ZETRESULT COORD_AddSubSystem(COORD_CLID* instance, uint32_t mask);
ZETCOORD_EXPORT ZETRESULT COORD_RemoveSubSystem(COORD_CLID* instance, uint32_t mask);
ZETCOORD_EXPORT ZETRESULT MergeSubsystemsClids(COORD_CLID* instance);
ZETCOORD_EXPORT ZETRESULT CreateFunctionalCoord(COORD_CLID* instance, uint32_t reload, uint32_t counting, uint32_t bits);
ZETCOORD_EXPORT ZETRESULT UpdateEngineForClidNewSubSystems(
    COORD_CLID* instance, PELOAD_NODE* generation, uint32_t bits, uint32_t counting);
ZETCOORD_EXPORT ZETRESULT AddSubSystemsReferences(COORD_CLID* instance, uint32_t mask);
ZETCOORD_EXPORT ZETRESULT AddPeloadSubSystemsReferences(COORD_CLID* instance, PELOAD_NODE* generation, uint32_t mask);
ZETCOORD_EXPORT ZETRESULT InternalRemoveSubSystem(COORD_CLID* instance, uint32_t mask);
ZETCOORD_EXPORT ZETRESULT DecSubSystemReferences(COORD_CLID* instance, uint32_t slot);
ZETCOORD_EXPORT ZETRESULT SYSCONFIG_ConfigureToSysClidsSysConfigObject(COORD_CLID* instance, PELOAD_NODE* newest);

ZETCOORD_EXPORT ZETRESULT LoadAllSigFiles(COORD_CLID* instance, uint32_t bits, uint32_t newestOnly);
ZETCOORD_EXPORT ZETRESULT LoadSigFileByMagic(COORD_CLID* instance, uint32_t magic, uint32_t bits, PELOAD_NODE* generation);
ZETCOORD_EXPORT ZETRESULT UpdateSigFilesSubSystems(
    COORD_CLID* instance, uint32_t magic, const void* set, uint32_t bits, uint32_t loader);
/* record: {file type u32, date u32} */
ZETCOORD_EXPORT ZETRESULT SetSigFileInfoIntoSysconfig(
    COORD_CLID* instance, PELOAD_NODE* generation, const void* record, uint32_t replace);
ZETCOORD_EXPORT ZETRESULT ReleaseSubSystemSigFiles(COORD_CLID* instance, PELOAD_NODE* generation, uint32_t slot);
ZETCOORD_EXPORT ZETRESULT ReleaseSubSystemSigFileByMagic(
    uint32_t loader, uint32_t slot, uint32_t magic, COORD_CLID* instance);
ZETCOORD_EXPORT ZETRESULT ReleaseSigFileSubSystems(COORD_CLID* instance, uint32_t magic, uint32_t loader);

/* ---- Signature containers -------------------------------------------------------- */

/* A signature container in memory, read through the newest generation's container plug-in.
 * Handles are the caller's until released; a container keeps the plug-in of the generation that
 * opened it usable after an update. Argument failures (0xC0000002) come before the lock and are not
 * kept as the last result. Container numbers 1, 2 (date), 3, 5 (item count), 6 (kind set, only
 * the ten kind bits 0x3FF); item numbers 1 (file type), 2. */
ZETCOORD_EXPORT ZETRESULT CORD_SIG_LoadContainer(COORD_CLID* instance, const void* data, uint32_t size, void** container);
ZETCOORD_EXPORT ZETRESULT CORD_SIG_GetFirstOptimized(COORD_CLID* instance, void* container, void** item);
ZETCOORD_EXPORT ZETRESULT CORD_SIG_GetNextOptimized(COORD_CLID* instance, void* container, void** item);
ZETCOORD_EXPORT ZETRESULT CORD_SIG_Container_GetInfo(
    COORD_CLID* instance, void* container, uint32_t number, void* buffer, uint32_t* size);
ZETCOORD_EXPORT ZETRESULT CORD_SIG_Optimized_GetInfo(
    COORD_CLID* instance, void* item, uint32_t number, void* buffer, uint32_t* size);
ZETCOORD_EXPORT ZETRESULT CORD_SIG_GetData(COORD_CLID* instance, void* item, void* buffer, uint32_t* size);
ZETCOORD_EXPORT ZETRESULT CORD_SIG_Optimized_Release(COORD_CLID* instance, void* item);
ZETCOORD_EXPORT ZETRESULT CORD_SIG_Container_Release(COORD_CLID* instance, void* container);

/* ---- Updates ------------------------------------------------------------------- */

/* One entry of an update's item table: the file type and the path the item is stored under. */
typedef struct UPDATE_ITEM {
    uint32_t fileType;
    char* path;
    uint32_t pathSize;
} UPDATE_ITEM;

/* One update; zero-filled at the start. */
typedef struct UPDATE_ENVIRONMENT {
    uint32_t magic;
    uint32_t containerKinds;
    uint64_t fileLength;
    COORD_DISK_STREAM* file;
    void* contents;
    void* container;
    PELOAD_CONTEXT* loader;
    COORD_MEMFILE* member;
    PLUGIN_TABLE* table;
    SigCvApi api;
    uint32_t itemCount;
    UPDATE_ITEM* items;
} UPDATE_ENVIRONMENT;

/* The package member that carries an update's own signature-container reader. */
#define UPDATE_READER_MEMBER 1018u

/* Applies one update file of a magic (0x10000000 + its subtype): 0; 0x80000007 when some
 * signature sets failed; 0xC0000022 when the new files could not be taken and the previous ones
 * were put back. Holds the coordinator's lock exclusively throughout. */
ZETCOORD_EXPORT ZETRESULT COORD_Update(COORD_CLID* instance, const char* path, uint32_t magic);
ZETCOORD_EXPORT ZETRESULT CanLaunchUpdate(COORD_CLID* instance, uint32_t magic);
ZETCOORD_EXPORT uint32_t IsFunctionalityUpdate(uint32_t magic);
ZETCOORD_EXPORT uint32_t NewPeloadNeeded(uint32_t magic);
ZETCOORD_EXPORT uint32_t GetExternalVersion(uint32_t dataDate, uint32_t managerDate);
ZETCOORD_EXPORT uint32_t UPDATE_HowManySubSystemHas(uint32_t mask);

ZETCOORD_EXPORT ZETRESULT GetUpdateEnviroment(
    COORD_CLID* instance, const char* path, uint32_t magic, UPDATE_ENVIRONMENT* environment);
ZETCOORD_EXPORT void ReleaseUpdateEnvironment(UPDATE_ENVIRONMENT* environment);
ZETCOORD_EXPORT ZETRESULT OpenSigFileContainer(UPDATE_ENVIRONMENT* environment);
ZETCOORD_EXPORT ZETRESULT GetUpdateContainerData(COORD_CLID* instance, UPDATE_ENVIRONMENT* environment);
ZETCOORD_EXPORT void ReleaseUpdateContainerData(UPDATE_ENVIRONMENT* environment);
ZETCOORD_EXPORT ZETRESULT ExtractFromContainer(
    COORD_CLID* instance, UPDATE_ENVIRONMENT* environment, const SigCvApi* api);
/* 1 when no generation has the magic's file of that extension with the date and a sound body. */
ZETCOORD_EXPORT uint32_t UPDATE_CheckDates(const char* folder, uint32_t magic, const char* extension, uint32_t date);
ZETCOORD_EXPORT ZETRESULT UPDATE_DoUpdate(uint32_t magic, UPDATE_ENVIRONMENT* environment, const SigCvApi* api,
    COORD_CLID* instance, char* extension, uint32_t date);
ZETCOORD_EXPORT ZETRESULT UPDATE_ReleaseSigFileInAllClids(uint32_t magic);
ZETCOORD_EXPORT ZETRESULT UPDATE_ReloadSigFileInAllClids(uint32_t magic);
/* The backups an update made (`made`), in `folder`, named with the dates of the generation that
 * was newest when it began (both 0 when there was none), and the table whose filled paths name
 * the files it moved or wrote. */
typedef struct UPDATE_BACKUPS {
    const char* folder;
    uint32_t made;
    uint32_t managerDate;
    uint32_t dataDate;
    const UPDATE_ITEM* items;
    uint32_t itemCount;
} UPDATE_BACKUPS;

/* Takes the new files of a magic into every instance; on failure puts the backups back, reloads
 * the files in force and answers 0xC0000022. */
ZETCOORD_EXPORT ZETRESULT UPDATE_LoadFunctionalityInAllClids(uint32_t magic, const UPDATE_BACKUPS* backups);
ZETCOORD_EXPORT ZETRESULT UPDATE_LoadFunctionalityInClid(COORD_CLID* instance, uint32_t reload, uint32_t magic);

/* Calls function(key, value, context) for every element in key order until one fails. */
typedef ZETRESULT (*COORD_ELEMENT_FUNCTION)(uint32_t key, uint32_t value, void* context);
ZETCOORD_EXPORT ZETRESULT IterateThroughAllElements(PDICTIONARY dictionary, COORD_ELEMENT_FUNCTION function, void* context);
/* The context of the leader search: the instance with the most subsystem bits so far. */
typedef struct UPDATE_LEADER_SEARCH {
    COORD_CLID* leader;
    uint32_t bits;
} UPDATE_LEADER_SEARCH;
ZETCOORD_EXPORT ZETRESULT UPDATE_FoundClidWithMoreSubSystemsIterator(uint32_t key, uint32_t value, void* context);
ZETCOORD_EXPORT ZETRESULT UPDATE_LoadFuncionalityIterator(uint32_t key, uint32_t value, void* context);
ZETCOORD_EXPORT ZETRESULT UPDATE_UpdateRASIterator(uint32_t key, uint32_t value, void* context);

#ifdef __cplusplus
}
#endif

#endif
