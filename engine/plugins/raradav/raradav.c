/* The data manager: every object the engine and the plug-ins exchange is a value object of
 * libZetsys, made here with this copy's identifier so the layers can tell which generation owns
 * it. Objects made as children are freed with their parent. */
#include "../kitlib/kit.h"

#define INFO_IDENTIFIER 0u
#define INFO_LIVE_OBJECTS 1u
#define INFO_DATA_DATE 2u
#define INFO_MANAGER_DATE 3u

/* A coordinator instance's configuration object starts with the kit's lists: the code modules
 * to load and the signature sets to hand over, and the signature library's records. A client
 * that sets one of these items replaces its list. */
#define OBJECT_TYPE_SYSCONFIG 1000u
#define ITEM_CODE_MODULES 0x0102002Au
#define ITEM_SIGNATURE_SETS 0x0102002Bu
#define DEFAULT_SIGNATURE_SET 0x10000001u
#define VALUE_PERSISTENT 1u

/* The signature library (the RAS engine) is handed the records of this item when it is published;
 * with no record at all the publication fails, so every configuration starts with one global
 * record: flag 1, then 1, u16 1, and three unused bytes. */
#define ITEM_SIGNATURE_RECORDS 0x01020029u
static const u8 globalSignatureRecord[7] = {1, 1, 1, 0, 0, 0, 0};

static const char* const codeModules[] = {
    "HXACCESS.DLL",
    "HXIDENT.DLL",
    "HXSCAN.DLL",
#ifdef RARADAV_TEST_MODULES
    /* Test layouts put the scripted analysis and actuation plug-ins into the code container. */
    "HXTPLUG.DLL",
    "HXTPLUGA.DLL",
#endif
};

/* Every key of the engine fits: segments cover the whole 16-bit key space the engine uses. */
#define OBJECT_CAPACITY 65536u

typedef struct RECORD {
    KIT_OBJECT* object;
    KIT_OBJECT* parent;
    struct RECORD* next;
} RECORD;

typedef struct OBJECT_ENUM {
    KIT_OBJECT* parent;
    KIT_OBJECT* current;
} OBJECT_ENUM;

static u32 dataDate;
static u32 managerDate;
static u32 liveObjects;
static RECORD* records;
static kit_lock recordsLock;

static u32 identifier(void)
{
    return (u32)hx_image_base;
}

u32 DATAMNGR_SetInfo(u32 kind, const void* value, u32 size)
{
    if (kind != INFO_DATA_DATE && kind != INFO_MANAGER_DATE)
        return KIT_W_NOT_SUPPORTED;
    if (value == 0 || size < 4)
        return KIT_E_INVALID_PARAMETER;
    if (kind == INFO_DATA_DATE)
        dataDate = kit_read_u32(value);
    else
        managerDate = kit_read_u32(value);
    return KIT_OK;
}

u32 DATAMNGR_GetInfo(u32 kind, void* value, u32* size)
{
    u32 answer;
    if (kind == INFO_IDENTIFIER)
        answer = identifier();
    else if (kind == INFO_LIVE_OBJECTS)
        answer = liveObjects;
    else if (kind == INFO_DATA_DATE)
        answer = dataDate;
    else if (kind == INFO_MANAGER_DATE)
        answer = managerDate;
    else
        return KIT_W_NOT_SUPPORTED;
    if (size == 0)
        return KIT_E_INVALID_PARAMETER;
    if (value == 0 || *size < 4) {
        *size = 4;
        return KIT_W_BUFFER_TOO_SMALL;
    }
    kit_copy(value, &answer, 4);
    *size = 4;
    return KIT_OK;
}

static u32 seedSysConfig(KIT_OBJECT* object)
{
    for (u32 i = 0; i < sizeof codeModules / sizeof codeModules[0]; ++i) {
        u32 r = ZETFWDAT_AddValue(
            object, ITEM_CODE_MODULES, codeModules[i], kit_length(codeModules[i]) + 1, 0, VALUE_PERSISTENT);
        if (KIT_FAILED(r))
            return r;
    }
    u32 set = DEFAULT_SIGNATURE_SET;
    u32 r = ZETFWDAT_AddValue(object, ITEM_SIGNATURE_SETS, &set, 4, 0, VALUE_PERSISTENT);
    if (KIT_FAILED(r))
        return r;
    /* A single value, not a list: a client's own record replaces it as a plain setting would. */
    return ZETFWDAT_SetValue(
        object, ITEM_SIGNATURE_RECORDS, globalSignatureRecord, sizeof globalSignatureRecord, 0, VALUE_PERSISTENT);
}

