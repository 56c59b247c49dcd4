/*
 * Runs calculateFileHash_MD5 on known contents, on files it has to refuse and on files that change
 * during the call. The changes come at a fixed moment because setHashAfterMapHook runs them once
 * the file is mapped and before its bytes are read. That hook is global, so each test that sets
 * one also holds a HookReset. An mtime of -1 beforehand shows whether the output was written, and
 * the captured "hash_lib" messages show which failure path was taken.
 */
#include "Tivor/Util/HashLib.h"
#include "Tivor/Util/Platform.h"

#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using Tivor::Util::calculateFileHash_MD5;
using Tivor::Util::detail::setHashAfterMapHook;

// The bytes run 1, 8, 15 and so on, and repeat after 256. The expected digests depend on this
// exact formula.
std::string pattern(size_t n)
{
    std::string data;
    for (size_t i = 0; i < n; ++i)
        data.push_back(static_cast<char>((i * 7 + 1) & 0xFF));
    return data;
}

// Uses the same nanosecond conversion as the code under test, so the two values can be compared
// for equality.
int64_t mtimeOf(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return Tivor::Util::Platform::getModificationTime(st);
}

// Clears the hook even when an ASSERT leaves the test early, so it can't fire in a later test.
struct HookReset {
    ~HookReset() { setHashAfterMapHook({}); }
};

TEST(HashLib, StandardVectorsAroundTheBlockEdges)
{
    hx::test::TempDir dir;
    struct Case {
        std::string content;
        const char* digest;
    };
    // MD5 pads with at least 9 bytes (one marker and an 8-byte length), so 55 + 9 = 64 still fits
    // one block while 56 needs a second. The longest input spreads the mapping over many pages.
    const Case cases[] = {
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {pattern(3), "eb1c1c0a1baa4f725055e88c48ba44b6"},
        {pattern(55), "8c3eb046bcdb1f0ffe75fdbaf890cf13"},
        {pattern(56), "d5e0fa3122448ddd3d843a9c5ed9e839"},
        {pattern(63), "1dd0d6ddeb881b118518c2881555f34b"},
        {pattern(64), "7b412e00d38c31b0845a4f502d39d5e3"},
        {pattern(1000003), "3b41fc0e27823c6117a4c39b4473fd1f"},
    };
    for (const Case& c : cases) {
        const std::string path = dir / "f";
        hx::test::writeFile(path, c.content);
        int64_t mtime = -1;
        EXPECT_EQ(calculateFileHash_MD5(path, mtime), c.digest) << c.content.size();
        EXPECT_EQ(mtime, mtimeOf(path));
    }
}

TEST(HashLib, EmptyOrMissingFileHasNoDigest)
{
    hx::test::TempDir dir;
    hx::test::writeFile(dir / "empty", "");
    hx::test::LogCapture log("hash_lib");
    int64_t mtime = -1;
    EXPECT_EQ(calculateFileHash_MD5(dir / "empty", mtime), "");
    EXPECT_EQ(calculateFileHash_MD5(dir / "missing", mtime), "");
    EXPECT_EQ(mtime, -1);
    // The empty file passes the open and the type check and is turned down only at the mapping
    // step.
    EXPECT_EQ(log.count("mmap failed for file(" + (dir / "empty") + ")"), 1u);
    EXPECT_EQ(log.count("can't be opened, errno(2)"), 1u);
}

// A FIFO swapped in after the caller looked is refused at once, never waited on.
TEST(HashLib, AFifoIsRefusedWithoutWaitingForAWriter)
{
    hx::test::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    hx::test::LogCapture log("hash_lib");
    int64_t mtime = -1;
    // A non-blocking open of a FIFO for reading succeeds with no writer, so the refusal comes from
    // the file type check, as the message confirms.
    EXPECT_EQ(calculateFileHash_MD5(dir / "fifo", mtime), "");
    EXPECT_EQ(mtime, -1);
    EXPECT_EQ(log.count("not a regular file(" + (dir / "fifo") + ")"), 1u);
}

