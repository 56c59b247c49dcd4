#include "kext/linux/IgnoreMarks.h"

#include "Tivor/Proc/FileWriters.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/fanotify.h>
#include <sys/resource.h>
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
// event, so without a lease that tells of a writer's open, a file another user may open for
// writing could be changed under a mark and read unasked: only files that root alone can write
// are then marked.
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


// The handler finds the instance to tell by the descriptor: the write end of its pipe, plus one
// (0 for none). Descriptors past this are not used for leases.
constexpr int MostLeaseDescriptors = 65536;
std::atomic<int> breakPipeOf[MostLeaseDescriptors];
constexpr std::size_t MostInstances = 16;
std::atomic<int> breakPipes[MostInstances];
// Set when a break could not be written to its pipe: every mark must then go.
std::atomic<bool> breakLost {false};

void tell(int pipePlusOne, int fd)
{
    if (pipePlusOne > 0 && ::write(pipePlusOne - 1, &fd, sizeof fd) != static_cast<ssize_t>(sizeof fd))
        breakLost = true;
}

void onLeaseBreak(int signal, siginfo_t* info, void*)
{
    const int saved = errno;
    if (signal != SIGIO && info != nullptr && info->si_fd >= 0 && info->si_fd < MostLeaseDescriptors) {
        tell(breakPipeOf[info->si_fd].load(), info->si_fd);
    } else {
        for (auto& pipe : breakPipes)
            tell(pipe.load(), -1);
    }
    errno = saved;
}

void installBreakHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = onLeaseBreak;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGRTMIN + 5, &action, nullptr);
        ::sigaction(SIGIO, &action, nullptr);
    });
}

// Leases hold a descriptor each: as many as the limit leaves after room for everything else.
std::size_t leaseRoom()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    constexpr rlim_t Reserve = 2048;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > MostLeaseDescriptors)
        return MostLeaseDescriptors - Reserve;
    return limit.rlim_cur > 2 * Reserve ? static_cast<std::size_t>(limit.rlim_cur - Reserve) : 0;
}

// Kernels before 6.0 know only the older form of an ignore mark; both are cleared by a write.
#ifdef FAN_MARK_IGNORE
constexpr unsigned NewIgnore = FAN_MARK_IGNORE;
#else
constexpr unsigned NewIgnore = 0x00000400;
#endif

} // namespace

// A broken lease is told by a real-time signal, queued one per break and naming the lease's
// descriptor; when that queue overflows, the kernel sends SIGIO, naming none.
int IgnoreMarks::breakSignal()
{
    // Taken before anything may be told by it: its default action would end the daemon.
    installBreakHandler();
    return SIGRTMIN + 5;
}

IgnoreMarks::IgnoreMarks(std::size_t cap, std::function<int(const void* handle)> reopen,
                         std::function<void(int fd)> writerOpened)
    : _cap(cap), _reopen(std::move(reopen)), _ignoreFlag(NewIgnore), _writerOpened(std::move(writerOpened))
{ }

IgnoreMarks::~IgnoreMarks()
{
    if (_breakWatcher.joinable()) {
        const int stop = -2;
        [[maybe_unused]] const auto w = ::write(_breaks[1], &stop, sizeof stop);
        _breakWatcher.join();
    }
    std::lock_guard lock(_mutex);
    releaseAll();
    for (auto& pipe : breakPipes) {
        int mine = _breaks[1] + 1;
        pipe.compare_exchange_strong(mine, 0);
    }
    for (const int fd : _breaks)
        if (fd >= 0)
            ::close(fd);
}

void IgnoreMarks::attach(int group, uint64_t events)
{
    std::lock_guard lock(_mutex);
    _group = group;
    _events = events;
    releaseAll();
}

void IgnoreMarks::releaseAll()
{
    while (!_leases.empty())
        releaseLease(_leases.begin()->first);
    _order.clear();
    _marked.clear();
}

void IgnoreMarks::leaseOn(dev_t device)
{
    std::lock_guard lock(_mutex);
    _leaseDevices.insert(device);
}

int IgnoreMarks::takeLease(int fd, bool& writer)
{
    writer = false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || _leaseDevices.count(st.st_dev) == 0)
        return -1;
    if (_breaks[0] < 0) {
        installBreakHandler();
        _leaseCap = leaseRoom();
        // The handler must never wait on a full pipe.
        if (::pipe2(_breaks, O_CLOEXEC) != 0 || ::fcntl(_breaks[1], F_SETFL, O_NONBLOCK) != 0) {
            _leaseCap = 0;
        } else {
            for (auto& pipe : breakPipes) {
                int none = 0;
                if (pipe.compare_exchange_strong(none, _breaks[1] + 1))
                    break;
            }
            _breakWatcher = std::thread([this] { watchBreaks(); });
        }
    }
    if (_leases.size() >= std::min(_leaseCap, _cap))
        return -1;
    // A file of its own: a lease belongs to an open file, and the event's is closed once its
    // open is answered.
    const int held = ::open(procPath(fd).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (held < 0)
        return -1;
    if (held >= MostLeaseDescriptors) {
        ::close(held);
        return -1;
    }
    breakPipeOf[held] = _breaks[1] + 1;
    if (::fcntl(held, F_SETSIG, breakSignal()) != 0 || ::fcntl(held, F_SETLEASE, F_RDLCK) != 0) {
        // Refused with EAGAIN exactly while the file is open for writing.
        writer = errno == EAGAIN;
        breakPipeOf[held] = 0;
        ::close(held);
        return -1;
    }
    _leases.emplace(held, Key {st.st_dev, st.st_ino});
    return held;
}

