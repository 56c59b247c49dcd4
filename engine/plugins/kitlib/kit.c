/* The kit's own replacements for the few C runtime helpers its modules need. */
#include "kit.h"

/* The string instructions, not a loop: the compiler would turn a plain loop into a call of the C
 * runtime the kit does not have, and a loop it may not touch moves one byte at a time, which an
 * element read of every scanned file pays for. */
void kit_zero(void* target, u32 size)
{
    __asm__ volatile("rep stosb" : "+D"(target), "+c"(size) : "a"(0) : "memory");
}

void kit_copy(void* target, const void* source, u32 size)
{
    __asm__ volatile("rep movsb" : "+D"(target), "+S"(source), "+c"(size) : : "memory");
}

int kit_equal(const void* a, const void* b, u32 size)
{
    const u8* x = a;
    const u8* y = b;
    for (u32 i = 0; i < size; ++i)
        if (x[i] != y[i])
            return 0;
    return 1;
}

u32 kit_read_u32(const u8* bytes)
{
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | (u32)bytes[3] << 24;
}

void kit_lock_take(kit_lock* lock)
{
    while (__sync_lock_test_and_set(lock, 1))
        while (*lock)
            __asm__ volatile("pause");
}

void kit_lock_give(kit_lock* lock)
{
    __sync_lock_release(lock);
}

u32 kit_length(const char* text)
{
    u32 n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

u32 kit_list_plugins(u32 type, u32 moduleType, u32* identifiers, u32 count, u32** out, u32* outCount)
{
    if (out == 0 || outCount == 0)
        return KIT_E_INVALID_PARAMETER;
    *out = identifiers;
    *outCount = type == moduleType ? count : 0;
    return KIT_OK;
}
