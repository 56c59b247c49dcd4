/* What both access plug-ins do alike: instances and their configuration, element state, value
 * slots over the element's value object. */
#include "access.h"

/* A key of the kit's own, alone in its slot, for the element's private state. */
#define KEY_KIT_STATE 0x0FFFFFFEu
#define OBJECT_CAPACITY 65536u

u32 common_initialize(void* loader, INSTANCE** instance)
{
    (void)loader;
    if (instance == 0)
        return KIT_E_INVALID_PARAMETER;
    /* plugin stays 0 here, yet element_create copies it into every object it makes, so it has to
       be set on the instance before the first element is created. */
    INSTANCE* created = Pmalloc(sizeof(INSTANCE));
    if (created == 0)
        return KIT_E_NO_MEMORY;
    kit_zero(created, sizeof(INSTANCE));
    *instance = created;
    return KIT_OK;
}

u32 common_finalize(INSTANCE* instance)
{
    if (instance == 0)
        return KIT_E_INVALID_PARAMETER;
    /* Frees the instance alone. Elements made for it keep their raw owner pointer, which
       element_owner may still hand out, so they should be gone by now. */
    Pfree(instance);
    return KIT_OK;
}

/* Pointers travel in the 32-bit value: the XS item is kept as it is, while from the system
   configuration object only dataManagerId is copied. A null configuration leaves the id unchanged,
   and an unknown item is accepted without effect. */
u32 common_set_config(INSTANCE* instance, u32 item, u32 value, u32 size)
{
    (void)size;
    if (instance == 0)
        return KIT_E_INVALID_PARAMETER;
    if (item == KIT_ITEM_XS)
        instance->xs = (void*)value;
    else if (item == KIT_ITEM_SYSCONFIG && value != 0)
        instance->dataManagerId = ((KIT_OBJECT*)value)->dataManagerId;
    return KIT_OK;
}

u32 common_get_config(INSTANCE* instance, u32 item, void* value, u32 size)
{
    (void)instance;
    (void)item;
    (void)value;
    (void)size;
    return KIT_W_NOT_SUPPORTED;
}

/* Access plug-ins read no signatures. */
u32 common_decline_signatures(INSTANCE* instance, u32 magic, const void* mapped, u32 size)
{
    (void)instance;
    (void)magic;
    (void)mapped;
    (void)size;
    return KIT_W_NOT_HANDLED;
}

/* The object and its private state are made as a pair, and the outputs receive them only once both
   exist. On failure *element is null and *state is not written. */
u32 element_create(INSTANCE* owner, u32 kind, KIT_OBJECT** element, ELEMENT_STATE** state)
{
    *element = 0;
    ELEMENT_STATE* created = Pmalloc(sizeof(ELEMENT_STATE));
    if (created == 0)
        return KIT_E_NO_MEMORY;
    /* Zeroed fields carry meaning later: an empty path gives the element no name in
       element_describe, and a null dispose or a zero ownsBuffer leaves element_destroy nothing to
       release there. */
    kit_zero(created, sizeof(ELEMENT_STATE));
    created->owner = owner;
    created->kind = kind;
    KIT_OBJECT* object = 0;
    u32 r = ZETFWDAT_CreateObject(OBJECT_CAPACITY, kind, owner->dataManagerId, &object);
    /* The value is the state's address, not its contents, hence the 4 bytes. No destroy callback
       goes with it, so element_destroy has to free the state. */
    if (!KIT_FAILED(r))
        r = ZETFWDAT_SetValue(object, KEY_KIT_STATE, &created, 4, 0, 1);
    if (KIT_FAILED(r)) {
        if (object != 0)
            ZETFWDAT_DestroyObject(object);
        Pfree(created);
        return r;
    }
    object->accessPluginId = owner->plugin;
    *element = object;
    *state = created;
    return KIT_OK;
}

/* The state stays owned by the element. Null comes back for a null element and for one without the
   kit's key, which is how callers tell elements made here from others. */
