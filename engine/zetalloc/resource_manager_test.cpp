// The resource manager within one process: the table's capacity and names, and
// the reader/writer rules with real threads.
#include "zetalloc.h"
#include "zetplat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Polls the condition every 2 ms for up to 20 seconds. It turns "another thread has got this far"
// into something a test can assert, so the tests below need no fixed delays to order their
// threads.
bool eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // The condition is tested before the clock on each round, so one that already holds returns
    // true at once without sleeping.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The slot as the other threads see it; read without the object lock, which is
// fine for a test that only waits for a value to settle.
const volatile RSC_SLOT& seen(RSC_OBJECT* object)
{
    // The volatile reference makes each poll read the shared memory again instead of reusing a
    // value the compiler kept from an earlier round.
    return *object->slot;
}

// googletest builds a new fixture object for each test, so each one starts with a manager of its
// own. If creation fails, SetUp stops the test body but TearDown still runs, and the close then
// receives null, which the last test shows is accepted.
struct ResourceTable : ::testing::Test {
    RSC_MANAGER* manager = ResourceManagerCreate(nullptr, "mgr", RESOURCE_SCOPE_SESSION, 0);
    void SetUp() override { ASSERT_NE(manager, nullptr); }
    void TearDown() override { ResourceManagerClose(manager); }
};

} // namespace

// A size of 0 in the fixture gives one 4096-byte region. With a 24-byte header and 68 bytes per
// slot that is (4096 - 24) / 68 = 59 whole slots, so the sixtieth name must be refused.
TEST_F(ResourceTable, AFourKilobyteRegionHoldsFiftyNineObjectsAndReusesAFreedSlot)
{
    std::vector<RSC_OBJECT*> objects;
    for (int i = 0; i < 59; ++i) {
        objects.push_back(ResourceObjectCreate(manager, nullptr, ("obj" + std::to_string(i)).c_str()));
        ASSERT_NE(objects.back(), nullptr) << i;
    }
    EXPECT_EQ(ResourceObjectCreate(manager, nullptr, "one-too-many"), nullptr);
    // The slot address is noted before the close, because the object must not be read afterwards.
    // The table is full at this point, so the replacement can only succeed by taking this very
    // slot.
    RSC_SLOT* freed = objects[17]->slot;
    EXPECT_EQ(ResourceObjectClose(manager, objects[17]), 1u);
    EXPECT_EQ(ResourceObjectOpen(manager, 0, "obj17"), nullptr) << "the last close removes the name";
    objects[17] = ResourceObjectCreate(manager, nullptr, "replacement");
    ASSERT_NE(objects[17], nullptr);
    EXPECT_EQ(objects[17]->slot, freed);
    // The index stays sorted without regard to case.
    RSC_OBJECT* first = ResourceObjectOpenByOrderedPos(manager, 0);
    // "obj0" sorts before "obj1", "obj10" and the rest, and "replacement" comes after all of them,
    // so position 0 is known whatever the order of creation.
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->slot->name, "obj0");
    // Opening by position took a reference of its own. Without this close, "obj0" would outlive
    // the loop below and the final check for an empty index would fail.
    ResourceObjectClose(manager, first);
    for (RSC_OBJECT* object : objects)
        EXPECT_EQ(ResourceObjectClose(manager, object), 1u);
    EXPECT_EQ(ResourceObjectOpenByOrderedPos(manager, 0), nullptr);
}

TEST_F(ResourceTable, NamesAreFoundWithoutRegardToCaseAndLimitedToThirtyNineCharacters)
{
    RSC_OBJECT* alpha = ResourceObjectCreate(manager, nullptr, "Alpha");
    ASSERT_NE(alpha, nullptr);
    // The last error is cleared first so that the 183 checked below can only come from the second
    // create.
    SetLastError(0);
    RSC_OBJECT* again = ResourceObjectCreate(manager, nullptr, "ALPHA");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetLastError(), 183u);
    // Creating an existing name yields a second object on the same slot. Each create or open adds
    // one to openCount, which goes 1, 2, 3 through this test.
    EXPECT_EQ(again->slot, alpha->slot);
    EXPECT_EQ(alpha->slot->openCount, 2u);
    RSC_OBJECT* opened = ResourceObjectOpen(manager, 0, "alpha");
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(alpha->slot->openCount, 3u);

    // The limit is tested from both sides: 40 characters and the empty name are refused, while 39
    // is the longest name that is accepted.
    EXPECT_EQ(ResourceObjectCreate(manager, nullptr, std::string(40, 'n').c_str()), nullptr);
    EXPECT_EQ(ResourceObjectCreate(manager, nullptr, ""), nullptr);
    RSC_OBJECT* longest = ResourceObjectCreate(manager, nullptr, std::string(39, 'n').c_str());
    EXPECT_NE(longest, nullptr);
    EXPECT_EQ(ResourceObjectOpen(manager, 0, "absent"), nullptr);
    // Three of these objects share one slot, yet each close returns 1, not only the one that drops
    // the last reference.
    for (RSC_OBJECT* object : {opened, again, alpha, longest})
        EXPECT_EQ(ResourceObjectClose(manager, object), 1u);
    EXPECT_EQ(ResourceObjectClose(manager, nullptr), 0u);
}

