// File helpers of the update runs. They run as root in folders that hold the
// engine's signatures, so a copy never follows a link at its target and makes the
// target private.
#include "SignatureUpdate.h"
#include "zetplat.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool joinPath(char* out, const char* folder, const char* name)
{
    const std::size_t length = std::strlen(folder);
    const char* slash = length > 0 && folder[length - 1] == '/' ? "" : "/";
    const int written = std::snprintf(out, QIVAPI_PATH_SIZE + 1, "%s%s%s", folder, slash, name);
    return written >= 0 && written <= static_cast<int>(QIVAPI_PATH_SIZE);
}

int FindFiles(const char* folder, const char* needle, int (*callback)(const char*, const char*, void*),
              void* context)
{
    DIR* dir = folder != nullptr ? ::opendir(folder) : nullptr;
    if (dir == nullptr)
        return 1;
    int answer = 1;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0
            || std::strstr(entry->d_name, needle) == nullptr)
            continue;
        char path[QIVAPI_PATH_SIZE + 1];
        if (!joinPath(path, folder, entry->d_name))
            continue;
        answer = callback(path, entry->d_name, context);
        if (answer == 0)
            break;
    }
    ::closedir(dir);
    return answer;
}

bool writeWhole(int fd, const void* data, std::size_t size)
{
    return WriteWhole(fd, data, size) != 0;
}

int cp(const char* from, const char* to)
{
    const int in = ::open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return -1;
    const int out = ::open(to, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        errno = error;
        return -1;
    }
    // A target that existed keeps its mode otherwise.
    int error = ::fchmod(out, 0600) == 0 ? 0 : errno;
    char buffer[4096];
    while (error == 0) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        if (!writeWhole(out, buffer, static_cast<std::size_t>(n)))
            error = errno != 0 ? errno : EIO;
    }
    // No fsync here: a file reaches the disk when the local catalog is about to name it.
    ::close(in);
    if (::close(out) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        errno = error;
        return -1;
    }
    return 0;
}

ZETRESULT CopyFile_(const char* from, const char* to)
{
    return cp(from, to) == 0 ? ZET_OK : ZET_E_FAIL;
}

ZETRESULT MoveFile_(const char* from, const char* to)
{
    if (::rename(from, to) == 0)
        return ZET_OK;
    if (errno != EXDEV || cp(from, to) != 0)
        return ZET_E_FAIL;
    RemoveFile(from);
    return ZET_OK;
}

ZETRESULT RemoveFile(const char* path)
{
    if (path == nullptr)
        return ZET_E_FAIL;
    return ::unlink(path) == 0 || errno == ENOENT ? ZET_OK : ZET_E_FAIL;
}
