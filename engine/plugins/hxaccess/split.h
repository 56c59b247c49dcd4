/* The end record of the last file of an archive split over several files. Only the last file has
 * a directory, and it names members whose data lies in the other files, which the walk never
 * sees: such a file is reported as not analysed, never read as the whole archive. */
#ifndef HX_KIT_SPLIT_H
#define HX_KIT_SPLIT_H

#include "../kitlib/kit.h"

#define ZIP_END_RECORD 0x06054B50u /* "PK\5\6" */
#define ZIP_END_SIZE 22u
#define ZIP_DISK_IN_ZIP64 0xFFFFu

/* Whether the 22 bytes that end a file are an end record without a comment counting a disk
 * other than the first. All-ones disk numbers defer to a ZIP64 record and tell nothing. */
static inline int zip_split_end(const u8* record)
{
    if (kit_read_u32(record) != ZIP_END_RECORD || record[20] != 0 || record[21] != 0)
        return 0;
    const u32 disk = (u32)record[4] | (u32)record[5] << 8;
    const u32 directoryDisk = (u32)record[6] | (u32)record[7] << 8;
    return (disk != 0 && disk != ZIP_DISK_IN_ZIP64) || (directoryDisk != 0 && directoryDisk != ZIP_DISK_IN_ZIP64);
}

#endif
