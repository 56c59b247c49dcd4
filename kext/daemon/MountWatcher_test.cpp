// File systems mounted after start: the mount-table follower reports the local ones, and the
// provider's marks then cover them. Both run in a private mount namespace on their own tmpfs.

#include "MountWatcher.h"
#include "NamespaceMounts.h"

#include "kext/linux/FanotifyProvider.h"

#include "hx/test/Namespace.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <mutex>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Both helpers in NAMESPACE_CASE get this same name, which is how the run inside the namespace is
// told from the one outside.
constexpr const char* InNamespaceVariable = "HX_HALVEX_MARKS_TEST_IN_NAMESPACE";

bool canRun()
{
    return ::geteuid() == 0 && ::access("/usr/bin/unshare", X_OK) == 0;
}

// Values seen by one thread and waited for by another.
class Seen {
public:
    // Called from the watcher's, provider's or follower's callback while the test thread polls,
    // hence the lock here and in the readers.
    void add(const std::string& value)
    {
        std::lock_guard lock(_mutex);
        _values.push_back(value);
    }
    bool has(const std::string& value) const
    {
        std::lock_guard lock(_mutex);
        return std::find(_values.begin(), _values.end(), value) != _values.end();
    }
    bool hasEnding(const std::string& end) const
    {
        std::lock_guard lock(_mutex);
        return std::any_of(_values.begin(), _values.end(), [&](const std::string& value) {
            // The size check comes first because the subtraction is unsigned and would wrap for a
            // value shorter than the ending. For "/proc/42/root/mnt" and "/root/mnt" the compare
            // starts at 17 - 9 = 8.
            return value.size() >= end.size() && value.compare(value.size() - end.size(), end.size(), end) == 0;
        });
    }
    // Polls every 10 ms and holds the lock only inside has(), so add() is not blocked during the
    // sleep.
    bool waitFor(const std::string& value, std::chrono::milliseconds timeout = 10s) const
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!has(value) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        // One more look, for a value that arrived between the last check and the deadline.
        return has(value);
    }

private:
    mutable std::mutex _mutex;
    std::vector<std::string> _values;
};

// Returns void because ASSERT_EQ needs it. A failed assertion leaves only this helper: the calling
// test records the failure and carries on.
void mountTmpfs(const std::string& at)
{
    hx::test::makeFolders(at);
    ASSERT_EQ(::mount("hxmarks", at.c_str(), "tmpfs", 0, "size=4m,mode=0755"), 0) << at;
}

// Defines a test that, outside the namespace, only runs itself again under a new mount namespace,
// picked by its "Suite.Name" filter. Inside, all mounts are first made private, so that what the
// body mounts does not spread to the namespace it came from. The braces after the macro become the
// body function, which is why it is declared ahead of TEST.
#define NAMESPACE_CASE(Suite, Name)                                                                                    \
    void Suite##Name##Body();                                                                                          \
    TEST(Suite, Name)                                                                                                  \
    {                                                                                                                  \
        if (!canRun())                                                                                                 \
            GTEST_SKIP() << "needs root and unshare";                                                                  \
        if (!hx::test::inNamespace(InNamespaceVariable))                                                               \
            return hx::test::runInNamespace("--mount", #Suite "." #Name, InNamespaceVariable);                        \
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);                                                  \
        Suite##Name##Body();                                                                                           \
    }                                                                                                                  \
    void Suite##Name##Body()

TEST(LocalMountPoints, PseudoAndNetworkFileSystemsAreLeftOut)
{
    // The tmpfs row counts as local although no disk is behind it. The last row holds a space
    // written as the octal escape \040, which must come back as a plain space.
    const std::string table = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                              "23 22 0:5 / /proc rw - proc proc rw\n"
                              "24 22 0:30 / /run/user rw - tmpfs tmpfs rw\n"
                              "25 22 0:31 / /mnt/share rw - nfs4 server:/share rw\n"
                              "26 22 0:32 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
                              "27 22 8:17 / /media/usb\\040key rw - vfat /dev/sdb1 rw\n";
    // Three of the six rows remain, in table order: ext4, tmpfs and vfat.
    EXPECT_EQ(localMountPoints(table), (std::vector<std::string>{"/", "/run/user", "/media/usb key"}));
}

NAMESPACE_CASE(MountWatcher, ReportsOnlyLocalFileSystemsMountedLater)
{
    hx::test::TempDir dir;
    mountTmpfs(dir / "before");
    // Declared before the watcher, so it outlives the thread whose handler writes to it.
    Seen seen;
    MountWatcher watcher([&seen](const std::string& mountPoint) { seen.add(mountPoint); });
    ASSERT_TRUE(watcher.start());

    // Mounted ahead of "later", so its absence is checked only after a newer mount has been
    // reported.
    hx::test::makeFolders(dir / "proc");
    ASSERT_EQ(::mount("proc", (dir / "proc").c_str(), "proc", 0, nullptr), 0);
    mountTmpfs(dir / "later");
    // The later tmpfs is reported; the proc mount before it never is.
    EXPECT_TRUE(seen.waitFor(dir / "later"));
    EXPECT_FALSE(seen.has(dir / "proc"));
    EXPECT_FALSE(seen.has(dir / "before")) << "a file system that was there at start was reported";

    watcher.stop();
    mountTmpfs(dir / "after-stop");
    // Nothing signals that a report will not come, so a fixed pause gives a stray one time to show
    // up.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(seen.has(dir / "after-stop"));
    for (const char* name : {"after-stop", "later", "proc", "before"})
        ::umount2((dir / name).c_str(), MNT_DETACH);
}

