/* The access module's shared parts: plug-in instances, the private state every element carries,
 * and the two plug-ins' function tables. */
#ifndef HX_KIT_ACCESS_H
#define HX_KIT_ACCESS_H

#include "../kitlib/kit.h"

#define PLUGIN_FILES 0x10000001u
#define PLUGIN_MEMORY 0x1000000Au
#define PLUGIN_ZIP 0x10000020u
#define PLUGIN_MAIL 0x10000012u
#define PLUGIN_COMPOUND 0x10000010u
#define ACCESS_SLOTS 32
/* As long as a path the engine's item record can carry: a shorter room refused every file whose
 * path was longer, and a refused open is a file the analysis never saw. */
#define PATH_ROOM 4096u

typedef struct INSTANCE {
    u32 plugin;
    void* xs;
    u32 dataManagerId;
} INSTANCE;

/* Kept under a key of the kit's own on every element this module makes. */
typedef struct ELEMENT_STATE {
    INSTANCE* owner;
    u32 kind;
    u64 position;
    void* xsFile;          /* an opened file */
    void* xsScan;          /* the listing a found element came from (owned by the enumeration) */
    u8* buffer;            /* memory elements */
    u32 size;
    u32 capacity;          /* bytes the buffer holds room for */
    u32 ownsBuffer;
    u32 writable;
    char path[PATH_ROOM];  /* files: the full path; its last component is the name */
    void* shared;          /* what the element holds a reference to, given back by dispose */
    void (*dispose)(void* shared);
} ELEMENT_STATE;

/* Open parameters: {0, size, 1, access mode, plug-in record}. */
typedef struct OPEN_PARAMETERS {
    u32 zero;
    u32 size;
    u32 one;
    u32 mode;
    const u32* record;
} OPEN_PARAMETERS;

#define MODE_READ 1u
#define MODE_CREATE 6u

/* Element helpers (element.c). */
u32 element_create(INSTANCE* owner, u32 kind, KIT_OBJECT** element, ELEMENT_STATE** state);
ELEMENT_STATE* element_state(KIT_OBJECT* element);
void element_destroy(KIT_OBJECT* element);
u32 element_set_u32(KIT_OBJECT* element, u32 key, u32 value, u32 persistent);
u32 element_describe(KIT_OBJECT* element, u64 size, u32 attributes);
u32 element_seek(ELEMENT_STATE* state, u64 offset, u32 origin, u64 length);
u32 element_owner(INSTANCE* instance, KIT_OBJECT* parent, INSTANCE** owner);
/* An opened element's life in an Open slot: made for the instance that serves the parent, then,
 * once the slot filled it (result r so far), linked to the found element and described with its
 * size, or destroyed when anything failed. */
u32 element_open_begin(INSTANCE* instance, KIT_OBJECT* parent, KIT_OBJECT** element, ELEMENT_STATE** state);
u32 element_open_end(KIT_OBJECT* parent, KIT_OBJECT** element, u32 r);
/* The first four bytes of an element, read through the access layer; its position is put back at
 * the start, where every reader of a container begins (identification modules). */
u32 element_magic(KIT_OBJECT* element, u32* magic);
/* A 4-byte answer of an identification technology into the caller's value and size. */
u32 answer_word(u32* value, u32* size, u32 word);

extern void* const hx_file_table[ACCESS_SLOTS];
extern void* const hx_memory_table[ACCESS_SLOTS];
extern void* const hx_zip_table[ACCESS_SLOTS];
extern void* const hx_mail_table[ACCESS_SLOTS];
extern void* const hx_compound_table[ACCESS_SLOTS];

/* The slots of an element over a buffer of its own (memory.c). */
u32 memory_read(INSTANCE* instance, void* buffer, u64 itemSize, u64 itemCount, KIT_OBJECT* element, u64* done);
u32 memory_seek(INSTANCE* instance, KIT_OBJECT* element, u64 offset, u32 origin);
u32 memory_length(INSTANCE* instance, KIT_OBJECT* element, u64* length);

/* Slots both plug-ins share (element.c). */
u32 common_initialize(void* loader, INSTANCE** instance);
u32 common_finalize(INSTANCE* instance);
u32 common_set_config(INSTANCE* instance, u32 item, u32 value, u32 size);
u32 common_get_config(INSTANCE* instance, u32 item, void* value, u32 size);
u32 common_decline_signatures(INSTANCE* instance, u32 magic, const void* mapped, u32 size);
u32 common_tell(INSTANCE* instance, KIT_OBJECT* element, u64* position);
u32 common_release(INSTANCE* instance, KIT_OBJECT* element);
u32 common_set_value(INSTANCE* i, KIT_OBJECT* e, u32 key, const void* value, u32 size, void* destroy, u32 flags);
u32 common_get_value(INSTANCE* i, KIT_OBJECT* e, u32 key, void* buffer, u32* size);
u32 common_clear_value(INSTANCE* i, KIT_OBJECT* e, u32 key);
u32 common_add_value(INSTANCE* i, KIT_OBJECT* e, u32 key, const void* value, u32 size, void* destroy, u32 flags);
u32 common_find_first_value(INSTANCE* i, KIT_OBJECT* e, u32 key, void** block);
u32 common_find_next_value(INSTANCE* i, KIT_OBJECT* e, void* block);
u32 common_find_close_value(INSTANCE* i, KIT_OBJECT* e, void* block);
u32 common_get_current_value(INSTANCE* i, KIT_OBJECT* e, void* block, u32* key, void* buffer, u32* size);
u32 common_clear_current_value(INSTANCE* i, KIT_OBJECT* e, void* block);

/* The value slots, alike for both plug-ins: the element is a value object. */
#define ACCESS_VALUE_SLOTS \
    [20] = (void*)common_release, [21] = (void*)common_set_value, [22] = (void*)common_get_value, \
    [23] = (void*)common_clear_value, [24] = (void*)common_add_value, [25] = (void*)common_find_first_value, \
    [26] = (void*)common_find_next_value, [27] = (void*)common_find_close_value, \
    [28] = (void*)common_get_current_value, [29] = (void*)common_clear_current_value, \
    [30] = (void*)common_decline_signatures

#endif
