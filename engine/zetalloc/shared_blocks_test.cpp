// Versioned shared-memory blocks within one process: names, publishing and
// switching versions, the version limit and the update thread's lifetime.
#include "zetalloc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Counts the update threads of this process. Linux lists one directory per thread under
// /proc/self/task, and its comm file holds the thread's name. If a thread ends between the listing
// and the read, the name comes back empty and is not counted.
int updateThreads()
{
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name == "psh-update" ? 1 : 0;
    }
    return count;
}

// Waits for the count in both directions, up for a start and down for a stop, since neither need
// be visible in /proc the moment the PSH call returns.
bool waitForUpdateThreads(int expected)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (updateThreads() != expected) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Calling PSHmalloc for a name that is already live adds a new version of it. The copy is not
// bounded by size, so the text and its terminator must fit: "second" needs 7 of its 16 bytes. On
// failure null goes back for the caller to check.
PSH_BLOCK* publish(const char* name, DWORD size, const char* text)
{
    PSH_BLOCK* block = PSHmalloc(name, size, 0);
    if (block != nullptr)
        std::strcpy(static_cast<char*>(PSHgetbuffer(block)), text);
    return block;
}

} // namespace

TEST(SharedBlocks, NamesAreCheckedForLengthAndBackslash)
{
    // The rows test both sides of the length limit: 63 characters pass and 64 do not. A refused
    // row leaves block null, and PSHfree accepts that.
    struct Row {
        std::string name;
        bool accepted;
    };
    const std::vector<Row> rows = {
        {"", false},
        {std::string(64, 'n'), false},
        {"with\\slash", false},
        {std::string(63, 'n'), true},
        {"plain", true},
    };
    for (const Row& row : rows) {
        PSH_BLOCK* block = PSHmalloc(row.name.c_str(), 16, 0);
        EXPECT_EQ(block != nullptr, row.accepted) << row.name;
        PSHfree(block);
    }
    EXPECT_EQ(PSHattach("never-created", 0), nullptr);
    EXPECT_EQ(PSHmalloc("zero", 0, 0), nullptr);
    EXPECT_EQ(PSHmallocfrombuffer("nosource", nullptr, 16, 0), nullptr);
}

TEST(SharedBlocks, ReaderSwitchesToTheNewestVersionAtItsNextBufferRequest)
{
    PSH_BLOCK* a = publish("blk", 16, "one");
    ASSERT_NE(a, nullptr);
    PSH_BLOCK* b = PSHattach("blk", 0);
    ASSERT_NE(b, nullptr);
    // This first request fixes the version that b looks at, so the next publish has something to
    // differ from.
    EXPECT_STREQ(static_cast<const char*>(PSHgetbuffer(b)), "one");
    EXPECT_EQ(PSHgetid(b), 0);
    EXPECT_EQ(PSHhaschanged(b), 0);
    EXPECT_STREQ(PSHgetname(b), "blk");

    PSH_BLOCK* c = publish("blk", 32, "two");
    ASSERT_NE(c, nullptr);
    // Asking for a change does not switch the view; the buffer request on the next line does. Size
    // and id are therefore checked after it, and by then describe version 1 with its 32 bytes.
    EXPECT_EQ(PSHhaschanged(b), 1);
    EXPECT_STREQ(static_cast<const char*>(PSHgetbuffer(b)), "two");
    EXPECT_EQ(PSHgetsize(b), 32u);
    EXPECT_EQ(PSHgetid(b), 1);
    EXPECT_EQ(PSHhaschanged(b), 0);

    // The publisher of the older version keeps its own view until it asks again.
    EXPECT_EQ(PSHgetid(a), 0);
    EXPECT_STREQ(static_cast<const char*>(PSHgetbuffer(a)), "two");
    // Each handle holds the block by itself, so all three must be freed before the name
    // disappears.
    PSHfree(a);
    PSHfree(b);
    PSHfree(c);
    EXPECT_EQ(PSHattach("blk", 0), nullptr) << "the last handle takes the block with it";
}

TEST(SharedBlocks, UpdatePassMakesTheNewVersionPendingAndStillReportsTheChange)
{
    PSH_BLOCK* a = publish("pass", 16, "first");
    PSH_BLOCK* b = PSHattach("pass", 0);
    ASSERT_NE(b, nullptr);
    // b must have looked at the first version before the second is published, or there would be no
    // older view to compare with.
    PSHgetbuffer(b);
    PSH_BLOCK* c = publish("pass", 16, "second");
    ASSERT_NE(c, nullptr);
    // The pass is run by hand here, so the test does not depend on when the update thread gets its
    // turn. The pass alone must not count as having seen the change; only the buffer request
    // clears it.
    PSHUpdateControlBlocks();
    EXPECT_EQ(PSHhaschanged(b), 1);
    EXPECT_STREQ(static_cast<const char*>(PSHgetbuffer(b)), "second");
    EXPECT_EQ(PSHhaschanged(b), 0);
    PSHfree(a);
    PSHfree(b);
    PSHfree(c);
}

