/*
 * Checks memory maps, local file access and the directory helpers against real files in a
 * temporary directory. The expected failures differ by class: maps throw with a code and a
 * description, file access answers false, zero or an empty string, and directory calls return an
 * errno value.
 */
#include "drx/FileAccess.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using drx::CDirectoryUtils;
using drx::DRXFileMap;
using drx::DRXFileMapExcep;

TEST(FileMap, EmptyAndMissingFiles)
{
    hx::test::TempDir dir;
    hx::test::writeFile(dir / "empty", "");
    try {
        // The file opens without trouble; the exception comes from MapHandle, which does not map a
        // size of zero.
        DRXFileMap map((dir / "empty").c_str(), PROT_READ);
        FAIL();
    } catch (const DRXFileMapExcep& e) {
        EXPECT_EQ(e.GetDescription(), "Invalid map base address ");
    }
    std::string missing = dir / "missing";
    try {
        DRXFileMap map(missing.c_str(), PROT_READ);
        FAIL();
    } catch (const DRXFileMapExcep& e) {
        EXPECT_EQ(e.GetDescription(), "open file " + missing + " failed ");
        EXPECT_EQ(e.GetCode(), ENOENT);
        // what() carries just the error number, 2 being ENOENT, while the description names the
        // path.
        EXPECT_STREQ(e.what(), "API Error (2)");
    }
}

TEST(FileMap, FilesOf4GiBAreRefused)
{
    hx::test::TempDir dir;
    std::string path = dir / "huge";
    hx::test::writeFile(path, "");
    // Cut to 32 bits this size would be 10, and mapping 10 bytes would succeed, so only a check on
    // the full size can refuse it.
    ASSERT_EQ(::truncate(path.c_str(), 0x100000000LL + 10), 0); // sparse
    try {
        DRXFileMap map(path.c_str(), PROT_READ);
        FAIL() << "mapped a cut size";
    } catch (const DRXFileMapExcep& e) {
        EXPECT_EQ(e.GetCode(), EFBIG);
    }
}

TEST(FileMap, ReadLineEndsAtCarriageReturns)
{
    hx::test::TempDir dir;
    hx::test::writeFile(dir / "lines", "x\r\ny\nz");
    DRXFileMap map;
    ASSERT_NE(map.Open((dir / "lines").c_str(), PROT_READ), nullptr);
    EXPECT_EQ(map.GetSize(), 6u);
    EXPECT_EQ(map.ReadLine(), "x");
    // The "\n" between y and z does not end the line, because the map splits at "\r" alone.
    EXPECT_EQ(map.ReadLine(), "y\nz");
    EXPECT_EQ(map.ReadLine(), "");
    // Reading on at the end keeps giving empty strings; it neither throws nor starts over.
    EXPECT_EQ(map.ReadLine(), "");
}

TEST(LocalFileAccess, ReadsAndReportsFailuresAsResults)
{
    hx::test::TempDir dir;
    hx::test::writeFile(dir / "list", "one\ntwo\n");
    CRefCount<drx::IFileAccess> access(new drx::CLocalFileAccess(dir / "list"));
    // Nothing has been opened yet, so there is no descriptor to ask.
    EXPECT_EQ(access->GetLastModified(), 0);
    ASSERT_TRUE(access->Open(false, false));
    EXPECT_FALSE(access->IsWriteMode());
    struct stat st{};
    ::stat((dir / "list").c_str(), &st);
    EXPECT_EQ(access->GetLastModified(), st.st_mtime);
    std::string line;
    EXPECT_TRUE(access->ReadLine(line));
    EXPECT_EQ(line, "one");
    // ReadAll goes on from where ReadLine stopped, so "one" is not repeated.
    EXPECT_EQ(access->ReadAll(), "two\n");
    access->Close();
    // CFile throws when no file is open; the access class turns that into an empty string here and
    // into false below.
    EXPECT_EQ(access->ReadAll(), "");
    EXPECT_FALSE(access->ReadLine(line));

    drx::CLocalFileAccess missing(dir / "missing");
    EXPECT_FALSE(missing.Open(false, true));
    drx::CLocalFileAccess writer(dir / "out");
    EXPECT_TRUE(writer.Open(true, true));
    EXPECT_TRUE(writer.IsWriteMode());
}

