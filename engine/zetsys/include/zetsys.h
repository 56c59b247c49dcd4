/*
 * libZetsys: the engine's functional layers. Value objects that travel between the engine and
 * its detection plug-ins, the layers that dispatch detection work to the plug-ins of each loaded
 * generation, the access layer over access elements, and the shared read-only mappings of the
 * signature files the plug-ins read. Everything is exported with C linkage, because the
 * coordinator and the plug-ins (through the kit's bridge) call these names directly.
 *
 * Calls between PE code and this library are cdecl with integer, pointer and u64 arguments
 * only and a 32-bit result code; no structure crosses by value.
 */
#ifndef ZETSYS_H
#define ZETSYS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Keeps a name in the library's dynamic symbol table even when the build hides symbols by default.
   A function declared without it could then not be called by name from outside. */
#define ZETSYS_EXPORT __attribute__((visibility("default")))

typedef uint32_t ZETRESULT;

/* ---- Value objects ---------------------------------------------------------- */

#define ZETFWDAT_OBJECT_MARK 0x345FEA12u
/* The object's own keys lie at 0xFFFF0000 and up but below the filter range: 0xFFFF0003 is less
   than 0xFFFFF000, so ZETFWDAT_IS_FILTER_ITEM_KEY is false for it and it can be looked up like an
   ordinary key. */
#define ZETFWDAT_KEY_OBJECT_TYPE 0xFFFF0003u
#define ZETFWDAT_KEY_DATAMANAGER_ID 0xFFFF0004u
#define ZETFWDAT_KEY_OPEN_ENUMERATIONS 0xFFFF0000u
#define ZETFWDAT_KEY_MAIN_PRODUCT_ID 0x01020020u
#define ZETFWDAT_KEY_PRODUCT_ID_ALIAS 0x01020021u
#define ZETFWDAT_FILTER_ALL 0xFFFFF000u
#define ZETFWDAT_FILTER_NON_PERSISTENT 0xFFFFF001u
/* The top 4096 values of the key space are set aside for filters, so a key at or above 0xFFFFF000
   cannot name a stored value in an enumeration. The cast comes first so that a negative int
   compares as a large unsigned number: -1 becomes 0xFFFFFFFF and counts as a filter. */
#define ZETFWDAT_IS_FILTER_ITEM_KEY(key) ((uint32_t)(key) >= 0xFFFFF000u)
/* Bit 0 of the flags given when a value is stored. A caller that passes 0 gets a value that
   ZETFWDAT_DestroyNonPersistentValues is meant to remove. */
#define ZETFWDAT_FLAG_PERSISTENT 1u

/* The callback gets one 32-bit word, not the value's address or its size. It suits values whose
   first word is itself a handle or a pointer to something that must be released. */
typedef void (*ZETFWDAT_DESTROY)(uint32_t firstWord);
typedef int (*ZETFWDAT_SELECT)(uint32_t key, const void* value, uint32_t size);

/* The links are embedded in what they chain. The same type serves as the head of a slot's node
   list, as the head of an object's free list and as the first member of each node. */
typedef struct ZETFWDAT_LINKS {
    struct ZETFWDAT_LINKS* next;
    struct ZETFWDAT_LINKS* prev;
} ZETFWDAT_LINKS;

/* One stored value: eight words. A multi-value slot has size 0xFFFFFFFF, its key in the
 * second word and its node list head in the third and fourth. */
typedef struct ZETFWDAT_VALUE {
    /* This word decides which arm of the union is valid, so read it before touching u. The key is
       in a different place in each: the third word of the record for a single value, the second
       for a multi-value slot. Reading a multi-value slot as a single value would take its key for
       flags. */
    uint32_t size;
    union {
        struct {
            uint32_t flags;
            uint32_t Key;
            ZETFWDAT_DESTROY Destroy;
            /* Four words hold 16 bytes. Size is a separate field and can be larger than that, so
               do not take the length of this array for the length of the value. */
            uint32_t data[4];
        } single;
        struct {
            uint32_t Key;
            ZETFWDAT_LINKS list;
            /* Padding that keeps the two arms equally long: 1 + 2 + 4 words here against 1 + 1 + 1
               + 4 above. With the size word that makes the eight words, 32 bytes when pointers
               take four. */
            uint32_t unused[4];
        } EnumeratedValue;
    } u;
} ZETFWDAT_VALUE;

/* The links must stay the first member: a list position is a pointer to links, and only at offset
   0 does that pointer also address the node. */
typedef struct ZETFWDAT_NODE {
    ZETFWDAT_LINKS links;
    ZETFWDAT_VALUE value;
} ZETFWDAT_NODE;

typedef struct ZETFWDAT_OBJECT {
    uint32_t mark;
    /* Ties the object to one loaded generation. Layer calls that receive only an object can find
       the right plug-ins through this identifier, so it has to match the identifier in the
       generation's list element. */
    uint32_t dataManagerId;
    uint32_t accessPluginId;
    const void* accessTable;
    void* lock; /* CRITICAL_SECTION */
    void* accessInstance;
    uint32_t NumberOfBlks;
    uint32_t segmentCount;
    /* The count and the list below describe the same spare nodes and have to change together. */
    uint32_t freeNodeCount;
    ZETFWDAT_LINKS freeNodes;
    /* Trailing array declared with one element but meant to hold segmentCount pointers. sizeof
       already covers the first, so an object with 4 segments needs room for 3 more pointers behind
       the structure. Nothing may be added after this member. */
    ZETFWDAT_VALUE* segments[1];
} ZETFWDAT_OBJECT;

/* The cursor of one enumeration. Its position is a segment and a slot, and inside a multi-value
   slot also a place in that slot's node list, which is why one key can come up several times
   before the cursor moves on. */
typedef struct ZETFWDAT_BLK {
    ZETFWDAT_OBJECT* hObject;
    uint32_t Filter;
    uint32_t nonPersistentOnly;
    uint32_t Key;
    uint32_t segment;
    uint32_t slot;
    uint32_t inList;
    ZETFWDAT_LINKS* listHead;
    /* Points into the object's own nodes, so removing a node by another route while the cursor
       stands on it would leave this pointer stale. ZETFWDAT_ClearCurrentValue takes the cursor
       itself for that reason. */
    ZETFWDAT_LINKS* listPosition;
    ZETFWDAT_VALUE* ActualEnumeratedValue;
    uint32_t ended;
} ZETFWDAT_BLK;

/* The object comes back through the last argument and is given up with ZETFWDAT_DestroyObject. In
   the benchmark a capacity of 65536 goes with keys up to 0xFFFF. */
ZETSYS_EXPORT ZETRESULT ZETFWDAT_CreateObject(
    uint32_t capacity, uint32_t objectType, uint32_t dataManagerId, ZETFWDAT_OBJECT** object);
ZETSYS_EXPORT ZETRESULT ZETFWDAT_DestroyObject(ZETFWDAT_OBJECT* object);
/* The size is in bytes. The destroy callback may be null for plain data, as in the benchmark,
   where nothing has to be released with the value. */
ZETSYS_EXPORT ZETRESULT ZETFWDAT_SetValue(ZETFWDAT_OBJECT* object, uint32_t key, const void* value, uint32_t size,
    ZETFWDAT_DESTROY destroy, uint32_t flags);
