// The debug log's folder check, limits and item copies.
#include "LoadedQivapi.h"
#include "src/Internal.h"

#include <atomic>
#include <cctype>
#include <set>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tivor::QivapiTest {
namespace {

// A line "0x" + 8 upper-case hexadecimal digits + rest (the whole line when
// exact, else its start).
bool hasLine(const std::string& text, const std::string& rest, bool exact)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline still counts; start then moves past the end of the text
        // and the loop stops.
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        // The length test comes first because the loop below reads characters 2 to 9 and the
        // comparison starts at 10.
        bool hex = line.size() >= 10 && line.compare(0, 2, "0x") == 0;
        for (std::size_t i = 2; hex && i < 10; ++i)
            hex = std::isdigit(static_cast<unsigned char>(line[i])) || (line[i] >= 'A' && line[i] <= 'F');
        if (hex && (exact ? line.substr(10) == rest : line.compare(10, rest.size(), rest) == 0))
            return true;
        start = end + 1;
    }
    return false;
}

// Makes an owner-only log folder beside the test's other files but does not hand it to the
// library, so each test chooses when the folder, the limits and the level are set. That order
// matters, as a level without a folder is refused.
class DebugLogTest : public LoadedQivapiTest {
protected:
    void SetUp() override
    {
        LoadedQivapiTest::SetUp();
        logDir = dir + "/qd";
        ::mkdir(logDir.c_str(), 0700);
        load();
        setDebug = fn<decltype(&Qivapi_SetConfigDebug)>("Qivapi_SetConfigDebug");
    }
    // Numeric settings travel in the pointer argument itself; the pointer is not the address of a
    // number.
    ZETRESULT set(std::uint32_t kind, std::uintptr_t value)
    {
        return setDebug(kind, reinterpret_cast<void*>(value));
    }
    ZETRESULT setFolder(const std::string& folder)
    {
        return setDebug(QIVAPI_DEBUG_LOGFILE_PATH, const_cast<char*>(folder.c_str()));
    }
    std::string logText() { return slurp(logDir + "/qivapi.log"); }

    std::string logDir;
    decltype(&Qivapi_SetConfigDebug) setDebug = nullptr;
};

TEST_F(DebugLogTest, LevelNeedsAFolderAndAtMostTwo)
{
    // The same level is refused here and accepted below, once a folder has been stored.
    EXPECT_EQ(set(QIVAPI_DEBUG_LEVEL, 1), ZET_E_NO_MEMORY);
    ASSERT_EQ(setFolder(logDir), ZET_OK);
    EXPECT_EQ(set(QIVAPI_DEBUG_LEVEL, 3), ZET_E_INVALID_STATE);
    EXPECT_EQ(set(9, 0), ZET_E_ACCESS_DENIED);
    ASSERT_EQ(set(QIVAPI_DEBUG_LEVEL, 1), ZET_OK);
    struct stat st{};
    ASSERT_EQ(::stat((logDir + "/qivapi.log").c_str(), &st), 0);
    // The log file exists as soon as the level is set, before any message, and only its owner may
    // read or write it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DebugLogTest, FolderOthersMayWriteOrNotADirectoryIsRefused)
{
    // The umask can remove bits from the mode given to mkdir, so chmod sets 0777 exactly.
    const std::string open = dir + "/open";
    ::mkdir(open.c_str(), 0700);
    ::chmod(open.c_str(), 0777);
    EXPECT_EQ(setFolder(open), ZET_E_NO_MEMORY);
    const std::string file = dir + "/file";
    writeFile(file, "x");
    EXPECT_EQ(setFolder(file), ZET_E_NO_MEMORY);
    // The link leads to a folder that would be accepted by its own name, so the refusal is due to
    // the link.
    const std::string link = dir + "/link";
    ASSERT_EQ(::symlink(logDir.c_str(), link.c_str()), 0);
    EXPECT_EQ(setFolder(link), ZET_E_NO_MEMORY);
    // Nothing was stored: the level still has no folder.
    EXPECT_EQ(set(QIVAPI_DEBUG_LEVEL, 1), ZET_E_NO_MEMORY);
}

TEST_F(DebugLogTest, FunctionLinesOfAFailedCreation)
{
    ASSERT_EQ(setFolder(logDir), ZET_OK);
    ASSERT_EQ(set(QIVAPI_DEBUG_LEVEL, 1), ZET_OK);
    QIVAPI_CLID clid = nullptr;
    // A configuration path that does not exist makes the creation fail early, yet both the entry
    // line and the exit line with the returned code must be logged.
    const std::string missing = dir + "/missing";
    EXPECT_EQ(fn<decltype(&Qivapi_InitializeAntiMalwareSystem)>("Qivapi_InitializeAntiMalwareSystem")(missing.c_str(),
                                                                                                       1, &clid),
              ZET_E_INVALID_HANDLE);
    const std::string text = logText();
    EXPECT_NE(text.find("ConfigPath: '" + missing + "'"), std::string::npos) << text;
    EXPECT_TRUE(hasLine(text, " SF=00001 P=", false)) << text;
    EXPECT_TRUE(hasLine(text, " EF=00001 RV=0xC0000003", true)) << text;
}

TEST_F(DebugLogTest, LimitMarkIsWrittenOnceUnderThreads)
{
    ASSERT_EQ(setFolder(logDir), ZET_OK);
    // Even with a maximum of 0 the bound below leaves room for 1 KiB of text before the mark.
    ASSERT_EQ(set(QIVAPI_DEBUG_LOGFILE_MAXSIZE, 0), ZET_OK);
    ASSERT_EQ(set(QIVAPI_DEBUG_LEVEL, 1), ZET_OK);
    auto add = fn<void (*)(const char*)>("LOG_Add");
    // With its newline each line is 100 bytes. The threads offer 400 lines, or 40,000 bytes, far
    // beyond the limit. Ten lines make 1,000 bytes, still below 1,024, so an eleventh may pass and
    // end at 1,100.
    const std::string line(99, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                add((line + "\n").c_str());
        });
    for (auto& t : threads)
        t.join();
    const std::string text = logText();
    const std::string mark = "-----\nLOG LIMIT REACHED\n-----\n";
    ASSERT_EQ(mark.size(), 30u);
    // The first mark found must end the file, so no thread wrote after it; the next check compares
    // first and last position to show there is just one.
    EXPECT_EQ(text.find(mark), text.size() - mark.size());
    EXPECT_EQ(text.find(mark), text.rfind(mark));
    // Written while the file was below 1 KiB, so at most one line beyond it.
    EXPECT_LE(text.size() - mark.size(), 1024u + 100u);
}

