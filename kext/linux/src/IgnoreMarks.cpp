#include "kext/linux/IgnoreMarks.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/fanotify.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace Kext::Linux {

namespace {

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
        && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The handle of a file as bytes: struct file_handle's head, then what the file system put there.
std::string handleOf(int fd)
{
    alignas(file_handle) char buffer[sizeof(file_handle) + MAX_HANDLE_SZ];
    auto* handle = reinterpret_cast<file_handle*>(buffer);
    handle->handle_bytes = MAX_HANDLE_SZ;
    int mountId = 0;
    if (::name_to_handle_at(fd, "", handle, &mountId, AT_EMPTY_PATH) != 0)
        return {};
    return std::string(buffer, sizeof(file_handle) + handle->handle_bytes);
}

// A mark is cleared by the writes the kernel reports. A write through a shared mapping raises no
// event, so a file another user may open for writing could be changed under a mark and read
// unasked; only files that root alone can write are marked.
bool onlyRootWrites(int fd, const struct stat& st)
{
    if (st.st_uid != 0 || (st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && st.st_gid != 0))
        return false;
    // An access list may grant writing to others whatever the mode says.
    return ::fgetxattr(fd, "system.posix_acl_access", nullptr, 0) < 0 && (errno == ENODATA || errno == ENOTSUP);
}

// File systems whose every change passes through this kernel. On a network or user-space file
// system the content can change elsewhere without any event that clears a mark.
bool writesAreSeenHere(int fd)
{
    struct statfs fs { };
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53UL:     // ext2, ext3, ext4
    case 0x58465342UL: // xfs
    case 0x9123683EUL: // btrfs
    case 0x01021994UL: // tmpfs
    case 0x794C7630UL: // overlay
        return true;
    default:
        return false;
    }
}

std::string procPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// Kernels before 6.0 know only the older form of an ignore mark; both are cleared by a write.
#ifdef FAN_MARK_IGNORE
constexpr unsigned NewIgnore = FAN_MARK_IGNORE;
#else
constexpr unsigned NewIgnore = 0x00000400;
#endif

} // namespace

IgnoreMarks::IgnoreMarks(std::size_t cap, std::function<int(const void* handle)> reopen)
    : _cap(cap), _reopen(std::move(reopen)), _ignoreFlag(NewIgnore)
{ }

void IgnoreMarks::attach(int group, uint64_t events)
{
    std::lock_guard lock(_mutex);
    _group = group;
    _events = events;
    _order.clear();
    _marked.clear();
}

bool IgnoreMarks::mark(unsigned flags, int dirfd, const char* path)
{
    return ::fanotify_mark(_group, flags, _events, dirfd, path) == 0;
}

bool IgnoreMarks::keep(int fd, const struct stat& analysed)
{
    std::lock_guard lock(_mutex);
    if (_group < 0 || _cap == 0)
        return false;
    if (!onlyRootWrites(fd, analysed) || !writesAreSeenHere(fd))
        return false;
    if (!mark(FAN_MARK_ADD | _ignoreFlag, fd, nullptr)) {
        if (errno != EINVAL || _ignoreFlag == FAN_MARK_IGNORED_MASK)
            return false;
        _ignoreFlag = FAN_MARK_IGNORED_MASK;
        if (!mark(FAN_MARK_ADD | _ignoreFlag, fd, nullptr))
            return false;
    }
    // Checked after the mark is on: a write that came before it has moved the change time on,
    // and one that comes after it clears the mark.
    struct stat now { };
    if (::fstat(fd, &now) != 0 || !sameFile(now, analysed)) {
        mark(FAN_MARK_REMOVE | _ignoreFlag, fd, nullptr);
        return false;
    }
    const Key key {now.st_dev, now.st_ino};
    if (_marked.count(key) != 0)
        return true;
    while (_marked.size() >= _cap && !_order.empty())
        evictOldest();
    _marked.emplace(key, Entry {handleOf(fd), ++_serial});
    _order.emplace_back(key, _serial);
    if (_order.size() > 2 * _cap + 16)
        compact();
    return true;
}

void IgnoreMarks::compact()
{
    std::deque<std::pair<Key, uint64_t>> live;
    for (const auto& place : _order) {
        const auto found = _marked.find(place.first);
        if (found != _marked.end() && found->second.serial == place.second)
            live.push_back(place);
    }
    _order.swap(live);
}

void IgnoreMarks::evictOldest()
{
    const auto [key, serial] = _order.front();
    _order.pop_front();
    const auto found = _marked.find(key);
    if (found == _marked.end() || found->second.serial != serial)
        return;
    const int fd = !found->second.handle.empty() && _reopen ? _reopen(found->second.handle.data()) : -1;
    _marked.erase(found);
    if (fd >= 0) {
        mark(FAN_MARK_REMOVE | _ignoreFlag, AT_FDCWD, procPath(fd).c_str());
        ::close(fd);
        return;
    }
    // A file that can no longer be named keeps its inode pinned: only dropping all marks frees it.
    ::fanotify_mark(_group, FAN_MARK_FLUSH, 0, AT_FDCWD, nullptr);
    _order.clear();
    _marked.clear();
}

void IgnoreMarks::drop(int fd)
{
    struct stat st { };
    if (::fstat(fd, &st) != 0)
        return;
    std::lock_guard lock(_mutex);
    const auto found = _marked.find(Key {st.st_dev, st.st_ino});
    if (_group < 0 || found == _marked.end())
        return;
    // Through the descriptor's path: an O_PATH descriptor is not one fanotify takes itself.
    mark(FAN_MARK_REMOVE | _ignoreFlag, AT_FDCWD, procPath(fd).c_str());
    _marked.erase(found);
    // Its place in the order stays until its turn comes, or the order is compacted.
}

void IgnoreMarks::flush()
{
    std::lock_guard lock(_mutex);
    if (_group >= 0)
        ::fanotify_mark(_group, FAN_MARK_FLUSH, 0, AT_FDCWD, nullptr);
    _order.clear();
    _marked.clear();
}

std::size_t IgnoreMarks::size()
{
    std::lock_guard lock(_mutex);
    return _marked.size();
}

} // namespace Kext::Linux
