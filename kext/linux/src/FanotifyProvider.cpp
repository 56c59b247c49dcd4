#include "kext/linux/FanotifyProvider.h"
#include "kext/linux/DescriptorVnode.h"
#include "kext/linux/ProcessContext.h"

#include "Tivor/Kpi/Log.h"

#include <cerrno>
#include <climits>
#include <optional>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Kext::Linux {

FanotifyProvider::FanotifyProvider(std::vector<std::string> markPaths)
    : _marks(std::move(markPaths)),
      _ignoreMarks(
          100000, [this](const void* handle) { return openHandle(handle); }, [this](int fd) { writerOpens(fd); })
{
    // The file systems there at start are the machine's own: one mounted later (a stick, a
    // user's namespace) may be unmounted, which a lease's open file would refuse.
    for (const auto& path : _marks) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0)
            _ignoreMarks.leaseOn(st.st_dev);
    }
}

FanotifyProvider::~FanotifyProvider()
{
    unlistenVnode();
    unlistenFileop();
    _workers.stop();
}

namespace {

// The errors by which a file system says it cannot do what a mark asks, rather than that the
// caller may not: no file handles (overlayfs, FUSE), no whole-file-system marks, no such events.
bool unsupportedByFileSystem(int error)
{
    return error == EXDEV || error == ENODEV || error == EOPNOTSUPP || error == EINVAL;
}

} // namespace

int FanotifyProvider::mark(Group& group, const std::string& path, const char* name, bool mountFallback)
{
    const unsigned kind = group.markKind != 0 ? group.markKind : FAN_MARK_FILESYSTEM;
    if (::fanotify_mark(group.fd, FAN_MARK_ADD | kind, group.mask, AT_FDCWD, path.c_str()) == 0) {
        group.markKind = kind;
        return 0;
    }
    const int error = errno;
    Tivor::Kpi::kprintf("halvex: ERROR fanotify_mark(%s, %s) of the %s events on %s failed: %s",
                        kind == FAN_MARK_MOUNT ? "FAN_MARK_MOUNT" : "FAN_MARK_FILESYSTEM", path.c_str(), name,
                        path.c_str(), std::strerror(error));
    if (!mountFallback || kind != FAN_MARK_FILESYSTEM || !unsupportedByFileSystem(error))
        return error;
    if (::fanotify_mark(group.fd, FAN_MARK_ADD | FAN_MARK_MOUNT, group.mask, AT_FDCWD, path.c_str()) != 0) {
        const int mountError = errno;
        Tivor::Kpi::kprintf("halvex: ERROR fanotify_mark(FAN_MARK_MOUNT, %s) of the %s events failed: %s",
                            path.c_str(), name, std::strerror(mountError));
        return mountError;
    }
    Tivor::Kpi::kprintf("halvex: WARN the %s events of %s come from its mount only: files reached through other "
                        "mounts of the same file system are not seen",
                        name, path.c_str());
    group.markKind = FAN_MARK_MOUNT;
    return 0;
}