NAMESPACE_CASE(FanotifyMarks, AFileSystemMarkedLaterIsWatched)
{
    hx::test::TempDir dir;
    mountTmpfs(dir / "first");
    mountTmpfs(dir / "second");
    // Both files are written before the provider exists, so the opens looked for below come from
    // cat alone.
    hx::test::writeFile(dir / "first/a", "a", 0644);
    hx::test::writeFile(dir / "second/b", "b", 0644);

    Seen opened;
    // Only "first" is marked at construction; "second" stays out until addMark().
    Kext::Linux::FanotifyProvider provider({dir / "first"});
    ASSERT_EQ(provider.listenVnode([&opened](Tivor::Kpi::Context&, uint32_t, Tivor::Kpi::Vnode& vnode) {
        char path[4096];
        if (vnode.path(path, sizeof(path)) == 0)
            opened.add(path);
        return 3;
    }),
              0);
    // Opens are the provider's only when another process makes them.
    const auto cat = [](const std::string& path) { return hx::test::runChild({"/bin/cat", path}).out; };

    // The unmarked file is read first: once the open of first/a has been seen, the earlier open of
    // second/b would have been due as well.
    EXPECT_EQ(cat(dir / "second/b"), "b");
    EXPECT_EQ(cat(dir / "first/a"), "a");
    ASSERT_TRUE(opened.waitFor(dir / "first/a"));
    EXPECT_FALSE(opened.has(dir / "second/b")) << "an unmarked file system was watched";

    ASSERT_EQ(provider.addMark(dir / "second"), 0);
    // The same file and command as before, so the new mark is the only thing that can make this
    // open appear.
    EXPECT_EQ(cat(dir / "second/b"), "b");
    EXPECT_TRUE(opened.waitFor(dir / "second/b"));
    provider.unlistenVnode();
    ::umount2((dir / "first").c_str(), MNT_DETACH);
    ::umount2((dir / "second").c_str(), MNT_DETACH);
}

// A user's own mount namespace, made from this view (it shows the marked file system): a file
// system mounted there is marked, through that namespace's root; one it only binds from this
// view is not marked again.
NAMESPACE_CASE(NamespaceMounts, AFileSystemMountedInAUsersNamespaceIsMarked)
{
    hx::test::TempDir dir;
    mountTmpfs(dir / "m");
    // Not in the marked list, but part of this view's mount table, so the follower knows its
    // device as one of its own and skips a bind of it.
    mountTmpfs(dir / "other");
    ::chmod(dir.path().c_str(), 0755);
    // Filled by the callback below, whose 0 means success: the follower then remembers the device
    // and does not mark it twice.
    Seen marked;
    NamespaceMounts follower({dir / "m"}, [&marked](const std::string& path) {
        marked.add(path);
        return 0;
    });
    // start() hands back the errno of fanotify_init, which is EINVAL where the kernel does not
    // know the mount-report flag. That is a reason to skip, not to fail.
    if (const int failed = follower.start(); failed == EINVAL || failed == ENOSYS)
        GTEST_SKIP() << "no mount notifications on this kernel";
    else
        ASSERT_EQ(failed, 0);
    // An unprivileged user gets its own user and mount namespace, where it may mount. The argument
    // after the script becomes $0, the source of the bind. The bind comes before the tmpfs, and
    // the final sleep keeps the process alive so that its /proc entry can still be read.
    hx::test::ChildProcess user({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                 "/usr/bin/unshare", "-Urm", "/bin/sh", "-c",
                                 "mount --bind \"$0\" /opt && mount -t tmpfs hxuser /mnt && exec sleep 20",
                                 dir / "other"},
                                {});
    // The marked path starts with /proc and a pid the test does not know, so it waits for an
    // ending where waitFor() would need the whole value.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!marked.hasEnding("/root/mnt") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(marked.hasEnding("/root/mnt")) << user.err();
    // The bind on /opt was made before the tmpfs, so the table read that showed /mnt listed /opt
    // too, and its absence means it was passed over.
    EXPECT_FALSE(marked.hasEnding("/root/opt")) << "a file system of this view was marked again";
    user.sendSignal(SIGKILL);
    user.wait(10s);
    // Joins the follower's thread before the file systems it looks at are detached.
    follower.stop();
    for (const char* name : {"m", "other"})
        ::umount2((dir / name).c_str(), MNT_DETACH);
}

} // namespace