void IgnoreMarks::releaseLease(int lease)
{
    if (lease < 0)
        return;
    _leases.erase(lease);
    breakPipeOf[lease] = 0;
    ::fcntl(lease, F_SETLEASE, F_UNLCK);
    ::close(lease);
}

void IgnoreMarks::forget(std::map<Key, Entry>::iterator found, int fd)
{
    // Through the descriptor's path: an O_PATH descriptor is not one fanotify takes itself.
    mark(FAN_MARK_REMOVE | _ignoreFlag, AT_FDCWD, procPath(found->second.lease >= 0 ? found->second.lease : fd).c_str());
    releaseLease(found->second.lease);
    _marked.erase(found);
    // Its place in the order stays until its turn comes, or the order is compacted.
}

void IgnoreMarks::watchBreaks()
{
    for (;;) {
        int fd = 0;
        const ssize_t got = ::read(_breaks[0], &fd, sizeof fd);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != static_cast<ssize_t>(sizeof fd) || fd == -2)
            return;
        if (fd == -1 || breakLost.exchange(false)) {
            // Breaks were missed: which files a writer opens is not known, and none may stay out.
            flush();
            if (_writerOpened)
                _writerOpened(-1);
            continue;
        }
        std::lock_guard lock(_mutex);
        const auto lease = _leases.find(fd);
        if (lease == _leases.end())
            continue;
        // Told before the lease goes: until then the writer's open waits, so nothing it writes
        // can be read under the mark or a verdict kept from before.
        if (_writerOpened)
            _writerOpened(fd);
        const auto found = _marked.find(lease->second);
        if (found != _marked.end() && found->second.lease == fd)
            forget(found, fd);
        else
            releaseLease(fd);
    }
}

bool IgnoreMarks::mark(unsigned flags, int dirfd, const char* path)
{
    return ::fanotify_mark(_group, flags, _events, dirfd, path) == 0;
}

bool IgnoreMarks::keep(int fd, const struct stat& analysed)
{
    std::lock_guard lock(_mutex);
    if (_group < 0 || _cap == 0 || !writesAreSeenHere(fd))
        return false;
    // The lease is taken before the mark goes on: from then on a writer's open is told. Without
    // one, a writer must be looked for (a file root alone may write can have one too).
    bool writer = false;
    const int lease = takeLease(fd, writer);
    if (writer || (lease < 0 && !onlyRootWrites(fd, analysed)))
        return false;
    if (!mark(FAN_MARK_ADD | _ignoreFlag, fd, nullptr)) {
        if (errno != EINVAL || _ignoreFlag == FAN_MARK_IGNORED_MASK
            || !mark(FAN_MARK_ADD | FAN_MARK_IGNORED_MASK, fd, nullptr)) {
            releaseLease(lease);
            return false;
        }
        _ignoreFlag = FAN_MARK_IGNORED_MASK;
    }
    // Checked after the mark is on: a write that came before it has moved the change time on,
    // and one that comes after it clears the mark. Without a lease, a writer that opened before
    // the mark went on is not seen by it: its bytes may come through a mapping with no event.
    struct stat now { };
    if (::fstat(fd, &now) != 0 || !sameFile(now, analysed)
        || (lease < 0 && Tivor::Proc::writersOf(fd, breakSignal()) != Tivor::Proc::Writers::None)) {
        mark(FAN_MARK_REMOVE | _ignoreFlag, fd, nullptr);
        releaseLease(lease);
        return false;
    }
    const Key key {now.st_dev, now.st_ino};
    if (const auto found = _marked.find(key); found != _marked.end()) {
        if (found->second.lease < 0 && lease >= 0)
            found->second.lease = lease;
        else
            releaseLease(lease);
        return true;
    }
    while (_marked.size() >= _cap && !_order.empty())
        evictOldest();
    _marked.emplace(key, Entry {handleOf(fd), ++_serial, lease});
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
    if (found->second.lease >= 0) {
        forget(found, -1);
        return;
    }
    const int fd = !found->second.handle.empty() && _reopen ? _reopen(found->second.handle.data()) : -1;
    _marked.erase(found);
    if (fd >= 0) {
        mark(FAN_MARK_REMOVE | _ignoreFlag, AT_FDCWD, procPath(fd).c_str());
        ::close(fd);
        return;
    }
    // A file that can no longer be named keeps its inode pinned: only dropping all marks frees it.
    ::fanotify_mark(_group, FAN_MARK_FLUSH, 0, AT_FDCWD, nullptr);
    releaseAll();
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
    forget(found, fd);
}

void IgnoreMarks::flush()
{
    std::lock_guard lock(_mutex);
    if (_group >= 0)
        ::fanotify_mark(_group, FAN_MARK_FLUSH, 0, AT_FDCWD, nullptr);
    releaseAll();
}

std::size_t IgnoreMarks::size()
{
    std::lock_guard lock(_mutex);
    return _marked.size();
}

std::size_t IgnoreMarks::leased()
{
    std::lock_guard lock(_mutex);
    return _leases.size();
}

} // namespace Kext::Linux