int FanotifyProvider::open(Group& group, unsigned initFlags, uint64_t mask, const char* name, bool mountFallback)
{
    // The descriptors of the events are opened without waiting: the open of a FIFO nobody writes
    // to would otherwise hold the reading thread, and every event behind it.
    const int fd = ::fanotify_init(
        initFlags | FAN_CLOEXEC | FAN_UNLIMITED_QUEUE, O_RDONLY | O_LARGEFILE | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        Tivor::Kpi::kprintf("halvex: ERROR fanotify_init for the %s events failed: %s", name, std::strerror(error));
        return error;
    }
    group.fd = fd;
    group.mask = mask;
    group.markKind = 0;
    std::lock_guard marks(_marksMutex);
    for (const auto& path : _marks) {
        if (const int error = mark(group, path, name, mountFallback); error != 0) {
            ::close(fd);
            group = Group {};
            return error;
        }
    }
    if (::pipe2(group.stopPipe, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(fd);
        group = Group {};
        return error;
    }
    return 0;
}

void FanotifyProvider::close(Group& group)
{
    if (group.fd < 0)
        return;
    [[maybe_unused]] const auto w = ::write(group.stopPipe[1], "x", 1);
    if (group.reader.joinable())
        group.reader.join();
    if (&group == &_vnode) {
        std::unique_lock turn(_turnMutex);
        _turnEnded.wait(turn, [this] { return !_turnHeld; });
    }
    // Before the descriptor goes: a worker must not mark through a number reused since.
    if (&group == &_vnode)
        _ignoreMarks.attach(-1, 0);
    std::lock_guard lock(_answerMutex);
    std::lock_guard marks(_marksMutex);
    for (int fd : {group.fd, group.stopPipe[0], group.stopPipe[1]})
        ::close(fd);
    group = Group {};
}

int FanotifyProvider::listenVnode(Tivor::Kpi::VnodeListener listener)
{
    if (const int error = open(_vnode, FAN_CLASS_CONTENT, FAN_OPEN_PERM | FAN_OPEN_EXEC_PERM, "permission", true);
        error != 0)
        return error;
    _vnodeListener = std::move(listener);
    // Executions are always asked about: their permission event is also what names the
    // program for the exec notify.
    _ignoreMarks.attach(_vnode.fd, FAN_OPEN_PERM);
    {
        std::lock_guard turn(_turnMutex);
        _turnHeld = true;
    }
    _workers.post([this] { readVnodeEvents(); });
    return 0;
}

void FanotifyProvider::forgetAllowed()
{
    _ignoreMarks.flush();
}

void FanotifyProvider::unlistenVnode()
{
    // Whatever is still held is let through when the group closes.
    close(_vnode);
}

int FanotifyProvider::listenFileop(Tivor::Kpi::FileopListener listener)
{
    if (const int error = open(_fileop, FAN_CLASS_NOTIF, FAN_CLOSE_WRITE, "close-write", true); error != 0)
        return error;
    // Renames are reported by directory entry, which needs file handles of the file system;
    // without them the product still protects, and only rename tracking is lost.
    if (const int error = open(_identified, FAN_CLASS_NOTIF | FAN_REPORT_DFID_NAME_TARGET, FAN_RENAME | FAN_ATTRIB,
                               "rename", false);
        error != 0) {
        if (!unsupportedByFileSystem(error)) {
            close(_fileop);
            return error;
        }
        Tivor::Kpi::kprintf("halvex: WARN rename tracking is off: the marked file system reports no directory "
                            "entries (%s); a file renamed after its check is not checked again",
                            std::strerror(error));
    }
    {
        std::lock_guard marks(_marksMutex);
        for (const auto& path : _marks)
            identifyMarked(path);
    }
    _fileopListener = std::move(listener);
    _fileopListening = true;
    _fileop.reader = std::thread([this] { readFileopEvents(); });
    if (_identified.fd >= 0)
        _identified.reader = std::thread([this] { readIdentifiedEvents(); });
    return 0;
}

void FanotifyProvider::unlistenFileop()
{
    _fileopListening = false;
    close(_fileop);
    close(_identified);
    std::lock_guard marks(_marksMutex);
    for (const int fd : _markFolders)
        ::close(fd);
    _markFolders.clear();
}

void FanotifyProvider::identifyMarked(const std::string& path)
{
    // open_by_handle_at refuses an O_PATH descriptor as its mount descriptor.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        _markFolders.push_back(fd);
}

int FanotifyProvider::addMark(const std::string& path, bool hold)
{
    std::lock_guard marks(_marksMutex);
    const std::pair<Group*, const char*> groups[] = {
        {&_vnode, "permission"}, {&_fileop, "close-write"}, {&_identified, "rename"}};
    for (const auto& [group, name] : groups) {
        if (group->fd < 0)
            continue;
        if (const int error = mark(*group, path, name, group != &_identified); error != 0)
            return error;
    }
    _marks.push_back(path);
    if (_fileop.fd >= 0 && hold)
        identifyMarked(path);
    return 0;
}

bool FanotifyProvider::waitReadable(const Group& group)
{
    for (;;) {
        pollfd fds[2] = {{group.stopPipe[0], POLLIN, 0}, {group.fd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return false;
        if (fds[0].revents != 0)
            return false;
        if (fds[1].revents & POLLIN)
            return true;
    }
}

int FanotifyProvider::openHandle(const void* handle)
{
    std::lock_guard marks(_marksMutex);
    for (const int folder : _markFolders) {
        // The handle is copied out: the event buffer need not be aligned for file_handle.
        file_handle head {};
        std::memcpy(&head, handle, sizeof(head));
        std::vector<char> copy(sizeof(file_handle) + head.handle_bytes);
        std::memcpy(copy.data(), handle, copy.size());
        const int fd = ::open_by_handle_at(folder, reinterpret_cast<file_handle*>(copy.data()), O_PATH | O_CLOEXEC);
        if (fd >= 0)
            return fd;
    }
    return -1;
}

void FanotifyProvider::readIdentifiedEvents()
{
    const pid_t self = ::getpid();
    alignas(fanotify_event_metadata) char buffer[8192];
    for (;;) {
        if (!waitReadable(_identified))
            return;
        const ssize_t got = ::read(_identified.fd, buffer, sizeof(buffer));
        if (got <= 0)
            continue;
        // Records with names are padded to 4 bytes only, so an event after one need not be
        // aligned for its metadata: each is copied out before it is read.
        fanotify_event_metadata metadata {};
        const fanotify_event_metadata* event = &metadata;
        std::size_t length = 0;
        for (const char* start = buffer; start + sizeof(metadata) <= buffer + got; start += length) {
            std::memcpy(&metadata, start, sizeof(metadata));
            length = metadata.event_len;
            if (length < sizeof(metadata) || start + length > buffer + got)
                break;
            if (event->pid == self)
                continue;
            // The records after the metadata: the file itself, and for a rename the old and
            // the new folder with the names in them.
            std::string oldPath, newPath;
            int target = -1;
            const char* at = start + event->metadata_len;
            const char* end = start + event->event_len;
            while (at + sizeof(fanotify_event_info_header) <= end) {
                fanotify_event_info_header header {};
                std::memcpy(&header, at, sizeof(header));
                if (header.len < sizeof(fanotify_event_info_fid) || at + header.len > end)
                    break;
                const char* handle = at + sizeof(fanotify_event_info_fid);
                if (header.info_type == FAN_EVENT_INFO_TYPE_FID && target < 0) {
                    target = openHandle(handle);
                } else if (header.info_type == FAN_EVENT_INFO_TYPE_OLD_DFID_NAME
                    || header.info_type == FAN_EVENT_INFO_TYPE_NEW_DFID_NAME) {
                    file_handle head {};
                    std::memcpy(&head, handle, sizeof(head));
                    const char* name = handle + sizeof(file_handle) + head.handle_bytes;
                    const int folder = openHandle(handle);
                    if (folder >= 0 && name < at + header.len) {
                        char path[PATH_MAX];
                        DescriptorVnode folderNode(folder);
                        if (folderNode.path(path, sizeof(path)) == 0) {
                            const std::string full = std::string(path) + "/"
                                + std::string(name, strnlen(name, static_cast<std::size_t>(at + header.len - name)));
                            (header.info_type == FAN_EVENT_INFO_TYPE_OLD_DFID_NAME ? oldPath : newPath) = full;
                        }
                    }
                    if (folder >= 0)
                        ::close(folder);
                }
                at += header.len;
            }
            const int pid = event->pid;
            if ((event->mask & FAN_RENAME) && !oldPath.empty() && !newPath.empty()) {
                _workers.post([this, pid, oldPath, newPath] {
                    ProcessContext context(pid);
                    _fileopListener(context, Tivor::Kpi::FileopRename, nullptr, oldPath.c_str(), newPath.c_str(), 0);
                });
            }
            if ((event->mask & FAN_ATTRIB) && target >= 0)
                _ignoreMarks.drop(target);
            if ((event->mask & FAN_ATTRIB) && target >= 0 && _vnodeListener) {
                ProcessContext context(pid);
                DescriptorVnode vnode(target);
                _vnodeListener(context, Tivor::Kpi::VnodeWriteAttributes, vnode);
            }
            if (target >= 0)
                ::close(target);
        }
    }
}

void FanotifyProvider::writerOpens(int fd)
{
    // The writer's own open was held back by the mark: the verdicts cached for the file go as
    // for a change of its attributes.
    if (fd < 0 || !_vnodeListener)
        return;
    ProcessContext context(::getpid());
    DescriptorVnode vnode(fd);
    _vnodeListener(context, Tivor::Kpi::VnodeWriteAttributes, vnode);
}

void FanotifyProvider::answer(int fd, int result)
{
    fanotify_response response {fd, static_cast<__u32>(result == Tivor::Kpi::ResultDeny ? FAN_DENY : FAN_ALLOW)};
    std::lock_guard lock(_answerMutex);
    if (_vnode.fd >= 0) {
        [[maybe_unused]] const auto w = ::write(_vnode.fd, &response, sizeof(response));
    }
}

void FanotifyProvider::readEvents(const Group& group, const std::function<void(const fanotify_event_metadata&)>& handle)
{
    alignas(fanotify_event_metadata) char buffer[8192];
    while (waitReadable(group)) {
        const ssize_t got = ::read(group.fd, buffer, sizeof(buffer));
        if (got <= 0)
            continue;
        auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
        for (ssize_t left = got; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
            if (event->fd >= 0)
                handle(*event);
        }
    }
}

void FanotifyProvider::readVnodeEvents()
{
    const pid_t self = ::getpid();
    alignas(fanotify_event_metadata) char buffer[8192];
    while (waitReadable(_vnode)) {
        const ssize_t got = ::read(_vnode.fd, buffer, sizeof(buffer));
        if (got <= 0)
            continue;
        // The last open of the pass that needs asking; those before it go to the pool.
        struct Held {
            int fd, pid;
            bool exec;
        };
        std::optional<Held> kept;
        auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
        for (ssize_t left = got; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
            const int fd = event->fd;
            if (fd < 0)
                continue;
            // Our own opens are never held: a worker waiting on itself would never be answered.
            if (event->pid == self) {
                answer(fd, Tivor::Kpi::ResultDefer);
                ::close(fd);
                continue;
            }
            const bool exec = (event->mask & FAN_OPEN_EXEC_PERM) != 0;
            const int pid = event->pid;
            // An open whose verdict is known is answered here: the hop to a worker would be most
            // of what it costs, and at a busy moment its longest wait.
            if (!exec && answerKnown(fd, pid))
                continue;
            if (kept)
                _workers.post([this, held = *kept] { decide(held.fd, held.pid, held.exec); });
            kept = Held {fd, pid, exec};
        }
        if (!kept)
            continue;
        // The turn to read goes to a free worker and this thread asks about the open itself: the
        // wake-up of a worker is then beside that open's way, not on it. With no worker free the
        // turn stays, so known verdicts keep being answered however many opens are held.
        if (_workers.postFirst([this] { readVnodeEvents(); })) {
            decide(kept->fd, kept->pid, kept->exec);
            return;
        }
        _workers.post([this, held = *kept] { decide(held.fd, held.pid, held.exec); });
    }
    std::lock_guard turn(_turnMutex);
    _turnHeld = false;
    _turnEnded.notify_all();
}

int FanotifyProvider::takeExecResult(int pid, const struct stat& st)
{
    std::lock_guard lock(_execMutex);
    const auto it = _execResults.find(std::make_tuple(pid, st.st_dev, st.st_ino));
    if (it == _execResults.end())
        return Tivor::Kpi::ResultAskLater;
    const int result = it->second;
    _execResults.erase(it);
    return result;
}

bool FanotifyProvider::answerKnown(int fd, int pid)
{
    DescriptorVnode vnode(fd);
    int result = Tivor::Kpi::ResultAskLater;
    if (const struct stat* st = vnode.status())
        result = takeExecResult(pid, *st);
    if (result == Tivor::Kpi::ResultAskLater) {
        ProcessContext context(pid);
        result = _vnodeListener(context, Tivor::Kpi::VnodeReadData | Tivor::Kpi::VnodeKnownOnly, vnode);
    }
    if (result == Tivor::Kpi::ResultAskLater)
        return false;
    answer(fd, result);
    ::close(fd);
    return true;
}

void FanotifyProvider::decide(int fd, int pid, bool exec)
{
    DescriptorVnode vnode(fd, &_ignoreMarks, exec ? nullptr : &_answerNow);
    const struct stat* st = vnode.status();
    const bool known = st != nullptr;
    const auto key = known ? std::make_tuple(pid, st->st_dev, st->st_ino) : std::make_tuple(pid, dev_t{}, ino_t{});
    int result = Tivor::Kpi::ResultAskLater;
    if (!exec && known)
        result = takeExecResult(pid, *st);
    ProcessContext context(pid);
    if (result == Tivor::Kpi::ResultAskLater) {
        result = _vnodeListener(context, exec ? Tivor::Kpi::VnodeExecute : Tivor::Kpi::VnodeReadData, vnode);
        if (exec && known && result != Tivor::Kpi::ResultDeny) {
            std::lock_guard lock(_execMutex);
            // The open that follows an execution does not come when the file is kept out.
            if (_execResults.size() > 4096)
                _execResults.clear();
            _execResults[key] = result;
        }
    }
    const bool notify = exec && result != Tivor::Kpi::ResultDeny;
    // The process is read while it is still held: one that ends at once would read as nobody's.
    if (notify)
        context.uid();
    if (!vnode.answered())
        answer(fd, result);
    if (notify)
        notifyExec(context, vnode);
    ::close(fd);
}

void FanotifyProvider::notifyExec(Tivor::Kpi::Context& context, DescriptorVnode& vnode)
{
    if (!_fileopListening)
        return;
    char path[PATH_MAX];
    if (vnode.path(path, sizeof(path)) == 0)
        _fileopListener(context, Tivor::Kpi::FileopExec, &vnode, nullptr, path, 0);
}

void FanotifyProvider::readFileopEvents()
{
    const pid_t self = ::getpid();
    readEvents(_fileop, [this, self](const fanotify_event_metadata& event) {
        const int fd = event.fd;
        if (event.pid == self) {
            ::close(fd);
            return;
        }
        const int pid = event.pid;
        // A write through a mapping raises no modification: the close after it is what tells.
        _ignoreMarks.drop(fd);
        _workers.post([this, fd, pid] {
            DescriptorVnode vnode(fd);
            char path[PATH_MAX];
            if (vnode.path(path, sizeof(path)) == 0) {
                ProcessContext context(pid);
                _fileopListener(
                    context, Tivor::Kpi::FileopClose, &vnode, nullptr, path, Tivor::Kpi::FileopCloseModified);
            }
            ::close(fd);
        });
    });
}

} // namespace Kext::Linux
