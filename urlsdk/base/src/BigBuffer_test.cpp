/*
 * Checks DRXBigBuffer against real files: the exact point of the spill, the order of the bytes,
 * the temporary file's name, mode and removal, and the two ways a spill can fail. Each test works
 * in its own TempDir, so a folder listing shows only what the buffer created.
 */
#include "drx/BigBuffer.h"

#include "ProbeSupport.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

using drx::test::filesIn;

namespace {

bool isUpperHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

} // namespace

using drx::test::contentOf;

TEST(BigBuffer, SpillsPastTheLimitInWriteOrder)
{
    // Declared outside the inner block so that the folder outlives the buffer, and the last check
    // can see that the destructor removed the file.
    hx::test::TempDir dir;
    std::string expected;
    {
        drx::DRXBigBuffer buffer(2048, dir.path(), "vxeng", "dat");
        EXPECT_EQ(contentOf(buffer), "");
        // 1000 + 1048 is exactly the limit of 2048, so the spill must wait for the single byte
        // "c", the 2049th.
        std::string first(1000, 'a'), second(1048, 'b');
        buffer.Write(first.data(), 1000);
        buffer.Write(second.data(), 1048);
        buffer.Write("", 0);
        EXPECT_FALSE(buffer.IsInFile());
        EXPECT_TRUE(filesIn(dir.path()).empty());
        buffer.Write("c", 1);
        EXPECT_TRUE(buffer.IsInFile());
        expected = first + second + "c";
        EXPECT_EQ(contentOf(buffer), expected);
        // Writing after a read proves that the next read maps the grown file again.
        buffer.Write("d", 1);
        EXPECT_EQ(contentOf(buffer), expected + "d");

        auto names = filesIn(dir.path());
        ASSERT_EQ(names.size(), 1u);
        const std::string& name = names[0];
        // Prefix (5) and ".dat" (4) make 9 characters, so a longer name has at least one hex digit
        // between them.
        ASSERT_GT(name.size(), 9u);
        EXPECT_EQ(name.substr(0, 5), "vxeng");
        EXPECT_EQ(name.substr(name.size() - 4), ".dat");
        EXPECT_TRUE(std::all_of(name.begin() + 5, name.end() - 4, isUpperHex)) << name;
        EXPECT_EQ(buffer.GetTempPath(), dir / name);
        struct stat st{};
        ASSERT_EQ(::stat(buffer.GetTempPath().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_TRUE(filesIn(dir.path()).empty());
}

TEST(BigBuffer, OneLargeWriteGoesStraightToAFile)
{
    hx::test::TempDir dir;
    drx::DRXBigBuffer buffer(16, dir.path(), "p", "s");
    std::string big(5000, 'z');
    buffer.Write(big.data(), 5000);
    EXPECT_TRUE(buffer.IsInFile());
    EXPECT_EQ(contentOf(buffer), big);
}

TEST(BigBuffer, MissingFolderFailsTheSpillAndKeepsTheContent)
{
    hx::test::TempDir dir;
    drx::DRXBigBuffer buffer(2048, dir / "no/such/folder", "vxeng", "dat");
    std::string first(2000, 'a');
    buffer.Write(first.data(), 2000);
    std::string more(100, 'b');
    try {
        // 2000 + 100 passes 2048, so this write needs the file and fails on the missing folder.
        buffer.Write(more.data(), 100);
        FAIL() << "no exception";
    } catch (const drx::DRXAppExcep& e) {
        EXPECT_STREQ(e.what(), "open failed (2)");
        EXPECT_EQ(e.GetCode(), ENOENT);
    }
    EXPECT_FALSE(buffer.IsInFile());
    EXPECT_EQ(buffer.GetTempPath(), "");
    EXPECT_EQ(contentOf(buffer), first);
}

namespace {

// Runs in a death-test child: a file size limit makes writes fail as a full disk would.
[[noreturn]] void writePastAFileSizeLimit(const std::string& folder)
{
    // By default SIGXFSZ would kill the process; ignored, it lets the write fail with EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    // Room for two chunks of 4096 out of the eight written below.
    limit.rlim_cur = limit.rlim_max = 8192;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    drx::DRXBigBuffer buffer(100, folder, "vxeng", "dat");
    std::string chunk(4096, 'x');
    try {
        for (int i = 0; i < 8; ++i)
            buffer.Write(chunk.data(), 4096);
        // Reading flushes the stream, so an error still hidden by buffering surfaces here at the
        // latest.
        contentOf(buffer);
    } catch (const drx::DRXAppExcep& e) {
        // The exit code tells the parent the result: 0 for the expected error, 3 for another code,
        // 4 below for no exception.
        std::_Exit(e.GetCode() == EFBIG ? 0 : 3);
    }
    std::_Exit(4);
}

} // namespace

TEST(BigBufferDeathTest, AFullDiskIsReportedNotHidden)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    hx::test::TempDir dir;
    EXPECT_EXIT(writePastAFileSizeLimit(dir.path()), ::testing::ExitedWithCode(0), "");
}