ZETSYS_EXPORT ZETRESULT ZETFWDAT_SetValueUnsafe(ZETFWDAT_OBJECT* object, uint32_t key, const void* value,
    uint32_t size, ZETFWDAT_DESTROY destroy, uint32_t flags);
/* The size argument is a pointer: the caller puts the room in its buffer there before the call.
   Set it again before each call when one variable is reused. */
ZETSYS_EXPORT ZETRESULT ZETFWDAT_GetValue(ZETFWDAT_OBJECT* object, uint32_t key, void* buffer, uint32_t* size);
ZETSYS_EXPORT ZETRESULT ZETFWDAT_ClearValue(ZETFWDAT_OBJECT* object, uint32_t key);
ZETSYS_EXPORT ZETRESULT ZETFWDAT_AddValue(ZETFWDAT_OBJECT* object, uint32_t key, const void* value, uint32_t size,
    ZETFWDAT_DESTROY destroy, uint32_t flags);
ZETSYS_EXPORT ZETRESULT ZETFWDAT_AddValueUnsafe(ZETFWDAT_OBJECT* object, uint32_t key, const void* value,
    uint32_t size, ZETFWDAT_DESTROY destroy, uint32_t flags);
/* Start of an enumeration. The key may be an ordinary key or one of the filter values, and the
   block handed out is passed to the calls below until ZETFWDAT_FindCloseValue ends it. Test for
   the end with ZETFWDAT_FindFoundEndValue before asking for the current value. */
ZETSYS_EXPORT ZETRESULT ZETFWDAT_FindFirstValue(ZETFWDAT_OBJECT* object, uint32_t key, ZETFWDAT_BLK** block);
ZETSYS_EXPORT ZETRESULT ZETFWDAT_FindNextValue(ZETFWDAT_BLK* block);
ZETSYS_EXPORT int ZETFWDAT_FindFoundEndValue(const ZETFWDAT_BLK* block);
ZETSYS_EXPORT ZETRESULT ZETFWDAT_GetCurrentValue(ZETFWDAT_BLK* block, uint32_t* key, void* buffer, uint32_t* size);
ZETSYS_EXPORT ZETRESULT ZETFWDAT_ClearCurrentValue(ZETFWDAT_BLK* block);
ZETSYS_EXPORT ZETRESULT ZETFWDAT_FindCloseValue(ZETFWDAT_BLK* block);
/* The selector sees the key, the value and its size, so a caller can choose by content as well as
   by key. The destination is the first argument, as in memcpy. */
ZETSYS_EXPORT ZETRESULT ZETFWDAT_CopyValues(
    ZETFWDAT_OBJECT* destination, ZETFWDAT_OBJECT* source, ZETFWDAT_SELECT select);
ZETSYS_EXPORT ZETRESULT ZETFWDAT_DestroyNonPersistentValues(ZETFWDAT_OBJECT* object);
ZETSYS_EXPORT void ReleaseValueSegments(ZETFWDAT_OBJECT* object);

/* ---- Functional layers: plug-in generations and client instances ------------ */

#define SYS_KIND_GENERATION 0x10000015u

/* Layer type codes (also the layers' bits in the coordinator's subsystem mask). */
#define SYS_TYPE_SIGC 1u
/* The codes are powers of two so that several layers fit in one mask: access and analyzer together
   are 4 + 8 = 12, and the six layers together are 63. */
#define SYS_TYPE_ID 2u
#define SYS_TYPE_ACCESS 4u
#define SYS_TYPE_ANALYZER 8u
#define SYS_TYPE_ALGRM 16u
#define SYS_TYPE_ACTUATOR 32u

/* Configuration items that carry the handles of a client's layers, and its generation's
 * system-configuration object. */
#define SYS_ITEM_ID ((uint32_t)-1)
/* The negative numbers become the top of the unsigned range: this one is 0xFFFFFFFE, and the last
   in the list, -8, is 0xFFFFFFF8. They are configuration items, not value-object keys, although
   the filter test would accept the same numbers. */
#define SYS_ITEM_ACCESS ((uint32_t)-2)
/* The items do not follow the order of the type codes: SIGC is type 1 but item -3, while ID is
   type 2 but item -1. One cannot be computed from the other, so a mapping has to name each pair. */
#define SYS_ITEM_SIGC ((uint32_t)-3)
#define SYS_ITEM_XS ((uint32_t)-4)
#define SYS_ITEM_ALGRM ((uint32_t)-5)
#define SYS_ITEM_ANALYZER ((uint32_t)-6)
#define SYS_ITEM_ACTUATOR ((uint32_t)-7)
#define SYS_ITEM_SYSCONFIG ((uint32_t)-8)

/* An untyped table entry. It must be cast to the exact signature of its slot before the call, as
   the benchmark does with slot 0 of the analysis plug-in; the compiler cannot notice a wrong cast. */
typedef void* SYS_PLUGIN_FUNCTION;

/* One plug-in of a generation: the word for its module and the function table taken from it. The
   table is the plug-in's memory and is not to be used once the module is unloaded. */
typedef struct PLUG_SLOT {
    uint32_t module;
    uint32_t tableSize;
    SYS_PLUGIN_FUNCTION const* table;
} PLUG_SLOT;

/* Slots are reached through pointers, one per plug-in. The position in this array is also the
   index into the CLID_ARRAY of a client, so the two must keep the same order and length. */
typedef struct PLUG_ARRAY {
    uint32_t count;
    PLUG_SLOT** slots;
} PLUG_ARRAY;

/* The data manager's functions a layer calls, in this order. */
typedef struct DATAMNGR_FUNCTIONS {
    /* The table is a run of equal pointers filled from outside, so a field moved or inserted here
       shifts the ones behind it without a compile error. */
    SYS_PLUGIN_FUNCTION GetValue;
    SYS_PLUGIN_FUNCTION SetValue;
    SYS_PLUGIN_FUNCTION CreateObject;
    SYS_PLUGIN_FUNCTION DestroyObject;
    SYS_PLUGIN_FUNCTION FindFirstObject;
    SYS_PLUGIN_FUNCTION FindNextObject;
    SYS_PLUGIN_FUNCTION FindCloseObject;
    SYS_PLUGIN_FUNCTION GetCurrentObject;
    SYS_PLUGIN_FUNCTION FindFirstValue;
    SYS_PLUGIN_FUNCTION FindNextValue;
    SYS_PLUGIN_FUNCTION FindCloseValue;
    SYS_PLUGIN_FUNCTION GetCurrentValue;
    SYS_PLUGIN_FUNCTION DestroyObjectRecursively;
} DATAMNGR_FUNCTIONS;

/* One loaded generation as a layer sees it: its plug-ins, the loader they came from and the
   data-manager functions that belong to it. The identifier is the search key, and several
   generations can be linked at the same time. */
typedef struct PLUG_ARRAY_LIST_ELEM {
    PLUG_ARRAY* plugArray;
    void* loader; /* PELOAD_CONTEXT */
    int32_t references;
    uint32_t dataManagerId;
    DATAMNGR_FUNCTIONS dataManager;
    /* Here next comes before prev, while CLID_ARRAY_LIST_ELEM and SYSCFG_LIST_ELEM have them the
       other way round. List code written for one type cannot be reused for another by a cast. */
    struct PLUG_ARRAY_LIST_ELEM* next;
    struct PLUG_ARRAY_LIST_ELEM* prev;
} PLUG_ARRAY_LIST_ELEM;

