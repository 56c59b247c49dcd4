/* Test identification plug-ins: 0x2000000F recognises the test container format (the access kind
 * that enumerates it, and that it is a container); 0x20000010, the mail technology, answers
 * information ids from the header entries the test message gives each part. */
#include "../hxaccess/access.h"
#include "hxtplug_members.h"

/* Answers information requests about elements for two identification technologies. The container
   one looks at the element's magic and gives fixed answers. The mail one takes the header list
   whose address the element carries, scans it for the requested id and answers with the address of
   the value text. A single value comes from one call; repeated ones are walked with first, value,
   next and close, where first already stands on a match. */
#define TYPE_ID 2u
#define MAGIC_CONTAINER 0x43545848u /* "HXTC" */

/* A cursor over the entries of one id. It points into the element's header text, so the element
   must outlive it. */
typedef struct HEADER_ENUM {
    const char* entry; /* the current entry, or 0 past the last */
    u32 information;
} HEADER_ENUM;

static u32 identifiers[] = {HXT_CONTAINER_TECHNOLOGY, HXT_MAIL_TECHNOLOGY};

static u32 containers_calculate(INSTANCE* instance, KIT_OBJECT* element, u32 information, u32* value, u32* size)
{
    (void)instance;
    u32 magic = 0;
    /* A test message has another magic and is turned away here too. */
    if (element == 0 || element_magic(element, &magic) != KIT_OK || magic != MAGIC_CONTAINER)
        return KIT_E_NOT_FOUND;
    if (information == HXT_INFO_ACCESS_KIND)
        return answer_word(value, size, HXT_CONTAINER_PLUGIN);
    if (information == HXT_INFO_CONTAINER_TYPE)
        return answer_word(value, size, 1);
    return KIT_E_NOT_FOUND;
}

static u32 hex_id(const char* entry, u32* information)
{
    u32 id = 0;
    for (u32 i = 0; i < 8; ++i) {
        const char c = entry[i];
        const u32 digit = c >= '0' && c <= '9' ? (u32)(c - '0')
            : c >= 'A' && c <= 'F'             ? (u32)(c - 'A' + 10)
            : c >= 'a' && c <= 'f'             ? (u32)(c - 'a' + 10)
                                               : 16u;
        /* The NUL of an entry shorter than eight characters is no hex digit and stops the loop, so
           nothing past the entry is read. */
        if (digit == 16u)
            return 0;
        /* Eight digits fill the 32 bits exactly: "0301007F" gives 0x0301007F. */
        id = id << 4 | digit;
    }
    *information = id;
    return entry[8] == '=';
}

/* From an entry on, the first one of the information id (the list ends with an empty entry). */
static const char* seek_entry(const char* entry, u32 information)
{
    while (entry != 0 && *entry != 0) {
        u32 id = 0;
        /* An entry without eight digits and '=' is skipped, not treated as the end of the list. */
        if (hex_id(entry, &id) && id == information)
            return entry;
        entry += kit_length(entry) + 1;
    }
    return 0;
}

static const char* headers_of(KIT_OBJECT* element)
{
    u32 address = 0;
    u32 size = 4;
    /* An element without the key yields null, which seek_entry takes as an empty list. */
    if (element == 0 || ZETFWDAT_GetValue(element, HXT_KEY_HEADERS, &address, &size) != KIT_OK)
        return 0;
    return (const char*)address;
}

static u32 mail_calculate(INSTANCE* instance, KIT_OBJECT* element, u32 information, u32* value, u32* size)
{
    (void)instance;
    const char* entry = seek_entry(headers_of(element), information);
    /* The value starts at 9, after eight digits and '='. The answer is the address of that text,
       not a copy, and the first matching entry wins. */
    return entry != 0 ? answer_word(value, size, (u32)(entry + 9)) : KIT_E_NOT_FOUND;
}

static u32 mail_first(INSTANCE* instance, KIT_OBJECT* element, u32 information, HEADER_ENUM** out)
{
    (void)instance;
    if (out == 0)
        return KIT_E_INVALID_PARAMETER;
    *out = 0;
    const char* entry = seek_entry(headers_of(element), information);
    /* Without a match out stays null, so there is no cursor to close. */
    if (entry == 0)
        return KIT_W_NO_MORE_ITEMS;
    HEADER_ENUM* e = Pmalloc(sizeof(HEADER_ENUM));
    if (e == 0)
        return KIT_E_NO_MEMORY;
    e->entry = entry;
    e->information = information;
    *out = e;
    return KIT_OK;
}

static u32 mail_next(INSTANCE* instance, HEADER_ENUM* e)
{
    (void)instance;
    if (e == 0 || e->entry == 0)
        return KIT_E_INVALID_PARAMETER;
    /* Starts behind the current entry, which would otherwise be found again. Once nothing is left
       the entry is null, and a further next or value call gets KIT_E_INVALID_PARAMETER. */
    e->entry = seek_entry(e->entry + kit_length(e->entry) + 1, e->information);
    return e->entry != 0 ? KIT_OK : KIT_W_NO_MORE_ITEMS;
}

static u32 mail_close(INSTANCE* instance, HEADER_ENUM* e)
{
    (void)instance;
    Pfree(e);
    return KIT_OK;
}

static u32 mail_value(INSTANCE* instance, HEADER_ENUM* e, u32* value, u32* size)
{
    (void)instance;
    if (e == 0 || e->entry == 0)
        return KIT_E_INVALID_PARAMETER;
    return answer_word(value, size, (u32)(e->entry + 9));
}

/* Fills slot 5, where the mail table has mail_first, so the container technology starts no
   enumeration and its slots 6 to 8 stay null. */
static u32 declined(INSTANCE* instance, u32 a, u32 b)
{
    (void)instance;
    (void)a;
    (void)b;
    return KIT_E_NOT_FOUND;
}

#define ID_SLOTS [0] = (void*)common_initialize, [1] = (void*)common_finalize, [2] = (void*)common_set_config, \
    [3] = (void*)common_get_config, [9] = (void*)common_decline_signatures

static void* const containersTable[32] = {ID_SLOTS, [4] = (void*)containers_calculate, [5] = (void*)declined};
static void* const mailTable[32] = {ID_SLOTS, [4] = (void*)mail_calculate, [5] = (void*)mail_first,
    [6] = (void*)mail_next, [7] = (void*)mail_close, [8] = (void*)mail_value};

u32 PLGLOADER_GetTypes(u32* types)
{
    *types = TYPE_ID;
    return KIT_OK;
}

u32 PLGLOADER_GetIDs(u32 type, u32** out, u32* count)
{
    /* The 2 must match the length of identifiers. */
    return kit_list_plugins(type, TYPE_ID, identifiers, 2, out, count);
}

u32 PLGLOADER_GetPointers(u32 identifier, u32 kind, void* const** table)
{
    if (kind != 1 || table == 0)
        return KIT_E_INVALID_PARAMETER;
    if (identifier == HXT_CONTAINER_TECHNOLOGY)
        *table = containersTable;
    else if (identifier == HXT_MAIL_TECHNOLOGY)
        *table = mailTable;
    else
        return KIT_E_NOT_FOUND;
    return KIT_OK;
}
