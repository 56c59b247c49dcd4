/* Access plug-ins over member lists read from memory (parts.c): 0x10000012, the parts of a mail or
 * the messages of an mbox file (mail.c), and 0x10000010, the streams of a compound document
 * (compound.c). Only their splitters and the largest container they read differ. */
#include "parts.h"

/* Containers above this are not enumerated: their members would be decoded in memory. */
#define LARGEST_MAIL 0x04000000u
#define LARGEST_COMPOUND 0x04000000u

static u32 list_initialize(void* loader, INSTANCE** instance, u32 plugin)
{
    u32 r = common_initialize(loader, instance);
    if (r == KIT_OK)
        (*instance)->plugin = plugin;
    return r;
}

static u32 mail_initialize(void* loader, INSTANCE** instance)
{
    return list_initialize(loader, instance, PLUGIN_MAIL);
}

static u32 compound_initialize(void* loader, INSTANCE** instance)
{
    return list_initialize(loader, instance, PLUGIN_COMPOUND);
}

static u32 mail_find_first(
    INSTANCE* instance, KIT_OBJECT* parent, const void* parameters, PARTS** out, KIT_OBJECT** element)
{
    (void)parameters;
    return parts_find_first(instance, parent, LARGEST_MAIL, split_mail, out, element);
}

static u32 compound_find_first(
    INSTANCE* instance, KIT_OBJECT* parent, const void* parameters, PARTS** out, KIT_OBJECT** element)
{
    (void)parameters;
    return parts_find_first(instance, parent, LARGEST_COMPOUND, split_compound, out, element);
}

static u32 list_find_next(INSTANCE* instance, PARTS* parts, KIT_OBJECT** element)
{
    (void)instance;
    return parts_find_next(parts, element);
}

static u32 list_find_close(INSTANCE* instance, PARTS* parts)
{
    (void)instance;
    return parts_find_close(parts);
}

#define LIST_SLOTS \
    [1] = (void*)common_finalize, [2] = (void*)common_set_config, [3] = (void*)common_get_config, \
    [4] = (void*)parts_open, [6] = (void*)common_release, [8] = (void*)memory_read, [11] = (void*)memory_seek, \
    [12] = (void*)common_tell, [13] = (void*)memory_length, [18] = (void*)list_find_next, \
    [19] = (void*)list_find_close, ACCESS_VALUE_SLOTS

void* const hx_mail_table[ACCESS_SLOTS] = {[0] = (void*)mail_initialize, [17] = (void*)mail_find_first, LIST_SLOTS};
void* const hx_compound_table[ACCESS_SLOTS] = {
    [0] = (void*)compound_initialize, [17] = (void*)compound_find_first, LIST_SLOTS};
