// libZetsys exports two names that this library exports too; only this library's are called here.
#define GetTechnologyHandle zetsys_GetTechnologyHandle
// Both macros are undefined right after the include, so they rename the names in that header
// alone.
#define ReleaseTechnologyHandle zetsys_ReleaseTechnologyHandle
#include "zetcoord_layers.h"
#undef GetTechnologyHandle
#undef ReleaseTechnologyHandle

#include "FssRig.h"

#include <sys/stat.h>

#include <algorithm>

using namespace fss_test;

namespace {

// Gives each test a fresh tree with two files at the top and one in a subfolder, and walks it from
// first entry to end.
struct DirectoryWalks : FssFixture {
    std::string tree;

    void SetUp() override
    {
        FssFixture::SetUp();
        tree = rig.folder.path + "/tree";
        ASSERT_EQ(mkdir(tree.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((tree + "/sub").c_str(), 0700), 0);
        writeFile(tree + "/f1.txt", textOf("one"));
        writeFile(tree + "/f2.txt", textOf("two"));
        writeFile(tree + "/sub/g.txt", textOf("gee"));
    }

    // opened records whether the entry had a parent stream when the walk returned it.
    struct Entry {
        std::string name;
        bool opened;
    };

    // Every entry in walk order; the last status state is the end's.
    std::vector<Entry> walkEntries(const std::string& path, uint32_t flags, FuncionProgreso progress = nullptr,
        void* userData = nullptr, const uint32_t* resume = nullptr)
    {
        std::vector<Entry> entries;
        void* walk = nullptr;
        FSSWalkStatusRecord status = freshStatus();
        // The first call stores the walk's handle, which the later calls and the close need.
        FichComp* entry = FSSFindFirstDir(fss, path.c_str(), &walk, resume, flags, progress, userData, &status);
        while (entry != nullptr) {
            EXPECT_EQ(status.state, 0u);
            uint32_t nameWord = 0;
            uint32_t size = sizeof nameWord;
            // The name arrives as an address in a 32-bit word, so it must be widened before the
            // cast to a pointer. An entry whose name cannot be fetched is left out, but the walk
            // goes on.
            if (COORD_ACCESS_GetValue(rig.coordinator, entry->MEPack, 0x02010042, &nameWord, &size) == ZET_OK)
                entries.push_back({reinterpret_cast<const char*>(static_cast<uintptr_t>(nameWord)),
                    entry->StreamPadre != nullptr});
            entry = FSSFindNextDir(fss, walk, &status);
        }
        // State 0 comes with an entry and 3 marks a normal end, so a walk that failed to start is
        // caught here as well.
        EXPECT_EQ(status.state, 3u);
        FSSFindCloseDir(fss, walk);
        return entries;
    }

    std::vector<std::string> walkNames(const std::string& path, uint32_t flags, FuncionProgreso progress = nullptr,
        void* userData = nullptr)
    {
        std::vector<std::string> names;
        for (const Entry& entry : walkEntries(path, flags, progress, userData))
            names.push_back(entry.name);
        // The order of entries in a directory is not fixed, so names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(DirectoryWalks, APathWithoutWildcardsGivesTheNamedFileItself)
{
    void* walk = nullptr;
    FSSWalkStatusRecord status = freshStatus();
    const std::string file = tree + "/f1.txt";
    FichComp* entry = FSSFindFirstDir(fss, file.c_str(), &walk, nullptr, 0, nullptr, nullptr, &status);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(status.state, 0u);
    EXPECT_EQ(path(entry), file);
    EXPECT_EQ(content(entry), "one");
    EXPECT_EQ(FSSFindNextDir(fss, walk, &status), nullptr);
    EXPECT_EQ(status.state, 3u);
    FSSFindCloseDir(fss, walk);
    const std::string missing = tree + "/nothing.txt";
    // A non-null start value shows that the failing call itself clears the handle.
    walk = reinterpret_cast<void*>(1);
    EXPECT_EQ(FSSFindFirstDir(fss, missing.c_str(), &walk, nullptr, 0, nullptr, nullptr, &status), nullptr);
    EXPECT_EQ(walk, nullptr);
    EXPECT_EQ(status.state, 1u);
}

TEST_F(DirectoryWalks, TheDepthLimitKeepsTheWalkInTheStartFolder)
{
    // Without 0x10 the subfolder is listed but not entered. "*.*" also matches "sub", which has no
    // dot.
    EXPECT_EQ(walkNames(tree + "/*.*", 0), (std::vector<std::string> {"f1.txt", "f2.txt", "sub"}));
    EXPECT_EQ(walkNames(tree + "/*.*", 0x10), (std::vector<std::string> {"f1.txt", "f2.txt", "g.txt", "sub"}));
}

TEST_F(DirectoryWalks, ABadStartIsRefused)
{
    FSSWalkStatusRecord status = freshStatus();
    void* walk = nullptr;
    EXPECT_EQ(FSSFindFirstDir(fss, "", &walk, nullptr, 0, nullptr, nullptr, &status), nullptr);
    // Only the 8 in the first field is wrong here: the same path walks normally in the other
    // tests.
    FSSWalkStatusRecord wrong {8, 0, 0};
    EXPECT_EQ(FSSFindFirstDir(fss, (tree + "/*.*").c_str(), &walk, nullptr, 0, nullptr, nullptr, &wrong), nullptr);
    EXPECT_EQ(FSSFindFirstDir(fss, (tree + "/none/*.*").c_str(), &walk, nullptr, 0, nullptr, nullptr, &status), nullptr);
    EXPECT_EQ(walk, nullptr);
}

TEST_F(DirectoryWalks, NamesOnlyListsTheTreeWithoutOpeningAnEntry)
{
    // This is the 0x10 of the deeper walk plus the top bit, which keeps entries from being opened
    // while the names stay the same.
    const auto entries = walkEntries(tree + "/*.*", 0x80000010);
    std::vector<std::string> names;
    for (const Entry& entry : entries) {
        names.push_back(entry.name);
        EXPECT_FALSE(entry.opened) << entry.name;
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> {"f1.txt", "f2.txt", "g.txt", "sub"}));
}

// Resuming passes over the files before the named one; folders are still listed.
TEST_F(DirectoryWalks, AWalkResumesAtTheNamedFile)
{
    // A full walk first learns the order in which this folder gives its files, so that the second
    // one can serve as the resume point.
    const auto full = walkEntries(tree + "/*.*", 0);
    std::vector<std::string> files;
    for (const Entry& entry : full)
        if (entry.name != "sub")
            files.push_back(entry.name);
    ASSERT_EQ(files.size(), 2u);
    const std::string resumeName = files[1];
    // The second word carries the name's address in 32 bits, so resumeName has to stay alive and
    // unchanged until the resumed walk is over.
    const uint32_t resume[2] = {0, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(resumeName.c_str()))};
    std::vector<std::string> names;
    for (const Entry& entry : walkEntries(tree + "/*.*", 0, nullptr, nullptr, resume))
        names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {resumeName, "sub"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

// Progress callback: userData is the vector that collects the percentages in the order they are
// reported.
void record(uint32_t percentage, void* userData)
{
    static_cast<std::vector<uint32_t>*>(userData)->push_back(percentage);
}

TEST_F(DirectoryWalks, ProgressStartsAtZeroAndOnlyRises)
{
    for (int i = 0; i < 12; ++i)
        writeFile(tree + "/more" + std::to_string(i), textOf("m"));
    std::vector<uint32_t> seen;
    const auto names = walkNames(tree + "/*.*", 0x10, record, &seen);
    // Twelve new files, the three already there and the subfolder make 16.
    EXPECT_EQ(names.size(), 16u);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0u);
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GT(seen[i], seen[i - 1]);
    EXPECT_LE(seen.back(), 100u);
    // More than two reports, so a bare 0 followed by 100 is not enough.
    EXPECT_GT(seen.size(), 2u);
}

TEST_F(DirectoryWalks, AnEmptyFolderReportsFullProgressAtOnce)
{
    const std::string empty = rig.folder.path + "/empty";
    ASSERT_EQ(mkdir(empty.c_str(), 0700), 0);
    std::vector<uint32_t> seen;
    void* walk = nullptr;
    FSSWalkStatusRecord status = freshStatus();
    // With nothing to return, the first call ends the walk itself: no handle is left to close, and
    // the single report is 100, with no 0 before it.
    EXPECT_EQ(FSSFindFirstDir(fss, (empty + "/*.*").c_str(), &walk, nullptr, 0, record, &seen, &status), nullptr);
    EXPECT_EQ(walk, nullptr);
    EXPECT_EQ(seen, std::vector<uint32_t> {100});
}

} // namespace
