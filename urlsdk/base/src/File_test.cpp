/*
 * Exercises CFile on real files: typed values, lines, whole reads, permissions, temporary names,
 * path helpers, renaming and copying. Most failures are expected as a CException carrying an errno
 * value, or -1 where no system call was involved, and the tests compare its text too. Several
 * tests end the writing object in an inner block before the file is read or examined.
 */
#include "drx/File.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using drx::CFile;

namespace {

// Keeps the permission and set-id bits and drops the file type. If stat fails, the expectation
// reports it and the zeroed structure makes the result 0.
mode_t modeOf(const std::string& path)
{
    struct stat st{};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

} // namespace

TEST(File, TypedValuesAreRawLittleEndian)
{
    hx::test::TempDir dir;
    {
        CFile file;
        file.Open(dir / "values", true, true);
        file.Write<int>(1);
        // Eight different byte values, so a wrong byte order or width shows up in the comparison
        // below.
        file.Write<unsigned long>(0x0102030405060708ul);
        file.Write<char>('z');
        file.Write(drx::CDateTime(784111777));
        file.Write<float>(1.5f);
    }
    // The 13 bytes are 4 of the int, 8 of the unsigned long and 1 of the char. The length is
    // passed explicitly because the text contains zero bytes. The date and the float are checked
    // only by reading them back.
    EXPECT_EQ(hx::test::readFile(dir / "values").substr(0, 13),
              std::string("\x01\x00\x00\x00\x08\x07\x06\x05\x04\x03\x02\x01z", 13));
    CFile file;
    file.Open(dir / "values", false, true);
    int one = 0;
    file.Read(one);
    EXPECT_EQ(one, 1);
    unsigned long wide = 0;
    file.Read(wide);
    char z = 0;
    file.Read(z);
    drx::CDateTime when;
    file.Read(when);
    EXPECT_EQ(when.GetTime(), 784111777);
    float half = 0;
    file.Read(half);
    EXPECT_EQ(half, 1.5f);
    int past = 0;
    // All values have been consumed, so a further read must throw instead of leaving a made-up
    // value.
    EXPECT_THROW(file.Read(past), CFile::CException);
}

TEST(File, ReadLineSequence)
{
    hx::test::TempDir dir;
    hx::test::writeFile(dir / "lines", "a\r\nb\r\n\r\nc");
    struct Expect {
        const char* line;
        bool result;
    };
    // The flag decides only whether a blank line returns true. In both tables the unterminated "c"
    // comes with false although its text is delivered, so a caller must look at the line as well
    // as the result.
    const Expect withoutEmpty[] = {{"a", true}, {"b", true}, {"", false}, {"c", false}};
    const Expect withEmpty[] = {{"a", true}, {"b", true}, {"", true}, {"c", false}};
    for (bool flag : {false, true}) {
        CFile file;
        file.Open(dir / "lines", false, true);
        const Expect* expected = flag ? withEmpty : withoutEmpty;
        for (int i = 0; i < 4; ++i) {
            // Old content shows that ReadLine replaces the string, even when it returns false.
            std::string line = "stale";
            EXPECT_EQ(file.ReadLine(line, flag), expected[i].result) << "flag " << flag << " line " << i;
            EXPECT_EQ(line, expected[i].line);
        }
    }
    // The byte 0xFF equals EOF once it is held in a signed char, so it must be read as data here
    // and not end the file.
    hx::test::writeFile(dir / "cr", "x\ry\r\r\n\xff\n");
    CFile file;
    file.Open(dir / "cr", false, true);
    std::string line;
    EXPECT_TRUE(file.ReadLine(line, true));
    EXPECT_EQ(line, "x\ry\r"); // only one final CR goes
    EXPECT_TRUE(file.ReadLine(line, true));
    EXPECT_EQ(line, "\xff");
    CFile closed;
    EXPECT_THROW(closed.ReadLine(line, true), CFile::CException);
}

TEST(File, ReadAllAndErrors)
{
    hx::test::TempDir dir;
    hx::test::writeFile(dir / "empty", "");
    hx::test::writeFile(dir / "text", "first\nrest of it");
    CFile file;
    file.Open(dir / "empty", false, true);
    EXPECT_EQ(file.ReadAll(), "");
    file.OpenFile((dir / "text").c_str(), "rb");
    std::string line;
    // Moves the stream past "first\n", so ReadAll into the buffer returns just the rest.
    file.ReadLine(line, false);
    drx::DRXBufferEx<1u> buffer;
    file.ReadAll(buffer);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetBuffer()), buffer.GetLength()), "rest of it");

    try {
        CFile missing;
        missing.Open(dir / "missing", false, false);
        FAIL() << "opened a missing file";
    } catch (const CFile::CException& e) {
        // 2 is ENOENT.
        EXPECT_EQ(e.GetCode(), 2);
        EXPECT_EQ(e.GetDescription(), "fopen failed (2)");
    }
    CFile closed;
    try {
        closed.ReadAll();
        FAIL();
    } catch (const CFile::CException& e) {
        EXPECT_STREQ(e.what(), "drx::CFile::ReadAll() - m_pFile is null");
        // No system call failed here, so the code is -1 and not an errno value.
        EXPECT_EQ(e.GetCode(), -1);
    }
    EXPECT_TRUE(CFile::FileExist(dir / "text"));
    EXPECT_FALSE(CFile::FileExist(dir / "missing"));
}

