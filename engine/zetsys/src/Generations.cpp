// Loading a plug-in generation into a client of a layer and removing it again, and the
// configuration items that reach every plug-in instance of the client.
#include "LayerInternal.h"

using namespace zetsys;

namespace {

// Keeps two linked lists in step: the layer's generations, shared by its clients and counted by
// reference, and each client's own plug-in instances in instance->platforms. Loading finds or
// builds the shared generation, creates this client's instances and links them last; removal
// undoes this and drops the generation with its last reference. The two lists are matched by
// dataManagerId. A shared lock covers loading and configuration, promoted while the shared list
// changes, and an exclusive lock covers removal. Configuration calls walk the generations and
// reach the plug-ins through the client's matching element.
void linkHead(PLUG_ARRAY_LIST_ELEM** list, PLUG_ARRAY_LIST_ELEM* element)
{
    element->prev = nullptr;
    element->next = *list;
    if (*list != nullptr)
        (*list)->prev = element;
    *list = element;
}

// An element without a predecessor is taken to be the head, so it must be on this very list. Its
// links are cleared afterwards.
void unlinkFrom(PLUG_ARRAY_LIST_ELEM** list, PLUG_ARRAY_LIST_ELEM* element)
{
    if (element->prev != nullptr)
        element->prev->next = element->next;
    else
        *list = element->next;
    if (element->next != nullptr)
        element->next->prev = element->prev;
    element->next = element->prev = nullptr;
}

// Same removal for the client's list. The element's own links are left as they are, since the
// caller frees it next.
void unlinkClid(SYS_CLID* instance, CLID_ARRAY_LIST_ELEM* element)
{
    if (element->prev != nullptr)
        element->prev->next = element->next;
    else
        instance->platforms = element->next;
    if (element->next != nullptr)
        element->next->prev = element->prev;
}

// A loader in which nothing is found is no error for the caller of a load: it gets ZET_OK and
// nothing is linked.
ZETRESULT notFoundIsSuccess(ZETRESULT result)
{
    return result == ZET_E_NOT_FOUND ? ZET_OK : result;
}

// Finds or builds the layer's element of the generation, holding one reference for the caller.
ZETRESULT acquireGeneration(
    SharedLock& lock, void* loader, PLUG_ARRAY_LIST_ELEM** list, uint32_t type, PLUG_ARRAY_LIST_ELEM** out)
{
    if (PLUG_ARRAY_LIST_ELEM* found = elementOfLoader(*list, loader)) {
        // Several threads can be here at once under the shared lock, so the count is raised
        // atomically.
        __atomic_add_fetch(&found->references, 1, __ATOMIC_ACQ_REL);
        *out = found;
        return ZET_OK;
    }
    lock.promote();
    // Another client may have built it while the lock changed hands.
    if (PLUG_ARRAY_LIST_ELEM* found = elementOfLoader(*list, loader)) {
        // A plain increment is enough here because the promoted lock is held.
        ++found->references;
        lock.demote();
        *out = found;
        return ZET_OK;
    }
    PLUG_ARRAY* array = nullptr;
    uint32_t dataManagerId = 0;
    DATAMNGR_FUNCTIONS dataManager {};
    ZETRESULT r = CreateAndFillPlugArray(loader, type, &array, &dataManagerId, &dataManager);
    if (zetFailed(r)) {
        lock.demote();
        return r;
    }
    auto* element = static_cast<PLUG_ARRAY_LIST_ELEM*>(Pcalloc(1, sizeof(PLUG_ARRAY_LIST_ELEM), 0));
    // The element does not own the plug-in table yet, so the table's contents and the array are
    // freed separately.
    if (element == nullptr) {
        freePluginTable(array, loader);
        Pfree(array);
        lock.demote();
        return ZET_E_NO_MEMORY;
    }
    element->plugArray = array;
    element->loader = loader;
    // This first reference is the caller's. A second client loading the same loader raises it to
    // 2, and the generation stays until both are gone.
    element->references = 1;
    element->dataManagerId = dataManagerId;
    element->dataManager = dataManager;
    linkHead(list, element);
    lock.demote();
    *out = element;
    return ZET_OK;
}

// Gives back the reference of a failed load; the last one takes the generation out of the layer.
void releaseGeneration(SharedLock& lock, PLUG_ARRAY_LIST_ELEM** list, PLUG_ARRAY_LIST_ELEM* element)
{
    // The count and the list change together under the promoted lock, so no other load can pick up
    // the element between reaching zero and being unlinked.
    lock.promote();
    if (--element->references == 0) {
        unlinkFrom(list, element);
        FreeClidArrayListNode(element);
    }
    lock.demote();
}

ZETRESULT loadGeneration(
    SYS_CLID* instance, void* loader, SYS_SYNC sync, PLUG_ARRAY_LIST_ELEM** list, uint32_t type)
{
    SharedLock lock(sync);
    // A null loader is accepted only while the layer has no generation. The list is read after the
    // lock is taken.
    if (*list != nullptr && loader == nullptr)
        return ZET_E_INVALID_PARAMETER;
    PLUG_ARRAY_LIST_ELEM* element = nullptr;
    ZETRESULT r = acquireGeneration(lock, loader, list, type, &element);
    if (zetFailed(r))
        return notFoundIsSuccess(r);

    // One 32-bit instance word per plug-in: 3 plug-ins take 12 bytes. With a count of 0 the array
    // stays null, which is not treated as a failed allocation.
    const uint32_t count = element->plugArray->count;
    auto* clid = static_cast<CLID_ARRAY_LIST_ELEM*>(Pcalloc(1, sizeof(CLID_ARRAY_LIST_ELEM), 0));
    auto* table = static_cast<CLID_ARRAY*>(Pcalloc(1, sizeof(CLID_ARRAY), 0));
    uint32_t* instances = count != 0 ? static_cast<uint32_t*>(Pcalloc(count, sizeof(uint32_t), 0)) : nullptr;
    if (clid == nullptr || table == nullptr || (count != 0 && instances == nullptr)) {
        Pfree(clid);
        Pfree(table);
        Pfree(instances);
        releaseGeneration(lock, list, element);
        return ZET_E_NO_MEMORY;
    }
    table->count = count;
    table->instances = instances;
    // The table is attached before the plug-ins start, so the failure path below only has to hand
    // over clid.
    clid->table = table;
    clid->dataManagerId = element->dataManagerId;

    r = initializeAllClidsFunction(element->plugArray, table, loader, type);
    if (zetFailed(r)) {
        FreeClidArrayListElem(clid);
        releaseGeneration(lock, list, element);
        return notFoundIsSuccess(r);
    }
    // Runs after all plug-ins were initialized without failure, and before the element becomes
    // visible in the client's list.
    configureCompleteAllClids(element->plugArray, table, instance, element->dataManagerId, type);

    clid->prev = nullptr;
    clid->next = instance->platforms;
    if (clid->next != nullptr)
        clid->next->prev = clid;
    instance->platforms = clid;
    return ZET_OK;
}

ZETRESULT removeGeneration(
    SYS_CLID* instance, void* loader, SYS_SYNC sync, PLUG_ARRAY_LIST_ELEM** list, uint32_t type)
{
    // Removal is lenient: a missing lock, a null loader or a loader the layer does not hold all
    // return ZET_OK, since there is nothing to take out.
    if (sync == nullptr)
        return ZET_OK;
    ExclusiveLock lock(sync);
    PLUG_ARRAY_LIST_ELEM* element = loader != nullptr ? elementOfLoader(*list, loader) : nullptr;
    if (element == nullptr)
        return ZET_OK;
    if (instance == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (instance->platforms == nullptr)
        return ZET_E_INVALID_STATE;
    CLID_ARRAY_LIST_ELEM* clid = GetClidArrayListElem(instance, element->dataManagerId);
    if (clid == nullptr)
        return ZET_E_NOT_FOUND;

    --element->references;
    // Finalizing needs both the generation's plug-in array and the client's table, so it comes
    // before either is freed.
    finalizeAllClids(element->plugArray, clid->table, type);
    unlinkClid(instance, clid);
    FreeClidArrayListElem(clid);
    // With two references the first removal leaves 1 and stops here; the second reaches 0 and goes
    // on to free the generation.
    if (element->references > 0)
        return ZET_OK;

    unlinkFrom(list, element);
    FreeClidArrayListNode(element);
    // The mapped-file store is dropped once this layer's list is empty and no mapped file remains
    // in it.
    if (*list == nullptr && mappedFilesEmpty())
        dropMappedFilesStore();
    return ZET_OK;
}

} // namespace

extern "C" {

ZETRESULT Sys_Update(SYS_CLID* instance, uint32_t kind, void* argument, uint32_t, uint32_t, SYS_SYNC sync,
    PLUG_ARRAY_LIST_ELEM** list, uint32_t type)
{
    if (instance == nullptr || sync == nullptr || list == nullptr)
        return ZET_E_INVALID_PARAMETER;
    // Kinds other than a generation go to the signature-file code, which is given the same list
    // and lock.
    if (kind == SYS_KIND_GENERATION)
        return loadGeneration(instance, argument, sync, list, type);
    return updateSignatureFiles(instance, kind, argument, sync, list, type);
}

ZETRESULT Sys_FreeFunctionality(SYS_CLID* instance, uint32_t kind, void* loader, uint32_t, uint32_t,
    SYS_SYNC sync, PLUG_ARRAY_LIST_ELEM** list, uint32_t type)
{
    // The lock is not checked here because removeGeneration accepts a null one.
    if (list == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (kind == SYS_KIND_GENERATION)
        return removeGeneration(instance, loader, sync, list, type);
    return releaseSignatureFiles(kind);
}

ZETRESULT Sys_SetConfig(SYS_CLID* instance, uint32_t item, uint32_t value, uint32_t size, uint32_t, SYS_SYNC sync,
    PLUG_ARRAY_LIST_ELEM** list, uint32_t type)
{
    if (instance == nullptr || sync == nullptr || list == nullptr)
        return ZET_E_INVALID_PARAMETER;
    // The coordinator never passes a null configuration object; storing one would hide the
    // generation's real one from its plug-ins.
    if (item == SYS_ITEM_SYSCONFIG && value == 0)
        return ZET_E_INVALID_PARAMETER;
    SharedLock lock(sync);
    // The item is stored before looking for plug-ins, so it is kept even when no generation is
    // loaded yet.
    storeItem(instance, item, value);
    if (instance->platforms == nullptr || *list == nullptr)
        return ZET_OK;
    if (item == SYS_ITEM_SYSCONFIG) {
        // A configuration object that names a generation goes to that one alone. An identifier of
        // 0 falls through to the loop over all of them.
        const uint32_t identifier = pointer<ZETFWDAT_OBJECT>(value)->dataManagerId;
        if (identifier != 0) {
            PLUG_ARRAY_LIST_ELEM* element = elementOfIdentifier(*list, identifier);
            CLID_ARRAY_LIST_ELEM* clid = GetClidArrayListElem(instance, identifier);
            if (element == nullptr || clid == nullptr)
                return ZET_E_NOT_FOUND;
            SetConfigAllClidFunction(element->plugArray, clid->table, item, value, size, type);
            return ZET_OK;
        }
    }
    for (PLUG_ARRAY_LIST_ELEM* element = *list; element != nullptr; element = element->next) {
        // Generations this client has not loaded are skipped, and the loop does not report what
        // the plug-ins answer.
        if (CLID_ARRAY_LIST_ELEM* clid = GetClidArrayListElem(instance, element->dataManagerId))
            SetConfigAllClidFunction(element->plugArray, clid->table, item, value, size, type);
    }
    return ZET_OK;
}

ZETRESULT Sys_GetConfig(SYS_CLID* instance, uint32_t item, void* value, uint32_t size, SYS_SYNC sync,
    PLUG_ARRAY_LIST_ELEM** list, uint32_t type)
{
    if (instance == nullptr || sync == nullptr || list == nullptr)
        return ZET_E_INVALID_PARAMETER;
    SharedLock lock(sync);
    if (instance->platforms == nullptr || *list == nullptr)
        return ZET_OK;
    ZETRESULT result = ZET_OK;
    // The first generation that answers wins. If none does, the result of the last one tried is
    // returned, so with two failures the caller sees the second.
    for (PLUG_ARRAY_LIST_ELEM* element = *list; element != nullptr; element = element->next) {
        CLID_ARRAY_LIST_ELEM* clid = GetClidArrayListElem(instance, element->dataManagerId);
        result = clid == nullptr ? ZET_E_NOT_FOUND
                                 : GetConfigOneClidFunction(element->plugArray, clid->table, item, value, size, type);
        if (zetSucceeded(result))
            break;
    }
    return result;
}

} // extern "C"