TEST_F(ResourceTable, AWaitingWriterBlocksNewReadersAndGoesFirst)
{
    RSC_OBJECT* object = ResourceObjectCreate(manager, nullptr, "rw");
    ASSERT_NE(object, nullptr);
    // The same thread takes the lock shared twice. A positive state is the number of shared holds,
    // so it reads 2, and two releases are needed later.
    ASSERT_TRUE(ResourceObjectAcquireShared(manager, object));
    ASSERT_TRUE(ResourceObjectAcquireShared(manager, object));
    EXPECT_EQ(seen(object).state, 2);

    // Each thread draws a number from this counter once it is inside the lock, so writerAt and
    // readerAt record who was admitted first.
    std::atomic<int> order {0};
    std::atomic<int> writerAt {0};
    std::atomic<int> readerAt {0};
    std::thread writer([&] {
        ResourceObjectAcquireExclusive(manager, object);
        writerAt = ++order;
        std::this_thread::sleep_for(50ms);
        ResourceObjectRelease(manager, object);
    });
    // The writer must be queued before the reader thread starts. Otherwise the reader could simply
    // join the two shared holds and the test would prove nothing.
    ASSERT_TRUE(eventually([&] { return seen(object).waitingWriters == 1; }));
    std::thread reader([&] {
        ResourceObjectAcquireShared(manager, object);
        readerAt = ++order;
        ResourceObjectRelease(manager, object);
    });
    ASSERT_TRUE(eventually([&] { return seen(object).waitingReaders == 1; }));
    // The lock is held only by readers here, so a third reader would fit. That nobody has drawn a
    // number shows that the waiting writer holds it back.
    EXPECT_EQ(order.load(), 0);

    // The second of these releases brings the state to 0 and lets the writer in; the reader
    // follows after the writer's own release.
    EXPECT_TRUE(ResourceObjectRelease(manager, object));
    EXPECT_TRUE(ResourceObjectRelease(manager, object));
    writer.join();
    reader.join();
    EXPECT_EQ(writerAt.load(), 1);
    EXPECT_EQ(readerAt.load(), 2);
    EXPECT_EQ(seen(object).state, 0);
    EXPECT_FALSE(ResourceObjectRelease(manager, object)) << "nothing is held";
    ResourceObjectClose(manager, object);
}

TEST_F(ResourceTable, OwnerConvertingToSharedAdmitsTheWaitingReaders)
{
    RSC_OBJECT* object = ResourceObjectCreate(manager, nullptr, "convert");
    ASSERT_NE(object, nullptr);
    // Conversion needs an exclusive hold, so it is refused on an object nobody has acquired.
    EXPECT_FALSE(ResourceObjectExclusiveToShared(manager, object));
    ASSERT_TRUE(ResourceObjectAcquireExclusive(manager, object));
    std::vector<std::thread> readers;
    std::atomic<int> admitted {0};
    std::atomic<bool> finish {false};
    for (int i = 0; i < 2; ++i)
        readers.emplace_back([&] {
            ResourceObjectAcquireShared(manager, object);
            ++admitted;
            while (!finish)
                std::this_thread::sleep_for(1ms);
            ResourceObjectRelease(manager, object);
        });
    ASSERT_TRUE(eventually([&] { return seen(object).waitingReaders == 2; }));
    // The exclusive hold belongs to a thread, not to the process: another thread may not convert
    // it. This has to run while the main thread still holds the lock exclusively.
    std::thread other([&] { EXPECT_FALSE(ResourceObjectExclusiveToShared(manager, object)); });
    other.join();
    EXPECT_TRUE(ResourceObjectExclusiveToShared(manager, object));
    // One hold for the converting owner plus two for the waiting readers makes 3. The readers keep
    // their holds until finish is set, so the count cannot fall before it is checked.
    EXPECT_EQ(seen(object).state, 3);
    EXPECT_TRUE(eventually([&] { return admitted == 2; }));
    finish = true;
    for (auto& thread : readers)
        thread.join();
    // Only the main thread's converted hold is left. As the sole reader it can go back to
    // exclusive, which the state shows as -1.
    EXPECT_EQ(seen(object).state, 1);
    EXPECT_TRUE(ResourceObjectSharedToExclusive(manager, object));
    EXPECT_EQ(seen(object).state, -1);
    EXPECT_TRUE(ResourceObjectRelease(manager, object));
    EXPECT_FALSE(ResourceObjectSharedToExclusive(manager, object));
    ResourceObjectClose(manager, object);
}

TEST(ResourceManager, RegionSizeAndScope)
{
    RSC_MANAGER* big = ResourceManagerCreate(nullptr, "big", RESOURCE_SCOPE_GLOBAL, 4097);
    ASSERT_NE(big, nullptr);
    // 4097 bytes are rounded up to two pages, 8192, which gives (8192 - 24) / 68 = 120 slots. The
    // region header keeps this count at offset 8 and the scope at offset 12.
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(big->region + 8), (8192u - 24u) / 68u);
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(big->region + 12), RESOURCE_SCOPE_GLOBAL);
    EXPECT_EQ(ResourceManagerCreate(nullptr, nullptr, 0, 0), nullptr);
    char name[32];
    EXPECT_STREQ(rscInitializeName(name, sizeof name, "x", RESOURCE_SCOPE_GLOBAL), "Global\\x");
    // An empty name gets no prefix, so an unnamed object stays unnamed even in the global scope.
    EXPECT_STREQ(rscInitializeName(name, sizeof name, "", RESOURCE_SCOPE_GLOBAL), "");
    EXPECT_EQ(rscCreateReadersSemaphore(nullptr, nullptr), nullptr);
    ResourceManagerClose(big);
    ResourceManagerClose(nullptr);
}
