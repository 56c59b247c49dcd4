// File information records: attributes, size and FILETIME times from lstat, and the
// information types that the layer answers from them.
#include "XsInternal.h"

#include "ResultCodes.h"
#include "zetalloc.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint64_t kTicksPerSecond = 10000000ull;
constexpr uint64_t kEpochOffset = 116444736000000000ull; // 1601-01-01 to 1970-01-01 in ticks
constexpr uint32_t kKindValue = 8;
// Three 8-byte times take 24 bytes; the remaining 12 are answered as zeros.
constexpr uint32_t kTimesSize = 36;
// Three 8-byte values and the 4-byte tail without padding; a struct of these would usually be
// rounded up to 32, hence the byte array.
constexpr uint32_t kBlockSize = 28;
constexpr uint32_t kExtraSize = 40;

// One second after 1970 gives 116444736010000000. Times before 1970 also work, as the unsigned
// wrap-around cancels in the addition. Fractions of a second are lost.
uint64_t fileTime(time_t seconds)
{
    return static_cast<uint64_t>(seconds) * kTicksPerSecond + kEpochOffset;
}

// Root passes the permission checks; only a read-only file system stops its writes.
bool readOnly(const char* path, bool directory)
{
    // Creating or removing entries in a directory takes search permission as well as write
    // permission.
    const int wanted = directory ? (W_OK | X_OK) : W_OK;
    if (faccessat(AT_FDCWD, path, wanted, AT_EACCESS) == 0)
        return false;
    // errno still comes from faccessat here; a call placed in between could overwrite it.
    return geteuid() != 0 || errno == EROFS;
}

ZETRESULT answer(const void* data, uint32_t length, void* buffer, uint32_t* size)
{
    // size is both input and output, so the room must be saved before the needed length replaces
    // it. With room 4 for an 8-byte value, the caller gets size 8, ZET_W_BUFFER_TOO_SMALL and an
    // untouched buffer.
    const uint32_t room = *size;
    *size = length;
    if (buffer == nullptr || room < length)
        return ZET_W_BUFFER_TOO_SMALL;
    std::memcpy(buffer, data, length);
    return ZET_OK;
}

} // namespace

void xsTrimSlash(char* path)
{
    const size_t length = std::strlen(path);
    // Removes one slash at most and keeps "/" whole; the length test also protects the index for
    // an empty path. With the slash left on, lstat would follow a link to a directory.
    if (length > 1 && path[length - 1] == '/')
        path[length - 1] = '\0';
}

ZETRESULT xsInfoQuery(const XS_FILE_INFO& info, bool openFile, uint32_t type, void* buffer, uint32_t* size)
{
    if (size == nullptr)
        return ZET_E_INVALID_PARAMETER;
    switch (type) {
    case XS_INFO_KIND:
        if (!openFile)
            return ZET_W_NOT_SUPPORTED;
        return answer(&kKindValue, sizeof kKindValue, buffer, size);
    case XS_INFO_NAME: {
        const char* name = info.name != nullptr ? info.name : "";
        return answer(name, static_cast<uint32_t>(std::strlen(name) + 1), buffer, size);
    }
    case XS_INFO_SIZE:
        return answer(&info.size, sizeof info.size, buffer, size);
    case XS_INFO_ATTRIBUTES:
        return answer(&info.attributes, sizeof info.attributes, buffer, size);
    case XS_INFO_TIMES: {
        uint8_t times[kTimesSize] = {};
        std::memcpy(times, info.times, sizeof info.times);
        return answer(times, sizeof times, buffer, size);
    }
    case XS_INFO_BLOCK: {
        uint8_t block[kBlockSize] = {};
        std::memcpy(block, info.block, sizeof info.block);
        std::memcpy(block + sizeof info.block, &info.blockTail, sizeof info.blockTail);
        return answer(block, sizeof block, buffer, size);
    }
    case XS_INFO_EXTRA: {
        const uint8_t extra[kExtraSize] = {};
        return answer(extra, sizeof extra, buffer, size);
    }
    case XS_INFO_WRITABLE: {
        if (!openFile)
            return ZET_W_NOT_SUPPORTED;
        const uint32_t writable = info.access == 1 ? 1 : 0;
        return answer(&writable, sizeof writable, buffer, size);
    }
    default:
        return ZET_W_NOT_SUPPORTED;
    }
}

extern "C" {

ZETRESULT unix_FileInfo_Init(char* path, XS_FILE_INFO* info)
{
    if (path == nullptr || info == nullptr)
        return ZET_E_INVALID_PARAMETER;
    xsTrimSlash(path);
    struct stat st;
    if (lstat(path, &st) != 0)
        return ZET_E_INVALID_PARAMETER;
    // Overwrites any name without freeing it, so a record in use must go through xs_FileInfo_Free
    // first.
    std::memset(info, 0, sizeof *info);
    const bool directory = S_ISDIR(st.st_mode);
    info->attributes = directory ? XS_ATTRIBUTE_DIRECTORY : (S_ISLNK(st.st_mode) ? XS_ATTRIBUTE_LINK : XS_ATTRIBUTE_FILE);
    if (readOnly(path, directory)) {
        info->attributes |= XS_ATTRIBUTE_READONLY;
        info->access = 2;
    } else {
        info->access = 1;
    }
    const char* slash = std::strrchr(path, '/');
    // "/a/b" gives "b", while "/" has nothing after its slash and is kept whole.
    info->name = Pstrdup(slash != nullptr && slash[1] != '\0' ? slash + 1 : path);
    if (info->name == nullptr)
        return ZET_E_NO_MEMORY;
    info->size = static_cast<uint64_t>(st.st_size);
    // The creation slot carries the status change time, which a chmod or rename can move forward.
    info->times[0] = fileTime(st.st_ctime);
    info->times[1] = fileTime(st.st_atime);
    info->times[2] = fileTime(st.st_mtime);
    return ZET_OK;
}

void xs_FileInfo_Free(XS_FILE_INFO* info)
{
    if (info != nullptr) {
        Pfree(info->name);
        info->name = nullptr;
    }
}

} // extern "C"
