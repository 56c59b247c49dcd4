#include "NamespaceMounts.h"

#include "kext/logger.h"

#include "Tivor/Platform/MountInfo.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <chrono>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Older headers lack them; this kernel has them (since 6.14).
constexpr unsigned ReportMount = 0x00004000;   // FAN_REPORT_MNT
constexpr unsigned MarkNamespace = 0x00000110; // FAN_MARK_MNTNS
constexpr uint64_t MountAttached = 0x01000000; // FAN_MNT_ATTACH

std::string procOf(pid_t pid, const char* what)
{
    return "/proc/" + std::to_string(pid) + "/" + what;
}

ino_t namespaceOf(pid_t pid)
{
    struct stat st {};
    return ::stat(procOf(pid, "ns/mnt").c_str(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

NamespaceMounts::NamespaceMounts(std::vector<std::string> marked, Mark mark)
    : _marked(std::move(marked)), _mark(std::move(mark))
{ }

NamespaceMounts::~NamespaceMounts()
{
    stop();
}

void NamespaceMounts::readOwn()
{
    _ownNamespace = namespaceOf(::getpid());
    std::string text;
    if (Tivor::Platform::readMountInfoFile("/proc/self/mountinfo", text)) {
        _ownDevices.clear();
        for (const auto& entry : Tivor::Platform::parseMountInfo(text))
            _ownDevices.insert(makedev(entry.major, entry.minor));
    }
    for (const auto& path : _marked) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0)
            _markedDevices.insert(st.st_dev);
    }
}

int NamespaceMounts::start()
{
    if (_thread.joinable())
        return 0;
    readOwn();
    _mounts = ::fanotify_init(FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_NONBLOCK | ReportMount, O_RDONLY);
    if (_mounts < 0)
        return errno;
    // Without executions told, namespaces are still found by the look each second.
    if (const int failed = _execs.open(); failed != 0)
        KLOG(2, "halvex: WARN executions are not told (%s): other mount namespaces are found once a second",
             std::strerror(failed));
    if (::pipe2(_stopPipe, O_CLOEXEC) != 0) {
        const int error = errno;
        stop();
        return error;
    }
    lookEverywhere();
    _thread = std::thread([this] { run(); });
    return 0;
}

void NamespaceMounts::stop()
{
    if (_thread.joinable()) {
        [[maybe_unused]] const auto w = ::write(_stopPipe[1], "x", 1);
        _thread.join();
    }
    _execs.close();
    for (auto& [ns, followed] : _namespaces)
        ::close(followed.ns);
    _namespaces.clear();
    for (int* fd : {&_mounts, &_stopPipe[0], &_stopPipe[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void NamespaceMounts::run()
{
    // The look each second runs on a busy machine too: executions that never pause for a second
    // would otherwise keep it from ever running, and a namespace passed over whose number came back
    // for a new one is found again only by that look.
    auto lastLook = std::chrono::steady_clock::now();
    for (;;) {
        pollfd fds[3] = {{_stopPipe[0], POLLIN, 0}, {_mounts, POLLIN, 0}, {_execs.fd(), POLLIN, 0}};
        const int ready = ::poll(fds, _execs.fd() >= 0 ? 3 : 2, 1000);
        if (ready < 0 && errno != EINTR)
            return;
        if (fds[0].revents != 0)
            return;
        if (std::chrono::steady_clock::now() - lastLook >= std::chrono::seconds(1)) {
            lookEverywhere();
            lastLook = std::chrono::steady_clock::now();
        }
        if (ready <= 0)
            continue;
        if (fds[2].revents & POLLIN) {
            for (const pid_t pid : _execs.read())
                look(pid);
            if (_execs.takeLostEvents())
                lookEverywhere();
        }
        if (fds[1].revents & POLLIN) {
            // Which namespace a mount came in is not worth the decoding: each followed one is
            // read again, and only devices not seen before are marked.
            alignas(fanotify_event_metadata) char buffer[4096];
            while (::read(_mounts, buffer, sizeof buffer) > 0) {
            }
            for (auto it = _namespaces.begin(); it != _namespaces.end();) {
                const ino_t ns = it->first;
                markNew(ns, it->second);
                it = _namespaces.upper_bound(ns);
            }
        }
    }
}

void NamespaceMounts::look(pid_t pid)
{
    const ino_t ns = namespaceOf(pid);
    if (ns == 0 || ns == _ownNamespace || _passed.count(ns) != 0 || _namespaces.count(ns) != 0)
        return;
    // Made from a view the marks hold for: a marked file system shows through it.
    bool shows = false;
    for (const auto& path : _marked) {
        struct stat st {};
        shows = shows || (::stat((procOf(pid, "root") + path).c_str(), &st) == 0 && _markedDevices.count(st.st_dev) != 0);
    }
    if (!shows) {
        // Bounded: a namespace passed over that goes is looked at again if its number comes back.
        if (_passed.size() > 65536)
            _passed.clear();
        _passed.insert(ns);
        return;
    }
    const int fd = ::open(procOf(pid, "ns/mnt").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    if (::fanotify_mark(_mounts, FAN_MARK_ADD | MarkNamespace, MountAttached, fd, nullptr) != 0)
        KLOG(1, "halvex: cannot follow the mounts of the mount namespace of pid %d: %s", static_cast<int>(pid),
             std::strerror(errno));
    auto& followed = _namespaces[ns];
    followed = Followed {pid, fd};
    KLOG(4, "halvex: following the mounts of the mount namespace of pid %d", static_cast<int>(pid));
    markNew(ns, followed);
}

void NamespaceMounts::markNew(ino_t ns, Followed& followed)
{
    std::string text;
    if (!Tivor::Platform::readMountInfoFile(procOf(followed.pid, "mountinfo"), text) || namespaceOf(followed.pid) != ns) {
        // Its process is gone (or moved): the look each second finds another one there.
        ::close(followed.ns);
        _namespaces.erase(ns);
        return;
    }
    for (const auto& entry : Tivor::Platform::parseMountInfo(text)) {
        const dev_t device = makedev(entry.major, entry.minor);
        if (Tivor::Platform::isPseudoFileSystem(entry.fsType) || Tivor::Platform::isNetworkFileSystem(entry.fsType)
            || _ownDevices.count(device) != 0 || _markedDevices.count(device) != 0)
            continue;
        const std::string path = procOf(followed.pid, "root") + entry.mountPoint;
        if (const int failed = _mark(path); failed != 0) {
            KLOG(1, "halvex: cannot watch %s, mounted in another mount namespace: %s", path.c_str(),
                 std::strerror(failed));
            continue;
        }
        _markedDevices.insert(device);
        KLOG(3, "halvex: watching %s, mounted in another mount namespace", path.c_str());
    }
}

void NamespaceMounts::lookEverywhere()
{
    readOwn();
    DIR* listing = ::opendir("/proc");
    if (listing == nullptr)
        return;
    // Each namespace is judged afresh: a number passed over earlier may now name a new namespace.
    _passed.clear();
    std::map<ino_t, pid_t> seen;
    while (const dirent* entry = ::readdir(listing)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || pid <= 0)
            continue;
        look(static_cast<pid_t>(pid));
        if (const ino_t ns = namespaceOf(static_cast<pid_t>(pid)); ns != 0)
            seen.emplace(ns, static_cast<pid_t>(pid));
    }
    ::closedir(listing);
    // A followed namespace whose process ended is read through another of its processes.
    for (auto& [ns, followed] : _namespaces)
        if (namespaceOf(followed.pid) != ns && seen.count(ns) != 0)
            followed.pid = seen[ns];
    _passed.clear();
    for (const auto& [ns, pid] : seen)
        if (_namespaces.count(ns) == 0 && ns != _ownNamespace)
            _passed.insert(ns);
}
