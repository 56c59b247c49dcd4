// Loading the modules of one container into a loader instance, with the selection rule
// that keeps only the modules a caller asked for by name or by subsystem type.
#include "CoordInternal.h"

#include "ResultCodes.h"
#include "zetplat.h"

#include <cstring>
#include <string>

namespace {

using GetTypes = int32_t (*)(uint32_t* types);

// The dictionary keeps a module as a 32-bit number, and this turns that number back into the
// loader's pointer. It undoes asKey only while module addresses fit in 32 bits.
void* asModule(uint32_t value)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(value));
}

uint32_t asKey(const void* pointer)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

} // namespace

// On success the caller owns the table and ends it with UnloadAllPlugins. The zeroed allocation
// starts count at 0, and *table is written only on success.
ZETRESULT coordCreateTable(PLUGIN_TABLE** table)
{
    auto* created = static_cast<PLUGIN_TABLE*>(Pcalloc(1, sizeof(PLUGIN_TABLE), 0));
    if (created == nullptr)
        return ZET_E_NO_MEMORY;
    // Whatever stopped the dictionary from being made, the caller sees ZET_E_NO_MEMORY, and the
    // bare table is freed here because nobody else knows of it yet.
    if (PCreateDictionary(compareFunction, nullptr, &created->modules) != ZET_OK) {
        Pfree(created);
        return ZET_E_NO_MEMORY;
    }
    *table = created;
    return ZET_OK;
}

// A module that the loader refuses or the rule rejects leaves no trace.
ZETRESULT coordOfferImage(COORD_CLID* instance, PELOAD_CONTEXT* loader, const PLUG_IMAGE* image,
    const uint32_t* typesToSkip, const char* names, PLUGIN_TABLE* table)
{
    const PELOAD_IMAGE peImage {image->data, image->size};
    void* module = nullptr;
    // A refused image still returns ZET_OK, so the walk in LoadAllPluginsEx goes on to the next
    // one.
    if (PeloadLoadLibraryEx(loader, nullptr, &peImage, 0, &module) != ZET_OK)
        return ZET_OK;
    if (!MustUseThisPlugin(instance, loader, module, typesToSkip, names)) {
        PeloadFreeLibrary(loader, module);
        return ZET_OK;
    }
    uint32_t previous = 0;
    // The key is the running count and the value is the module, so modules sit under 0, 1, 2 in
    // load order. A module that did not get in must be freed here, since UnloadAllPlugins frees
    // only what the table holds.
    if (PInsertDictionary(table->modules, table->count, asKey(module), &previous) != ZET_OK) {
        PeloadFreeLibrary(loader, module);
        return ZET_E_NO_MEMORY;
    }
    ++table->count;
    return ZET_OK;
}

