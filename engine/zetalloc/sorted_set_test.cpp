// Sorted sets over caller items.
#include "ResultCodes.h"
#include "zetheap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Only key takes part in the ordering. payload tells two items with equal keys apart, which the
// merge test needs.
struct Item {
    int key;
    int payload;
};

// The callbacks are plain functions without a context argument, so what they record has to live in
// globals. SetUp resets both before each test.
int g_frees = 0;
std::vector<std::pair<int, int>> g_merges; // (stored payload, new payload)

// Comparing the keys directly instead of subtracting them keeps the result right even where the
// difference would overflow an int.
int compareItems(const void* key, const void* item)
{
    const int a = static_cast<const Item*>(key)->key;
    const int b = static_cast<const Item*>(item)->key;
    return a < b ? -1 : a > b ? 7 : 0; // any positive value counts as "after"
}

// The copy comes from Pmalloc because freeItem hands it back with Pfree; the two callbacks must
// stay a matching pair.
void* duplicateItem(const void* item)
{
    auto* copy = static_cast<Item*>(Pmalloc(sizeof(Item)));
    if (copy != nullptr)
        *copy = *static_cast<const Item*>(item);
    return copy;
}

// Stands in for a duplicate function that has run out of memory. The set must then report
// ZET_E_NO_MEMORY, which the last test checks.
void* refuseDuplicate(const void*)
{
    return nullptr;
}

void freeItem(void* item)
{
    ++g_frees;
    Pfree(item);
}

// Both payloads are recorded before the assignment, since afterwards the stored one is gone.
void copyItem(void* target, const void* source)
{
    auto* t = static_cast<Item*>(target);
    const auto* s = static_cast<const Item*>(source);
    g_merges.emplace_back(t->payload, s->payload);
    *t = *s;
}

class SortedSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_frees = 0;
        g_merges.clear();
        set_ = PSETInitialize();
        ASSERT_NE(set_, nullptr);
        // Compare, duplicate and free must be set before the first insert, or it is refused as an
        // invalid parameter. The copy function is optional and matters only for merging.
        ASSERT_EQ(PSETSetConfig(set_, PSET_CONFIG_COMPARE, reinterpret_cast<void*>(&compareItems)), ZET_OK);
        ASSERT_EQ(PSETSetConfig(set_, PSET_CONFIG_DUPLICATE, reinterpret_cast<void*>(&duplicateItem)), ZET_OK);
        ASSERT_EQ(PSETSetConfig(set_, PSET_CONFIG_FREE, reinterpret_cast<void*>(&freeItem)), ZET_OK);
        ASSERT_EQ(PSETSetConfig(set_, PSET_CONFIG_COPY, reinterpret_cast<void*>(&copyItem)), ZET_OK);
    }
    void TearDown() override
    {
        // A test that frees the set itself sets set_ to null, which keeps it from being freed
        // twice here.
        if (set_ != nullptr) {
            EXPECT_EQ(PSETFree(set_), ZET_OK);
        }
    }

    // The set keeps what the duplicate callback returns, not the caller's address, so a local item
    // is enough.
    ZETRESULT insert(int key, int payload = 0, BOOL merge = 0)
    {
        const Item item {key, payload};
        return PSETInsert(set_, &item, merge);
    }

    // Walks the whole set and returns its keys in order. Each step returns 1 and fills the
    // caller's item; the end is a separate code, so the loop stops on an error as well and the
    // check after it tells the two apart.
    std::vector<int> keys()
    {
        std::vector<int> out;
        Item item {};
        ZETRESULT r = PSETFindFirst(set_, &item);
        while (r == 1) {
            out.push_back(item.key);
            r = PSETFindNext(set_, &item);
        }
        EXPECT_EQ(r, ZET_W_NO_MORE_ITEMS);
        EXPECT_EQ(PSETFindClose(set_), ZET_OK);
        return out;
    }

    PPSET set_ = nullptr;
};

TEST_F(SortedSetTest, EnumeratesInOrder)
{
    for (int k : {5, 1, 3})
        ASSERT_EQ(insert(k), ZET_OK);
    Item item {};
    ASSERT_EQ(PSETFindFirst(set_, &item), 1);
    EXPECT_EQ(item.key, 1);
    ASSERT_EQ(PSETFindNext(set_, &item), 1);
    EXPECT_EQ(item.key, 3);
    ASSERT_EQ(PSETFindNext(set_, &item), 1);
    EXPECT_EQ(item.key, 5);
    EXPECT_EQ(PSETFindNext(set_, &item), ZET_W_NO_MORE_ITEMS);
    EXPECT_EQ(PSETFindClose(set_), ZET_OK);
}

// The payloads trace what is stored. 10 goes in, 11 is refused without touching it, and 12 is
// merged over it. The recorded pair (10, 12) shows that 11 never reached the set.
TEST_F(SortedSetTest, EqualItemsAreRefusedOrMerged)
{
    ASSERT_EQ(insert(4, 10), ZET_OK);
    EXPECT_EQ(insert(4, 11), ZET_I_ALREADY_PRESENT);
    EXPECT_TRUE(g_merges.empty());
    EXPECT_EQ(insert(4, 12, 1), ZET_OK);
    ASSERT_EQ(g_merges.size(), 1u);
    EXPECT_EQ(g_merges[0], std::make_pair(10, 12)) << "the stored item comes first";
    Item item {};
    ASSERT_EQ(PSETFindFirst(set_, &item), 1);
    EXPECT_EQ(item.payload, 12);
    // Without a copy function the merge flag has no effect, and the insert answers as it would
    // without the flag.
    PSETSetConfig(set_, PSET_CONFIG_COPY, nullptr);
    EXPECT_EQ(insert(4, 13, 1), ZET_I_ALREADY_PRESENT) << "no copy function: nothing to merge with";
}