/* A client's own instance words, one per plug-in. The benchmark takes instances[1] and passes it
   as the first argument of the plug-in's function, which is how one loaded plug-in tells its
   clients apart. */
typedef struct CLID_ARRAY {
    uint32_t count;
    uint32_t* instances;
} CLID_ARRAY;

/* The client's side of a loaded generation: the same identifier as in PLUG_ARRAY_LIST_ELEM joins
   the plug-ins there with the instances here. */
typedef struct CLID_ARRAY_LIST_ELEM {
    CLID_ARRAY* table;
    uint32_t dataManagerId;
    struct CLID_ARRAY_LIST_ELEM* prev;
    struct CLID_ARRAY_LIST_ELEM* next;
} CLID_ARRAY_LIST_ELEM;

typedef struct SYSCFG_LIST_ELEM {
    void* object;
    uint32_t dataManagerId;
    struct SYSCFG_LIST_ELEM* prev;
    struct SYSCFG_LIST_ELEM* next;
} SYSCFG_LIST_ELEM;

/* One client of one layer. It holds a list of plug-in instances per generation, and as plain words
   the handles of the other layers, which arrive through the SYS_ITEM configuration items. */
typedef struct SYS_CLID {
    CLID_ARRAY_LIST_ELEM* platforms;
    uint32_t access;
    uint32_t identification;
    uint32_t signatureCalculation;
    uint32_t analysis;
    uint32_t algorithm;
    uint32_t actuation;
    uint32_t crossSystemAccess;
    SYSCFG_LIST_ELEM* systemConfigurations;
} SYS_CLID;

typedef struct TECHNOLOGY_HANDLE {
    uint32_t technology;
    void* element;
} TECHNOLOGY_HANDLE;

/* A layer's lock and generation list travel together into the shared functions. */
typedef struct SYNC_ELEMENT* SYS_SYNC;
typedef void* SYS_CRITICAL_SECTION;

/* The last four arguments are addresses of the calling layer's own state, so the six layers share
   this code without sharing locks or counts. The new client comes back through the first argument. */
ZETSYS_EXPORT ZETRESULT Sys_InitClid(
    SYS_CLID** instance, SYS_SYNC* sync, int32_t* initialized, SYS_CRITICAL_SECTION* section, int32_t* count);
/* Takes the same layer state as Sys_InitClid but in another order: the section comes before the
   sync here and after the initialized flag there. Check the order when copying a call. */
ZETSYS_EXPORT ZETRESULT Sys_FreeClid(
    SYS_CLID* instance, SYS_CRITICAL_SECTION* section, SYS_SYNC* sync, int32_t* initialized, int32_t* count);
/* The first five arguments are those of a layer's own Update function; the layer adds its lock,
   its generation list and its type code. The meaning of the argument pointer depends on the kind. */
ZETSYS_EXPORT ZETRESULT Sys_Update(SYS_CLID* instance, uint32_t kind, void* argument, uint32_t word1,
    uint32_t word2, SYS_SYNC sync, PLUG_ARRAY_LIST_ELEM** list, uint32_t type);
ZETSYS_EXPORT ZETRESULT Sys_FreeFunctionality(SYS_CLID* instance, uint32_t kind, void* loader, uint32_t word1,
    uint32_t word2, SYS_SYNC sync, PLUG_ARRAY_LIST_ELEM** list, uint32_t type);
ZETSYS_EXPORT ZETRESULT Sys_SetConfig(SYS_CLID* instance, uint32_t item, uint32_t value, uint32_t size,
    uint32_t unused, SYS_SYNC sync, PLUG_ARRAY_LIST_ELEM** list, uint32_t type);
/* The value is an address here, while Sys_SetConfig takes the value itself as a 32-bit word. */
ZETSYS_EXPORT ZETRESULT Sys_GetConfig(SYS_CLID* instance, uint32_t item, void* value, uint32_t size, SYS_SYNC sync,
    PLUG_ARRAY_LIST_ELEM** list, uint32_t type);
/* The generic calls take no client. The object alone has to lead to the generation whose function
   is called, so it must carry a valid data-manager identifier. */
ZETSYS_EXPORT ZETRESULT Sys_GenericFindFirst(
    ZETFWDAT_OBJECT* object, uint32_t a, PLUG_ARRAY_LIST_ELEM** list, SYS_SYNC sync, uint32_t b);
ZETSYS_EXPORT ZETRESULT Sys_GenericFindNext(
    ZETFWDAT_OBJECT* object, uint32_t a, PLUG_ARRAY_LIST_ELEM** list, SYS_SYNC sync);
ZETSYS_EXPORT ZETRESULT Sys_GenericFindClose(
    ZETFWDAT_OBJECT* object, uint32_t a, PLUG_ARRAY_LIST_ELEM** list, SYS_SYNC sync);
ZETSYS_EXPORT ZETRESULT Sys_GenericGetCurrentObject(
    ZETFWDAT_OBJECT* object, uint32_t a, PLUG_ARRAY_LIST_ELEM** list, SYS_SYNC sync, uint32_t b);
ZETSYS_EXPORT ZETRESULT Sys_GenericGetValue(ZETFWDAT_OBJECT* object, uint32_t a, uint32_t b,
    PLUG_ARRAY_LIST_ELEM** list, SYS_SYNC sync, uint32_t c, uint32_t d);
/* List and sync close the argument list here, but in Sys_GenericFindFirst and Sys_GenericGetValue
   further words follow them. Compare the declarations before turning one call into another. */
ZETSYS_EXPORT ZETRESULT Sys_GenericFindFirstValue(
    ZETFWDAT_OBJECT* object, uint32_t a, uint32_t b, PLUG_ARRAY_LIST_ELEM** list, SYS_SYNC sync);
ZETSYS_EXPORT ZETRESULT Sys_GenericFindNextValue(
    ZETFWDAT_OBJECT* object, uint32_t a, PLUG_ARRAY_LIST_ELEM** list, SYS_SYNC sync);
ZETSYS_EXPORT ZETRESULT Sys_GenericFindCloseValue(
    ZETFWDAT_OBJECT* object, uint32_t a, PLUG_ARRAY_LIST_ELEM** list, SYS_SYNC sync);
ZETSYS_EXPORT ZETRESULT Sys_GenericGeCurrentValue(ZETFWDAT_OBJECT* object, uint32_t a, uint32_t b, uint32_t c,
    uint32_t d, PLUG_ARRAY_LIST_ELEM** list, SYS_SYNC sync);

ZETSYS_EXPORT ZETRESULT GetPluginArrayListElement(
    uint32_t dataManagerId, PLUG_ARRAY_LIST_ELEM** list, SYS_SYNC sync, PLUG_ARRAY_LIST_ELEM** element);
/* Gives back the two things a dispatching call needs: the plug-in's function table and this
   client's instance in that plug-in. The layer then calls a table slot with the instance as first
   argument, the same call the benchmark makes by hand. */
