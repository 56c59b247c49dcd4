/*
 * Guards the daemon's run folder: one check of who can write there, and a locked pid file that
 * keeps a second daemon from running.
 */
#include "RunFolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

bool runFolderIsSafe(const std::string& folder, std::string& reason)
{
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        reason = folder + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        reason = folder + " is not a root-owned folder closed to group and other writes";
        return false;
    }
    return true;
}

int takePidFile(const std::string& folder, long& holder)
{
    const std::string path = folder + "/halvex.pid";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return -2;
    // The lock goes with the last descriptor of this open, so a pid file left by a dead daemon
    // blocks nobody.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        char buffer[32] = {};
        const ssize_t got = ::pread(fd, buffer, sizeof(buffer) - 1, 0);
        holder = got > 0 ? std::strtol(buffer, nullptr, 10) : 0;
        ::close(fd);
        return -1;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Emptied only once locked, so a losing daemon can still read the holder's pid; unemptied, an
    // old 45678 overwritten by 123 would keep a stray 8 line.
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        ::close(fd);
        return -2;
    }
    return fd;
}