TEST_F(SortedSetTest, GrowsInStepsOfOneHundred)
{
    DWORD count = 0;
    DWORD size = 4;
    // The keys run down from 1000 to 901, so each new item belongs in front of all the others, the
    // opposite of simply appending.
    for (int k = 0; k < 100; ++k)
        ASSERT_EQ(insert(1000 - k), ZET_OK);
    EXPECT_EQ(set_->capacity, 100u);
    // The first 100 items fill the capacity exactly. The 101st has no room, so the array grows by
    // another 100 to 200.
    ASSERT_EQ(insert(5000), ZET_OK);
    EXPECT_EQ(set_->capacity, 200u);
    ASSERT_EQ(PSETGetConfig(set_, PSET_CONFIG_COUNT, &count, &size), ZET_OK);
    EXPECT_EQ(count, 101u);
    const std::vector<int> all = keys();
    ASSERT_EQ(all.size(), 101u);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    for (int k = 0; k < 100; ++k) {
        const Item key {1000 - k, 0};
        EXPECT_EQ(PSETLookup(set_, &key), ZET_OK);
    }
    // 1500 lies between the stored keys 1000 and 5000, so the search has to end inside the array
    // rather than at either end.
    const Item missing {1500, 0};
    EXPECT_EQ(PSETLookup(set_, &missing), ZET_E_NOT_FOUND);
}

TEST_F(SortedSetTest, RemovesAndReleasesOnce)
{
    for (int k : {1, 2, 3})
        insert(k);
    const Item middle {2, 0};
    // Each successful removal calls the free callback once: key 2 here, key 3 further down. The
    // failed second removal adds nothing, and freeing the set releases key 1, which makes 3.
    EXPECT_EQ(PSETRemove(set_, &middle), ZET_OK);
    EXPECT_EQ(g_frees, 1);
    EXPECT_EQ(keys(), (std::vector<int> {1, 3}));
    EXPECT_EQ(PSETRemove(set_, &middle), ZET_E_NOT_FOUND);
    const Item last {3, 0};
    EXPECT_EQ(PSETRemoveUnsafe(set_, &last), ZET_OK);
    EXPECT_EQ(PSETLookupUnsafe(set_, &last), ZET_E_NOT_FOUND);
    EXPECT_EQ(keys(), (std::vector<int> {1}));
    EXPECT_EQ(PSETFree(set_), ZET_OK);
    set_ = nullptr;
    EXPECT_EQ(g_frees, 3) << "freeing the set releases what it still held";
}

TEST_F(SortedSetTest, ConfigurationAndBadArguments)
{
    DWORD count = 0;
    DWORD size = 3;
    // The count takes 4 bytes. A size of 3 is refused and replaced by the size needed, and a null
    // buffer gets the same answer, so a caller can ask for the size first.
    EXPECT_EQ(PSETGetConfig(set_, PSET_CONFIG_COUNT, &count, &size), ZET_W_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(PSETGetConfig(set_, PSET_CONFIG_COUNT, nullptr, &size), ZET_W_BUFFER_TOO_SMALL);
    EXPECT_EQ(PSETGetConfig(set_, 2, &count, &size), ZET_W_NOT_SUPPORTED);
    EXPECT_EQ(PSETGetConfig(set_, PSET_CONFIG_COUNT, &count, nullptr), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(PSETSetConfig(set_, 5, nullptr), ZET_W_NOT_SUPPORTED);
    EXPECT_EQ(PSETSetConfig(nullptr, 0, nullptr), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(PSETInsert(set_, nullptr, 0), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(PSETInsert(nullptr, &count, 0), ZET_E_INVALID_PARAMETER);
    Item item {};
    EXPECT_EQ(PSETFindFirst(set_, &item), ZET_W_NO_MORE_ITEMS);
    EXPECT_EQ(PSETFindNext(set_, &item), ZET_E_INVALID_PARAMETER) << "no enumeration was started";

    // A new set has no storage and no callbacks. It refuses both inserts and queries until
    // compare, duplicate and free are set, which the lines below do one after the other.
    PPSET bare = PSETInitialize();
    EXPECT_EQ(bare->capacity, 0u);
    EXPECT_EQ(PSETInsert(bare, &item, 0), ZET_E_INVALID_PARAMETER) << "kinds 0-2 are not configured";
    EXPECT_EQ(PSETGetConfig(bare, PSET_CONFIG_COUNT, &count, &size), ZET_E_INVALID_PARAMETER);
    PSETSetConfig(bare, PSET_CONFIG_COMPARE, reinterpret_cast<void*>(&compareItems));
    PSETSetConfig(bare, PSET_CONFIG_DUPLICATE, reinterpret_cast<void*>(&refuseDuplicate));
    PSETSetConfig(bare, PSET_CONFIG_FREE, reinterpret_cast<void*>(&freeItem));
    // The set is fully configured by now, so this failure comes from the duplicate callback
    // returning null. Nothing was stored, and the set can still be freed normally.
    EXPECT_EQ(PSETInsert(bare, &item, 0), ZET_E_NO_MEMORY);
    EXPECT_EQ(PSETFreeUnsafe(bare), ZET_OK);
}

} // namespace
