// The plug-in array of one generation for one layer: which plug-in serves which slot, each with
// its own module reference so that the module stays mapped while the slot exists.
#include "LayerInternal.h"

#include "zetutil.h"

#include <cstring>

using namespace zetsys;

namespace {

using GetIDs = ZETRESULT (*)(uint32_t type, uint32_t** identifiers, uint32_t* count);
using GetPointers = ZETRESULT (*)(uint32_t identifier, uint32_t kind, SYS_PLUGIN_FUNCTION const** table);

constexpr ZETRESULT kEndOfModules = ZET_W_NO_MORE_ITEMS;
constexpr const char* kDataManagerModule = "raradav.dll";

PELOAD_CONTEXT* contextOf(void* loader)
{
    return static_cast<PELOAD_CONTEXT*>(loader);
}

// A module reference taken by name, given back when the scope ends unless kept.
class ModuleReference {
public:
    // A module that loads with ZET_OK but without a handle is turned into ZET_E_MODULE_NOT_FOUND,
    // so result() == ZET_OK guarantees a handle that lookUp can use. Check result() before the
    // first lookUp.
    ModuleReference(void* loader, const char* name)
        : m_loader(contextOf(loader))
    {
        m_result = PeloadLoadLibraryEx(m_loader, name, nullptr, 0, &m_handle);
        if (m_result == ZET_OK && m_handle == nullptr)
            m_result = ZET_E_MODULE_NOT_FOUND;
    }
    ~ModuleReference()
    {
        if (m_handle != nullptr)
            PeloadFreeLibrary(m_loader, m_handle);
    }
    // A copy would hold the same handle and give the one reference back twice.
    ModuleReference(const ModuleReference&) = delete;
    ModuleReference& operator=(const ModuleReference&) = delete;

    ZETRESULT result() const { return m_result; }
    ZETRESULT lookUp(const char* name, void** address) const
    {
        *address = nullptr;
        ZETRESULT r = PeloadGetProcAddress(m_loader, m_handle, name, address);
        // ZET_OK with a null address becomes ZET_E_NOT_FOUND, so callers may call through the
        // address after testing for ZET_OK alone.
        if (r == ZET_OK && *address == nullptr)
            r = ZET_E_NOT_FOUND;
        return r;
    }

private:
    PELOAD_CONTEXT* m_loader;
    void* m_handle = nullptr;
    ZETRESULT m_result;
};

// Calls `visit` with the name of every module of the loader whose key is the layer type.
template <typename Visit>
ZETRESULT forEachModule(void* loader, uint32_t type, Visit visit)
{
    PELOAD_MODULE_DESCRIPTION description {};
    description.size = sizeof(description);
    PELOAD_ENUM* enumeration = nullptr;
    // The enumeration is closed only on the path that enters the loop; the two early returns below
    // leave before there is one to close.
    ZETRESULT r = PeloadFindFirstModule(contextOf(loader), type, &enumeration, &description);
    // No module of this type is an empty enumeration, not a failure.
    if (r == ZET_E_NOT_FOUND || r == kEndOfModules)
        return ZET_OK;
    if (r != ZET_OK)
        return r;
    // A failure from `visit` ends the walk and is returned; a warning does not, because the next
    // find overwrites `r`. Running out of modules is the normal way out and is reported as ZET_OK.
    while (r == ZET_OK) {
        r = visit(description.name);
        if (zetFailed(r))
            break;
        // The find call fills the same structure again, so it is cleared and its size restored,
        // and no field of the previous module carries over.
        std::memset(&description, 0, sizeof(description));
        description.size = sizeof(description);
        r = PeloadFindNextModule(enumeration, &description);
    }
    PeloadFindCloseModule(enumeration);
    return r == kEndOfModules ? ZET_OK : r;
}

// First pass over a module: raises *maximum to the highest slot among its identifiers and never
// lowers it, so one variable can collect the result over several modules. The slot is the low 16
// bits: 0x00020003 and 0x00010007 give 3 and 7, so a maximum that started at 0 ends at 7. The
// identifier list is read while `module` still holds its reference.
ZETRESULT highestSlot(void* loader, const char* name, uint32_t type, uint32_t* maximum)
{
    ModuleReference module(loader, name);
    if (module.result() != ZET_OK)
        return module.result();
    void* address = nullptr;
    ZETRESULT r = module.lookUp("PLGLOADER_GetIDs", &address);
    if (r != ZET_OK)
        return r;
    uint32_t* identifiers = nullptr;
    uint32_t count = 0;
    r = callPlugin(address, type, &identifiers, &count);
    if (zetFailed(r))
        return r;
    for (uint32_t i = 0; i < count && identifiers != nullptr; ++i) {
        if ((identifiers[i] & 0xFFFFu) > *maximum)
            *maximum = identifiers[i] & 0xFFFFu;
    }
    return ZET_OK;
}

// Looks up the data manager's entry points by name and asks it for its identifier. *dataManagerId
// is written only after every name was found, whereas `functions` may be partly filled on failure,
// so the result must be checked before either is used.
ZETRESULT bindDataManager(void* loader, uint32_t* dataManagerId, DATAMNGR_FUNCTIONS* functions)
{
    ModuleReference module(loader, kDataManagerModule);
    if (module.result() != ZET_OK)
        return module.result();
    void* getInfo = nullptr;
    ZETRESULT r = module.lookUp("DATAMNGR_GetInfo", &getInfo);
    if (r != ZET_OK)
        return r;
    uint32_t value = 0;
    uint32_t size = 4;
    r = callPlugin(getInfo, 0u, &value, &size);
    if (zetFailed(r))
        return r;
    // The addresses are stored by position, so this order must match the member order of
    // DATAMNGR_FUNCTIONS. The assertion below compares only the number of entries; two swapped
    // names would compile and send calls to the wrong function.
    static constexpr const char* kNames[] = {"DATAMNGR_GetValue", "DATAMNGR_SetValue", "DATAMNGR_CreateObject",
        "DATAMNGR_DestroyObject", "DATAMNGR_FindFirstObject", "DATAMNGR_FindNextObject", "DATAMNGR_FindCloseObject",
        "DATAMNGR_GetCurrentObject", "DATAMNGR_FindFirstValue", "DATAMNGR_FindNextValue", "DATAMNGR_FindCloseValue",
        "DATAMNGR_GetCurrentValue", "DATAMNGR_DestroyObjectRecursively"};
    static_assert(sizeof(kNames) / sizeof(kNames[0]) == sizeof(DATAMNGR_FUNCTIONS) / sizeof(SYS_PLUGIN_FUNCTION));
    auto* out = reinterpret_cast<SYS_PLUGIN_FUNCTION*>(functions);
    for (size_t i = 0; i < sizeof(kNames) / sizeof(kNames[0]); ++i) {
        r = module.lookUp(kNames[i], &out[i]);
        if (r != ZET_OK)
            return r;
    }
    *dataManagerId = value;
    return ZET_OK;
}

} // namespace