ZETSYS_EXPORT ZETRESULT FindClidAndPointerList(SYS_CLID* instance, SYS_SYNC sync, PLUG_ARRAY_LIST_ELEM** list,
    uint32_t dataManagerId, uint16_t slot, const ZETFWDAT_OBJECT* element, SYS_PLUGIN_FUNCTION const** table,
    uint32_t* pluginInstance);
ZETSYS_EXPORT ZETRESULT FindClidAndPointerListFromObjectInternal(SYS_CLID* instance, SYS_SYNC sync,
    PLUG_ARRAY_LIST_ELEM** list, uint32_t technology, int withElement, const ZETFWDAT_OBJECT* element,
    SYS_PLUGIN_FUNCTION const** table, uint32_t* pluginInstance);
ZETSYS_EXPORT ZETRESULT FindClidAndPointerListFromObject(SYS_CLID* instance, SYS_SYNC sync,
    PLUG_ARRAY_LIST_ELEM** list, uint32_t technology, const ZETFWDAT_OBJECT* element,
    SYS_PLUGIN_FUNCTION const** table, uint32_t* pluginInstance);
/* Has no technology argument, unlike the function above. The plug-in has to be determined from the
   element, which records its access plug-in next to its data-manager identifier. */
ZETSYS_EXPORT ZETRESULT FindClidAndAccessPointerListFromObject(SYS_CLID* instance, SYS_SYNC sync,
    PLUG_ARRAY_LIST_ELEM** list, const ZETFWDAT_OBJECT* element, SYS_PLUGIN_FUNCTION const** table,
    uint32_t* pluginInstance);
ZETSYS_EXPORT ZETRESULT GetDataFromObject(const ZETFWDAT_OBJECT* object, uint32_t* dataManagerId, uint32_t* slot);
/* The handle is handed out through the double pointer and goes back through
   ReleaseTechnologyHandle with the same client. */
ZETSYS_EXPORT ZETRESULT GetTechnologyHandle(SYS_CLID* instance, uint32_t technology, TECHNOLOGY_HANDLE** handle);
ZETSYS_EXPORT ZETRESULT ReleaseTechnologyHandle(SYS_CLID* instance, TECHNOLOGY_HANDLE* handle);

/* The three outputs match fields of PLUG_ARRAY_LIST_ELEM, so one call supplies what a new
   generation element needs apart from its loader, count and links. */
ZETSYS_EXPORT ZETRESULT CreateAndFillPlugArray(void* loader, uint32_t type, PLUG_ARRAY** array,
    uint32_t* dataManagerId, DATAMNGR_FUNCTIONS* dataManager);
ZETSYS_EXPORT ZETRESULT loadPlatform(void* loader, const char* moduleName, uint32_t type, PLUG_ARRAY* array);
ZETSYS_EXPORT void freePluginTable(PLUG_ARRAY* array, void* loader);
ZETSYS_EXPORT ZETRESULT UnloadPlugin(uint32_t a, uint32_t b, PLUG_SLOT* slot, void* loader);
/* Gets the list head itself and no sync, whereas GetPluginArrayListElement gets both the head's
   address and the sync. The caller must therefore see to it that the list does not change during
   the search. */
ZETSYS_EXPORT ZETRESULT SearchPlugArrayList(PLUG_ARRAY_LIST_ELEM* list, uint32_t key, PLUG_ARRAY_LIST_ELEM** found);

/* The plug-ins and the instance words are passed as a pair and matched by index; an array from one
   generation with instances from another would hand plug-ins the wrong instance. */
ZETSYS_EXPORT ZETRESULT initializeAllClidsFunction(PLUG_ARRAY* array, CLID_ARRAY* clids, void* loader, uint32_t type);
ZETSYS_EXPORT void configureCompleteAllClids(
    PLUG_ARRAY* array, CLID_ARRAY* clids, SYS_CLID* instance, uint32_t dataManagerId, uint32_t type);
ZETSYS_EXPORT ZETRESULT finalizeAllClids(PLUG_ARRAY* array, CLID_ARRAY* clids, uint32_t type);
ZETSYS_EXPORT void freeClidTable(CLID_ARRAY* clids);
ZETSYS_EXPORT void SetConfigAllClidFunction(
    PLUG_ARRAY* array, CLID_ARRAY* clids, uint32_t item, uint32_t value, uint32_t size, uint32_t type);
/* A value is set in all plug-ins but read from one, so this has a result code and an output
   address where SetConfigAllClidFunction returns nothing. */
ZETSYS_EXPORT ZETRESULT GetConfigOneClidFunction(
    PLUG_ARRAY* array, CLID_ARRAY* clids, uint32_t item, void* value, uint32_t size, uint32_t type);
ZETSYS_EXPORT CLID_ARRAY_LIST_ELEM* GetClidArrayListElem(SYS_CLID* instance, uint32_t dataManagerId);
ZETSYS_EXPORT void FreeClidArrayListElem(CLID_ARRAY_LIST_ELEM* element);
/* Takes an element of the plug-in list, not of the client's instance list, in spite of the name it
   shares with FreeClidArrayListElem. */
ZETSYS_EXPORT void FreeClidArrayListNode(PLUG_ARRAY_LIST_ELEM* element);
ZETSYS_EXPORT ZETRESULT AnadeSysCfg(SYS_CLID* instance, void* object);
/* Returns the object itself, not the list element around it. The search key is the generation's
   data-manager identifier, so a client with several generations has a separate configuration
   object for each. */
ZETSYS_EXPORT void* BuscaSysCfgByRaradavID(SYS_CLID* instance, uint32_t dataManagerId);
ZETSYS_EXPORT void FreeClidSysCfgList(SYS_CLID* instance);
/* Same four addresses in the same order as in Sys_InitClid, without the client. */
ZETSYS_EXPORT ZETRESULT OneTimeInit(
    SYS_SYNC* sync, int32_t* initialized, SYS_CRITICAL_SECTION* section, int32_t* count);
/* ---- Signature-file mappings -------------------------------------------------- */

typedef struct SIGFILE_ENTRY {
    uint32_t fileType;
    /* A borrowed pointer: the caller keeps the string alive while the entry is in use. */
    const char* path;
    uint32_t bodySize;
} SIGFILE_ENTRY;

typedef struct SIGFILE_SET {
    uint32_t reserved;
    uint32_t count;
    const SIGFILE_ENTRY* entries;
} SIGFILE_SET;

/* The mapped counterpart of SIGFILE_ENTRY: the type is kept, and a read-only view with its length
   takes the place of the path, so a plug-in needs no file access of its own. */
typedef struct SIGFILE_MAPPED_ENTRY {
    uint32_t fileType;
    const void* view;
    uint32_t size;
} SIGFILE_MAPPED_ENTRY;

typedef struct SIGFILE_MAPPED_SET {
    uint32_t magic;
    uint32_t count;
    SIGFILE_MAPPED_ENTRY* entries;
} SIGFILE_MAPPED_SET;

/* Owns one shared mapping. The three arrays run in parallel with count entries each, so files[i],
   mappings[i] and views[i] belong to the same file. The reference count lets several users share
   the views, which must stay mapped until the last one is done. */
typedef struct SIGFILE_MEM {
    uint32_t magic;
    uint32_t count;
    uint32_t references;
    void** files;
    void** mappings;
    const void** views;
    /* Embedded by value, so a pointer to it is good only as long as the whole record is. */
    SIGFILE_MAPPED_SET mapped;
} SIGFILE_MEM;