ELEMENT_STATE* element_state(KIT_OBJECT* element)
{
    ELEMENT_STATE* state = 0;
    u32 size = 4;
    if (element == 0 || ZETFWDAT_GetValue(element, KEY_KIT_STATE, &state, &size) != KIT_OK)
        return 0;
    return state;
}

void element_destroy(KIT_OBJECT* element)
{
    /* The state is fetched first because its address is kept in the object destroyed at the end. */
    ELEMENT_STATE* state = element_state(element);
    if (state != 0) {
        if (state->ownsBuffer)
            Pfree(state->buffer);
        if (state->dispose != 0)
            state->dispose(state->shared);
        Pfree(state);
    }
    ZETFWDAT_DestroyObject(element);
}

u32 element_set_u32(KIT_OBJECT* element, u32 key, u32 value, u32 persistent)
{
    return ZETFWDAT_SetValue(element, key, &value, 4, 0, persistent);
}

/* Size and attributes are set for each element, a name only for one whose state has a path. */
u32 element_describe(KIT_OBJECT* element, u64 size, u32 attributes)
{
    ELEMENT_STATE* state = element_state(element);
    u32 r = ZETFWDAT_SetValue(element, KEY_SIZE, &size, 8, 0, 0);
    if (!KIT_FAILED(r))
        r = element_set_u32(element, KEY_ATTRIBUTES, attributes, 1);
    if (!KIT_FAILED(r) && state != 0 && state->path[0] != 0) {
        const char* name = state->path;
        /* A slash that ends the path starts no component: "/a/b" gives "b", and "/a/b/" gives
           "b/". */
        for (const char* c = state->path; *c != 0; ++c)
            if (*c == '/' && c[1] != 0)
                name = c + 1;
        /* The name is stored as an address inside state->path, so the path must not change or be
           freed while the value is in use. */
        r = element_set_u32(element, KEY_NAME, (u32)name, 1);
    }
    return r;
}

u32 element_seek(ELEMENT_STATE* state, u64 offset, u32 origin, u64 length)
{
    /* All ones marks an origin other than 0, 1 or 2. */
    u64 base = origin == 0 ? 0 : origin == 1 ? state->position : origin == 2 ? length : (u64)-1;
    if (base == (u64)-1)
        return KIT_E_INVALID_PARAMETER;
    /* The sum wraps at 64 bits, so a negative offset passed as u64 moves back: origin 2, length
       100 and offset -4 give 96. A position beyond the length is not refused here. */
    state->position = base + offset;
    return KIT_OK;
}

/* The plug-in instance that serves a parent: the caller's, else the one that made the parent. */
u32 element_owner(INSTANCE* instance, KIT_OBJECT* parent, INSTANCE** owner)
{
    ELEMENT_STATE* state = element_state(parent);
    *owner = instance != 0 ? instance : state != 0 ? state->owner : 0;
    return *owner != 0 ? KIT_OK : KIT_E_INVALID_STATE;
}

u32 element_open_begin(INSTANCE* instance, KIT_OBJECT* parent, KIT_OBJECT** element, ELEMENT_STATE** state)
{
    INSTANCE* owner = 0;
    /* When no instance is found, *element and *state are left unwritten, so only a KIT_OK result
       may lead on to element_open_end. */
    u32 r = element_owner(instance, parent, &owner);
    if (r == KIT_OK)
        r = element_create(owner, KIND_FILE, element, state);
    return r;
}

/* The slot must have filled state->size before this call, as that becomes the described size. Any
   result but KIT_OK, whether passed in or met here, destroys the element and nulls the caller's
   pointer. */
u32 element_open_end(KIT_OBJECT* parent, KIT_OBJECT** element, u32 r)
{
    ELEMENT_STATE* state = element_state(*element);
    if (r == KIT_OK)
        r = element_set_u32(*element, KEY_FOUND_ELEMENT, (u32)parent, 1);
    if (r == KIT_OK)
        r = element_describe(*element, state != 0 ? state->size : 0, 0);
    if (r != KIT_OK) {
        element_destroy(*element);
        *element = 0;
    }
    return r;
}

