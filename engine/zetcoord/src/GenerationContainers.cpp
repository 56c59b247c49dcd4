// The containers of a generation (plug-in manager, utilities, data, code), the signature-
// container reader of an update, and loading unpacked modules listed in a catalog file.
#include "CoordInternal.h"

#include "ResultCodes.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// Fills module tables from three sources: a magic's container file on disk, a container already in
// memory, or single module files named in a catalog. The loaders for a generation share
// loadRecorded, which picks the file that belongs to the generation and notes a failing magic in
// the instance's list. The code container also needs the generation's configuration object and
// data manager, because the names of its modules are read from there. Tables that load
// successfully pass to the caller, who unloads them with the same loader.
constexpr uint32_t kItemCodeModules = 0x0102002A;
constexpr uint32_t kNameValueSize = 48;
// Two module names run together without a separator, the same form
// ReadPluginsNamesInSysconfigToLoad builds.
constexpr const char* kSigCvNamesList = "VORN80.DLLVEVEZOZO.DLL";
constexpr size_t kCatalogLine = 4096;

std::string currentName(const char* folder, uint32_t magic, const char* extension)
{
    char name[16];
    std::snprintf(name, sizeof name, "0x%08X", magic);
    // The folder is joined as it stands, so it must end with its separator. Magic 0x2B with ".DAT"
    // gives "0x0000002B.DAT" after the folder.
    return std::string(folder) + name + extension;
}

ZETRESULT loadFromFile(COORD_CLID* instance, PELOAD_CONTEXT* loader, const std::string& path,
    const uint32_t* typesToSkip, const char* names, PLUGIN_TABLE** table)
{
    COORD_DISK_STREAM* stream = nullptr;
    ZETRESULT r = COORD_BASDISK_Open(path.c_str(), "rb", &stream);
    if (r != ZET_OK)
        return r;
    r = LoadAllPluginsEx(instance, loader, stream, typesToSkip, names, COORD_STREAM_DISK, table);
    COORD_BASDISK_Close(stream);
    return r;
}

// A container of the generation that fails is recorded, and its magic's files are checked.
ZETRESULT loadRecorded(COORD_CLID* instance, PELOAD_NODE* generation, uint32_t magic, const char* extension,
    const uint32_t* typesToSkip, const char* names, PLUGIN_TABLE** table)
{
    if (generation == nullptr)
        return ZET_E_INVALID_PARAMETER;
    const ZETRESULT r = LoadPluginsFromContainer(
        instance, generation, generation->loader, magic, extension, typesToSkip, names, nullptr, table);
    if (r != ZET_OK) {
        // Listed whatever the cause of the failure, since the check below lists a magic only when
        // it finds damage. If it does, it also deletes the magic's files; the list holds no
        // duplicates, so the second add changes nothing. Both results are dropped and the caller
        // gets the load error.
        SIGFILESCTRL_Add(instance, magic);
        CheckMagicFilesIntegrity(instance, magic);
    }
    return r;
}

} // namespace

std::string coordGenerationFile(const char* folder, const PELOAD_NODE* generation, uint32_t magic, const char* extension)
{
    if (generation != nullptr && generation->superseded) {
        // The version is part of the backup's name: version 5 of magic 0x2B with ".DAT" is looked
        // for as "0x0000002B_5.DAT". Without such a file the current name is used.
        const std::string version = std::to_string(PELOAD_GENERATION_VERSION(generation->dataDate, generation->managerDate));
        const std::string backup = currentName(folder, magic, ("_" + version + extension).c_str());
        struct stat st;
        if (stat(backup.c_str(), &st) == 0)
            return backup;
    }
    return currentName(folder, magic, extension);
}

