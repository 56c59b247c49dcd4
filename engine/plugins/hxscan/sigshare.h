/* The kit sets of one hand-over as loaded: their patterns, the CRC of their files and the
 * index over the patterns. The engine hands the same files to every instance of the plug-in,
 * so a set is loaded once per process and shared by every instance handed the same bytes; it
 * is read-only once built and freed when its last holder lets it go. */
#ifndef HX_KIT_SIGSHARE_H
#define HX_KIT_SIGSHARE_H

#include "sigset.h"

typedef struct SET_VIEW {
    const u8* view;
    u32 size;
} SET_VIEW;

typedef struct LOADED_SET {
    u32 count;
    u32 reach; /* how far into an element the patterns look */
    u32 crc;   /* of the files, in the order they came */
    PATTERN* patterns;
    struct SIG_INDEX* index;
    /* Kept by the process-wide list: the files' bytes, which the patterns point into. */
    u32 references;
    u32 files;
    const u32* sizes;
    const u8* const* copies;
    void* block;
    struct LOADED_SET* next;
} LOADED_SET;

/* The loaded set of these kit set files in this order: the one held already when it was
 * loaded from the same bytes, else a new one; another reference either way. KIT_E_BAD_FORMAT
 * when a file is malformed, KIT_E_NO_MEMORY when memory runs out. */
u32 sigshare_acquire(const SET_VIEW* files, u32 count, LOADED_SET** loaded);
void sigshare_release(LOADED_SET* loaded);
/* How many loaded sets the process holds. */
u32 sigshare_held(void);

#endif