TEST_F(DebugLogTest, LongMessagesAreCut)
{
    ASSERT_EQ(setFolder(logDir), ZET_OK);
    ASSERT_EQ(set(QIVAPI_DEBUG_LEVEL, 1), ZET_OK);
    fn<void (*)(const char*, ...)>("LOG_AddEx")("%s", std::string(5000, 'y').c_str());
    // The message is cut to 1,023 characters, and no newline is added to it.
    EXPECT_EQ(logText(), std::string(1023, 'y'));
}

// The hour of the copy limits, moved by the tests.
std::atomic<std::int64_t> g_now{1000};
std::int64_t testClock()
{
    return g_now.load();
}

// The names in a folder other than "." and "..".
std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(d))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.insert(entry->d_name);
        ::closedir(d);
    }
    return names;
}

// Copies made directly under a fixed tag, so the names do not depend on where
// the allocator puts items.
class ItemCopyTest : public DebugLogTest {
protected:
    // The folder is set before the instance exists, and the level is left to each test, so limits
    // can be set ahead of it. The test clock goes in before any copy is made, so the copy hours
    // follow g_now.
    void SetUp() override
    {
        DebugLogTest::SetUp();
        ASSERT_EQ(setFolder(logDir), ZET_OK);
        fn<void (*)(std::int64_t (*)())>("LOG_SetCopyClock")(testClock);
        clid = newInstance();
        ASSERT_NE(clid, nullptr);
    }
    void TearDown() override
    {
        // The item is closed through its instance, so it goes before the instance is freed. The
        // clock is reset while the library is still loaded.
        if (item != nullptr)
            fn<decltype(&Qivapi_CloseItem)>("Qivapi_CloseItem")(clid, &item);
        if (clid != nullptr)
            fn<decltype(&Qivapi_FreeAntiMalwareSystem)>("Qivapi_FreeAntiMalwareSystem")(clid);
        fn<void (*)(std::int64_t (*)())>("LOG_SetCopyClock")(nullptr);
        DebugLogTest::TearDown();
    }
    std::set<std::string> copies()
    {
        std::set<std::string> names = namesIn(logDir);
        // The log shares the folder with the copies and must not be counted as one.
        names.erase("qivapi.log");
        return names;
    }
    void openSample(std::size_t size)
    {
        const std::string path = dir + "/sample";
        writeFile(path, std::string(size, 'b'));
        item = openFile(clid, path);
        ASSERT_NE(item, nullptr);
    }
    std::string dump()
    {
        // The starting text shows that a refused copy really clears the buffer: an untouched one
        // would return "unchanged", not "".
        char out[QIVAPI_PATH_SIZE] = "unchanged";
        // The tag 0x1234 becomes the file name, padded to eight hexadecimal digits: 00001234.plf.
        fn<void (*)(void*, const void*, void*, char*)>("LOG_DumpFile")(
            static_cast<QivapiInstance*>(clid)->analysisSystem, reinterpret_cast<void*>(0x1234),
            static_cast<QivapiItem*>(item)->file, out);
        return out;
    }
    QIVAPI_CLID clid = nullptr;
    QIVAPI_ITEM item = nullptr;
};