TEST(File, SymlinkAtWriteTargetIsRefused)
{
    hx::test::TempDir dir;
    hx::test::writeFile(dir / "target", "keep");
    ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
    // Each of these modes empties an existing file, so following the link would destroy "keep" in
    // the target even without a write.
    for (const char* mode : {"wb", "w", "w+b"}) {
        try {
            CFile file;
            file.OpenFile((dir / "link").c_str(), mode);
            FAIL() << mode;
        } catch (const CFile::CException& e) {
            // 40 is ELOOP on Linux, which open reports for a symbolic link it was told not to
            // follow.
            EXPECT_EQ(e.GetDescription(), "fopen failed (40)");
        }
    }
    EXPECT_EQ(hx::test::readFile(dir / "target"), "keep");
    // Copy replaces the link itself, never writes through it.
    CFile copier;
    hx::test::writeFile(dir / "source", "new");
    copier.Copy(dir / "source", dir / "link");
    EXPECT_EQ(hx::test::readFile(dir / "link"), "new");
    EXPECT_EQ(hx::test::readFile(dir / "target"), "keep");
}

TEST(File, PrivateFilesAreNewAndOwnerOnly)
{
    hx::test::TempDir dir;
    std::string path = dir / "private";
    {
        drx::CFile file;
        file.CreatePrivate(path);
        std::fputs("secret", file.GetStream());
        // Sync must succeed while the file is open; the last check of this test expects false when
        // nothing is.
        EXPECT_TRUE(file.Sync());
    }
    struct stat st{};
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    // The path was created above, and CreatePrivate accepts neither an existing file nor, below, a
    // link to one.
    EXPECT_THROW(drx::CFile().CreatePrivate(path), drx::CFile::CException) << "an existing file";
    std::string link = dir / "link";
    ASSERT_EQ(0, ::symlink(path.c_str(), link.c_str()));
    EXPECT_THROW(drx::CFile().CreatePrivate(link), drx::CFile::CException) << "a link";

    drx::CFile reader;
    // The same file is refused through the link and opened through its own path.
    EXPECT_FALSE(reader.OpenNoFollow(link));
    ASSERT_TRUE(reader.OpenNoFollow(path));
    EXPECT_EQ("secret", reader.ReadAll());
    EXPECT_FALSE(drx::CFile().Sync()) << "nothing open";
}

TEST(File, ClearMaskCreatesReadableFilesAndLeavesUmask)
{
    hx::test::TempDir dir;
    // The mask belongs to the whole process, so it is kept here and put back at the end.
    mode_t before = ::umask(022);
    ::umask(027);
    {
        CFile file(true);
        file.Open(dir / "shared", true, true);
        file.Write<int>(7);
        // umask returns the mask in force before the call; 027 shows that opening the shared file
        // left no other mask behind, even while it is still open.
        EXPECT_EQ(::umask(027), 027);
    }
    EXPECT_EQ(modeOf(dir / "shared"), 0644u);
    {
        CFile plain;
        plain.Open(dir / "private", true, true);
    }
    // Mode 0666 under mask 027 gives 0640. The object built with true reached 0644 above under the
    // same mask.
    EXPECT_EQ(modeOf(dir / "private"), 0640u);
    ::umask(before);
}