/* Opaque to callers. Keys and values pass through the iteration callback as 32-bit words, and the
   stop argument lets the callback end the walk early. */
typedef struct DICTIONARY* SYS_DICTIONARY;
typedef ZETRESULT (*PDICTIONARY_ITERATE)(
    SYS_DICTIONARY dictionary, uint32_t key, uint32_t value, void* context, int* stop);

ZETSYS_EXPORT extern SYS_DICTIONARY g_MappedUpdateFilesDict;

/* Returns a pointer instead of a result code. The magic number given here is also an argument of
   SigFileUnload and is stored in the record, so load and unload have to use the same one. */
ZETSYS_EXPORT SIGFILE_MAPPED_SET* SigFileLoad(const SIGFILE_SET* set, uint32_t magic);
ZETSYS_EXPORT ZETRESULT SigFileUnload(SYS_DICTIONARY dictionary, uint32_t magic, SIGFILE_MEM* record);
ZETSYS_EXPORT ZETRESULT SigFileUnloadAll(void);
/* Unmapping needs the handle and view arrays inside the record, so it has to come before
   SigFileFreeMem gives the record up. */
ZETSYS_EXPORT void UnMapSigFile(SIGFILE_MEM* record);
ZETSYS_EXPORT void SigFileFreeMem(SIGFILE_MEM* record);
ZETSYS_EXPORT int SigFilesCompareFunction(uint32_t a, uint32_t b, void* context);
ZETSYS_EXPORT ZETRESULT UpdateSigfileFunction(
    PLUG_ARRAY* array, CLID_ARRAY* clids, SIGFILE_MAPPED_SET* mapped, uint32_t magic, uint32_t type);
ZETSYS_EXPORT ZETRESULT PDICTIONARY_IterateAllItems(
    SYS_DICTIONARY dictionary, PDICTIONARY_ITERATE function, void* context);
ZETSYS_EXPORT int PDICTIONARY_CompareFunction(uint32_t a, uint32_t b, void* context);

ZETSYS_EXPORT int DllMain(void* module, uint32_t reason, void* reserved);
ZETSYS_EXPORT int LinuxInit(void);
ZETSYS_EXPORT int LinuxFree(void);

/* ---- Layer fronts ----------------------------------------------------------------- */

typedef struct ACCESS_CLID_NODE {
    SYS_CLID* instance;
    struct ACCESS_CLID_NODE* next;
} ACCESS_CLID_NODE;

/* FindNext and FindClose receive this record but no identifier or parent. It therefore keeps what
   is needed to reach the same plug-in of the same generation again, along with the plug-in's own
   enumeration. */
typedef struct ACCESS_FIND_RECORD {
    uint32_t identifier;
    void* enumeration;
    uint32_t dataManagerId;
} ACCESS_FIND_RECORD;

ZETSYS_EXPORT extern ACCESS_CLID_NODE* g_AccessClidList;
ZETSYS_EXPORT extern SYS_CLID* g_AccessClid;

/* Declares six functions per layer. The prefix brings its own underscore: ANALYZER_ gives
   ANALYZER_Update. The uses below carry no semicolon because the last declaration in the macro
   already ends with one. */
#define ZETSYS_DECLARE_LIFECYCLE(PREFIX)                                                                            \
    ZETSYS_EXPORT ZETRESULT PREFIX##Initialize(SYS_CLID** instance);                                                 \
    ZETSYS_EXPORT ZETRESULT PREFIX##Finalize(SYS_CLID* instance);                                                    \
    ZETSYS_EXPORT ZETRESULT PREFIX##SetConfig(SYS_CLID* instance, uint32_t item, uint32_t value, uint32_t size);    \
    ZETSYS_EXPORT ZETRESULT PREFIX##GetConfig(SYS_CLID* instance, uint32_t item, void* value, uint32_t size);       \
    ZETSYS_EXPORT ZETRESULT PREFIX##Update(                                                                          \
        SYS_CLID* instance, uint32_t kind, void* argument, uint32_t word1, uint32_t word2);                          \
    ZETSYS_EXPORT ZETRESULT PREFIX##FreeFunctionality(                                                               \
        SYS_CLID* instance, uint32_t kind, void* loader, uint32_t word1, uint32_t word2);

ZETSYS_DECLARE_LIFECYCLE(SIGC_)
ZETSYS_DECLARE_LIFECYCLE(ID_)
ZETSYS_DECLARE_LIFECYCLE(ACCESS_)
ZETSYS_DECLARE_LIFECYCLE(ANALYZER_)
ZETSYS_DECLARE_LIFECYCLE(ALGRM_)
ZETSYS_DECLARE_LIFECYCLE(ACTUATOR_)

#define ZETSYS_DECLARE_CONFIG_ENUMERATIONS(PREFIX)                                                                  \
    ZETSYS_EXPORT ZETRESULT PREFIX##FindFirstValue(SYS_CLID*, ZETFWDAT_OBJECT* o, uint32_t a, uint32_t b);          \
    ZETSYS_EXPORT ZETRESULT PREFIX##FindNextValue(SYS_CLID*, ZETFWDAT_OBJECT* o, uint32_t a);                       \
    ZETSYS_EXPORT ZETRESULT PREFIX##FindCloseValue(SYS_CLID*, ZETFWDAT_OBJECT* o, uint32_t a);                      \
    ZETSYS_EXPORT ZETRESULT PREFIX##GetCurrentValue(                                                                 \
        SYS_CLID*, ZETFWDAT_OBJECT* o, uint32_t a, uint32_t b, uint32_t c, uint32_t d);                              \
    ZETSYS_EXPORT ZETRESULT PREFIX##GetValue(SYS_CLID*, ZETFWDAT_OBJECT* o, uint32_t a, uint32_t b, uint32_t c,     \
        uint32_t d);                                                                                                 \
    ZETSYS_EXPORT ZETRESULT PREFIX##FindFirstObject(SYS_CLID*, ZETFWDAT_OBJECT* o, uint32_t a, uint32_t b);         \
    ZETSYS_EXPORT ZETRESULT PREFIX##FindNextObject(SYS_CLID*, ZETFWDAT_OBJECT* o, uint32_t a);                      \
    ZETSYS_EXPORT ZETRESULT PREFIX##FindCloseObject(SYS_CLID*, ZETFWDAT_OBJECT* o, uint32_t a);                     \
    ZETSYS_EXPORT ZETRESULT PREFIX##GetCurrentObject(SYS_CLID*, ZETFWDAT_OBJECT* o, uint32_t a, uint32_t b);

ZETSYS_DECLARE_CONFIG_ENUMERATIONS(ANALYZER_AnalysisConfig)
ZETSYS_DECLARE_CONFIG_ENUMERATIONS(ACTUATOR_ActuationConfig)

