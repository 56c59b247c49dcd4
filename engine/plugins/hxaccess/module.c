/* The access module: five access plug-ins, files through the cross-system file layer, memory
 * buffers, the members of ZIP and GZIP archives, the parts of mails and mailboxes, and the streams
 * of compound documents, each with its function table. */
#include "access.h"

#define TYPE_ACCESS 4u

static u32 identifiers[] = {PLUGIN_FILES, PLUGIN_MEMORY, PLUGIN_ZIP, PLUGIN_MAIL, PLUGIN_COMPOUND};

u32 PLGLOADER_GetTypes(u32* types)
{
    *types = TYPE_ACCESS;
    return KIT_OK;
}

u32 PLGLOADER_GetIDs(u32 type, u32** out, u32* count)
{
    return kit_list_plugins(type, TYPE_ACCESS, identifiers, 5, out, count);
}

u32 PLGLOADER_GetPointers(u32 identifier, u32 kind, void* const** table)
{
    if (kind != 1 || table == 0)
        return KIT_E_INVALID_PARAMETER;
    if (identifier == PLUGIN_FILES)
        *table = hx_file_table;
    else if (identifier == PLUGIN_MEMORY)
        *table = hx_memory_table;
    else if (identifier == PLUGIN_ZIP)
        *table = hx_zip_table;
    else if (identifier == PLUGIN_MAIL)
        *table = hx_mail_table;
    else if (identifier == PLUGIN_COMPOUND)
        *table = hx_compound_table;
    else
        return KIT_E_NOT_FOUND;
    return KIT_OK;
}
