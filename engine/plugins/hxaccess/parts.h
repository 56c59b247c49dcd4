/* Members cut out of a container read whole into memory: the parts of a mail, the messages of a
 * mailbox, the streams of a compound document, the content of a GZIP file. A splitter fills the list once per enumeration; members
 * either point into the container's bytes or own the bytes they were decoded into. A member the
 * splitter could not take out carries the open result a walk reports for it (too large, not
 * readable), so it is listed and reported, never skipped. */
#ifndef HX_KIT_PARTS_H
#define HX_KIT_PARTS_H

#include "access.h"

#define PART_NAME_ROOM 256u
/* A container holds at most this many members; the rest are not listed. */
#define PARTS_MOST 4096u
/* Bytes decoded out of one container, all members together. */
#define PARTS_DECODED_MOST 0x04000000u
/* Open results of members that were not taken out: a walk reports each as not analysed, with
 * its reason. */
#define PART_UNREADABLE 0xC000000Eu
#define PART_TOO_LARGE 0xC000000Fu
#define PART_ENCRYPTED 0xC0000010u

typedef struct PART {
    char name[PART_NAME_ROOM];
    const u8* data;
    u32 size;
    u8* owned;   /* the decoded bytes, when they are the member's own */
    u32 refusal; /* 0, or the open result of a member that was not taken out */
} PART;

typedef struct PARTS {
    u32 tag;
    INSTANCE* owner;
    u8* source;
    u32 length;
    PART* parts;
    u32 count;
    u32 capacity;
    u32 decoded;
    u32 current;
    u32 references;
    kit_lock lock;
} PARTS;

typedef u32 (*PARTS_SPLITTER)(PARTS* parts);

/* The whole parent, exactly its length (and a NUL after it), read from its start; a parent above
 * `largest` bytes is refused as too large. */
u32 read_container(KIT_OBJECT* parent, u32 largest, u8** bytes, u32* length);
/* A member; `owned` (may be null) passes to the list, also when adding fails. */
u32 parts_add(PARTS* parts, const char* name, u32 nameLength, const u8* data, u32 size, u8* owned, u32 refusal);
/* Room for `size` decoded bytes out of the container's budget; null when the budget is spent. */
u8* parts_reserve(PARTS* parts, u32 size);

u32 parts_find_first(INSTANCE* instance, KIT_OBJECT* parent, u32 largest, PARTS_SPLITTER split, PARTS** out,
                     KIT_OBJECT** element);
u32 parts_find_next(PARTS* parts, KIT_OBJECT** element);
u32 parts_find_close(PARTS* parts);
u32 parts_open(INSTANCE* instance, KIT_OBJECT* parent, const OPEN_PARAMETERS* p, KIT_OBJECT** element);
/* Whether an enumeration or a found element is one of this file's. */
int parts_enumeration(const void* enumeration);
int parts_found(KIT_OBJECT* element);

/* The splitters. */
u32 split_gzip(PARTS* parts);
u32 split_mail(PARTS* parts);
u32 split_compound(PARTS* parts);

#endif
