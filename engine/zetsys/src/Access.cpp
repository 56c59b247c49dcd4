// The access layer: one file-like interface over whatever an access plug-in can open. Every
// element it hands out is labelled with the plug-in that made it, so that each later call on the
// element goes back to that plug-in.
#include "LayerFronts.h"
#include "OpenAccessObjects.h"

using namespace zetsys;

// Turns file-like calls into numbered slots of a plug-in's function table. Most calls take the
// plug-in from the label on the element, resolve the client's instance in it and pass the
// arguments on; searches have no element yet and resolve by identifier and generation instead.
// Open, dup and find label what the plug-in returns and count it as open, and close and release
// take that count back. Initialise and finalise keep the list of client instances, whose head
// stands for the layer.
ACCESS_CLID_NODE* g_AccessClidList = nullptr;
// Follows the head of g_AccessClidList: the newest instance still registered, or null when the
// list is empty. ACCESS_Initialize and ACCESS_Finalize change both globals while they hold the
// layer's critical section.
SYS_CLID* g_AccessClid = nullptr;

namespace {

// Positions in a plug-in's function table, so the values are part of the plug-in interface and
// must not be renumbered. The gaps at 0 to 3 and 30 match the first five numbers of the access row
// in layerSlots.
enum AccessSlot : int {
    kOpen = 4,
    kReopen = 5,
    kClose = 6,
    kDup = 7,
    kRead = 8,
    kReadPtr = 9,
    kWrite = 10,
    kSeek = 11,
    kTell = 12,
    kFilelength = 13,
    kChsize = 14,
    kLocking = 15,
    kDelete = 16,
    kFindFirst = 17,
    kFindNext = 18,
    kFindClose = 19,
    kRelease = 20,
    kSetValue = 21,
    kGetValue = 22,
    kClearValue = 23,
    kAddValue = 24,
    kFindFirstValue = 25,
    kFindNextValue = 26,
    kFindCloseValue = 27,
    kGetCurrentValue = 28,
    kClearCurrentValue = 29,
    kFlush = 31,
};

// Key under which label stores the identifier on an element, and from which ACCESS_Dup reads it
// back to label the copy.
constexpr uint32_t kAccessPluginItem = 0x01010011;

// Outcome of a lookup: the plug-in's function table and the client's handle inside that plug-in,
// which goes first in each plug-in call. Use it only after the lookup returned ZET_OK.
struct Resolved {
    SYS_PLUGIN_FUNCTION const* table = nullptr;
    uint32_t instance = 0;
};

ZETRESULT resolveElement(SYS_CLID* instance, const ZETFWDAT_OBJECT* element, Resolved* out)
{
    LayerGlobals& g = accessLayer();
    if (instance == nullptr || element == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (g.sync == nullptr)
        return ZET_E_NOT_FOUND;
    // The address of the list pointer is passed, not its value, so the shared pointer is not read
    // here without a lock. ACCESS_FindFirst takes a SharedLock before it reads the list itself.
    return FindClidAndAccessPointerListFromObject(instance, g.sync, &g.list, element, &out->table, &out->instance);
}

// Lookup for the search calls, which may have no element to go by. The generation and the
// identifier together name the plug-in.
ZETRESULT resolveIdentifier(SYS_CLID* instance, uint32_t dataManagerId, uint32_t identifier, Resolved* out)
{
    LayerGlobals& g = accessLayer();
    if (g.sync == nullptr)
        return ZET_E_NOT_FOUND;
    // The low 16 bits of the identifier choose the plug-in: 0x00120034 is looked up as 0x0034.
    // Callers keep the full value for the search record and the label.
    return FindClidAndPointerList(instance, g.sync, &g.list, dataManagerId,
        static_cast<uint16_t>(identifier & 0xFFFFu), nullptr, &out->table, &out->instance);
}

// Calls one slot of the element's plug-in with the client's plug-in instance first.
template <typename... Args>
ZETRESULT onElement(SYS_CLID* instance, ZETFWDAT_OBJECT* element, int slot, Args... args)
{
    Resolved plugin;
    ZETRESULT r = resolveElement(instance, element, &plugin);
    // Anything other than ZET_OK ends the call, because the table and instance may not have been
    // filled in.
    if (r != ZET_OK)
        return r;
    SYS_PLUGIN_FUNCTION function = slotFunction(plugin.table, slot);
    if (function == nullptr)
        return ZET_W_NOT_SUPPORTED;
    // All slots share one function type, so the compiler cannot check the arguments. Each wrapper
    // below must pass exactly the list its slot expects, in that order.
    return callPlugin(function, plugin.instance, args...);
}

// Sizes, checksums and the like no longer hold once the contents changed.
ZETRESULT contentsChanged(ZETFWDAT_OBJECT* element, ZETRESULT result)
{
    // A failed call leaves the cached values in place. Values flagged persistent survive a change,
    // among them the identifier stored by label, so an element can still be duplicated after a
    // write.
    if (zetSucceeded(result))
        ZETFWDAT_DestroyNonPersistentValues(element);
    return result;
}

// Ties a new element to its plug-in and client, then stores the identifier on it. The store can
// fail, so callers must check the result and give the element back to the plug-in.
ZETRESULT label(ZETFWDAT_OBJECT* element, SYS_CLID* instance, const Resolved& plugin, uint32_t fallbackId,
    uint32_t identifier)
{
    element->accessTable = plugin.table;
    element->accessInstance = instance;
    // An ID the plug-in set itself wins. With a fallback of 7, an element that arrives with 0 gets
    // 7, while one that arrives with 9 keeps 9.
    if (element->accessPluginId == 0)
        element->accessPluginId = fallbackId;
    return ZETFWDAT_SetValue(element, kAccessPluginItem, &identifier, 4, nullptr, ZETFWDAT_FLAG_PERSISTENT);
}

// Only elements this layer handed out (and labelled) were counted as open.
uint32_t countedGeneration(const ZETFWDAT_OBJECT* element)
{
    // The result 0 means there is no generation to count down. A null element also gives 0 here
    // and is then refused by resolveElement.
    return element != nullptr && element->accessInstance != nullptr ? element->dataManagerId : 0;
}

// Close or release: the generation is read first, since the plug-in frees the element.
ZETRESULT endElement(SYS_CLID* instance, ZETFWDAT_OBJECT* element, int slot)
{
    const uint32_t generation = countedGeneration(element);
    const ZETRESULT r = onElement(instance, element, slot, element);
    // After a failed call the count stays up, as the element is still open and the caller may try
    // again.
    if (zetSucceeded(r))
        accessObjectClosed(generation);
    return r;
}

// Returns an element to its plug-in when the caller will not receive it: kClose for opened or
// duplicated ones, kRelease for found ones. The plug-in's answer is dropped, because the caller is
// already returning the earlier error. Such elements were not counted yet, so no count changes
// here.
void giveBack(const Resolved& plugin, int slot, ZETFWDAT_OBJECT* element)
{
    if (SYS_PLUGIN_FUNCTION function = slotFunction(plugin.table, slot))
        callPlugin(function, plugin.instance, element);
}

} // namespace

extern "C" {

// Initialise and finalise are written out below instead, since they also maintain the instance
// list.
ZETSYS_LIFECYCLE_EXCEPT_INIT(ACCESS_, accessLayer)
ZETSYS_GETCONFIG(ACCESS_, accessLayer)

ZETRESULT ACCESS_Initialize(SYS_CLID** instance)
{
    LayerGlobals& g = accessLayer();
    // The node is allocated before the instance exists, so running out of memory here leaves
    // nothing to undo.
    auto* node = static_cast<ACCESS_CLID_NODE*>(Pcalloc(1, sizeof(ACCESS_CLID_NODE), 0));
    if (node == nullptr)
        return ZET_E_NO_MEMORY;
    auto section = static_cast<CRITICAL_SECTION>(g.section);
    PEnterCriticalSection(section);
    ZETRESULT r = frontInitialize(g, instance);
    // The instance is registered only on exactly ZET_OK. Any other result frees the spare node and
    // leaves both globals as they were.
    if (r == ZET_OK) {
        node->instance = *instance;
        // Linking at the head makes the newest instance the one that stands for the layer.
        node->next = g_AccessClidList;
        g_AccessClidList = node;
        g_AccessClid = *instance;
    } else {
        Pfree(node);
    }
    PLeaveCriticalSection(section);
    return r;
}

// Unlinks the instance and picks the new head before frontFinalize tears the instance down, all
// under one hold of the section, so g_AccessClid does not keep pointing at it. With C, B, A in the
// list, finalising C makes B current, while finalising A leaves C current.
ZETRESULT ACCESS_Finalize(SYS_CLID* instance)
{
    LayerGlobals& g = accessLayer();
    auto section = static_cast<CRITICAL_SECTION>(g.section);
    PEnterCriticalSection(section);
    // The loop walks the links rather than the nodes, so removing the head needs no special case.
    // An instance that is not in the list changes nothing here, and frontFinalize still runs.
    for (ACCESS_CLID_NODE** link = &g_AccessClidList; *link != nullptr; link = &(*link)->next) {
        if ((*link)->instance == instance) {
            ACCESS_CLID_NODE* gone = *link;
            *link = gone->next;
            Pfree(gone);
            break;
        }
    }
    g_AccessClid = g_AccessClidList != nullptr ? g_AccessClidList->instance : nullptr;
    ZETRESULT r = frontFinalize(g, instance);
    // The plug-ins of the instance that now stands for the layer learn its handles again.
    SYS_CLID* head = g_AccessClid;
    // Without a remaining instance, its plug-in tables, a loaded list or the sync element, there
    // is nothing to configure again.
    if (head != nullptr && head->platforms != nullptr && g.list != nullptr && g.sync != nullptr) {
        SharedLock lock(g.sync);
        // Only the generation at the head of the list is configured again, and only if the new
        // head instance has a table for it.
        if (CLID_ARRAY_LIST_ELEM* clid = GetClidArrayListElem(head, g.list->dataManagerId))
            configureCompleteAllClids(g.list->plugArray, clid->table, head, g.list->dataManagerId, g.type);
    }
    PLeaveCriticalSection(section);
    return r;
}

ZETRESULT ACCESS_Reopen(SYS_CLID* instance, ZETFWDAT_OBJECT* element, uint32_t mode)
{
    return onElement(instance, element, kReopen, element, mode);
}

ZETRESULT ACCESS_Close(SYS_CLID* instance, ZETFWDAT_OBJECT* element)
{
    return endElement(instance, element, kClose);
}

ZETRESULT ACCESS_Read(SYS_CLID* instance, void* buffer, uint64_t itemSize, uint64_t itemCount,
    ZETFWDAT_OBJECT* element, uint64_t* done)
{
    // The element follows the buffer and counts, as in fread, so it is passed twice: once to find
    // the plug-in and once in its place among the slot's arguments.
    return onElement(instance, element, kRead, buffer, itemSize, itemCount, element, done);
}

// Prefers kReadPtr, which receives the address of the caller's pointer. Otherwise kRead fills the
// buffer that pointer already refers to, so a caller must supply a real buffer in case the
// fallback is taken.
ZETRESULT ACCESS_ReadPtr(SYS_CLID* instance, void** buffer, uint64_t itemSize, uint64_t itemCount,
    ZETFWDAT_OBJECT* element, uint64_t* done)
{
    Resolved plugin;
    ZETRESULT r = resolveElement(instance, element, &plugin);
    if (r != ZET_OK)
        return r;
    if (SYS_PLUGIN_FUNCTION readPtr = slotFunction(plugin.table, kReadPtr))
        return callPlugin(readPtr, plugin.instance, buffer, itemSize, itemCount, element, done);
    // Without a pointer read the caller still gets the data, in the buffer it pointed at.
    SYS_PLUGIN_FUNCTION read = slotFunction(plugin.table, kRead);
    if (read == nullptr)
        return ZET_W_NOT_SUPPORTED;
    // Checked on this path alone, because only here is buffer dereferenced. kReadPtr receives it
    // as given.
    if (buffer == nullptr)
        return ZET_E_INVALID_PARAMETER;
    return callPlugin(read, plugin.instance, *buffer, itemSize, itemCount, element, done);
}

ZETRESULT ACCESS_Write(SYS_CLID* instance, const void* buffer, uint64_t itemSize, uint64_t itemCount,
    ZETFWDAT_OBJECT* element, uint64_t* done)
{
    // The plug-in call is evaluated first, so cached values go only after a successful write. A
    // null element fails in resolveElement and therefore never reaches the clean-up.
    return contentsChanged(element, onElement(instance, element, kWrite, buffer, itemSize, itemCount, element, done));
}

ZETRESULT ACCESS_Seek(SYS_CLID* instance, ZETFWDAT_OBJECT* element, uint64_t offset, uint32_t origin)
{
    return onElement(instance, element, kSeek, element, offset, origin);
}

ZETRESULT ACCESS_Tell(SYS_CLID* instance, ZETFWDAT_OBJECT* element, uint64_t* position)
{
    return onElement(instance, element, kTell, element, position);
}

ZETRESULT ACCESS_Filelength(SYS_CLID* instance, ZETFWDAT_OBJECT* element, uint64_t* length)
{
    return onElement(instance, element, kFilelength, element, length);
}

ZETRESULT ACCESS_Chsize(SYS_CLID* instance, ZETFWDAT_OBJECT* element, uint64_t length)
{
    return contentsChanged(element, onElement(instance, element, kChsize, element, length));
}

ZETRESULT ACCESS_Locking(SYS_CLID* instance, ZETFWDAT_OBJECT* element, uint32_t a, uint32_t b)
{
    return onElement(instance, element, kLocking, element, a, b);
}

ZETRESULT ACCESS_Delete(SYS_CLID* instance, ZETFWDAT_OBJECT* element)
{
    // This deletes what the element stands for, not the element itself: its values are dropped
    // afterwards and its open count stays. The caller still has to close or release it.
    return contentsChanged(element, onElement(instance, element, kDelete, element));
}

ZETRESULT ACCESS_Flush(SYS_CLID* instance, ZETFWDAT_OBJECT* element)
{
    ZETRESULT r = onElement(instance, element, kFlush, element);
    // A plug-in without a flush slot is taken to have nothing to flush, so callers may flush any
    // element without checking for support. Other results pass through.
    return r == ZET_W_NOT_SUPPORTED ? ZET_OK : r;
}

ZETRESULT ACCESS_ReleaseAccessElement(SYS_CLID* instance, ZETFWDAT_OBJECT* element)
{
    // Counts down exactly as ACCESS_Close does, through another slot. An element must be ended by
    // one of the two, not both, since the plug-in frees it.
    return endElement(instance, element, kRelease);
}

ZETRESULT ACCESS_SetValue(SYS_CLID* instance, ZETFWDAT_OBJECT* element, uint32_t key, const void* value,
    uint32_t size, ZETFWDAT_DESTROY destroy, uint32_t flags)
{
    // Value calls from clients go through the plug-in, whereas the label is written on the element
    // directly with ZETFWDAT_SetValue.
    return onElement(instance, element, kSetValue, element, key, value, size, destroy, flags);
}

ZETRESULT ACCESS_GetValue(SYS_CLID* instance, ZETFWDAT_OBJECT* element, uint32_t key, void* buffer, uint32_t* size)
{
    return onElement(instance, element, kGetValue, element, key, buffer, size);
}

ZETRESULT ACCESS_ClearValue(SYS_CLID* instance, ZETFWDAT_OBJECT* element, uint32_t key)
{
    return onElement(instance, element, kClearValue, element, key);
}

ZETRESULT ACCESS_AddValue(SYS_CLID* instance, ZETFWDAT_OBJECT* element, uint32_t key, const void* value,
    uint32_t size, ZETFWDAT_DESTROY destroy, uint32_t flags)
{
    return onElement(instance, element, kAddValue, element, key, value, size, destroy, flags);
}

ZETRESULT ACCESS_FindFirstValue(SYS_CLID* instance, ZETFWDAT_OBJECT* element, uint32_t key, void** enumeration)
{
    // The enumeration comes from the plug-in and means something only to it. Pass it back with the
    // same element to the next, current and close calls.
    return onElement(instance, element, kFindFirstValue, element, key, enumeration);
}

ZETRESULT ACCESS_FindNextValue(SYS_CLID* instance, ZETFWDAT_OBJECT* element, void* enumeration)
{
    return onElement(instance, element, kFindNextValue, element, enumeration);
}

ZETRESULT ACCESS_FindCloseValue(SYS_CLID* instance, ZETFWDAT_OBJECT* element, void* enumeration)
{
    return onElement(instance, element, kFindCloseValue, element, enumeration);
}

ZETRESULT ACCESS_GetCurrentValue(SYS_CLID* instance, ZETFWDAT_OBJECT* element, void* enumeration, uint32_t* key,
    void* buffer, uint32_t* size)
{
    return onElement(instance, element, kGetCurrentValue, element, enumeration, key, buffer, size);
}

ZETRESULT ACCESS_ClearCurrentValue(SYS_CLID* instance, ZETFWDAT_OBJECT* element, void* enumeration)
{
    return onElement(instance, element, kClearCurrentValue, element, enumeration);
}

// The parent's plug-in does the opening. The identifier does not choose the plug-in here; it is
// recorded on the new element.
ZETRESULT ACCESS_Open(SYS_CLID* instance, uint32_t identifier, ZETFWDAT_OBJECT* parent, void* parameters,
    ZETFWDAT_OBJECT** element)
{
    if (element == nullptr)
        return ZET_E_INVALID_PARAMETER;
    *element = nullptr;
    if (instance == nullptr || identifier == 0 || parent == nullptr)
        return ZET_E_INVALID_PARAMETER;
    Resolved plugin;
    ZETRESULT r = resolveElement(instance, parent, &plugin);
    if (r != ZET_OK)
        return r;
    SYS_PLUGIN_FUNCTION open = slotFunction(plugin.table, kOpen);
    if (open == nullptr)
        return ZET_W_NOT_SUPPORTED;
    ZETFWDAT_OBJECT* opened = nullptr;
    r = callPlugin(open, plugin.instance, parent, parameters, &opened);
    // Success without an element is passed on unchanged. There is nothing to label or count, and
    // the caller sees null.
    if (zetSucceeded(r) && opened == nullptr)
        return r;
    // An element whose parent names no plug-in could never be served again.
    if (zetSucceeded(r) && parent->accessPluginId == 0)
        r = ZET_E_INVALID_STATE;
    // The parent's ID, known to be nonzero by now, is the fallback, so the new element can itself
    // serve as a parent later.
    if (zetSucceeded(r))
        r = label(opened, instance, plugin, parent->accessPluginId, identifier);
    // Labelling can fail after the plug-in has opened the element. The caller gets null then, so
    // this is the last chance to close it.
    if (zetFailed(r)) {
        if (opened != nullptr)
            giveBack(plugin, kClose, opened);
        return r;
    }
    *element = opened;
    // Counted last, once nothing can fail any more, and under the element's own dataManagerId, the
    // same field that endElement reads when it counts down.
    accessObjectOpened(opened->dataManagerId);
    return r;
}

// Copies through the source's own plug-in and labels the copy with the identifier stored on the
// source, so the caller need not know it.
ZETRESULT ACCESS_Dup(SYS_CLID* instance, ZETFWDAT_OBJECT* source, ZETFWDAT_OBJECT** element)
{
    if (element == nullptr)
        return ZET_E_INVALID_PARAMETER;
    *element = nullptr;
    Resolved plugin;
    ZETRESULT r = resolveElement(instance, source, &plugin);
    if (r != ZET_OK)
        return r;
    SYS_PLUGIN_FUNCTION dup = slotFunction(plugin.table, kDup);
    if (dup == nullptr)
        return ZET_W_NOT_SUPPORTED;
    ZETFWDAT_OBJECT* copy = nullptr;
    r = callPlugin(dup, plugin.instance, source, &copy);
    if (zetFailed(r) || copy == nullptr)
        return r;
    copy->accessInstance = instance;
    uint32_t identifier = 0;
    uint32_t size = 4;
    // The source must carry the identifier that label stored. If reading it fails, the copy is
    // closed and the error returned.
    r = ZETFWDAT_GetValue(source, kAccessPluginItem, &identifier, &size);
    if (r == ZET_OK && copy->accessPluginId == 0 && identifier == 0)
        r = ZET_E_NO_MEMORY;
    if (r == ZET_OK)
        r = label(copy, instance, plugin, identifier, identifier);
    if (zetFailed(r)) {
        giveBack(plugin, kClose, copy);
        return r;
    }
    *element = copy;
    accessObjectOpened(copy->dataManagerId);
    return r;
}

// Starts a search and wraps the plug-in's enumeration in a record that also keeps the identifier
// and generation, from which the later calls find the plug-in again. Success without a hit still
// yields a record, which the caller must pass to ACCESS_FindClose.
ZETRESULT ACCESS_FindFirst(SYS_CLID* instance, uint32_t identifier, ZETFWDAT_OBJECT* parent, void* parameters,
    ACCESS_FIND_RECORD** record, ZETFWDAT_OBJECT** element)
{
    if (instance == nullptr || identifier == 0 || record == nullptr || element == nullptr)
        return ZET_E_INVALID_PARAMETER;
    *record = nullptr;
    *element = nullptr;
    auto* created = static_cast<ACCESS_FIND_RECORD*>(Pcalloc(1, sizeof(ACCESS_FIND_RECORD), 0));
    if (created == nullptr)
        return ZET_E_NO_MEMORY;
    created->identifier = identifier;
    LayerGlobals& g = accessLayer();
    uint32_t generation = parent != nullptr ? parent->dataManagerId : 0;
    // Without a parent the first generation in the list is searched, read under the shared lock.
    // If nothing is loaded the generation stays 0.
    if (parent == nullptr && g.sync != nullptr) {
        SharedLock lock(g.sync);
        generation = g.list != nullptr ? g.list->dataManagerId : 0;
    }
    Resolved plugin;
    ZETFWDAT_OBJECT* found = nullptr;
    ZETRESULT r = resolveIdentifier(instance, generation, identifier, &plugin);
    if (r == ZET_OK) {
        SYS_PLUGIN_FUNCTION findFirst = slotFunction(plugin.table, kFindFirst);
        r = findFirst != nullptr ? callPlugin(findFirst, plugin.instance, parent, parameters, &created->enumeration,
                                        &found)
                                 : ZET_W_NOT_SUPPORTED;
    }
    if (zetSucceeded(r) && found == nullptr) {
        created->enumeration = nullptr;
        *record = created;
        return r;
    }
    if (zetSucceeded(r)) {
        // Set only once there is a hit. A record without one keeps the 0 from its zeroed
        // allocation, which matches its not being counted below.
        created->dataManagerId = generation;
        r = label(found, instance, plugin, identifier, identifier);
    }
    if (zetFailed(r)) {
        if (created->enumeration != nullptr) {
            if (found != nullptr)
                giveBack(plugin, kRelease, found);
            if (SYS_PLUGIN_FUNCTION close = slotFunction(plugin.table, kFindClose))
                callPlugin(close, plugin.instance, created->enumeration);
        }
        Pfree(created);
        return r;
    }
    *record = created;
    *element = found;
    // The record and the found element are counted separately and must each be ended. A first hit
    // followed by two from ACCESS_FindNext makes four counts: one record and three elements.
    accessObjectOpened(created->dataManagerId);
    accessObjectOpened(found->dataManagerId);
    return r;
}

ZETRESULT ACCESS_FindNext(SYS_CLID* instance, ACCESS_FIND_RECORD* record, ZETFWDAT_OBJECT** element)
{
    if (instance == nullptr || record == nullptr || element == nullptr)
        return ZET_E_INVALID_PARAMETER;
    *element = nullptr;
    Resolved plugin;
    ZETRESULT r = resolveIdentifier(instance, record->dataManagerId, record->identifier, &plugin);
    if (r != ZET_OK)
        return r;
    SYS_PLUGIN_FUNCTION findNext = slotFunction(plugin.table, kFindNext);
    if (findNext == nullptr)
        return ZET_W_NOT_SUPPORTED;
    ZETFWDAT_OBJECT* found = nullptr;
    r = callPlugin(findNext, plugin.instance, record->enumeration, &found);
    // The end of the search is reported as the plug-in reports it, with *element left null.
    if (zetFailed(r) || found == nullptr)
        return r;
    r = label(found, instance, plugin, record->identifier, record->identifier);
    if (zetFailed(r)) {
        // Only the element goes back. The record and its enumeration stay open, and the caller
        // still has to close them.
        giveBack(plugin, kRelease, found);
        return r;
    }
    *element = found;
    accessObjectOpened(found->dataManagerId);
    return r;
}

// Once both arguments are non-null, the record is freed even if the plug-in cannot be found or
// reports an error, so the caller must not use it again whatever comes back. With a null instance
// the record is kept.
ZETRESULT ACCESS_FindClose(SYS_CLID* instance, ACCESS_FIND_RECORD* record)
{
    if (instance == nullptr || record == nullptr)
        return ZET_E_INVALID_PARAMETER;
    Resolved plugin;
    ZETRESULT r = resolveIdentifier(instance, record->dataManagerId, record->identifier, &plugin);
    if (r == ZET_OK) {
        SYS_PLUGIN_FUNCTION findClose = slotFunction(plugin.table, kFindClose);
        r = findClose != nullptr ? callPlugin(findClose, plugin.instance, record->enumeration) : ZET_W_NOT_SUPPORTED;
    }
    // The record is gone whatever the plug-in answered.
    accessObjectClosed(record->dataManagerId);
    // Freed last, because the enumeration and the generation are read from it above.
    Pfree(record);
    return r;
}

} // extern "C"
