#include "Tivor/AtomicFile.h"

#include "hx/test/TestSupport.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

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
    const ino_t before = [&] { struct stat st {}; ::stat(path.c_str(), &st); return st.st_ino; }();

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
    for (const std::string& path : {dir / "folder", dir / "plain/below"}) {
        try {
            Tivor::writeFileAtomically(path, "x");
            ADD_FAILURE() << path << " written";
        } catch (const Poco::FileException& e) {
            EXPECT_NE(e.message().find(path), std::string::npos) << e.message();
        }
    }
    EXPECT_EQ(hx::test::readFile(dir / "plain"), "keep");
    EXPECT_EQ(entriesIn(dir.path()), 2u);
    EXPECT_EQ(entriesIn(dir / "folder"), 1u);
}

} // namespace
