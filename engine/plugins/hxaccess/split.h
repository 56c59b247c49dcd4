/* The files of an archive split over several. Only the last file has a directory, and it names
 * members whose data lies in the other files, which the walk never sees; a middle file is a
 * piece of the byte stream, most often starting inside a member's data, with no header of its
 * own. Such a file is reported as not analysed, never read as a whole archive nor passed as a
 * plain file. */
#ifndef HX_KIT_SPLIT_H
#define HX_KIT_SPLIT_H

#include "../kitlib/kit.h"

#define ZIP_END_RECORD 0x06054B50u /* "PK\5\6" */
#define ZIP_END_SIZE 22u
#define ZIP_DISK_IN_ZIP64 0xFFFFu
/* The end record and the longest archive comment that may follow it. */
#define ZIP_END_REACH (ZIP_END_SIZE + 0xFFFFu)

/* Where the end record stands in the `size` bytes that end a file, or `size` when there is
 * none: the record nearest the end whose comment length reaches exactly to the end, as the
 * format puts the comment last. */
static inline u32 zip_end_record(const u8* tail, u32 size)
{
    if (size < ZIP_END_SIZE)
        return size;
    const u32 lowest = size > ZIP_END_REACH ? size - ZIP_END_REACH : 0;
    for (u32 at = size - ZIP_END_SIZE;; --at) {
        if (tail[at] == 'P' && kit_read_u32(tail + at) == ZIP_END_RECORD &&
            ((u32)tail[at + 20] | (u32)tail[at + 21] << 8) == size - at - ZIP_END_SIZE)
            return at;
        if (at == lowest)
            return size;
    }
}

/* Whether the bytes that end a file hold an end record counting a disk other than the first.
 * All-ones disk numbers defer to a ZIP64 record and tell nothing. */
static inline int zip_split_end(const u8* tail, u32 size)
{
    const u32 at = zip_end_record(tail, size);
    if (at == size)
        return 0;
    const u32 disk = (u32)tail[at + 4] | (u32)tail[at + 5] << 8;
    const u32 directoryDisk = (u32)tail[at + 6] | (u32)tail[at + 7] << 8;
    return (disk != 0 && disk != ZIP_DISK_IN_ZIP64) || (directoryDisk != 0 && directoryDisk != ZIP_DISK_IN_ZIP64);
}

/* Whether a file name is that of a split archive's file before the last: ".z01", ".z02", ...
 * (".z100" and on past 99 files), in either case. A middle file has nothing else to know it by. */
static inline int zip_segment_name(const char* name)
{
    if (name == 0)
        return 0;
    u32 end = kit_length(name);
    u32 digits = 0;
    while (digits < end && name[end - 1 - digits] >= '0' && name[end - 1 - digits] <= '9')
        ++digits;
    if (digits < 2 || end < digits + 2)
        return 0;
    const char z = name[end - 1 - digits];
    return (z == 'z' || z == 'Z') && name[end - 2 - digits] == '.';
}

/* The element's name (its last path component, or a member's path), or null. */
static inline const char* kit_element_name(KIT_OBJECT* element)
{
    u32 value = 0;
    u32 size = 4;
    if (element == 0 || ZETFWDAT_GetValue(element, KEY_NAME, &value, &size) != KIT_OK || size != 4)
        return 0;
    return (const char*)(__UINTPTR_TYPE__)value;
}

#endif
