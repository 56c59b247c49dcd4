/*
 * Creates, checks and fills a folder that only the effective user may write, and removes old files
 * from it. The path functions serve set-up and writing. The clean-up opens the folder once with
 * OpenPrivateFolder and does its listing and removals relative to that descriptor, which the
 * caller gives back through CloseFolder.
 */
#include "CustomDataFolder.h"

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RAVOSDK {

namespace {

std::string WithoutTrailingSlash(std::string path)
{
    // With a trailing slash the system would follow a symbolic link at the path, defeating lstat
    // and O_NOFOLLOW. A lone "/" is kept.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool IsPrivateDirectory(const struct stat& st)
{
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

bool EnsurePrivateFolder(const std::string& folder)
{
    std::string path = WithoutTrailingSlash(folder);
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    // An existing path passes mkdir's EEXIST, so its type, owner and mode are judged here.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    return IsPrivateDirectory(st);
}

bool WritePrivateFile(const std::string& path, const void* bytes, size_t length)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const char* at = static_cast<const char*>(bytes);
    size_t left = length;
    while (left > 0) {
        ssize_t written = ::write(fd, at, left);
        if (written < 0 && errno == EINTR)
            continue;
        // A return of 0 counts as failure too, since retrying it could loop for ever. The file is
        // then left cut short.
        if (written <= 0) {
            ::close(fd);
            return false;
        }
        at += written;
        left -= static_cast<size_t>(written);
    }
    return ::close(fd) == 0;
}

time_t FileClockNow()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

namespace detail {

int OpenPrivateFolder(const std::string& folder)
{
    int fd = ::open(WithoutTrailingSlash(folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    // Checks the opened descriptor, not the path, so the directory judged is the one used later.
    if (::fstat(fd, &st) != 0 || !IsPrivateDirectory(st)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::set<std::string> ListNames(int folderFd)
{
    std::set<std::string> names;
    // closedir closes the descriptor it was given, so it gets a duplicate. The duplicate shares
    // its read position with folderFd, hence the rewind.
    int listFd = ::dup(folderFd);
    if (listFd < 0)
        return names;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return names;
    }
    ::rewinddir(dir);
    while (struct dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.insert(name);
    }
    ::closedir(dir);
    return names;
}

bool RemoveIfOldRegularFile(int folderFd, const std::string& name, time_t notAfter)
{
    struct stat st {};
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    // A file stamped exactly notAfter is removed; one stamped a second later stays.
    if (!S_ISREG(st.st_mode) || st.st_mtime > notAfter)
        return false;
    return ::unlinkat(folderFd, name.c_str(), 0) == 0;
}

void CloseFolder(int folderFd)
{
    ::close(folderFd);
}

} // namespace detail

} // namespace RAVOSDK
