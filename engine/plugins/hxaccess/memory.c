/* Access plug-in 0x1000000A: memory buffers. FindFirst yields an element without contents; Open
 * puts a buffer behind it, the caller's ({0, 16, address, size}) or a new one of that size when
 * the address is null. A caller's buffer keeps its size: reads and writes never leave it. A new
 * buffer is the element's own and behaves like a file: writes past its end and size changes make
 * it longer or shorter, and the bytes a growth adds read as zeros. */
#include "access.h"

#define KIT_E_ACCESS_DENIED 0xC0000008u
/* The most an own buffer grows to: lengths stay signed 32-bit values for every reader. */
#define MEMORY_LIMIT 0x7FFFFFFEu

typedef struct BUFFER_RECORD {
    u32 zero;
    u32 size;
    u8* address;
    u32 length;
} BUFFER_RECORD;

static u32 memory_initialize(void* loader, INSTANCE** instance)
{
    u32 r = common_initialize(loader, instance);
    if (r == KIT_OK)
        (*instance)->plugin = PLUGIN_MEMORY;
    return r;
}

static u32 memory_find_first(
    INSTANCE* instance, KIT_OBJECT* parent, const void* parameters, void** enumeration, KIT_OBJECT** element)
{
    (void)parent;
    (void)parameters;
    if (instance == 0 || enumeration == 0 || element == 0)
        return KIT_E_INVALID_PARAMETER;
    ELEMENT_STATE* state = 0;
    u32 r = element_create(instance, KIND_FILE, element, &state);
    if (r != KIT_OK)
        return r;
    /* One element per find: the enumeration is only a token. */
    *enumeration = instance;
    return KIT_OK;
}

static u32 memory_find_next(INSTANCE* instance, void* enumeration, KIT_OBJECT** element)
{
    (void)instance;
    (void)enumeration;
    if (element != 0)
        *element = 0;
    return KIT_W_NO_MORE_ITEMS;
}

static u32 memory_find_close(INSTANCE* instance, void* enumeration)
{
    (void)instance;
    (void)enumeration;
    return KIT_OK;
}

static u32 memory_open(INSTANCE* instance, KIT_OBJECT* parent, const OPEN_PARAMETERS* p, KIT_OBJECT** element)
{
    if (parent == 0 || p == 0 || element == 0 || p->record == 0)
        return KIT_E_INVALID_PARAMETER;
    *element = 0;
    const BUFFER_RECORD* buffer = (const BUFFER_RECORD*)p->record;
    if (buffer->size != sizeof(BUFFER_RECORD))
        return KIT_E_INVALID_PARAMETER;
    ELEMENT_STATE* state = 0;
    u32 r = element_open_begin(instance, parent, element, &state);
    if (r != KIT_OK)
        return r;
    state->size = buffer->length;
    state->writable = (p->mode & 2) != 0;
    if (buffer->address != 0) {
        state->buffer = buffer->address;
    } else {
        /* A new buffer of the size asked for; one byte more keeps a size of 0 non-null. */
        state->buffer = buffer->length <= MEMORY_LIMIT ? Pmalloc(buffer->length + 1) : 0;
        state->ownsBuffer = 1;
        state->capacity = buffer->length + 1;
        if (state->buffer == 0)
            r = KIT_E_NO_MEMORY;
        else
            kit_zero(state->buffer, buffer->length + 1);
    }
    return element_open_end(parent, element, r);
}

static u32 memory_close(INSTANCE* instance, KIT_OBJECT* element)
{
    return common_release(instance, element);
}

/* The bytes between the position and the buffer's end, at most the request. */
static u32 room(const ELEMENT_STATE* state, u64 itemSize, u64 itemCount, u32* bytes)
{
    const u64 total = itemSize * itemCount;
    if (itemSize == 0 || total / itemSize != itemCount)
        return KIT_E_INVALID_PARAMETER;
    const u64 left = state->position < state->size ? state->size - state->position : 0;
    *bytes = (u32)(total < left ? total : left);
    return KIT_OK;
}

/* An own buffer made `length` bytes long; room is doubled when it runs out, so a file written
 * piece by piece is copied a few times only. */