TEST(HashLib, FileCutShortWhileHashedGivesNoDigestAndNoCrash)
{
    HookReset reset;
    hx::test::TempDir dir;
    const std::string path = dir / "shrinking";
    // One MiB covers many pages. Cutting the file to 0 leaves none of them backed, so the first
    // read of the mapping raises SIGBUS.
    hx::test::writeFile(path, std::string(1 << 20, 'x'));
    setHashAfterMapHook([](const std::string& p) {
        std::thread cutter([&p] { ASSERT_EQ(::truncate(p.c_str(), 0), 0); });
        // Joining makes sure the cut is complete before hashing starts, and keeps p valid for the
        // thread.
        cutter.join();
    });
    hx::test::LogCapture log("hash_lib");
    int64_t mtime = -1;
    EXPECT_EQ(calculateFileHash_MD5(path, mtime), "");
    EXPECT_EQ(log.count("WARN Failed to calculate MD5, caught incorrect access signal for memory in file(" + path + ")"), 1u);

    // The guard is gone with the call: the next file hashes normally.
    setHashAfterMapHook({});
    hx::test::writeFile(path, "abc");
    EXPECT_EQ(calculateFileHash_MD5(path, mtime), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(HashLib, FileModifiedWhileHashedGivesNoDigest)
{
    HookReset reset;
    hx::test::TempDir dir;
    const std::string path = dir / "changing";
    hx::test::writeFile(path, "abc");
    const int64_t before = mtimeOf(path);
    setHashAfterMapHook([](const std::string& p) {
        timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
        ::clock_gettime(CLOCK_REALTIME, &times[1]);
        // Ten seconds ahead is later than the file's own time however coarse the file system's
        // timestamps are. UTIME_OMIT leaves the access time alone.
        times[1].tv_sec += 10;
        ::utimensat(AT_FDCWD, p.c_str(), times, 0);
    });
    hx::test::LogCapture log("hash_lib");
    int64_t mtime = -1;
    EXPECT_EQ(calculateFileHash_MD5(path, mtime), "");
    EXPECT_EQ(mtime, -1);
    // The logged start time was read before the hook ran, so it is the original one.
    EXPECT_EQ(log.count("(start time " + std::to_string(before) + ")"), 1u);
}

TEST(HashLib, TimeMovedBackwardsKeepsTheDigestAndTheStartTime)
{
    HookReset reset;
    hx::test::TempDir dir;
    const std::string path = dir / "older";
    hx::test::writeFile(path, "abc");
    const int64_t before = mtimeOf(path);
    setHashAfterMapHook([](const std::string& p) {
        // Sets the modification time to 1000 seconds after the epoch, far earlier than the time
        // taken when the file was opened.
        timespec times[2] = {{0, UTIME_OMIT}, {1000, 0}};
        ::utimensat(AT_FDCWD, p.c_str(), times, 0);
    });
    int64_t mtime = -1;
    EXPECT_EQ(calculateFileHash_MD5(path, mtime), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(mtime, before);
}

TEST(HashLib, FileDeletedBeforeTheCheckGivesNoDigest)
{
    HookReset reset;
    hx::test::TempDir dir;
    const std::string path = dir / "gone";
    hx::test::writeFile(path, "abc");
    // The mapping keeps the unlinked file's data readable, so hashing succeeds and only the later
    // stat of the path fails.
    setHashAfterMapHook([](const std::string& p) { ::unlink(p.c_str()); });
    hx::test::LogCapture log("hash_lib");
    int64_t mtime = -1;
    EXPECT_EQ(calculateFileHash_MD5(path, mtime), "");
    EXPECT_TRUE(log.contains("verification stat failed for file(" + path + "), errno(2)"));
}

TEST(HashLib, FaultOutsideTheGuardIsNotSwallowed)
{
    // A bus error that has nothing to do with a hash still ends the process. The logging
    // library runs threads, so the dying child is a fresh copy of this binary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The hash call has returned and its guard is disarmed by the time of the raise, so the
    // handler passes the signal on and the child dies. The empty pattern accepts whatever the
    // child prints.
    EXPECT_DEATH(
        {
            int64_t mtime = 0;
            hx::test::TempDir dir;
            hx::test::writeFile(dir / "f", "abc");
            Tivor::Util::calculateFileHash_MD5(dir / "f", mtime); // installs the handler
            ::raise(SIGBUS);
        },
        "");
}

} // namespace
