/* The kit's signature set: "HXSG", u32 version 1, u32 count, then per entry u32 identifier,
 * class, type, recommended action, offset and length, and the pattern bytes padded to 4; all
 * little-endian. A pattern ends at most 65536 bytes into an element. */
#ifndef HX_KIT_SIGSET_H
#define HX_KIT_SIGSET_H

#include "../kitlib/kit.h"

#define SIGSET_VERSION 1u
#define SIGSET_REACH 65536u

typedef struct PATTERN {
    u32 identifier;
    u32 cls;
    u32 type;
    u32 action;
    u32 offset;
    u32 length;
    const u8* bytes;
} PATTERN;

/* The patterns an instance holds for one magic: those of a loaded set (sigshare.h), which owns
 * them and its index. */
typedef struct PATTERN_SET {
    u32 magic;
    u32 count;
    u32 reach;
    u32 crc; /* of the set's files, in the order they came */
    const PATTERN* patterns;
    const struct SIG_INDEX* index; /* over `patterns` */
    struct LOADED_SET* loaded;
    struct PATTERN_SET* next;
} PATTERN_SET;

/* 1 when the view is a kit signature set at all (it starts with "HXSG"). */
int sigset_is_kit_set(const u8* view, u32 size);
/* Checks one set and counts its patterns and pattern bytes; KIT_E_BAD_FORMAT when malformed. */
u32 sigset_measure(const u8* view, u32 size, u32* count, u32* bytes);
/* Reads the set's patterns, whose bytes are left where they are in the view; the set was measured. */
void sigset_read(const u8* view, PATTERN* patterns);
/* Copies the set's patterns to `patterns`, their bytes to `storage`; the set was measured. */
void sigset_copy(const u8* view, PATTERN* patterns, u8* storage);

#endif
