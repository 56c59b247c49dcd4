/* The identification module: technology 0x2000000F tells which elements hold members and which
 * access plug-in enumerates them. It recognises ZIP archives by their first local header; of
 * anything else it computes nothing, so nothing else is walked. It is a module of its own because
 * the loader files a module under exactly one plug-in type. */
#include "../hxaccess/access.h"

#define TYPE_IDENTIFICATION 2u
#define TECHNOLOGY_CONTAINERS 0x2000000Fu
#define INFO_HAS_MEMBERS 0x03010077u
#define INFO_ACCESS_KIND 0x0301007Fu
#define ZIP_LOCAL_HEADER 0x04034B50u /* "PK\3\4" */

static u32 identifiers[] = {TECHNOLOGY_CONTAINERS};

static u32 containers_calculate(INSTANCE* instance, KIT_OBJECT* element, u32 information, u32* value, u32* size)
{
    (void)instance;
    if (information != INFO_HAS_MEMBERS && information != INFO_ACCESS_KIND)
        return KIT_E_NOT_FOUND;
    u32 magic = 0;
    if (element == 0 || element_magic(element, &magic) != KIT_OK || magic != ZIP_LOCAL_HEADER)
        return KIT_E_NOT_FOUND;
    return answer_word(value, size, information == INFO_HAS_MEMBERS ? 1u : PLUGIN_ZIP);
}

/* No information of this technology is a list. */
static u32 no_enumeration(INSTANCE* instance, u32 a, u32 b)
{
    (void)instance;
    (void)a;
    (void)b;
    return KIT_E_NOT_FOUND;
}

static void* const containersTable[32] = {[0] = (void*)common_initialize, [1] = (void*)common_finalize,
    [2] = (void*)common_set_config, [3] = (void*)common_get_config, [4] = (void*)containers_calculate,
    [5] = (void*)no_enumeration, [9] = (void*)common_decline_signatures};

u32 PLGLOADER_GetTypes(u32* types)
{
    *types = TYPE_IDENTIFICATION;
    return KIT_OK;
}

u32 PLGLOADER_GetIDs(u32 type, u32** out, u32* count)
{
    return kit_list_plugins(type, TYPE_IDENTIFICATION, identifiers, 1, out, count);
}

u32 PLGLOADER_GetPointers(u32 identifier, u32 kind, void* const** table)
{
    if (kind != 1 || table == 0)
        return KIT_E_INVALID_PARAMETER;
    if (identifier != TECHNOLOGY_CONTAINERS)
        return KIT_E_NOT_FOUND;
    *table = containersTable;
    return KIT_OK;
}