ZETSYS_EXPORT ZETRESULT ID_GetTechnologyHandle(SYS_CLID* instance, uint32_t technology, TECHNOLOGY_HANDLE** handle);
ZETSYS_EXPORT ZETRESULT ID_ReleaseTechnologyHandle(SYS_CLID* instance, TECHNOLOGY_HANDLE* handle);
ZETSYS_EXPORT ZETRESULT SIGC_GetTechnologyHandle(SYS_CLID* instance, uint32_t technology, TECHNOLOGY_HANDLE** handle);
ZETSYS_EXPORT ZETRESULT SIGC_ReleaseTechnologyHandle(SYS_CLID* instance, TECHNOLOGY_HANDLE* handle);
ZETSYS_EXPORT ZETRESULT ALGRM_GetTechnologyHandle(SYS_CLID* instance, uint32_t technology, TECHNOLOGY_HANDLE** handle);
ZETSYS_EXPORT ZETRESULT ALGRM_ReleaseTechnologyHandle(SYS_CLID* instance, TECHNOLOGY_HANDLE* handle);
/* Calls that run a chosen technology take a handle from the layer's GetTechnologyHandle.
   ANALYZER_Analyze and ACTUATOR_Actuate take none and work from the element. */
ZETSYS_EXPORT ZETRESULT SIGC_GetSignature(SYS_CLID* instance, TECHNOLOGY_HANDLE* handle, ZETFWDAT_OBJECT* element, uint32_t a, uint32_t b, uint32_t c);
ZETSYS_EXPORT ZETRESULT ID_CalculateInformation(SYS_CLID* instance, TECHNOLOGY_HANDLE* handle, ZETFWDAT_OBJECT* element, uint32_t a, uint32_t b, uint32_t c);
ZETSYS_EXPORT ZETRESULT ID_GetFirstInformation(SYS_CLID* instance, TECHNOLOGY_HANDLE* handle, ZETFWDAT_OBJECT* element, uint32_t a, uint32_t b);
ZETSYS_EXPORT ZETRESULT ID_GetNextInformation(SYS_CLID* instance, TECHNOLOGY_HANDLE* handle, uint32_t a);
ZETSYS_EXPORT ZETRESULT ID_GetCloseInformation(SYS_CLID* instance, TECHNOLOGY_HANDLE* handle, uint32_t a);
ZETSYS_EXPORT ZETRESULT ID_GetEnumerationInfo(SYS_CLID* instance, TECHNOLOGY_HANDLE* handle, uint32_t a, uint32_t b, uint32_t c);
ZETSYS_EXPORT ZETRESULT ALGRM_Detect(SYS_CLID* instance, TECHNOLOGY_HANDLE* handle, ZETFWDAT_OBJECT* element, uint32_t a, uint32_t b, uint32_t c);
/* The benchmark passes the configuration object, a callback, 0 and the address of a state word,
   with each pointer turned into a 32-bit word first. */