TEST(LocalFileAccess, ReadsBlankLinesAndAnUnterminatedLastLine)
{
    hx::test::TempDir dir;
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // The first case mixes both line endings with blank lines and leaves the last line open. In
    // the second, the final "\n" ends the blank line and does not start a third one.
    const Case cases[] = {
        {"one\n\n\r\ntwo\nlast", {"one", "", "", "two", "last"}},
        {"one\n\n", {"one", ""}},
        {"\nafter blank\n", {"", "after blank"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        hx::test::writeFile(dir / "list", c.text);
        drx::CLocalFileAccess access(dir / "list");
        ASSERT_TRUE(access.Open(false, false));
        std::vector<std::string> read;
        std::string line;
        while (access.ReadLine(line))
            read.push_back(line);
        EXPECT_EQ(read, c.lines) << c.text;
    }
}

TEST(DirectoryUtils, CheckAndCreatePath)
{
    hx::test::TempDir dir;
    std::string path = dir / "a/b/c";
    EXPECT_EQ(CDirectoryUtils::CheckAndCreatePath(path), 0);
    EXPECT_TRUE(hx::test::fileExists(dir / "a/b/c"));
    // The doubled slash yields an empty component, which must be skipped.
    std::string doubled = dir / "x//y";
    EXPECT_EQ(CDirectoryUtils::CheckAndCreatePath(doubled), 0);
    EXPECT_TRUE(hx::test::fileExists(dir / "x/y"));
    std::string empty;
    EXPECT_EQ(CDirectoryUtils::CheckAndCreatePath(empty), 0);

    // A plain file in the way stops the walk with its error number, and the
    // deeper folder is not tried.
    hx::test::writeFile(dir / "file", "");
    std::string blocked = dir / "file/sub/deeper";
    // The walk reaches "file", which opendir cannot open as a directory, and mkdir then fails with
    // EEXIST because the name is taken.
    EXPECT_EQ(CDirectoryUtils::CheckAndCreatePath(blocked), EEXIST);
    EXPECT_FALSE(hx::test::fileExists(dir / "file/sub"));

    mode_t before = ::umask(022);
    std::string existing = dir.path();
    EXPECT_EQ(CDirectoryUtils::MakeDir(existing), 0);
    // A mask can be read only by setting one, so this call both restores the old mask and shows
    // that MakeDir left 022 alone.
    EXPECT_EQ(::umask(before), 022);
}

TEST(DirectoryUtils, ListDirectory)
{
    hx::test::TempDir dir;
    for (const char* name : {"keep", "skipA", "skipB"})
        hx::test::writeFile(dir / name, "");
    std::string folder = dir.path();
    std::list<std::string> names{"earlier"};
    // Without full paths the two excluded names are listed all the same, and the entry already in
    // the list stays.
    EXPECT_EQ(CDirectoryUtils::ListDirectory(folder, names, false, "skipA", "skipB"), 0);
    // readdir promises no order, so the names are sorted before the comparison.
    names.sort();
    EXPECT_EQ(names, (std::list<std::string>{"earlier", "keep", "skipA", "skipB"}));

    std::list<std::string> full;
    EXPECT_EQ(CDirectoryUtils::ListDirectory(folder, full, true, "skipA", "skipB"), 0);
    EXPECT_EQ(full, (std::list<std::string>{folder + "/keep"}));

    std::string missing = dir / "missing";
    std::list<std::string> untouched{"x"};
    // opendir fails before anything is appended, so the caller's list must come back unchanged.
    EXPECT_EQ(CDirectoryUtils::ListDirectory(missing, untouched, true), ENOENT);
    EXPECT_EQ(untouched, (std::list<std::string>{"x"}));
}