TEST(File, RandomNamesAndTempFiles)
{
    CFile file;
    std::string path;
    struct Case {
        const char* dir;
        const char* suffix;
        const char* start;
        const char* end;
    } cases[] = {{"", "dat", "vxeng", ".dat"}, {"/tmp/", ".dat", "/tmp/vxeng", ".dat"}, {"/tmp", "", "/tmp/vxeng", ""}};
    for (const Case& c : cases) {
        file.CreateRandName(c.dir, "vxeng", c.suffix, path);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(path.rfind(c.start, 0), 0u) << path;
        EXPECT_EQ(path.find("//"), std::string::npos) << path;
        EXPECT_EQ(path.find(".."), std::string::npos) << path;
        EXPECT_EQ(path.substr(path.size() - std::strlen(c.end)), c.end) << path;
    }

    hx::test::TempDir dir;
    ASSERT_TRUE(file.CreateTempFile(dir.path(), "vxeng", "dat", path, 5));
    EXPECT_EQ(modeOf(path), 0600u);
    // CreateTempFile leaves the new file open in the object, ready for writing.
    file.Write<int>(3);
    file.Close();

    std::string missing = dir / "no/such/folder";
    path = "stale";
    // In a missing folder, a last argument of 0 or 1 gives false, while 5 gives an exception. The
    // path is emptied in either case, so no stale name is left to the caller.
    EXPECT_FALSE(file.CreateTempFile(missing, "p", "s", path, 0));
    EXPECT_EQ(path, "");
    EXPECT_FALSE(file.CreateTempFile(missing, "p", "s", path, 1));
    try {
        file.CreateTempFile(missing, "p", "s", path, 5);
        FAIL() << "no exception";
    } catch (const CFile::CException& e) {
        EXPECT_STREQ(e.what(), "open failed");
        EXPECT_EQ(e.GetCode(), ENOENT);
    }
    EXPECT_EQ(path, "");
}

TEST(File, PathHelpers)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"/a/b/", "/a/b"}, {"/a//", "/a/"}, {"", ""}, {"/a", "/a"}, {"/", ""}};
    // At most one slash is removed: "/a//" keeps one, and "/" becomes empty.
    for (const Case& c : cases) {
        std::string path = c.in;
        CFile::RemoveEndSlash(path);
        EXPECT_EQ(path, c.out);
    }

    hx::test::TempDir dir;
    std::string file = dir / "watched";
    hx::test::writeFile(file, "x");
    // Starting from zero, the first call sees a change and stores the file's time in last; the
    // second finds it equal.
    time_t last = 0;
    EXPECT_TRUE(CFile::IsModified(file, last));
    EXPECT_FALSE(CFile::IsModified(file, last));
    // Ten seconds ahead, so the change shows even in whole seconds.
    utimbuf times{last + 10, last + 10};
    ::utime(file.c_str(), &times);
    EXPECT_TRUE(CFile::IsModified(file, last));
    EXPECT_EQ(last, times.modtime);
    EXPECT_FALSE(CFile::IsModified(file, last));
    EXPECT_FALSE(CFile::IsModified("", last));
    EXPECT_FALSE(CFile::IsModified(dir / "missing", last));
}

TEST(File, RenameAndCopy)
{
    hx::test::TempDir dir;
    hx::test::writeFile(dir / "a", "alpha");
    hx::test::writeFile(dir / "b", "beta");
    CFile file;
    // The target already exists and is replaced.
    file.Rename(dir / "a", dir / "b");
    EXPECT_EQ(hx::test::readFile(dir / "b"), "alpha");
    EXPECT_FALSE(hx::test::fileExists(dir / "a"));
    try {
        // "a" was moved away above, so the source no longer exists.
        file.Rename(dir / "a", dir / "c");
        FAIL();
    } catch (const CFile::CException& e) {
        EXPECT_STREQ(e.what(), "move file failed");
        EXPECT_EQ(e.GetCode(), ENOENT);
    }
    std::string big(100000, 'q');
    hx::test::writeFile(dir / "big", big);
    // Replaces the five bytes of "alpha" with the whole 100000.
    file.Copy(dir / "big", dir / "b");
    EXPECT_EQ(hx::test::readFile(dir / "b"), big);
    try {
        file.Copy(dir / "missing", dir / "d");
        FAIL();
    } catch (const CFile::CException& e) {
        EXPECT_STREQ(e.what(), "copy file failed");
    }
}
