// Open files: a descriptor and its information record behind the open-file table.
#include "XsInternal.h"

#include "ResultCodes.h"
#include "zetalloc.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files the engine creates hold copies of users' files for the debug log: owner only.
constexpr mode_t kCreateMode = 0600;

int openFlags(uint32_t access, uint32_t disposition)
{
    int flags = O_RDONLY;
    if ((access & (XS_ACCESS_READ | XS_ACCESS_WRITE)) == (XS_ACCESS_READ | XS_ACCESS_WRITE))
        flags = O_RDWR;
    else if (access & XS_ACCESS_WRITE)
        flags = O_WRONLY;
    if (access & XS_ACCESS_APPEND)
        flags |= O_APPEND;
    switch (disposition) {
    case XS_CREATE_ALWAYS:
    case XS_CREATE_ALWAYS_TOO: flags |= O_CREAT | O_TRUNC; break;
    case XS_CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case XS_OPEN_ALWAYS: flags |= O_CREAT; break;
    case XS_TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: break;
    }
    // The engine runs as root: a write through a path that a user replaced with a link
    // would land wherever the link points. Reads follow links, as a scan of the path expects.
    if (access & (XS_ACCESS_WRITE | XS_ACCESS_APPEND))
        flags |= O_NOFOLLOW;
    return flags | O_CLOEXEC;
}

