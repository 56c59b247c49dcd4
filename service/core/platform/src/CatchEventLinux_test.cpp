#include "Tivor/Platform/FilesystemCatchEventLinux.h"
#include "Tivor/Platform/NetworkCatchEventLinux.h"

#include <gtest/gtest.h>

#include <czmq.h>
#include <functional>
#include <net/if.h>
#include <sched.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Tivor::FS_EventResult;

// Runs body in a forked child (so namespaces stay with it) and returns what it reported:
// an empty text means success.
std::string inChild(const std::function<std::string()>& body)
{
    int report[2];
    if (::pipe(report) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child < 0)
        return "fork failed";
    if (child == 0) {
        ::close(report[0]);
        std::string result;
        try {
            result = body();
        } catch (const std::exception& e) {
            result = std::string("exception: ") + e.what();
        }
        const char* data = result.data();
        size_t left = result.size();
        while (left > 0) {
            const ssize_t n = ::write(report[1], data, left);
            if (n <= 0)
                break;
            data += n;
            left -= static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(report[0], buffer, sizeof(buffer))) > 0)
        text.append(buffer, static_cast<size_t>(n));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status))
        return "child died: " + text;
    return text;
}

bool readable(zmq_pollitem_t* item, long timeoutMs)
{
    zmq_pollitem_t copy = *item;
    return zmq_poll(&copy, 1, timeoutMs) == 1 && (copy.revents & ZMQ_POLLIN);
}

std::string tempFolder(const char* name)
{
    std::string pattern = std::string("/tmp/hx-") + name + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

uint32_t deviceOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    return (static_cast<uint32_t>(major(st.st_dev)) << 24) | (static_cast<uint32_t>(minor(st.st_dev)) & 0xFFFFFFu);
}

std::string expectEvent(Tivor::FilesystemCatchEventLinux& watcher, uint8_t type, const std::string& path, uint32_t device)
{
    zmq_pollitem_t* item = watcher.getPollItem();
    if (item == nullptr)
        return "no poll item";
    if (!readable(item, 3000))
        return "no event for " + path;
    if (!watcher.eventHandler())
        return "eventHandler false for " + path;
    const auto event = watcher.getEventResult();
    if (!event)
        return "no event result";
    std::ostringstream out;
    if (event->type != type || event->volume != path || event->device != device) {
        out << "got type " << int(event->type) << " path " << event->volume << " device " << event->device
            << ", wanted type " << int(type) << " path " << path << " device " << device;
    }
    return out.str();
}

TEST(NetworkCatchEventLinux, LinkChangeInPrivateNamespaceIsAnEvent)
{
    const std::string report = inChild([]() -> std::string {
        if (::unshare(CLONE_NEWNET) != 0)
            return "unshare(CLONE_NEWNET) failed";
        Tivor::NetworkCatchEventLinux watcher;
        if (!watcher.initialize())
            return "initialize failed";
        if (watcher.eventHandler())
            return "event before any change";
        // Bring the namespace's loopback link up: the kernel announces the new link state.
        const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
        ifreq request{};
        std::snprintf(request.ifr_name, IFNAMSIZ, "lo");
        if (s < 0 || ::ioctl(s, SIOCGIFFLAGS, &request) != 0)
            return "SIOCGIFFLAGS failed";
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        if (::ioctl(s, SIOCSIFFLAGS, &request) != 0)
            return "SIOCSIFFLAGS failed";
        ::close(s);
        if (!readable(watcher.getPollItem(), 3000))
            return "descriptor never became readable";
        if (!watcher.eventHandler())
            return "eventHandler false after a link change";
        if (watcher.eventHandler())
            return "eventHandler did not drain the socket";
        watcher.deinitialize();
        if (watcher.getPollItem() != nullptr)
            return "poll item after deinitialize";
        return {};
    });
    EXPECT_EQ(report, "");
}

TEST(FilesystemCatchEventLinux, MountAndUnmountInPrivateNamespace)
{
    const std::string report = inChild([]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0)
            return "unshare(CLONE_NEWNS) failed";
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return "making / private failed";
        const std::string a = tempFolder("vol-a");
        const std::string b = a + "/b";
        const std::string c = a + "/c";
        ::mkdir(b.c_str(), 0700);
        ::mkdir(c.c_str(), 0700);
        std::string result;
        {
            Tivor::FilesystemCatchEventLinux watcher;
            if (!watcher.initialize())
                return "initialize failed";
            if (watcher.mountedVolumes().count(a) != 0)
                return "volume before mount";

            if (::mount("hxtest", a.c_str(), "tmpfs", 0, "size=1m") != 0)
                return "mount failed";
            const uint32_t device = deviceOf(a);
            result = expectEvent(watcher, FS_EventResult::ADD, a, device);
            if (result.empty() && ::umount(a.c_str()) != 0)
                result = "umount failed";
            if (result.empty())
                result = expectEvent(watcher, FS_EventResult::REMOVE, a, device);

            // Two mounts before the actor looks: two add events, in order.
            if (result.empty() && (::mount("hxb", b.c_str(), "tmpfs", 0, "size=1m") != 0
                                   || ::mount("hxc", c.c_str(), "tmpfs", 0, "size=1m") != 0))
                result = "second mounts failed";
            if (result.empty()) {
                ::usleep(200 * 1000);
                result = expectEvent(watcher, FS_EventResult::ADD, b, deviceOf(b));
            }
            if (result.empty())
                result = expectEvent(watcher, FS_EventResult::ADD, c, deviceOf(c));
            watcher.deinitialize();
            if (result.empty() && (watcher.getPollItem() != nullptr || watcher.eventHandler()))
                result = "watcher still answers after deinitialize";
        }
        ::umount(c.c_str());
        ::umount(b.c_str());
        ::umount(a.c_str());
        ::rmdir(c.c_str());
        ::rmdir(b.c_str());
        ::rmdir(a.c_str());
        return result;
    });
    EXPECT_EQ(report, "");
}

TEST(FilesystemCatchEventLinux, UnreadableTableFailsInitialize)
{
    Tivor::FilesystemCatchEventLinux watcher("/nonexistent/mountinfo");
    EXPECT_FALSE(watcher.initialize());
    EXPECT_EQ(watcher.getPollItem(), nullptr);
    EXPECT_FALSE(watcher.eventHandler());
}

} // namespace
