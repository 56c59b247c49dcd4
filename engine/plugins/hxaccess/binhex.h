/* The data fork of BinHex 4.0 text, for the mail walk. */
#ifndef HX_KIT_BINHEX_H
#define HX_KIT_BINHEX_H

#include "parts.h"

#define BINHEX_UNREADABLE PART_UNREADABLE
#define BINHEX_TOO_LARGE PART_TOO_LARGE

/* The character after the colon that opens the BinHex text of a body, or null when the body has
 * no "(This file must be converted with BinHex" line followed by a colon. */
const u8* binhex_start(const u8* at, u32 length);

/* Decodes the text from `start` (up to its closing colon or `end`) into `out`, which holds `room`
 * bytes, and leaves the data fork at its front: KIT_OK with its size and the name the header
 * gives (cut to nameRoom - 1 bytes, terminated); BINHEX_TOO_LARGE when the decoded bytes would
 * not fit; BINHEX_UNREADABLE for a header, length or CRC that does not hold. */
u32 binhex_data_fork(const u8* start, const u8* end, u8* out, u32 room, u32* size, char* name, u32 nameRoom,
                     u32* nameLength);

#endif
