#pragma once

#include <cstdint>

namespace Tivor::Util {

// What kind of executable a file is, from its first bytes.
enum FileId : int32_t {
    FILE_ID_UNKNOWN = 0,
    FILE_ID_PE = 1,
    FILE_ID_MACHO = 2,
    FILE_ID_MACHO_FAT = 3,
    FILE_ID_ELF = 4,
};

// 0 to 4; 0 also for anything that is not a readable, non-empty regular file. Never opens
// FIFOs or devices.
int32_t calculateFileID(const char* path);

// True when the file may be opened to identify it (a regular file, or one whose attributes
// cannot be read, where the open decides).
bool checkRegularFile(const char* path);

} // namespace Tivor::Util
