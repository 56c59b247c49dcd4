/* The kit's signature set: "HXSG", u32 version 1, u32 count, then per entry u32 identifier,
 * class, type, recommended action, offset and length, and the pattern bytes padded to 4; all
 * little-endian. A pattern ends at most 65536 bytes into an element.
 *
 * The entries may be followed by the detection names: "HXNM", u32 count, then per name u32
 * identifier and u32 length and the name's bytes padded to 4, identifiers ascending, each name
 * 1 to 64 printable ASCII characters, the table ending the set. Readers that came before the
 * table stop after the entries, so a set with names still loads there, and one without them
 * loads here. */
#ifndef HX_KIT_SIGSET_H
#define HX_KIT_SIGSET_H

#include "../kitlib/kit.h"

#define SIGSET_VERSION 1u
#define SIGSET_REACH 65536u
/* The engine's answers hold a name of up to 64 bytes and its end. */
#define SIGSET_NAME_MAX 64u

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
/* Checks one set, its names table included, and counts its patterns and pattern bytes;
 * KIT_E_BAD_FORMAT when malformed. */
u32 sigset_measure(const u8* view, u32 size, u32* count, u32* bytes);
/* Reads the set's patterns, whose bytes are left where they are in the view; the set was measured. */
void sigset_read(const u8* view, PATTERN* patterns);
/* Copies the set's patterns to `patterns`, their bytes to `storage`; the set was measured. */
void sigset_copy(const u8* view, PATTERN* patterns, u8* storage);

/* The names of a measured set: the first after `sigset_first_name`, each next one after
 * `sigset_next_name` given the last; 0 when there is none (left). */
typedef struct SIGSET_NAME {
    u32 identifier;
    u32 length;
    const u8* text; /* in the view, not terminated */
    u32 next;       /* where the next name starts */
    u32 left;       /* names after this one */
} SIGSET_NAME;
int sigset_first_name(const u8* view, u32 size, SIGSET_NAME* name);
int sigset_next_name(const u8* view, SIGSET_NAME* name);

#endif