extern "C" {

// Either the whole stream is walked and *table receives the result, or everything loaded so far is
// unloaded again and *table stays untouched.
ZETRESULT LoadAllPluginsEx(COORD_CLID* instance, PELOAD_CONTEXT* loader, void* stream, const uint32_t* typesToSkip,
    const char* names, uint32_t kind, PLUGIN_TABLE** table)
{
    if (instance == nullptr || table == nullptr)
        return ZET_E_INVALID_PARAMETER;
    PLUGIN_TABLE* created = nullptr;
    ZETRESULT r = coordCreateTable(&created);
    if (r != ZET_OK)
        return r;
    PLUG_ITERATOR* iterator = nullptr;
    PLUG_IMAGE* image = nullptr;
    r = FindFirstPlug(stream, kind, &iterator, &image);
    // Without an iterator there is nothing to walk or close, so the code from FindFirstPlug is
    // replaced by ZET_E_PLUGIN_UNUSABLE.
    if (iterator == nullptr) {
        UnloadAllPlugins(created, loader);
        return ZET_E_PLUGIN_UNUSABLE;
    }
    while (r == ZET_OK) {
        r = coordOfferImage(instance, loader, image, typesToSkip, names, created);
        if (r == ZET_OK)
            r = FindNextPlug(iterator, image);
    }
    FindClosePlug(iterator, image);
    // Running out of items is the one good end of the walk. A container whose modules were all
    // rejected also ends this way and gives an empty table with ZET_OK.
    if (r != ZET_W_NO_MORE_ITEMS) {
        UnloadAllPlugins(created, loader);
        return r;
    }
    *table = created;
    return ZET_OK;
}

// With no names and no types to skip, both tests in MustUseThisPlugin are passed over and each
// module the loader accepts is kept.
ZETRESULT LoadAllPlugins(COORD_CLID* instance, PELOAD_CONTEXT* loader, void* stream, PLUGIN_TABLE** table)
{
    return LoadAllPluginsEx(instance, loader, stream, nullptr, nullptr, COORD_STREAM_DISK, table);
}

// Returns 1 to keep the module. The name test comes first and can only reject; a module that
// passes it must still pass the type test.
int MustUseThisPlugin(
    COORD_CLID* instance, PELOAD_CONTEXT* loader, void* module, const uint32_t* typesToSkip, const char* names)
{
    if (names != nullptr) {
        char* name = GetPluginName(loader, module);
        if (name != nullptr) {
            // strupr writes in place, so the caller's list is copied first. GetPluginName gives
            // upper case too, which makes the comparison ignore case. The search is for a
            // substring anywhere in the list, and a module whose name cannot be read skips this
            // test.
            std::string list(names);
            strupr(list.data());
            const bool listed = list.find(name) != std::string::npos;
            ReleasePluginName(name);
            if (!listed)
                return 0;
        }
    }
    if (typesToSkip != nullptr && instance != nullptr) {
        void* address = nullptr;
        uint32_t types = 0;
        // The module reports its own types. With types 6, a subsystem mask of 2 and a skip mask of
        // 4 it is rejected, because 6 & 4 is not 0; with a skip mask of 8 it is kept. A module
        // without this export, or whose call returns a negative code, is kept.
        if (PeloadGetProcAddress(loader, module, "PLGLOADER_GetTypes", &address) == ZET_OK && address != nullptr
            && reinterpret_cast<GetTypes>(address)(&types) >= 0)
            return (types & instance->subsystemMask) != 0 && (types & *typesToSkip) == 0;
    }
    return 1;
}

// Asks twice, first with no buffer for the size and then for the text. The upper-case result
// belongs to the caller, who returns it through ReleasePluginName; null means the name could not
// be had.
char* GetPluginName(PELOAD_CONTEXT* loader, void* module)
{
    uint32_t size = 0;
    if (PeloadGetModuleName(loader, module, nullptr, &size) != ZET_OK || size == 0)
        return nullptr;
    auto* name = static_cast<char*>(Pcalloc(1, size, 0));
    if (name == nullptr)
        return nullptr;
    if (PeloadGetModuleName(loader, module, name, &size) != ZET_OK) {
        Pfree(name);
        return nullptr;
    }
    return strupr(name);
}

void ReleasePluginName(char* name)
{
    Pfree(name);
}

// The loader must still be alive, because the modules are handed back to it before the dictionary
// and the table go. The table pointer is dead afterwards.
ZETRESULT UnloadAllPlugins(PLUGIN_TABLE* table, PELOAD_CONTEXT* loader)
{
    if (table == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (table->modules != nullptr) {
        uint32_t index = 0;
        uint32_t module = 0;
        while (coordTakeFirst(table->modules, &index, &module))
            PeloadFreeLibrary(loader, asModule(module));
        PDestroyDictionary(table->modules);
    }
    Pfree(table);
    return ZET_OK;
}

// Finds the first module whose upper-case name occurs within names. Unlike MustUseThisPlugin it
// does not convert names, so the caller must pass upper case. The module found still belongs to
// the table.
ZETRESULT GetModuleByName(PELOAD_CONTEXT* loader, const char* names, PLUGIN_TABLE* table, void** module)
{
    if (names == nullptr || table == nullptr || module == nullptr)
        return ZET_E_INVALID_PARAMETER;
    PDICTIONARY_ENUM enumeration = nullptr;
    uint32_t index = 0;
    uint32_t value = 0;
    ZETRESULT r = PFindFirstDictionary(table->modules, nullptr, &enumeration, &index, &value);
    while (r == ZET_OK) {
        char* name = GetPluginName(loader, asModule(value));
        const bool listed = name != nullptr && std::strstr(names, name) != nullptr;
        ReleasePluginName(name);
        if (listed) {
            PFindCloseDictionary(enumeration);
            *module = asModule(value);
            return ZET_OK;
        }
        r = PFindNextDictionary(enumeration, &index, &value);
    }
    if (enumeration != nullptr)
        PFindCloseDictionary(enumeration);
    return ZET_W_NO_MORE_ITEMS;
}

} // extern "C"