TEST_F(ItemCopyTest, NamesTakeTheNextFreeSuffixAndAreOwnerOnly)
{
    ASSERT_EQ(set(QIVAPI_DEBUG_LEVEL, 2), ZET_OK);
    // Opening at level 2 already makes a copy, but under the item's own address, so the fixed
    // tag's names are still free.
    openSample(3);
    EXPECT_EQ(dump(), logDir + "/00001234.plf");
    EXPECT_EQ(dump(), logDir + "/00001234_1.plf");
    EXPECT_EQ(dump(), logDir + "/00001234_2.plf");
    struct stat st{};
    ASSERT_EQ(::stat((logDir + "/00001234_2.plf").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 3);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ItemCopyTest, CopyLimitStopsTheSecondLargeCopy)
{
    // The limit is in MiB: the 600 KiB copy from the open fits, while a second would bring the
    // total to 1,200 KiB, above 1,024.
    ASSERT_EQ(set(QIVAPI_DEBUG_LOGFILE_MAXFILESIZE, 1), ZET_OK);
    ASSERT_EQ(set(QIVAPI_DEBUG_LEVEL, 2), ZET_OK);
    openSample(600 * 1024);  // its open made the first copy
    EXPECT_EQ(fn<std::uint32_t (*)()>("LOG_GetFileSize")(), 600u * 1024);
    EXPECT_EQ(dump(), "");
    // A refused copy must not add to the byte count.
    EXPECT_EQ(fn<std::uint32_t (*)()>("LOG_GetFileSize")(), 600u * 1024);
}

TEST_F(ItemCopyTest, AnHourTakesAThousandCopiesEmptyOnesCountedAndTheFolderKeepsTheNewest)
{
    ASSERT_EQ(set(QIVAPI_DEBUG_LEVEL, 2), ZET_OK);
    openSample(0);  // its open made the first copy
    char opened[32];
    // The copy made by the open is named after the item's address, cut to unsigned long and
    // printed in upper-case hexadecimal.
    std::snprintf(opened, sizeof opened, "%08lX.plf", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(item)));
    ASSERT_EQ(copies(), std::set<std::string>{opened});
    // The open's copy is the first, so 999 more reach the thousand. The files are empty, so only
    // the count can stop the next one, not the byte limit.
    for (int i = 1; i < 1000; ++i)
        ASSERT_NE(dump(), "") << "copy " << i;
    EXPECT_EQ(dump(), "");
    EXPECT_EQ(copies().size(), 1000u);

    // A new hour copies again, and room is made by removing the oldest copy.
    g_now += 3600;
    const std::string next = dump();
    ASSERT_NE(next, "");
    const std::set<std::string> kept = copies();
    EXPECT_EQ(kept.size(), 1000u);
    EXPECT_EQ(kept.count(opened), 0u);
    EXPECT_EQ(kept.count(next.substr(logDir.size() + 1)), 1u);
    // Only the single oldest copy, the one from the open, made room; the first one under the fixed
    // tag is the next oldest and stays.
    EXPECT_EQ(kept.count("00001234.plf"), 1u);
}