static u32 create(KIT_OBJECT* parent, u32 type, KIT_OBJECT** object)
{
    if (object == 0)
        return KIT_E_INVALID_PARAMETER;
    *object = 0;
    RECORD* record = Pmalloc(sizeof(RECORD));
    if (record == 0)
        return KIT_E_NO_MEMORY;
    KIT_OBJECT* created = 0;
    u32 r = ZETFWDAT_CreateObject(OBJECT_CAPACITY, type, identifier(), &created);
    if (KIT_FAILED(r)) {
        Pfree(record);
        return r;
    }
    if (type == OBJECT_TYPE_SYSCONFIG) {
        r = seedSysConfig(created);
        if (KIT_FAILED(r)) {
            ZETFWDAT_DestroyObject(created);
            Pfree(record);
            return r;
        }
    }
    record->object = created;
    record->parent = parent;
    kit_lock_take(&recordsLock);
    record->next = records;
    records = record;
    ++liveObjects;
    kit_lock_give(&recordsLock);
    *object = created;
    return KIT_OK;
}

/* Takes the object's record out of the list; 0 when the object is not one of ours. */
static int forget(KIT_OBJECT* object)
{
    kit_lock_take(&recordsLock);
    for (RECORD** link = &records; *link != 0; link = &(*link)->next) {
        if ((*link)->object == object) {
            RECORD* gone = *link;
            *link = gone->next;
            --liveObjects;
            kit_lock_give(&recordsLock);
            Pfree(gone);
            return 1;
        }
    }
    kit_lock_give(&recordsLock);
    return 0;
}

static KIT_OBJECT* firstChild(KIT_OBJECT* parent, KIT_OBJECT* after)
{
    KIT_OBJECT* found = 0;
    kit_lock_take(&recordsLock);
    /* Newest first in the list; children are offered oldest first. */
    for (RECORD* r = records; r != 0; r = r->next) {
        if (r->parent != parent)
            continue;
        if (r->object == after)
            break;
        found = r->object;
    }
    kit_lock_give(&recordsLock);
    return found;
}

static KIT_OBJECT* anyChild(KIT_OBJECT* parent)
{
    KIT_OBJECT* found = 0;
    kit_lock_take(&recordsLock);
    for (RECORD* r = records; r != 0 && found == 0; r = r->next)
        if (r->parent == parent)
            found = r->object;
    kit_lock_give(&recordsLock);
    return found;
}

u32 DATAMNGR_CreateObject(u32 type, KIT_OBJECT** object)
{
    return create(0, type, object);
}

u32 DATAMNGR_CreateChildObject(KIT_OBJECT* parent, u32 type, KIT_OBJECT** object)
{
    if (parent == 0)
        return KIT_E_INVALID_PARAMETER;
    return create(parent, type, object);
}

u32 DATAMNGR_DestroyObject(KIT_OBJECT* object)
{
    if (object == 0)
        return KIT_E_INVALID_PARAMETER;
    if (!forget(object))
        return KIT_E_NOT_FOUND;
    return ZETFWDAT_DestroyObject(object);
}

u32 DATAMNGR_DestroyObjectRecursively(KIT_OBJECT* object)
{
    if (object == 0)
        return KIT_E_INVALID_PARAMETER;
    for (KIT_OBJECT* child = anyChild(object); child != 0; child = anyChild(object))
        DATAMNGR_DestroyObjectRecursively(child);
    return DATAMNGR_DestroyObject(object);
}

/* Object enumerations walk the children of a parent, oldest first. */
u32 DATAMNGR_FindFirstObject(KIT_OBJECT* parent, OBJECT_ENUM** enumeration, u32 reserved)
{
    (void)reserved;
    if (parent == 0 || enumeration == 0)
        return KIT_E_INVALID_PARAMETER;
    *enumeration = 0;
    KIT_OBJECT* first = firstChild(parent, 0);
    if (first == 0)
        return KIT_W_NO_MORE_ITEMS;
    OBJECT_ENUM* created = Pmalloc(sizeof(OBJECT_ENUM));
    if (created == 0)
        return KIT_E_NO_MEMORY;
    created->parent = parent;
    created->current = first;
    *enumeration = created;
    return KIT_OK;
}