extern "C" {

// Second pass over a module: fetches a function table for each identifier and stores it under its
// slot number. The array must already be sized by highestSlot. The reference held by `module` ends
// on return; from then on the references taken per slot keep the tables mapped.
ZETRESULT loadPlatform(void* loader, const char* moduleName, uint32_t type, PLUG_ARRAY* array)
{
    ModuleReference module(loader, moduleName);
    if (module.result() != ZET_OK)
        return module.result();
    void* getIds = nullptr;
    void* getPointers = nullptr;
    ZETRESULT r = module.lookUp("PLGLOADER_GetIDs", &getIds);
    if (r == ZET_OK)
        r = module.lookUp("PLGLOADER_GetPointers", &getPointers);
    if (r != ZET_OK)
        return r;
    uint32_t* identifiers = nullptr;
    uint32_t count = 0;
    r = callPlugin(getIds, type, &identifiers, &count);
    if (zetFailed(r))
        return r;
    const LayerSlots* slots = layerSlots(type);
    ZETRESULT last = ZET_OK;
    for (uint32_t i = 0; i < count && identifiers != nullptr; ++i) {
        const uint32_t identifier = identifiers[i];
        SYS_PLUGIN_FUNCTION const* table = nullptr;
        last = callPlugin(getPointers, identifier, 1u, &table);
        // An identifier whose table is refused leaves its slot as it was, and the remaining
        // identifiers are still tried.
        if (zetFailed(last))
            continue;
        // The bound is tested again although the first pass sized the array, because the module is
        // asked for its identifiers a second time and a different answer would write past the end.
        const uint32_t index = identifier & 0xFFFFu;
        // Slot 0 does not exist: such an identifier makes the whole module unusable.
        if (index == 0 || index >= array->count) {
            last = ZET_E_INVALID_STATE;
            continue;
        }
        auto* slot = static_cast<PLUG_SLOT*>(Pcalloc(1, sizeof(PLUG_SLOT), 0));
        if (slot == nullptr) {
            last = ZET_E_NO_MEMORY;
            continue;
        }
        void* handle = nullptr;
        // One reference per slot, on top of the one in `module`: a module serving three slots is
        // held three times, so UnloadPlugin can release each slot independently.
        last = PeloadLoadLibraryEx(contextOf(loader), moduleName, nullptr, 0, &handle);
        // The slot is not in the array yet, so freePluginTable could not find it; it has to be
        // freed here.
        if (last != ZET_OK) {
            Pfree(slot);
            continue;
        }
        slot->module = word(handle);
        slot->tableSize = slots != nullptr ? slots->tableBytes : 0;
        slot->table = table;
        // A later module on the same slot wins: the earlier one is let go.
        if (array->slots[index] != nullptr) {
            UnloadPlugin(0, 0, array->slots[index], loader);
            Pfree(array->slots[index]);
        }
        array->slots[index] = slot;
    }
    return last;
}

// Releases every slot's module reference and memory but not the PLUG_ARRAY itself, which remains
// the caller's to free. It also accepts an array that was only partly filled or never got its
// slots.
void freePluginTable(PLUG_ARRAY* array, void* loader)
{
    if (array == nullptr)
        return;
    for (uint32_t i = 0; i < array->count && array->slots != nullptr; ++i) {
        if (array->slots[i] == nullptr)
            continue;
        UnloadPlugin(0, 0, array->slots[i], loader);
        Pfree(array->slots[i]);
        array->slots[i] = nullptr;
    }
    Pfree(array->slots);
    array->slots = nullptr;
    array->count = 0;
}

// Gives back the module reference only; the slot's memory stays with the caller. Clearing `module`
// makes a second call on the same slot release nothing.
ZETRESULT UnloadPlugin(uint32_t, uint32_t, PLUG_SLOT* slot, void* loader)
{
    if (slot == nullptr || loader == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (slot->module != 0)
        PeloadFreeLibrary(contextOf(loader), pointer<void>(slot->module));
    slot->module = 0;
    return ZET_OK;
}

// The key is the loader's address as a 32-bit word. No lock is taken here, and *found is null when
// nothing matches.
ZETRESULT SearchPlugArrayList(PLUG_ARRAY_LIST_ELEM* list, uint32_t key, PLUG_ARRAY_LIST_ELEM** found)
{
    if (found == nullptr)
        return ZET_E_INVALID_PARAMETER;
    *found = elementOfLoader(list, pointer<void>(key));
    return *found != nullptr ? ZET_OK : ZET_E_NOT_FOUND;
}

// Works in two passes, since the slot array can be sized only once the highest slot of all modules
// is known; then the data manager is bound. Once the parameters pass, *array is null on every
// failure. With no slots found the call succeeds with an empty array and leaves *dataManagerId and
// *dataManager untouched.
ZETRESULT CreateAndFillPlugArray(
    void* loader, uint32_t type, PLUG_ARRAY** array, uint32_t* dataManagerId, DATAMNGR_FUNCTIONS* dataManager)
{
    if (loader == nullptr || array == nullptr || dataManagerId == nullptr || dataManager == nullptr)
        return ZET_E_INVALID_PARAMETER;
    *array = nullptr;
    auto* created = static_cast<PLUG_ARRAY*>(Pcalloc(1, sizeof(PLUG_ARRAY), 0));
    if (created == nullptr)
        return ZET_E_NO_MEMORY;
    uint32_t maximum = 0;
    ZETRESULT r = forEachModule(
        loader, type, [&](const char* name) { return highestSlot(loader, name, type, &maximum); });
    if (r == ZET_OK && maximum != 0) {
        // Slots are indexed directly by number, so a highest slot of 7 needs 8 pointers, and entry
        // 0 stays empty.
        created->slots = static_cast<PLUG_SLOT**>(Pcalloc(maximum + 1, sizeof(PLUG_SLOT*), 0));
        if (created->slots == nullptr)
            r = ZET_E_NO_MEMORY;
        else
            created->count = maximum + 1;
    }
    if (r == ZET_OK && maximum != 0)
        r = forEachModule(loader, type, [&](const char* name) { return loadPlatform(loader, name, type, created); });
    if (r == ZET_OK && maximum != 0)
        r = bindDataManager(loader, dataManagerId, dataManager);
    if (zetFailed(r)) {
        // Also gives back the module references of slots filled before the failure.
        freePluginTable(created, loader);
        Pfree(created);
        return r;
    }
    *array = created;
    return ZET_OK;
}

} // extern "C"