bool isRegular(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Only regular files are opened. Opening a FIFO waits for a writer, and opening a device can
// act on it, so an existing object is looked at through an O_PATH descriptor first and opened
// for real through that same descriptor, which cannot be swapped meanwhile. A create opens
// directly (O_PATH cannot create), without waiting, and checks what it got.
int openRegular(const char* path, int flags, mode_t mode)
{
    if (flags & O_CREAT) {
        const int fd = open(path, flags | O_NONBLOCK, mode);
        if (fd >= 0 && !isRegular(fd)) {
            close(fd);
            errno = EINVAL;
            return -1;
        }
        return fd;
    }
    const int probe = open(path, O_PATH | O_CLOEXEC | (flags & O_NOFOLLOW));
    if (probe < 0)
        return -1;
    struct stat st;
    if (fstat(probe, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool link = S_ISLNK(st.st_mode);
        close(probe);
        errno = link ? ELOOP : EINVAL;
        return -1;
    }
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", probe);
    const int fd = open(self, (flags & ~O_NOFOLLOW) | O_NONBLOCK);
    const int error = errno;
    close(probe);
    errno = error;
    return fd;
}

bool validHandle(const XS_OPEN_HANDLE* handle)
{
    return handle != nullptr && handle->vtable == &xs_file_open_vtable;
}

// Places the descriptor at the caller's position; false when the position is out of reach.
bool seekTo(int fd, const uint64_t* position)
{
    if (*position > static_cast<uint64_t>(INT64_MAX))
        return false;
    return lseek(fd, static_cast<off_t>(*position), SEEK_SET) == static_cast<off_t>(*position);
}

// The holes of a sparse file are zeros that no disk holds: they are filled in here, never read,
// so a file of terabytes that stores a few bytes costs the engine what those bytes cost. Data is
// read only up to the next hole, since the kernel would hand a hole inside a read as zeros. A
// file system that cannot tell its holes is read as it comes.
ssize_t readSkippingHoles(int fd, char* buffer, uint32_t count, off_t position)
{
    uint32_t done = 0;
    while (done < count) {
        const off_t at = position + static_cast<off_t>(done);
        const uint32_t left = count - done;
        off_t data = lseek(fd, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO) {
            // No data from here on: the rest up to the end is one hole, or this is the end.
            struct stat st;
            if (fstat(fd, &st) != 0)
                return done > 0 ? static_cast<ssize_t>(done) : -1;
            if (st.st_size <= at)
                break;
            data = st.st_size;
        } else if (data < 0) {
            data = at;
        }
        if (data > at) {
            const uint32_t zeros = static_cast<uint64_t>(data - at) < left ? static_cast<uint32_t>(data - at) : left;
            std::memset(buffer + done, 0, zeros);
            done += zeros;
            continue;
        }
        const off_t hole = lseek(fd, at, SEEK_HOLE);
        const uint32_t want
            = hole > at && static_cast<uint64_t>(hole - at) < left ? static_cast<uint32_t>(hole - at) : left;
        const ssize_t n = pread(fd, buffer + done, want, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        done += static_cast<uint32_t>(n);
        if (n == 0 || static_cast<uint32_t>(n) < want)
            break;
    }
    return static_cast<ssize_t>(done);
}

ZETRESULT deleteResult(int error)
{
    switch (error) {
    case EPERM:
    case EACCES:
    case EROFS: return ZET_E_ACCESS_DENIED;
    case ENOENT: return ZET_E_NOT_FOUND;
    case EFAULT:
    case ENOTDIR:
    case ENAMETOOLONG: return ZET_E_INVALID_PARAMETER;
    default: return ZET_E_FAIL;
    }
}

} // namespace

extern "C" {

ZETRESULT unix_xs_file_Open(void* layer, char* path, uint32_t access, uint32_t disposition, XS_OPEN_HANDLE** handle)
{
    if (layer == nullptr || path == nullptr || handle == nullptr)
        return ZET_E_INVALID_PARAMETER;
    auto* created = static_cast<XS_OPEN_HANDLE*>(Pcalloc(1, sizeof(XS_OPEN_HANDLE), 0));
    if (created == nullptr)
        return ZET_E_NO_MEMORY;
    created->vtable = &xs_file_open_vtable;
    const int flags = openFlags(MapDesiredAccess(access), disposition);
    xsTrimSlash(path);
    int fd = openRegular(path, flags, kCreateMode);
    bool readOnlyFallback = false;
    if (fd < 0 && (flags & O_ACCMODE) == O_RDWR && errno != EINVAL) {
        fd = openRegular(path, O_RDONLY | O_CLOEXEC, 0);
        readOnlyFallback = fd >= 0;
    }
    if (fd < 0) {
        Pfree(created);
        return ZET_E_INVALID_PARAMETER;
    }
    ZETRESULT r = unix_FileInfo_Init(path, &created->info);
    char* fullPath = r == ZET_OK ? Pstrdup(path) : nullptr;
    if (r == ZET_OK && fullPath == nullptr)
        r = ZET_E_NO_MEMORY;
    if (r != ZET_OK) {
        xs_FileInfo_Free(&created->info);
        close(fd);
        Pfree(created);
        return r;
    }
    Pfree(created->info.name);
    created->info.name = fullPath;
    // What can be read is what the descriptor reaches, a link's target included.
    struct stat st;
    if (fstat(fd, &st) == 0)
        created->info.size = static_cast<uint64_t>(st.st_size);
    if (readOnlyFallback || (flags & O_ACCMODE) == O_RDONLY)
        created->info.access = 2;
    created->fd = fd;
    *handle = created;
    return ZET_OK;
}

namespace {

uint64_t nanoseconds(const timespec& t)
{
    return static_cast<uint64_t>(t.tv_sec) * 1000000000ull + static_cast<uint64_t>(t.tv_nsec);
}

// Read from the descriptor, never the path: the identity is that of the bytes this handle reads.
ZETRESULT identityOf(const XS_OPEN_HANDLE* handle, void* buffer, uint32_t* size)
{
    if (size == nullptr)
        return ZET_E_INVALID_PARAMETER;
    const uint32_t room = *size;
    *size = sizeof(XS_FILE_IDENTITY);
    if (buffer == nullptr || room < sizeof(XS_FILE_IDENTITY))
        return ZET_W_BUFFER_TOO_SMALL;
    struct stat st;
    timespec now {};
    if (handle->fd < 0 || fstat(handle->fd, &st) != 0 || !S_ISREG(st.st_mode)
        || clock_gettime(CLOCK_REALTIME, &now) != 0)
        return ZET_W_NOT_SUPPORTED;
    const XS_FILE_IDENTITY identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
        static_cast<uint64_t>(st.st_size), nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
    // A status change stamped later than now (a clock set back) is not settled either.
    if (identity.changed > nanoseconds(now) || nanoseconds(now) - identity.changed < XS_IDENTITY_SETTLED_NS)
        return ZET_W_NOT_SUPPORTED;
    std::memcpy(buffer, &identity, sizeof identity);
    return ZET_OK;
}

} // namespace

ZETRESULT unix_xs_file_GetInfo(void*, XS_OPEN_HANDLE* handle, uint32_t type, void* buffer, uint32_t* size)
{
    if (!validHandle(handle))
        return ZET_E_INVALID_PARAMETER;
    if (type == XS_INFO_IDENTITY)
        return identityOf(handle, buffer, size);
    return xsInfoQuery(handle->info, true, type, buffer, size);
}

// A new length is applied whole: a length over 2 GiB must not turn negative.
ZETRESULT unix_xs_file_SetInfo(void*, XS_OPEN_HANDLE* handle, uint32_t type, const void* data, uint32_t size)
{
    if (!validHandle(handle))
        return ZET_E_INVALID_PARAMETER;
    if (type != XS_INFO_SIZE)
        return ZET_W_NOT_SUPPORTED;
    if (handle->fd < 0)
        return ZET_E_INVALID_STATE;
    if (data == nullptr || size < sizeof(uint64_t))
        return ZET_W_BUFFER_TOO_SMALL;
    uint64_t length;
    std::memcpy(&length, data, sizeof length);
    if (length > static_cast<uint64_t>(INT64_MAX) || ftruncate(handle->fd, static_cast<off_t>(length)) != 0)
        return ZET_E_FAIL;
    handle->info.size = length;
    handle->info.block[1] = length;
    return ZET_OK;
}

ZETRESULT unix_xs_file_Read(
    void*, XS_OPEN_HANDLE* handle, void* buffer, uint32_t count, const uint64_t* position, uint32_t* done)
{
    if (!validHandle(handle) || buffer == nullptr || position == nullptr || done == nullptr)
        return ZET_E_INVALID_PARAMETER;
    *done = 0;
    if (handle->fd < 0)
        return ZET_E_INVALID_STATE;
    if (*position >= handle->info.size)
        return ZET_W_NO_MORE_ITEMS;
    if (*position > static_cast<uint64_t>(INT64_MAX))
        return ZET_W_NOT_HANDLED;
    const ssize_t n = readSkippingHoles(handle->fd, static_cast<char*>(buffer), count, static_cast<off_t>(*position));
    if (n < 0)
        return ZET_E_FAIL;
    *done = static_cast<uint32_t>(n);
    if (n == 0)
        return ZET_W_NO_MORE_ITEMS;
    return static_cast<uint32_t>(n) < count ? ZET_W_SHORT_READ : ZET_OK;
}

ZETRESULT unix_xs_file_Write(
    void*, XS_OPEN_HANDLE* handle, const void* data, uint32_t count, const uint64_t* position, uint32_t* done)
{
    if (!validHandle(handle) || data == nullptr || position == nullptr || done == nullptr)
        return ZET_E_INVALID_PARAMETER;
    *done = 0;
    if (handle->fd < 0)
        return ZET_E_INVALID_STATE;
    if (!seekTo(handle->fd, position))
        return ZET_W_NOT_HANDLED;
    const ssize_t n = write(handle->fd, data, count);
    struct stat st;
    if (fstat(handle->fd, &st) == 0)
        handle->info.size = static_cast<uint64_t>(st.st_size);
    if (n < 0)
        return ZET_E_FAIL;
    *done = static_cast<uint32_t>(n);
    if (n == 0)
        return ZET_W_NO_MORE_ITEMS;
    return static_cast<uint32_t>(n) < count ? ZET_W_SHORT_WRITE : ZET_OK;
}

ZETRESULT unix_xs_file_Delete(void*, XS_OPEN_HANDLE* handle)
{
    if (!validHandle(handle) || handle->info.name == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (unlink(handle->info.name) == 0)
        return ZET_OK;
    if (errno != EISDIR)
        return deleteResult(errno);
    return rmdir(handle->info.name) == 0 ? ZET_OK : deleteResult(errno);
}

ZETRESULT unix_xs_file_Close(void*, XS_OPEN_HANDLE* handle)
{
    if (!validHandle(handle))
        return ZET_E_INVALID_PARAMETER;
    if (handle->fd >= 0)
        close(handle->fd);
    xs_FileInfo_Free(&handle->info);
    handle->vtable = nullptr;
    Pfree(handle);
    return ZET_OK;
}

ZETRESULT unix_xs_file_OpenMapping(void*, XS_OPEN_HANDLE*)
{
    return ZET_W_NOT_SUPPORTED;
}

ZETRESULT unix_xs_file_DeleteMapping(void*, XS_OPEN_HANDLE*)
{
    return ZET_W_NOT_SUPPORTED;
}

} // extern "C"
