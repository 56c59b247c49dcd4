/*
 * Runs the two watchers against real kernel changes: a network link going up, and volumes being
 * mounted and unmounted. The WatchersInNamespace tests do the work but skip themselves in a normal
 * run; the tests at the end start them again through unshare, in a private network or mount
 * namespace. An environment variable tells the two runs apart. Each check follows the order the
 * reactor uses: poll the item, call eventHandler, then read the result.
 */
#include "Tivor/Platform/FilesystemCatchEventLinux.h"
#include "Tivor/Platform/NetworkCatchEventLinux.h"

#include "hx/test/LogCapture.h"
#include "hx/test/Namespace.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using Tivor::FS_EventResult;

// The namespace tests run as a second copy of this binary (hx_test_netns).
constexpr const char* InNamespaceVariable = "HX_WATCHER_TEST_IN_NAMESPACE";

bool inNamespace()
{
    return hx::test::inNamespace(InNamespaceVariable);
}

void runInNamespace(const std::string& unshareFlag, const std::string& test)
{
    hx::test::runInNamespace(unshareFlag, test, InNamespaceVariable);
}

bool readable(zmq_pollitem_t* item, long timeoutMs)
{
    if (item == nullptr)
        return false;
    // zmq_poll writes revents into the item it is given, so a copy is polled and the watcher's own
    // item stays untouched.
    zmq_pollitem_t copy = *item;
    return zmq_poll(&copy, 1, timeoutMs) == 1 && (copy.revents & ZMQ_POLLIN);
}

// Packs the device number the way the watcher reports it: major 0, minor 50 gives 50, and major 8,
// minor 1 gives 0x08000001. A failed stat gives 0.
uint32_t deviceOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    return (static_cast<uint32_t>(major(st.st_dev)) << 24) | (static_cast<uint32_t>(minor(st.st_dev)) & 0xFFFFFFu);
}

void expectEvent(Tivor::FilesystemCatchEventLinux& watcher, uint8_t type, const std::string& path, uint32_t device)
{
    // Polling first matters: eventHandler receives from the worker's pipe and would block if
    // nothing had been announced. The time limit turns a missing event into a failure.
    ASSERT_TRUE(readable(watcher.getPollItem(), 3000)) << "no event for " << path;
    ASSERT_TRUE(watcher.eventHandler()) << path;
    const auto event = watcher.getEventResult();
    ASSERT_TRUE(event.has_value()) << path;
    EXPECT_EQ(event->type, type) << path;
    EXPECT_EQ(event->volume, path);
    EXPECT_EQ(event->device, device) << path;
}

TEST(WatchersInNamespace, NetworkLinkChange)
{
    if (!inNamespace())
        GTEST_SKIP() << "runs under unshare only";
    Tivor::NetworkCatchEventLinux watcher;
    ASSERT_TRUE(watcher.initialize());
    // No poll is needed before this call: with nothing pending the network watcher's handler
    // returns false instead of waiting.
    EXPECT_FALSE(watcher.eventHandler()) << "event before any change";

    // Bring the namespace's own loopback link up: the kernel announces the new link state.
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(s, 0);
    ifreq request{};
    std::snprintf(request.ifr_name, IFNAMSIZ, "lo");
    ASSERT_EQ(::ioctl(s, SIOCGIFFLAGS, &request), 0);
    // The current flags are read first and IFF_UP is added to them, so the other flags of the link
    // keep their values.
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    ASSERT_EQ(::ioctl(s, SIOCSIFFLAGS, &request), 0);
    ::close(s);

    ASSERT_TRUE(readable(watcher.getPollItem(), 3000));
    EXPECT_TRUE(watcher.eventHandler());
    // One change may produce several kernel messages. The first call must take them all, so the
    // second finds nothing.
    EXPECT_FALSE(watcher.eventHandler()) << "the socket was not drained";
    watcher.deinitialize();
    EXPECT_EQ(watcher.getPollItem(), nullptr);
}