extern "C" {

ZETRESULT LoadPluginsFromContainer(COORD_CLID* instance, PELOAD_NODE* generation, PELOAD_CONTEXT* loader,
    uint32_t magic, const char* extension, const uint32_t* typesToSkip, const char* names, COORD_MEMFILE* stream,
    PLUGIN_TABLE** table)
{
    if (instance == nullptr || table == nullptr)
        return ZET_E_INVALID_PARAMETER;
    // A memory stream takes precedence: the generation, magic and extension then play no part, and
    // the instance needs no base folder.
    if (stream != nullptr)
        return LoadAllPluginsEx(instance, loader, stream, typesToSkip, names, COORD_STREAM_MEMORY, table);
    if (instance->baseFolder == nullptr || extension == nullptr)
        return ZET_E_INVALID_PARAMETER;
    return loadFromFile(
        instance, loader, coordGenerationFile(instance->baseFolder, generation, magic, extension), typesToSkip, names, table);
}

ZETRESULT LoadPluginsFromPlugMngr(COORD_CLID* instance, PELOAD_NODE* generation, PLUGIN_TABLE** table)
{
    return loadRecorded(instance, generation, OPTIMIZED_MAGIC_PLUGINS, ".MNGR", nullptr, PLUGMNGR_MODULE_NAMES, table);
}

ZETRESULT LoadPluginsFromPlugUtil(COORD_CLID* instance, PELOAD_NODE* generation, PLUGIN_TABLE** table)
{
    return loadRecorded(instance, generation, OPTIMIZED_MAGIC_PLUGINS, ".UTIL", nullptr, nullptr, table);
}

ZETRESULT LoadPluginsFromPlugDat(COORD_CLID* instance, PELOAD_NODE* generation, PLUGIN_TABLE** table)
{
    return loadRecorded(instance, generation, OPTIMIZED_MAGIC_DATA, ".DAT", nullptr, nullptr, table);
}

ZETRESULT LoadPluginsFromPlugCode(COORD_CLID* instance, PELOAD_NODE* generation, uint32_t reload, PLUGIN_TABLE** table)
{
    if (generation == nullptr)
        return ZET_E_INVALID_PARAMETER;
    void* sysConfig = nullptr;
    const ZETRESULT found = SYSCONFIG_GetSysConfigObject(instance, generation, &sysConfig);
    if (found != ZET_OK)
        return found;
    char* names = ReadPluginsNamesInSysconfigToLoad(&generation->dataManager, sysConfig);
    // Null means the list could not be read; an empty list comes back as an empty string and
    // loading goes on.
    if (names == nullptr)
        return ZET_E_FAIL;
    // A reload passes an empty mask; otherwise the subsystems in the generation's mask are passed
    // as the types to skip.
    const uint32_t typesToSkip = reload ? 0 : generation->subsystemMask;
    const ZETRESULT r
        = loadRecorded(instance, generation, OPTIMIZED_MAGIC_PLUGINS, ".CODE", &typesToSkip, names, table);
    Pfree(names);
    return r;
}

// Joins the values of the module list into one string, which the caller releases with Pfree.
// "A.DLL" and "B.DLL" become "A.DLLB.DLL".
char* ReadPluginsNamesInSysconfigToLoad(const DATAMNGR_API* dataManager, void* sysConfig)
{
    if (dataManager == nullptr || dataManager->FindFirstValue == nullptr)
        return nullptr;
    std::string names;
    void* enumeration = nullptr;
    ZETRESULT r = dataManager->FindFirstValue(sysConfig, kItemCodeModules, &enumeration);
    while (r == ZET_OK) {
        // One byte longer than the size offered and zero-filled, so a value that takes all 48
        // bytes still ends in a terminator.
        char value[kNameValueSize + 1] = {};
        uint32_t size = kNameValueSize;
        r = dataManager->GetCurrentValue(enumeration, nullptr, value, &size);
        if (r == ZET_OK) {
            names += value;
            r = dataManager->FindNextValue(enumeration);
        }
    }
    if (enumeration != nullptr)
        dataManager->FindCloseValue(enumeration);
    // Only the two normal ends of an enumeration count as success; after another error the names
    // gathered so far are dropped, so a partial list is not mistaken for the whole.
    if (r != ZET_W_NO_MORE_ITEMS && r != ZET_E_NOT_FOUND)
        return nullptr;
    return Pstrdup(names.c_str());
}

ZETRESULT LoadSigCVPluginAPI(
    COORD_CLID* instance, PELOAD_CONTEXT* loader, COORD_MEMFILE* stream, PLUGIN_TABLE** table, SigCvApi* api)
{
    if (instance == nullptr || table == nullptr || api == nullptr)
        return ZET_E_INVALID_PARAMETER;
    // With no generation given, a null stream means the current container file, not a backup.
    ZETRESULT r = LoadPluginsFromContainer(
        instance, nullptr, loader, OPTIMIZED_MAGIC_PLUGINS, ".MNGR", nullptr, kSigCvNamesList, stream, table);
    if (r != ZET_OK) {
        SIGFILESCTRL_Add(instance, OPTIMIZED_MAGIC_PLUGINS);
        return r;
    }
    void* module = nullptr;
    r = GetModuleByName(loader, "VEVEZOZO.DLL", *table, &module);
    // The search ends with a warning when the container lacks the reader; an update cannot go on.
    if (r == ZET_W_NO_MORE_ITEMS)
        r = ZET_E_MODULE_NOT_FOUND;
    if (r == ZET_OK)
        r = GetVevEzoZOPluginFunctions(loader, module, api);
    // Undoes the load completely: the entries in api may already point into the modules being
    // unloaded, so they are cleared along with the table pointer.
    if (r != ZET_OK) {
        UnloadAllPlugins(*table, loader);
        *table = nullptr;
        std::memset(api, 0, sizeof *api);
    }
    return r;
}

// The functions LoadSigCVPluginAPI put in its api must not be called after this, since their
// module is unloaded here.
ZETRESULT ReleasePuginsFromSigCV(PELOAD_CONTEXT* loader, PLUGIN_TABLE* table)
{
    return UnloadAllPlugins(table, loader);
}

PLUG_IMAGE* ReadBufferFromPath(const char* path)
{
    if (path == nullptr)
        return nullptr;
    COORD_DISK_STREAM* stream = nullptr;
    if (COORD_BASDISK_Open(path, "rb", &stream) != ZET_OK)
        return nullptr;
    PLUG_IMAGE* image = nullptr;
    uint64_t length = 0;
    // Empty files are refused, and the upper bound keeps both the size and its rounding up to a
    // multiple of four within 32 bits.
    if (COORD_BASDISK_Filelength(stream, &length) == ZET_OK && length != 0 && length < UINT32_MAX - 4) {
        image = static_cast<PLUG_IMAGE*>(Pcalloc(1, sizeof(PLUG_IMAGE), 0));
        // A file of 10 bytes gets a buffer of 12 with the last two zero, while image->size stays
        // 10.
        void* data = image == nullptr ? nullptr : Pcalloc(1, static_cast<size_t>((length + 3) & ~3ull), 0);
        // Read as one element, so a file that yields fewer bytes than its length fails as a whole.
        if (data == nullptr || COORD_BASDISK_Read(data, length, 1, stream, nullptr) != ZET_OK) {
            Pfree(data);
            Pfree(image);
            image = nullptr;
        } else {
            image->data = data;
            image->size = static_cast<uint32_t>(length);
        }
    }
    COORD_BASDISK_Close(stream);
    return image;
}

void ReleaseBufferFromPath(PLUG_IMAGE* buffer)
{
    if (buffer != nullptr) {
        Pfree(buffer->data);
        Pfree(buffer);
    }
}

// Each catalog line names a module file relative to the catalog's folder. The caller's table is
// set only on success, and success does not mean that a module was kept: the table may be empty.
ZETRESULT LoadPluginsFromTextFile(PELOAD_CONTEXT* loader, COORD_CLID* instance, const char* folder,
    const char* subfolder, const uint32_t* typesToSkip, const char* names, PLUGIN_TABLE** table)
{
    if (folder == nullptr || subfolder == nullptr || table == nullptr)
        return ZET_E_INVALID_PARAMETER;
    const std::string base = std::string(folder) + subfolder;
    FILE* catalog = std::fopen((base + "catalog.txt").c_str(), "r");
    if (catalog == nullptr)
        return ZET_E_PLUGIN_UNUSABLE;
    PLUGIN_TABLE* created = nullptr;
    if (coordCreateTable(&created) != ZET_OK) {
        std::fclose(catalog);
        return ZET_E_NO_MEMORY;
    }
    char line[kCatalogLine];
    while (std::fgets(line, sizeof line, catalog) != nullptr) {
        size_t length = std::strlen(line);
        // Both line-end characters are cut, so a catalog with CR LF endings yields usable names.
        while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
            line[--length] = '\0';
        PLUG_IMAGE* image = ReadBufferFromPath((base + line).c_str());
        if (image == nullptr)
            continue;
        // The result is ignored so that one refused module does not keep out those after it. The
        // image is released right after the offer, whatever the outcome.
        coordOfferImage(instance, loader, image, typesToSkip, names, created);
        ReleaseBufferFromPath(image);
    }
    std::fclose(catalog);
    *table = created;
    return ZET_OK;
}

} // extern "C"
