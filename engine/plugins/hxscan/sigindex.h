/* An index over the patterns of one signature set, built once when the set arrives, that finds
 * the first matching pattern with work bounded by the bytes looked at, not by the number of
 * patterns.
 *
 * Every pattern sits at a fixed offset, so nothing has to be searched for: a pattern of length
 * in [2^t, 2^(t+1)) always covers one position that is a multiple of 2^t, and the byte the
 * element has there either is or is not one that a pattern of that tier expects there. An
 * element is looked at only at those positions (one in 2^t bytes per tier that has patterns),
 * and only the patterns filed under a position and byte that the element has are compared. */
#ifndef HX_KIT_SIGINDEX_H
#define HX_KIT_SIGINDEX_H

#include "sigset.h"

typedef struct SIG_INDEX SIG_INDEX;

/* Indexes `count` patterns, which must outlive the index; 0 when memory runs out. */
SIG_INDEX* sigindex_build(const PATTERN* patterns, u32 count);
void sigindex_free(SIG_INDEX* index);
/* The matching pattern that comes first in the set, or 0. `data` is the element from its
 * start, `length` bytes of it. */
const PATTERN* sigindex_first_match(const SIG_INDEX* index, const u8* data, u32 length);
/* The bytes the index holds (the patterns themselves not counted). */
u32 sigindex_bytes(const SIG_INDEX* index);

#endif