u32 common_tell(INSTANCE* instance, KIT_OBJECT* element, u64* position)
{
    (void)instance;
    ELEMENT_STATE* state = element_state(element);
    if (state == 0 || position == 0)
        return KIT_E_INVALID_PARAMETER;
    *position = state->position;
    return KIT_OK;
}

u32 common_release(INSTANCE* instance, KIT_OBJECT* element)
{
    (void)instance;
    /* An object without the kit's state is refused rather than destroyed. */
    if (element_state(element) == 0)
        return KIT_E_INVALID_PARAMETER;
    element_destroy(element);
    return KIT_OK;
}

u32 common_set_value(INSTANCE* i, KIT_OBJECT* e, u32 key, const void* value, u32 size, void* destroy, u32 flags)
{
    (void)i;
    return ZETFWDAT_SetValue(e, key, value, size, destroy, flags);
}

u32 common_get_value(INSTANCE* i, KIT_OBJECT* e, u32 key, void* buffer, u32* size)
{
    (void)i;
    return ZETFWDAT_GetValue(e, key, buffer, size);
}

u32 common_clear_value(INSTANCE* i, KIT_OBJECT* e, u32 key)
{
    (void)i;
    return ZETFWDAT_ClearValue(e, key);
}

u32 common_add_value(INSTANCE* i, KIT_OBJECT* e, u32 key, const void* value, u32 size, void* destroy, u32 flags)
{
    (void)i;
    return ZETFWDAT_AddValue(e, key, value, size, destroy, flags);
}

u32 common_find_first_value(INSTANCE* i, KIT_OBJECT* e, u32 key, void** block)
{
    (void)i;
    return ZETFWDAT_FindFirstValue(e, key, block);
}

u32 common_find_next_value(INSTANCE* i, KIT_OBJECT* e, void* block)
{
    (void)i;
    (void)e;
    /* The block alone carries the enumeration, so the element is not needed in this slot or the
       ones below. */
    return ZETFWDAT_FindNextValue(block);
}

u32 common_find_close_value(INSTANCE* i, KIT_OBJECT* e, void* block)
{
    (void)i;
    (void)e;
    return ZETFWDAT_FindCloseValue(block);
}

u32 common_get_current_value(INSTANCE* i, KIT_OBJECT* e, void* block, u32* key, void* buffer, u32* size)
{
    (void)i;
    (void)e;
    return ZETFWDAT_GetCurrentValue(block, key, buffer, size);
}

u32 common_clear_current_value(INSTANCE* i, KIT_OBJECT* e, void* block)
{
    (void)i;
    (void)e;
    return ZETFWDAT_ClearCurrentValue(block);
}

u32 element_magic(KIT_OBJECT* element, u32* magic)
{
    u8 bytes[4] = {0, 0, 0, 0};
    u64 done = 0;
    u32 r = ACCESS_Seek(element->accessInstance, element, 0, 0);
    /* Four items of one byte make done a byte count: a three-byte element gives 3 and ends as
       KIT_E_NOT_FOUND, like any failed seek or read. */
    if (r == KIT_OK)
        r = ACCESS_Read(element->accessInstance, bytes, 1, 4, element, &done);
    /* Runs after a failed read too, and its own result is ignored. */
    ACCESS_Seek(element->accessInstance, element, 0, 0);
    if (r != KIT_OK || done != 4)
        return KIT_E_NOT_FOUND;
    *magic = kit_read_u32(bytes);
    return KIT_OK;
}

/* On entry *size is the room in the caller's buffer, on success the 4 bytes written. A refusal
   changes neither. */
u32 answer_word(u32* value, u32* size, u32 word)
{
    if (value == 0 || size == 0 || *size < 4)
        return KIT_E_INVALID_PARAMETER;
    *value = word;
    *size = 4;
    return KIT_OK;
}