TEST(SharedBlocks, GlobalBlocksAreSeparateFromLocalOnes)
{
    PSH_BLOCK* local = publish("scoped", 16, "local");
    ASSERT_NE(local, nullptr);
    // The last argument selects the scope. A local block of this name exists already, so a null
    // result shows that the global lookup does not fall back to it.
    EXPECT_EQ(PSHattach("scoped", 1), nullptr);
    PSH_BLOCK* global = PSHmalloc("scoped", 16, 1);
    ASSERT_NE(global, nullptr);
    std::strcpy(static_cast<char*>(PSHgetbuffer(global)), "global");
    PSH_BLOCK* localReader = PSHattach("scoped", 0);
    PSH_BLOCK* globalReader = PSHattach("scoped", 1);
    ASSERT_NE(localReader, nullptr);
    ASSERT_NE(globalReader, nullptr);
    EXPECT_STREQ(static_cast<const char*>(PSHgetbuffer(localReader)), "local");
    EXPECT_STREQ(static_cast<const char*>(PSHgetbuffer(globalReader)), "global");
    for (PSH_BLOCK* block : {globalReader, localReader, global, local})
        PSHfree(block);
}

// Each live version holds a number of its own, handed out from 0 upwards. Once all
// PSH_MAX_VERSIONS are taken, the next PSHmalloc fails rather than replacing an older version.
TEST(SharedBlocks, SixtyFourLiveVersionsAndNoMore)
{
    std::vector<PSH_BLOCK*> blocks;
    for (int i = 0; i < PSH_MAX_VERSIONS; ++i) {
        blocks.push_back(PSHmalloc("many", 8, 0));
        ASSERT_NE(blocks.back(), nullptr) << i;
        EXPECT_EQ(PSHgetid(blocks.back()), i);
    }
    EXPECT_EQ(PSHmalloc("many", 8, 0), nullptr);
    PSHfree(blocks[5]);
    // The new handle replaces the freed one in the vector, so the final loop frees each handle
    // exactly once.
    blocks[5] = PSHmalloc("many", 8, 0);
    ASSERT_NE(blocks[5], nullptr);
    EXPECT_EQ(PSHgetid(blocks[5]), 5) << "a released number is used again";
    for (PSH_BLOCK* block : blocks)
        PSHfree(block);
}

// The thread belongs to the process, not to a block: it lives while at least one handle is
// registered. The counts only work out if no other test has left a handle open.
TEST(SharedBlocks, LastFreeOfTheProcessStopsTheUpdateThread)
{
    PSH_BLOCK* first = PSHmalloc("thread", 8, 0);
    PSH_BLOCK* second = PSHattach("thread", 0);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(waitForUpdateThreads(1));
    PSHfree(first);
    // Read without waiting, because the thread must not have stopped at all while second is still
    // registered.
    EXPECT_EQ(updateThreads(), 1) << "a handle is still registered";
    PSHfree(second);
    EXPECT_TRUE(waitForUpdateThreads(0));
    // A new registration starts a fresh thread.
    PSH_BLOCK* again = PSHmalloc("thread", 8, 0);
    EXPECT_TRUE(waitForUpdateThreads(1));
    PSHfree(again);
    EXPECT_TRUE(waitForUpdateThreads(0));
}

TEST(SharedBlocks, FixedAnswers)
{
    EXPECT_EQ(PSHcanupdate(), 1);
    EXPECT_EQ(PSHsynclost(), 0);
    EXPECT_EQ(PSHrealloc(nullptr, 12), 1);
    EXPECT_EQ(isWindowsVista(), 0);
    // A null handle is answered, not dereferenced. For PSHgetid and PSHhaschanged that answer is
    // -1, because 0 is a real version number and also means "no change".
    EXPECT_EQ(PSHgetbuffer(nullptr), nullptr);
    EXPECT_EQ(PSHhaschanged(nullptr), -1);
    EXPECT_EQ(PSHgetsize(nullptr), 0u);
    EXPECT_EQ(PSHgetid(nullptr), -1);
    EXPECT_EQ(PSHgetname(nullptr), nullptr);
    PSHfree(nullptr);
    EXPECT_EQ(PSHADM_Init(), 0);
    EXPECT_EQ(PSHADM_Init(), 0);
    PSHADM_Release();
}