u32 DATAMNGR_FindNextObject(OBJECT_ENUM* enumeration)
{
    if (enumeration == 0)
        return KIT_E_INVALID_PARAMETER;
    if (enumeration->current == 0)
        return KIT_W_NO_MORE_ITEMS;
    enumeration->current = firstChild(enumeration->parent, enumeration->current);
    return enumeration->current != 0 ? KIT_OK : KIT_W_NO_MORE_ITEMS;
}

u32 DATAMNGR_FindCloseObject(OBJECT_ENUM* enumeration)
{
    if (enumeration == 0)
        return KIT_E_INVALID_PARAMETER;
    Pfree(enumeration);
    return KIT_OK;
}

u32 DATAMNGR_GetCurrentObject(OBJECT_ENUM* enumeration, u32 reserved, KIT_OBJECT** object)
{
    (void)reserved;
    if (enumeration == 0 || object == 0)
        return KIT_E_INVALID_PARAMETER;
    *object = enumeration->current;
    return enumeration->current != 0 ? KIT_OK : KIT_W_NO_MORE_ITEMS;
}

u32 DATAMNGR_DestroyCurrentObject(OBJECT_ENUM* enumeration)
{
    if (enumeration == 0)
        return KIT_E_INVALID_PARAMETER;
    KIT_OBJECT* gone = enumeration->current;
    if (gone == 0)
        return KIT_W_NO_MORE_ITEMS;
    enumeration->current = firstChild(enumeration->parent, gone);
    return DATAMNGR_DestroyObjectRecursively(gone);
}

u32 DATAMNGR_SetValue(KIT_OBJECT* object, u32 key, const void* value, u32 size, void* destroy, u32 flags)
{
    if (object == 0)
        return KIT_E_INVALID_PARAMETER;
    return ZETFWDAT_SetValue(object, key, value, size, destroy, flags);
}

u32 DATAMNGR_GetValue(KIT_OBJECT* object, u32 key, void* buffer, u32* size)
{
    if (object == 0)
        return KIT_E_INVALID_PARAMETER;
    return ZETFWDAT_GetValue(object, key, buffer, size);
}

u32 DATAMNGR_ClearValue(KIT_OBJECT* object, u32 key)
{
    if (object == 0)
        return KIT_E_INVALID_PARAMETER;
    return ZETFWDAT_ClearValue(object, key);
}

u32 DATAMNGR_AddValue(KIT_OBJECT* object, u32 key, const void* value, u32 size, void* destroy, u32 flags)
{
    if (object == 0)
        return KIT_E_INVALID_PARAMETER;
    return ZETFWDAT_AddValue(object, key, value, size, destroy, flags);
}

u32 DATAMNGR_FindFirstValue(KIT_OBJECT* object, u32 key, void** enumeration)
{
    if (object == 0 || enumeration == 0)
        return KIT_E_INVALID_PARAMETER;
    return ZETFWDAT_FindFirstValue(object, key, enumeration);
}

u32 DATAMNGR_FindNextValue(void* enumeration)
{
    return ZETFWDAT_FindNextValue(enumeration);
}

u32 DATAMNGR_FindCloseValue(void* enumeration)
{
    return ZETFWDAT_FindCloseValue(enumeration);
}

u32 DATAMNGR_GetCurrentValue(void* enumeration, u32* key, void* buffer, u32* size)
{
    return ZETFWDAT_GetCurrentValue(enumeration, key, buffer, size);
}

u32 DATAMNGR_ClearCurrentValue(void* enumeration)
{
    return ZETFWDAT_ClearCurrentValue(enumeration);
}

u32 DATAMNGR_CopyValues(KIT_OBJECT* target, KIT_OBJECT* source, void* select)
{
    if (target == 0 || source == 0)
        return KIT_E_INVALID_PARAMETER;
    return ZETFWDAT_CopyValues(target, source, select);
}