static u32 resize(ELEMENT_STATE* state, u64 length)
{
    if (!state->ownsBuffer)
        return KIT_E_ACCESS_DENIED;
    if (length > MEMORY_LIMIT)
        return KIT_E_NO_MEMORY;
    if (length >= state->capacity) {
        u64 capacity = (u64)state->capacity * 2;
        if (capacity <= length)
            capacity = length + 1;
        if (capacity > (u64)MEMORY_LIMIT + 1)
            capacity = (u64)MEMORY_LIMIT + 1;
        u8* grown = Pmalloc((u32)capacity);
        if (grown == 0)
            return KIT_E_NO_MEMORY;
        kit_copy(grown, state->buffer, state->size);
        kit_zero(grown + state->size, (u32)capacity - state->size);
        Pfree(state->buffer);
        state->buffer = grown;
        state->capacity = (u32)capacity;
    } else if (length > state->size) {
        /* A shrink left the old bytes behind the end. */
        kit_zero(state->buffer + state->size, (u32)length - state->size);
    }
    state->size = (u32)length;
    return KIT_OK;
}

u32 memory_read(INSTANCE* instance, void* buffer, u64 itemSize, u64 itemCount, KIT_OBJECT* element, u64* done)
{
    (void)instance;
    ELEMENT_STATE* state = element_state(element);
    u32 bytes = 0;
    if (state == 0 || state->buffer == 0 || done == 0 || room(state, itemSize, itemCount, &bytes) != KIT_OK)
        return KIT_E_INVALID_PARAMETER;
    kit_copy(buffer, state->buffer + state->position, bytes);
    state->position += bytes;
    *done = bytes / itemSize;
    return KIT_OK;
}

static u32 memory_write(
    INSTANCE* instance, const void* buffer, u64 itemSize, u64 itemCount, KIT_OBJECT* element, u64* done)
{
    (void)instance;
    ELEMENT_STATE* state = element_state(element);
    u32 bytes = 0;
    if (state == 0 || state->buffer == 0 || done == 0 || itemSize == 0)
        return KIT_E_INVALID_PARAMETER;
    if (!state->writable)
        return KIT_E_ACCESS_DENIED;
    const u64 total = itemSize * itemCount;
    if (total / itemSize != itemCount)
        return KIT_E_INVALID_PARAMETER;
    if (state->ownsBuffer && total != 0 && state->position + total > state->size) {
        const u32 r = resize(state, state->position + total);
        if (r != KIT_OK)
            return r;
    }
    if (room(state, itemSize, itemCount, &bytes) != KIT_OK)
        return KIT_E_INVALID_PARAMETER;
    kit_copy(state->buffer + state->position, buffer, bytes);
    state->position += bytes;
    *done = bytes / itemSize;
    return KIT_OK;
}

u32 memory_seek(INSTANCE* instance, KIT_OBJECT* element, u64 offset, u32 origin)
{
    (void)instance;
    ELEMENT_STATE* state = element_state(element);
    if (state == 0)
        return KIT_E_INVALID_PARAMETER;
    return element_seek(state, offset, origin, state->size);
}

u32 memory_length(INSTANCE* instance, KIT_OBJECT* element, u64* length)
{
    (void)instance;
    ELEMENT_STATE* state = element_state(element);
    if (state == 0 || length == 0)
        return KIT_E_INVALID_PARAMETER;
    *length = state->size;
    return KIT_OK;
}

static u32 memory_chsize(INSTANCE* instance, KIT_OBJECT* element, u64 length)
{
    (void)instance;
    ELEMENT_STATE* state = element_state(element);
    if (state == 0 || state->buffer == 0)
        return KIT_E_INVALID_PARAMETER;
    if (!state->writable)
        return KIT_E_ACCESS_DENIED;
    return resize(state, length);
}

void* const hx_memory_table[ACCESS_SLOTS] = {
    [0] = (void*)memory_initialize,
    [1] = (void*)common_finalize,
    [2] = (void*)common_set_config,
    [3] = (void*)common_get_config,
    [4] = (void*)memory_open,
    [6] = (void*)memory_close,
    [8] = (void*)memory_read,
    [10] = (void*)memory_write,
    [11] = (void*)memory_seek,
    [12] = (void*)common_tell,
    [13] = (void*)memory_length,
    [14] = (void*)memory_chsize,
    [17] = (void*)memory_find_first,
    [18] = (void*)memory_find_next,
    [19] = (void*)memory_find_close,
    ACCESS_VALUE_SLOTS,
};