ZETSYS_EXPORT ZETRESULT ANALYZER_Analyze(SYS_CLID* instance, ZETFWDAT_OBJECT* element, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
ZETSYS_EXPORT ZETRESULT ACTUATOR_Actuate(SYS_CLID* instance, ZETFWDAT_OBJECT* element, uint32_t value);
/* The configuration is created for an element, so the element has to be open first. Give it back
   with ANALYZER_AnalysisConfigFree before the element is closed, as the benchmark does. */
ZETSYS_EXPORT ZETRESULT ANALYZER_AnalysisConfigCreate(SYS_CLID*, ZETFWDAT_OBJECT* element, ZETFWDAT_OBJECT** object);
ZETSYS_EXPORT ZETRESULT ACTUATOR_ActuationConfigCreate(SYS_CLID*, ZETFWDAT_OBJECT* element, uint32_t value, ZETFWDAT_OBJECT** object);
ZETSYS_EXPORT ZETRESULT ANALYZER_AnalysisConfigSetItem(SYS_CLID*, ZETFWDAT_OBJECT* object, uint32_t item, const void* value, uint32_t size);
ZETSYS_EXPORT ZETRESULT ACTUATOR_ActuationConfigSetItem(SYS_CLID*, ZETFWDAT_OBJECT* object, uint32_t item, const void* value, uint32_t size);
ZETSYS_EXPORT ZETRESULT ANALYZER_AnalysisConfigGetItem(SYS_CLID*, ZETFWDAT_OBJECT* object, uint32_t item, void* buffer, uint32_t* size);
ZETSYS_EXPORT ZETRESULT ACTUATOR_ActuationConfigGetItem(SYS_CLID*, ZETFWDAT_OBJECT* object, uint32_t item, void* buffer, uint32_t* size);
ZETSYS_EXPORT ZETRESULT ANALYZER_AnalysisConfigFree(SYS_CLID*, ZETFWDAT_OBJECT* object);
ZETSYS_EXPORT ZETRESULT ACTUATOR_ActuationConfigFree(SYS_CLID*, ZETFWDAT_OBJECT* object);
ZETSYS_EXPORT ZETRESULT ACCESS_Reopen(SYS_CLID* instance, ZETFWDAT_OBJECT* element, uint32_t mode);
ZETSYS_EXPORT ZETRESULT ACCESS_Close(SYS_CLID* instance, ZETFWDAT_OBJECT* element);
/* The arguments follow fread, with the element in the stream's place. The amount done comes back
   separately from the result code, so a caller can tell a short read from a failed one. */
ZETSYS_EXPORT ZETRESULT ACCESS_Read(SYS_CLID* instance, void* buffer, uint64_t itemSize, uint64_t itemCount, ZETFWDAT_OBJECT* element, uint64_t* done);
/* Takes the address of a pointer, so the call can hand back a place to read from where ACCESS_Read
   fills the caller's buffer. */
ZETSYS_EXPORT ZETRESULT ACCESS_ReadPtr(SYS_CLID* instance, void** buffer, uint64_t itemSize, uint64_t itemCount, ZETFWDAT_OBJECT* element, uint64_t* done);
ZETSYS_EXPORT ZETRESULT ACCESS_Write(SYS_CLID* instance, const void* buffer, uint64_t itemSize, uint64_t itemCount, ZETFWDAT_OBJECT* element, uint64_t* done);
ZETSYS_EXPORT ZETRESULT ACCESS_Seek(SYS_CLID* instance, ZETFWDAT_OBJECT* element, uint64_t offset, uint32_t origin);
ZETSYS_EXPORT ZETRESULT ACCESS_Tell(SYS_CLID* instance, ZETFWDAT_OBJECT* element, uint64_t* position);
ZETSYS_EXPORT ZETRESULT ACCESS_Filelength(SYS_CLID* instance, ZETFWDAT_OBJECT* element, uint64_t* length);
ZETSYS_EXPORT ZETRESULT ACCESS_Chsize(SYS_CLID* instance, ZETFWDAT_OBJECT* element, uint64_t length);
ZETSYS_EXPORT ZETRESULT ACCESS_Locking(SYS_CLID* instance, ZETFWDAT_OBJECT* element, uint32_t a, uint32_t b);
ZETSYS_EXPORT ZETRESULT ACCESS_Delete(SYS_CLID* instance, ZETFWDAT_OBJECT* element);
ZETSYS_EXPORT ZETRESULT ACCESS_Flush(SYS_CLID* instance, ZETFWDAT_OBJECT* element);
ZETSYS_EXPORT ZETRESULT ACCESS_ReleaseAccessElement(SYS_CLID* instance, ZETFWDAT_OBJECT* element);
ZETSYS_EXPORT ZETRESULT ACCESS_SetValue(SYS_CLID* instance, ZETFWDAT_OBJECT* element, uint32_t key, const void* value, uint32_t size, ZETFWDAT_DESTROY destroy, uint32_t flags);
ZETSYS_EXPORT ZETRESULT ACCESS_GetValue(SYS_CLID* instance, ZETFWDAT_OBJECT* element, uint32_t key, void* buffer, uint32_t* size);
ZETSYS_EXPORT ZETRESULT ACCESS_ClearValue(SYS_CLID* instance, ZETFWDAT_OBJECT* element, uint32_t key);
ZETSYS_EXPORT ZETRESULT ACCESS_AddValue(SYS_CLID* instance, ZETFWDAT_OBJECT* element, uint32_t key, const void* value, uint32_t size, ZETFWDAT_DESTROY destroy, uint32_t flags);
ZETSYS_EXPORT ZETRESULT ACCESS_FindFirstValue(SYS_CLID* instance, ZETFWDAT_OBJECT* element, uint32_t key, void** enumeration);
ZETSYS_EXPORT ZETRESULT ACCESS_FindNextValue(SYS_CLID* instance, ZETFWDAT_OBJECT* element, void* enumeration);
ZETSYS_EXPORT ZETRESULT ACCESS_FindCloseValue(SYS_CLID* instance, ZETFWDAT_OBJECT* element, void* enumeration);
ZETSYS_EXPORT ZETRESULT ACCESS_GetCurrentValue(SYS_CLID* instance, ZETFWDAT_OBJECT* element, void* enumeration, uint32_t* key, void* buffer, uint32_t* size);
ZETSYS_EXPORT ZETRESULT ACCESS_ClearCurrentValue(SYS_CLID* instance, ZETFWDAT_OBJECT* element, void* enumeration);
/* What the parameters point to depends on the identifier. The parent is null for an element that
   lies in no other, such as the memory buffer in the benchmark. */
ZETSYS_EXPORT ZETRESULT ACCESS_Open(SYS_CLID* instance, uint32_t identifier, ZETFWDAT_OBJECT* parent, void* parameters, ZETFWDAT_OBJECT** element);
ZETSYS_EXPORT ZETRESULT ACCESS_Dup(SYS_CLID* instance, ZETFWDAT_OBJECT* source, ZETFWDAT_OBJECT** element);
/* The first match arrives together with the record, so a loop handles that element before its
   first ACCESS_FindNext and ends with ACCESS_FindClose. */
ZETSYS_EXPORT ZETRESULT ACCESS_FindFirst(SYS_CLID* instance, uint32_t identifier, ZETFWDAT_OBJECT* parent, void* parameters, ACCESS_FIND_RECORD** record, ZETFWDAT_OBJECT** element);
ZETSYS_EXPORT ZETRESULT ACCESS_FindNext(SYS_CLID* instance, ACCESS_FIND_RECORD* record, ZETFWDAT_OBJECT** element);
ZETSYS_EXPORT ZETRESULT ACCESS_FindClose(SYS_CLID* instance, ACCESS_FIND_RECORD* record);
/* Elements and find records handed out from the generation of this data-manager identifier
 * and not yet closed or released; a generation is in use while this is not 0. */
ZETSYS_EXPORT uint32_t ACCESS_GetOpenObjects(uint32_t dataManagerId);
ZETSYS_EXPORT uint32_t SYS_GetVersion(void);
ZETSYS_EXPORT uint32_t SYS_GetMinorVersion(void);


/* ---- Virtual files: stream-style calls over access elements --------------------- */

typedef ZETFWDAT_OBJECT VFILE;

/* What VFileFindFirst hands out; freed by VFileFindClose. */
typedef struct VFILE_FIND {
    SYS_CLID* instance;
    /* Two enumerations can be open at once, an outer one and an inner one, with the opened element
       between them. Closing the listing has to release the inner one first, then the element, then
       the outer one. */
    ACCESS_FIND_RECORD* outerRecord;
    ZETFWDAT_OBJECT* outerElement;
    ZETFWDAT_OBJECT* opened;
    ACCESS_FIND_RECORD* innerRecord;
    ZETFWDAT_OBJECT* current;
    uint32_t attributes;
    char name[260];
} VFILE_FIND;

typedef void (*VFILE_OBJECT_DESTROY)(uint32_t object);

/* The stream-style calls take no client, unlike the ACCESS functions they stand on. */
ZETSYS_EXPORT VFILE* VOpen(const char* path, const char* mode);
ZETSYS_EXPORT VFILE* VOpenMEM(void* buffer, uint32_t size);
ZETSYS_EXPORT uint32_t VReservaHandle(VFILE** file, uint32_t unused, uint32_t size);
ZETSYS_EXPORT VFILE* VDuplicateHandle(VFILE* file);
ZETSYS_EXPORT uint32_t VClose(VFILE* file);
ZETSYS_EXPORT uint32_t VRead(void* buffer, uint32_t itemSize, uint32_t itemCount, VFILE* file);
ZETSYS_EXPORT uint32_t VReadPtr(void** buffer, uint32_t itemSize, uint32_t itemCount, VFILE* file);
ZETSYS_EXPORT uint32_t VWrite(const void* buffer, uint32_t itemSize, uint32_t itemCount, VFILE* file);
/* Adds a byte count to VRead's arguments, so a caller need not work out the amount from the item
   size. */
ZETSYS_EXPORT uint32_t VReadRS(void* buffer, uint32_t itemSize, uint32_t itemCount, VFILE* file, uint32_t* bytes);
ZETSYS_EXPORT uint32_t VWriteRS(const void* buffer, uint32_t itemSize, uint32_t itemCount, VFILE* file, uint32_t* bytes);
ZETSYS_EXPORT uint32_t VSeek(VFILE* file, int32_t offset, uint32_t origin);
/* Signed 32 bits, so the largest position it can report is 2147483647. ACCESS_Tell and
   ACCESS_Filelength report 64-bit values for larger elements. */
ZETSYS_EXPORT int32_t VTell(VFILE* file);
ZETSYS_EXPORT int32_t VFilelength(VFILE* file);
ZETSYS_EXPORT uint32_t VChsize(VFILE* file, int32_t length);
ZETSYS_EXPORT uint32_t VChsizeHere(VFILE* file);
ZETSYS_EXPORT uint32_t VLocking(VFILE* file, uint32_t a, uint32_t b);
ZETSYS_EXPORT uint32_t VfileSuprimeBlk(VFILE* file, uint32_t offset, uint32_t length);
/* The file comes first here and the offset is part of the call, while VRead takes the buffer first
   and the file last. */
ZETSYS_EXPORT uint32_t LeeVBufferRS(VFILE* file, uint32_t offset, void* buffer, uint32_t size, uint32_t* done);
ZETSYS_EXPORT uint32_t LeeVBuffer(VFILE* file, uint32_t offset, void* buffer, uint32_t size);
ZETSYS_EXPORT uint32_t LeeVBufferE(VFILE* file, uint32_t offset, void* buffer, uint32_t size);
ZETSYS_EXPORT uint32_t LeerVPtrMallocFile(void** buffer, uint32_t* done, uint32_t size, VFILE* file, uint32_t offset);
ZETSYS_EXPORT uint32_t EscribeVBufferRS(VFILE* file, uint32_t offset, const void* buffer, uint32_t size, uint32_t* done);
ZETSYS_EXPORT uint32_t EscribeVBuffer(VFILE* file, uint32_t offset, const void* buffer, uint32_t size);
ZETSYS_EXPORT uint32_t VGetFileAttributes(VFILE* file);
ZETSYS_EXPORT const char* VGetPtrNameHVF(VFILE* file);
ZETSYS_EXPORT uint32_t SYS_VChmodExt(VFILE* file, uint32_t key, uint32_t* value, uint32_t set);
ZETSYS_EXPORT uint32_t SYS_VFSetInfoInt(VFILE* file, uint32_t key, uint32_t value);
ZETSYS_EXPORT uint32_t SYS_VFGetInfoInt(VFILE* file, uint32_t key, uint32_t* value);
/* Turns an object type into the pair of keys that the three object functions below expect, so
   callers need not know the keys. */
ZETSYS_EXPORT uint32_t GetObjectTypeKeys(uint32_t type, uint32_t* firstKey, uint32_t* secondKey);
/* The object is kept as one 32-bit word, and the destroy callback takes a word of the same width.
   SYS_VFGetObject returns an address, so its result has to be tested before it is read through. */
ZETSYS_EXPORT uint32_t SYS_VFCreateObject(
    VFILE* file, uint32_t firstKey, uint32_t secondKey, uint32_t object, VFILE_OBJECT_DESTROY destroy);
ZETSYS_EXPORT uint32_t* SYS_VFGetObject(VFILE* file, uint32_t firstKey, uint32_t secondKey);
ZETSYS_EXPORT uint32_t SYS_VFDestroyObject(VFILE* file, uint32_t firstKey, uint32_t secondKey);
ZETSYS_EXPORT uint32_t VFileFindFirst(const char* path, VFILE_FIND** listing);
ZETSYS_EXPORT uint32_t VFileFindNext(VFILE_FIND* listing);
ZETSYS_EXPORT uint32_t VFileFindGetInfo(VFILE_FIND* listing, uint32_t kind, void* buffer, uint32_t* size);
ZETSYS_EXPORT uint32_t VFileFindClose(VFILE_FIND* listing);
ZETSYS_EXPORT uint32_t VRename(void);
ZETSYS_EXPORT uint32_t VReopen(void);
ZETSYS_EXPORT uint32_t VSetFileAttributes(void);
ZETSYS_EXPORT uint32_t VFtime(void);
ZETSYS_EXPORT uint32_t VFileCpy(void);
ZETSYS_EXPORT uint32_t VMapHVF(void);
ZETSYS_EXPORT uint32_t VOpenMPLAT(void);
ZETSYS_EXPORT uint32_t PonerPathnameaVfile(void);
ZETSYS_EXPORT uint32_t VGetErrorHVF(void);
ZETSYS_EXPORT void VFDestroyAllObjects(void);
ZETSYS_EXPORT void VUnMapHVF(void);

/* ---- Compound-document streams over the access plug-in 0x10000010 --------------- */

typedef struct OLE2_FRAME OLE2_FRAME;

/* A document being listed: six words. */
typedef struct OLE2_CONTEXT {
    SYS_CLID* instance;          /* the file's access-layer instance */
    VFILE* file;                 /* the file holding the document; stays open */
    ZETFWDAT_OBJECT* current;    /* the entry last found */
    ACCESS_FIND_RECORD* listing; /* the enumeration of the storage being listed */
    OLE2_FRAME* stack;           /* the storages entered, innermost first; null at the root */
    uint32_t selector;           /* third word of the find parameters */
} OLE2_CONTEXT;

/* One entered storage. */
struct OLE2_FRAME {
    OLE2_FRAME* previous;
    /* While a storage is being listed, the context's listing belongs to that storage. The outer
       enumeration waits here so that leaving the storage can continue it where it stopped. */
    ACCESS_FIND_RECORD* enclosingListing;
    ZETFWDAT_OBJECT* storage;    /* the storage's opened element */
    ZETFWDAT_OBJECT* entry;      /* the enclosing storage's current entry: this storage's own */
};

/* Carries its own client, so reading and writing need the stream alone and not the context it was
   opened from. */
typedef struct OLE2_STREAM {
    ZETFWDAT_OBJECT* element;
    ZETFWDAT_OBJECT* entry;
    SYS_CLID* instance;
} OLE2_STREAM;

typedef struct OLE2_ENTRY_INFO {
    /* Compound-document entry names have at most 31 characters, so 32 bytes hold the longest one
       with its terminator at one byte per character. */
    char name[32];
    uint32_t kind;
    uint32_t size;
} OLE2_ENTRY_INFO;

ZETSYS_EXPORT extern const uint8_t ole2sig[8];
/* Gets no length, so the caller must supply enough readable bytes; the signature above is eight
   bytes long. */
ZETSYS_EXPORT uint32_t OLE2_file(const uint8_t* bytes);
ZETSYS_EXPORT OLE2_CONTEXT* OLE2_OpenOLE(VFILE* file);
ZETSYS_EXPORT void OLE2_Close(OLE2_CONTEXT* context);
ZETSYS_EXPORT uint32_t OLE2_FindFirstStream(OLE2_CONTEXT* context, OLE2_ENTRY_INFO* info);
ZETSYS_EXPORT uint32_t OLE2_FindNextStream(OLE2_CONTEXT* context, OLE2_ENTRY_INFO* info);
/* Acts on the entry last found, which must be a storage. Each storage entered adds a frame to the
   context's stack, and OLE2_SalDir takes the innermost one off, so the two calls have to balance. */
ZETSYS_EXPORT int32_t OLE2_EntraDir(OLE2_CONTEXT* context);
ZETSYS_EXPORT int32_t OLE2_SalDir(OLE2_CONTEXT* context);
ZETSYS_EXPORT int32_t OLE2_EntraDirID(OLE2_CONTEXT* context, uint32_t identifier);
/* Returns a stream for the OLE2 calls, to be closed with OLE2_CloseStream. OLE2_OpenStreamID
   returns a VFILE instead, which belongs to the V functions and to VClose. */
ZETSYS_EXPORT OLE2_STREAM* OLE2_OpenStream(OLE2_CONTEXT* context);
/* The context is read as an array of words: word 0 is the client, word 1 the file and word 5 the
   selector when pointers take four bytes. Reordering OLE2_CONTEXT would therefore break callers
   that the compiler cannot check. */
ZETSYS_EXPORT VFILE* OLE2_OpenStreamID(const uint32_t* contextWords, uint32_t identifier);
ZETSYS_EXPORT uint32_t OLE2_ReadStream(void* buffer, uint32_t count, OLE2_STREAM* stream);
ZETSYS_EXPORT uint32_t OLE2_WriteStream(const void* buffer, uint32_t count, OLE2_STREAM* stream);
ZETSYS_EXPORT uint32_t OLE2_SeekStream(OLE2_STREAM* stream, int32_t offset, uint32_t origin);
ZETSYS_EXPORT void OLE2_CloseStream(OLE2_STREAM* stream);
ZETSYS_EXPORT uint32_t OLE2_DeleteStream(void);
ZETSYS_EXPORT uint32_t OLE2_DeleteStreamID(void);

#ifdef __cplusplus
}
#endif

#endif
