// The ignore marks against the real kernel, on a tmpfs of the test's own in a private mount
// namespace. A notification group stands in for the daemon's permission group (its events
// need no answer, and a mark's rules are the same); what the kernel holds is read from the
// group descriptor's fdinfo.

#include "kext/linux/IgnoreMarks.h"

#include "hx/test/Namespace.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <atomic>
#include <functional>
#include <sys/fanotify.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace {

using Kext::Linux::IgnoreMarks;

constexpr const char* InNamespaceVariable = "HX_IGNORE_MARKS_TEST_IN_NAMESPACE";

class Group {
public:
    Group()
    {
        hx::test::makeFolders(folder);
        if (::mount("hxmarks", folder.c_str(), "tmpfs", 0, "size=4m") != 0)
            throw std::runtime_error("cannot mount the test tmpfs");
        fd = ::fanotify_init(FAN_CLASS_NOTIF | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fanotify_mark(fd, FAN_MARK_ADD | FAN_MARK_FILESYSTEM, FAN_OPEN, AT_FDCWD, folder.c_str()) != 0)
            throw std::runtime_error("cannot set up the fanotify group");
        mountFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        marks.attach(fd, FAN_OPEN);
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0)
            marks.leaseOn(st.st_dev);
    }
    ~Group()
    {
        marks.attach(-1, 0);
        for (const int open : {fd, mountFd})
            ::close(open);
        ::umount2(folder.c_str(), MNT_DETACH);
    }

    // A file of the tmpfs, opened read-only, with its attributes.
    int file(const std::string& name, struct stat& st, mode_t mode = 0644, uid_t owner = 0, gid_t group = 0)
    {
        hx::test::writeFile(folder + "/" + name, name, mode);
        if (::chown((folder + "/" + name).c_str(), owner, group) != 0 || ::chmod((folder + "/" + name).c_str(), mode) != 0)
            throw std::runtime_error("cannot set the owner and mode of " + name);
        const int opened = ::open((folder + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        ::fstat(opened, &st);
        return opened;
    }
    // Whether the kernel holds events in an ignore mark of this group for the inode.
    bool ignored(ino_t inode) const
    {
        std::ostringstream head;
        head << "fanotify ino:" << std::hex << inode << ' ';
        std::ifstream lines("/proc/self/fdinfo/" + std::to_string(fd));
        for (std::string line; std::getline(lines, line);) {
            const std::size_t mask = line.find("ignored_mask:");
            if (line.rfind(head.str(), 0) == 0 && mask != std::string::npos)
                return std::stoul(line.substr(mask + 13), nullptr, 16) != 0;
        }
        return false;
    }

    hx::test::TempDir dir;
    const std::string folder = dir / "m";
    int fd = -1;
    int mountFd = -1;
    IgnoreMarks marks {2, [this](const void* handle) {
                           file_handle head {};
                           std::memcpy(&head, handle, sizeof(head));
                           std::vector<char> copy(sizeof(file_handle) + head.handle_bytes);
                           std::memcpy(copy.data(), handle, copy.size());
                           return ::open_by_handle_at(mountFd, reinterpret_cast<file_handle*>(copy.data()),
                                                      O_PATH | O_CLOEXEC);
                       },
                       [this](int lease) {
                           struct stat st {};
                           if (lease >= 0 && ::fstat(lease, &st) == 0)
                               writerOpened = st.st_ino;
                       }};
    // The file a writer was last told to open, by its inode.
    std::atomic<ino_t> writerOpened {0};
};

#define MARKS_CASE(Name)                                                                                               \
    void Name##Body();                                                                                                 \
    TEST(IgnoreMarks, Name)                                                                                            \
    {                                                                                                                  \
        if (::geteuid() != 0 || ::access("/usr/bin/unshare", X_OK) != 0)                                               \
            GTEST_SKIP() << "needs root and unshare";                                                                  \
        if (!hx::test::inNamespace(InNamespaceVariable))                                                               \
            return hx::test::runInNamespace("--mount", "IgnoreMarks." #Name, InNamespaceVariable);                   \
        Name##Body();                                                                                                  \
    }                                                                                                                  \
    void Name##Body()

// Past the cap the oldest mark goes first; a file dropped and kept again is the newest.
MARKS_CASE(OverTheCapTheOldestGoesFirst)
{
    Group g;
    struct stat a {}, b {}, c {}, d {};
    const int fa = g.file("a", a), fb = g.file("b", b), fc = g.file("c", c), fd = g.file("d", d);
    ASSERT_TRUE(g.marks.keep(fa, a));
    ASSERT_TRUE(g.marks.keep(fb, b));
    EXPECT_TRUE(g.ignored(a.st_ino) && g.ignored(b.st_ino));
    g.marks.drop(fa);
    EXPECT_FALSE(g.ignored(a.st_ino));
    ASSERT_TRUE(g.marks.keep(fa, a));
    ASSERT_TRUE(g.marks.keep(fc, c));
    EXPECT_FALSE(g.ignored(b.st_ino)) << "b was the oldest";
    EXPECT_TRUE(g.ignored(a.st_ino) && g.ignored(c.st_ino));
    EXPECT_EQ(g.marks.size(), 2u);
    ASSERT_TRUE(g.marks.keep(fd, d));
    EXPECT_FALSE(g.ignored(a.st_ino));
    EXPECT_TRUE(g.ignored(c.st_ino) && g.ignored(d.st_ino));

    g.marks.flush();
    for (const ino_t inode : {a.st_ino, b.st_ino, c.st_ino, d.st_ino})
        EXPECT_FALSE(g.ignored(inode)) << inode;
    EXPECT_EQ(g.marks.size(), 0u);
    for (const int open : {fa, fb, fc, fd})
        ::close(open);
}

// A file that is no longer as it was analysed is not marked, and a write clears a mark made.
MARKS_CASE(OnlyTheFileAsAnalysedIsMarkedAndAWriteClearsIt)
{
    Group g;
    struct stat a {};
    const int fa = g.file("a", a);
    {
        std::ofstream out(g.folder + "/a", std::ios::app);
        out << "changed";
    }
    EXPECT_FALSE(g.marks.keep(fa, a));
    EXPECT_FALSE(g.ignored(a.st_ino));
    struct stat now {};
    ASSERT_EQ(::fstat(fa, &now), 0);
    ASSERT_TRUE(g.marks.keep(fa, now));
    EXPECT_TRUE(g.ignored(now.st_ino));
    {
        std::ofstream out(g.folder + "/a", std::ios::app);
        out << "again";
    }
    EXPECT_FALSE(g.ignored(now.st_ino)) << "the mark outlived a write";
    ::close(fa);
}

// A file another user may write could be changed through a shared mapping, which raises no
// event that would clear a mark: it is marked only on a lease that tells of a writer's open.
MARKS_CASE(AFileAnyoneMayWriteIsMarkedOnALease)
{
    struct Row {
        const char* name;
        mode_t mode;
        uid_t owner;
        gid_t group;
        bool marked;
    };
    const Row rows[] = {
        {"root-0644", 0644, 0, 0, true},
        {"root-0664-root-group", 0664, 0, 0, true},
        {"root-0664-other-group", 0664, 0, 65534, true},
        {"root-0646", 0646, 0, 0, true},
        {"user-0644", 0644, 65534, 65534, true},
        {"user-0444", 0444, 65534, 65534, true},
    };
    Group g;
    for (const Row& row : rows) {
        struct stat st {};
        const int fd = g.file(row.name, st, row.mode, row.owner, row.group);
        EXPECT_EQ(g.marks.keep(fd, st), row.marked) << row.name;
        EXPECT_EQ(g.ignored(st.st_ino), row.marked) << row.name;
        EXPECT_EQ(g.marks.leased(), 1u) << row.name;
        g.marks.flush();
        EXPECT_EQ(g.marks.leased(), 0u) << row.name;
        ::close(fd);
    }
    if (::access("/usr/bin/setfacl", X_OK) == 0) {
        struct stat st {};
        const int fd = g.file("root-acl", st);
        ASSERT_EQ(std::system(("/usr/bin/setfacl -m u:65534:rw " + g.folder + "/root-acl").c_str()), 0);
        ASSERT_EQ(::fstat(fd, &st), 0);
        EXPECT_TRUE(g.marks.keep(fd, st)) << "an access list that lets another user write it";
        EXPECT_EQ(g.marks.leased(), 1u);
        ::close(fd);
        g.marks.flush();
    }
    // A file system given no leases (one that may be unmounted while the daemon runs) keeps
    // only files root alone may write out.
    const std::string other = g.dir / "other";
    hx::test::makeFolders(other);
    ASSERT_EQ(::mount("hxmarks", other.c_str(), "tmpfs", 0, "size=1m"), 0);
    for (const Row& row : {rows[0], rows[4]}) {
        const std::string path = other + "/" + row.name;
        hx::test::writeFile(path, row.name, row.mode);
        ASSERT_EQ(::chown(path.c_str(), row.owner, row.group), 0);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        ASSERT_EQ(::fstat(fd, &st), 0);
        EXPECT_EQ(g.marks.keep(fd, st), row.owner == 0) << row.name << " where no lease is held";
        EXPECT_EQ(g.marks.leased(), 0u) << row.name;
        g.marks.flush();
        ::close(fd);
    }
    ::umount2(other.c_str(), MNT_DETACH);
}

// A file open for writing, or mapped shared-writable, is never marked; and the open of a writer,
// or a truncation by name, drops a mark before it goes on, so nothing the writer puts there
// through a mapping is read under the mark.
MARKS_CASE(AWriterKeepsAFileOutOfTheMarksAndItsOpenDropsOne)
{
    Group g;
    struct stat st {};
    const int fd = g.file("w", st, 0666, 65534, 65534);
    const std::string path = g.folder + "/w";
    const int writer = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    EXPECT_FALSE(g.marks.keep(fd, st)) << "open for writing";
    EXPECT_FALSE(g.ignored(st.st_ino));
    void* map = ::mmap(nullptr, 1, PROT_READ | PROT_WRITE, MAP_SHARED, writer, 0);
    ASSERT_NE(map, MAP_FAILED);
    ::close(writer);
    EXPECT_FALSE(g.marks.keep(fd, st)) << "mapped shared-writable, its descriptor closed";
    ASSERT_EQ(::munmap(map, 1), 0);

    struct Row {
        const char* what;
        std::function<bool()> write;
    };
    const Row rows[] = {
        {"opened for writing", [&] {
             const int opened = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
             return opened >= 0 && ::close(opened) == 0;
         }},
        {"opened for appending", [&] {
             const int opened = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
             return opened >= 0 && ::close(opened) == 0;
         }},
        {"truncated by name", [&] { return ::truncate(path.c_str(), st.st_size) == 0; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_EQ(::fstat(fd, &st), 0);
        ASSERT_TRUE(g.marks.keep(fd, st));
        EXPECT_TRUE(g.ignored(st.st_ino));
        g.writerOpened = 0;
        // The writer's open returns only once the mark is gone.
        ASSERT_TRUE(row.write());
        EXPECT_FALSE(g.ignored(st.st_ino)) << "the mark outlived a writer's open";
        EXPECT_EQ(g.writerOpened.load(), st.st_ino);
        EXPECT_EQ(g.marks.leased(), 0u);
        EXPECT_EQ(g.marks.size(), 0u);
    }
    // A reader's open leaves the mark.
    ASSERT_EQ(::fstat(fd, &st), 0);
    ASSERT_TRUE(g.marks.keep(fd, st));
    const int reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(reader, 0);
    ::close(reader);
    EXPECT_TRUE(g.ignored(st.st_ino));
    EXPECT_EQ(g.marks.leased(), 1u);
    ::close(fd);
}

} // namespace