TEST_F(ItemCopyTest, TheByteCapHoldsPerHourAndTheFolderStaysWithinIt)
{
    ASSERT_EQ(set(QIVAPI_DEBUG_LOGFILE_MAXFILESIZE, 1), ZET_OK);
    ASSERT_EQ(set(QIVAPI_DEBUG_LEVEL, 2), ZET_OK);
    openSample(300 * 1024);  // the first copy
    EXPECT_EQ(dump(), logDir + "/00001234.plf");
    EXPECT_EQ(dump(), logDir + "/00001234_1.plf");
    EXPECT_EQ(dump(), "");  // 1,200 KiB would pass 1 MiB
    EXPECT_EQ(copies().size(), 3u);

    // The hour runs from the copies, not from full hours of the clock: 3,599 seconds later is
    // still the same one, and the next second starts a new one.
    g_now += 3599;
    EXPECT_EQ(dump(), "") << "still the same hour";
    g_now += 1;
    EXPECT_EQ(dump(), logDir + "/00001234_2.plf");
    // The count starts again with the new hour and holds only the copy just made.
    EXPECT_EQ(fn<std::uint32_t (*)()>("LOG_GetFileSize")(), 300u * 1024);
    std::uint64_t bytes = 0;
    for (const std::string& name : copies()) {
        struct stat st{};
        ASSERT_EQ(::stat((logDir + "/" + name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_size, 300 * 1024) << name;
        bytes += static_cast<std::uint64_t>(st.st_size);
    }
    EXPECT_LT(bytes, 1024u * 1024);
    // The folder's total is bounded apart from the hourly count. A fourth file would make 1,200
    // KiB, so the oldest, made by the open, is gone and three of 300 KiB remain.
    EXPECT_EQ(copies(), (std::set<std::string>{"00001234.plf", "00001234_1.plf", "00001234_2.plf"}));
}

TEST_F(ItemCopyTest, ALinkAtACopyNameIsPassedOverAndNeverWrittenThrough)
{
    // Planted once the level is set, which clears the folder's copies.
    ASSERT_EQ(set(QIVAPI_DEBUG_LEVEL, 2), ZET_OK);
    openSample(5);
    const std::string target = dir + "/target";
    writeFile(target, "keep");
    ASSERT_EQ(::symlink(target.c_str(), (logDir + "/00001234.plf").c_str()), 0);
    const std::string dangling = dir + "/created-through-a-link";
    // This link points to a file that does not exist. A copy that followed it would create that
    // file, which the lstat check below would find.
    ASSERT_EQ(::symlink(dangling.c_str(), (logDir + "/00001234_1.plf").c_str()), 0);
    // Both linked names count as taken, so the copy moves on to suffix 2.
    EXPECT_EQ(dump(), logDir + "/00001234_2.plf");
    EXPECT_EQ(slurp(target), "keep");
    struct stat st{};
    EXPECT_NE(::lstat(dangling.c_str(), &st), 0);
    EXPECT_EQ(slurp(logDir + "/00001234_2.plf"), "bbbbb");
}

TEST_F(ItemCopyTest, TheFolderIsKeptOwnerOnlyAndAFolderSwappedForALinkGetsNoCopy)
{
    ASSERT_EQ(set(QIVAPI_DEBUG_LEVEL, 2), ZET_OK);
    openSample(4);
    // The folder is opened up after it was accepted; the next copy still succeeds and must bring
    // the mode back to 0700.
    ASSERT_EQ(::chmod(logDir.c_str(), 0755), 0);
    ASSERT_NE(dump(), "");
    struct stat st{};
    ASSERT_EQ(::stat(logDir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // The same folder behind a link: no copy lands there.
    const std::string moved = dir + "/moved";
    // After the rename the stored path still leads to the same folder, but through a link, so a
    // check made only when the folder was set would not notice.
    ASSERT_EQ(::rename(logDir.c_str(), moved.c_str()), 0);
    ASSERT_EQ(::symlink(moved.c_str(), logDir.c_str()), 0);
    const std::set<std::string> before = namesIn(moved);
    EXPECT_EQ(dump(), "");
    // Comparing the real folder's names shows that nothing was left there, not even a partial
    // file.
    EXPECT_EQ(namesIn(moved), before);
}

TEST_F(ItemCopyTest, OpeningAnItemAtLevelTwoLogsItsCopy)
{
    ASSERT_EQ(set(QIVAPI_DEBUG_LEVEL, 2), ZET_OK);
    openSample(10);
    char name[32];
    std::snprintf(name, sizeof name, "/%08lX.plf", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(item)));
    // The log line gives the full path of the copy, so a reader can match the item to its file.
    EXPECT_NE(logText().find("DF=" + logDir + name), std::string::npos) << logText();
}

TEST_F(DebugLogTest, ClearFilesRemovesOnlyPlfCopies)
{
    ASSERT_EQ(setFolder(logDir), ZET_OK);
    // The extension matches in upper case too, but only at the end of the name: a.PLF is removed
    // and a.plf.txt stays.
    writeFile(logDir + "/a.PLF", "x");
    writeFile(logDir + "/a.plf.txt", "x");
    fn<void (*)()>("LOG_ClearFiles")();
    struct stat st{};
    EXPECT_NE(::stat((logDir + "/a.PLF").c_str(), &st), 0);
    EXPECT_EQ(::stat((logDir + "/a.plf.txt").c_str(), &st), 0);
}

} // namespace
} // namespace Tivor::QivapiTest