TEST(WatchersInNamespace, VolumeMountAndUnmount)
{
    if (!inNamespace())
        GTEST_SKIP() << "runs under unshare only";
    hx::test::TempDir dir;
    const std::string a = dir / "a";
    const std::string b = dir / "b";
    const std::string c = dir / "c";
    for (const auto& path : {a, b, c})
        hx::test::makeFolders(path);

    Tivor::FilesystemCatchEventLinux watcher;
    ASSERT_TRUE(watcher.initialize());
    EXPECT_EQ(watcher.mountedVolumes().count(a), 0u);

    ASSERT_EQ(::mount("hxtest", a.c_str(), "tmpfs", 0, "size=1m"), 0);
    // The device has to be read while the volume is mounted; after the unmount the same path gives
    // the device of the folder beneath. The value is kept because the remove event must carry it
    // too.
    const uint32_t device = deviceOf(a);
    expectEvent(watcher, FS_EventResult::ADD, a, device);
    ASSERT_EQ(::umount(a.c_str()), 0);
    expectEvent(watcher, FS_EventResult::REMOVE, a, device);

    // Two mounts before the watcher looks (it reads the table only when its handler runs):
    // two add events, in order.
    ASSERT_EQ(::mount("hxb", b.c_str(), "tmpfs", 0, "size=1m"), 0);
    ASSERT_EQ(::mount("hxc", c.c_str(), "tmpfs", 0, "size=1m"), 0);
    expectEvent(watcher, FS_EventResult::ADD, b, deviceOf(b));
    expectEvent(watcher, FS_EventResult::ADD, c, deviceOf(c));

    watcher.deinitialize();
    EXPECT_EQ(watcher.getPollItem(), nullptr);
    // Returns false at once because the worker is gone, so there is no pipe left to wait on.
    EXPECT_FALSE(watcher.eventHandler());
    ::umount(c.c_str());
    ::umount(b.c_str());
}

// A local user may mount over a folder of its own naming: the name must not start a log line of
// its own or carry a terminal control (the table's octal escapes are decoded before logging).
TEST(WatchersInNamespace, MountPointsAreLoggedEscaped)
{
    if (!inNamespace())
        GTEST_SKIP() << "runs under unshare only";
    hx::test::TempDir dir;
    const std::string point = dir / "x\nERROR [auto_diag] forged \x1b[2J";
    hx::test::makeFolders(point);
    hx::test::LogCapture log("auto_diag");
    Tivor::FilesystemCatchEventLinux watcher;
    ASSERT_TRUE(watcher.initialize());
    ASSERT_EQ(::mount("hxtest", point.c_str(), "tmpfs", 0, "size=1m"), 0);
    // The event itself carries the real mount point with its newline and escape character; only
    // the log text is escaped.
    expectEvent(watcher, FS_EventResult::ADD, point, deviceOf(point));
    ::umount(point.c_str());
    watcher.deinitialize();
    // The doubled backslashes stand for a literal backslash in the log, so the newline shows as
    // two visible characters and the name stays on one line.
    EXPECT_TRUE(log.contains("action=(add) path=(" + dir / "x\\nERROR [auto_diag] forged \\x1b[2J)"));
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find("\x1b"), std::string::npos) << line;
    }
}

TEST(NetworkCatchEventLinux, LinkChangeInPrivateNamespaceIsAnEvent)
{
    // The second copy of the binary must not start another one, so the launching tests skip
    // themselves there.
    if (inNamespace())
        GTEST_SKIP();
    runInNamespace("--net", "WatchersInNamespace.NetworkLinkChange");
}

TEST(FilesystemCatchEventLinux, MountAndUnmountInPrivateNamespace)
{
    if (inNamespace())
        GTEST_SKIP();
    runInNamespace("--mount", "WatchersInNamespace.VolumeMountAndUnmount");
}

TEST(FilesystemCatchEventLinux, MountPointsAreLoggedEscapedInPrivateNamespace)
{
    if (inNamespace())
        GTEST_SKIP();
    runInNamespace("--mount", "WatchersInNamespace.MountPointsAreLoggedEscaped");
}

TEST(FilesystemCatchEventLinux, UnreadableTableFailsInitialize)
{
    Tivor::FilesystemCatchEventLinux watcher("/nonexistent/mountinfo");
    EXPECT_FALSE(watcher.initialize());
    EXPECT_EQ(watcher.getPollItem(), nullptr);
    // After a failed initialize there is no worker, so the handler must report no event and not
    // block.
    EXPECT_FALSE(watcher.eventHandler());
}

} // namespace
