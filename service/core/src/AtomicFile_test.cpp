/*
 * Exercises the atomic write and the cleanup of its temporaries on real files in a temporary
 * folder. The checks look at content, mode and inode, and count folder entries to catch a
 * temporary left behind or a file wrongly removed. Failures are provoked by the shape of the
 * folder tree and not by permissions, so they occur for root too.
 */
#include "Tivor/Base/AtomicFile.h"

#include "hx/test/TestSupport.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using hx::test::TempDir;

size_t entriesIn(const std::string& folder)
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

TEST(AtomicFile, ReplacesTheWholeFileWithTheGivenMode)
{
    TempDir dir;
    const std::string path = dir / "file";
    hx::test::writeFile(path, "an old and longer content", 0644);
    // The inode number tells replacing from overwriting: writing into the existing file would keep
    // it.
    const ino_t before = [&] { struct stat st {}; ::stat(path.c_str(), &st); return st.st_ino; }();

    // The explicit length of 9 carries the zero byte into the string; a plain literal would end at
    // "new".
    Tivor::writeFileAtomically(path, std::string("new\0bytes", 9), 0600);
    EXPECT_EQ(hx::test::readFile(path), std::string("new\0bytes", 9));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(st.st_ino, before);  // a new file took the old one's place
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(AtomicFile, FailureNamesThePathAndLeavesNothingBehind)
{
    TempDir dir;
    hx::test::writeFile(dir / "plain", "keep");
    // A folder in the way of the rename, and a regular file in place of a folder.
    hx::test::makeFolders(dir / "folder/inner");
    // The first path gets as far as the rename, which can't put a file over a folder, so its
    // temporary has to be removed. The second fails at once, because "plain" is a file and nothing
    // can be created below it.
    for (const std::string& path : {dir / "folder", dir / "plain/below"}) {
        try {
            Tivor::writeFileAtomically(path, "x");
            ADD_FAILURE() << path << " written";
        } catch (const Poco::FileException& e) {
            EXPECT_NE(e.message().find(path), std::string::npos) << e.message();
        }
    }
    EXPECT_EQ(hx::test::readFile(dir / "plain"), "keep");
    // Just "plain" and "folder": a temporary left from the failed rename would make it three.
    EXPECT_EQ(entriesIn(dir.path()), 2u);
    EXPECT_EQ(entriesIn(dir / "folder"), 1u);
}

TEST(AtomicFile, LeftoverTemporariesAreRemovedAndNothingElse)
{
    TempDir dir;
    const std::string path = dir / "hx_service.conf";
    hx::test::writeFile(path, "current");
    const std::vector<std::string> leftovers = {"hx_service.conf.Ab3xZ9", "hx_service.conf.000000"};
    const std::vector<std::string> others = {
        "hx_service.conf.backup",        // the shape of a temporary, but a sibling to keep
        "hx_service.conf.install",       // seven characters
        "hx_service.conf.Ab3xZ",         // five
        "hx_service.conf.Ab-xZ9",        // not a letter or digit
        "hx_service.conf.backup.Ab3xZ9", // the backup's own temporary, another path's
        "other.conf.Ab3xZ9",
    };
    for (const std::string& name : leftovers)
        hx::test::writeFile(dir / name, "a half-written save");
    for (const std::string& name : others)
        hx::test::writeFile(dir / name, "kept");
    // "Folder" and "Linked" are both six letters, so these two match by name and are spared only
    // by the check for a regular file.
    hx::test::makeFolders(dir / "hx_service.conf.Folder");
    ASSERT_EQ(::symlink((dir / "other.conf.Ab3xZ9").c_str(), (dir / "hx_service.conf.Linked").c_str()), 0);

    std::vector<std::string> removed = Tivor::removeLeftoverTemporaries(path, {"hx_service.conf.backup"});
    // A folder listing has no fixed order, so the names are sorted before they are compared.
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string>{"hx_service.conf.000000", "hx_service.conf.Ab3xZ9"}));
    for (const std::string& name : leftovers)
        EXPECT_FALSE(hx::test::fileExists(dir / name)) << name;
    for (const std::string& name : others)
        EXPECT_EQ(hx::test::readFile(dir / name), "kept") << name;
    EXPECT_EQ(hx::test::readFile(path), "current");
    // The current file, the six others, and the folder and link made above: nine entries.
    EXPECT_EQ(entriesIn(dir.path()), 1u + others.size() + 2u);

    // With the backup as the target, its own temporary now matches, though the first call passed
    // over it as too long.
    const std::vector<std::string> backupRemoved = Tivor::removeLeftoverTemporaries(path + ".backup");
    EXPECT_EQ(backupRemoved, std::vector<std::string>{"hx_service.conf.backup.Ab3xZ9"});
    // A folder that doesn't exist yields an empty list and no exception.
    EXPECT_TRUE(Tivor::removeLeftoverTemporaries(dir / "missing/hx_service.conf").empty());
}

} // namespace
