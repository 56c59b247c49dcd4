/*
 * Exercises keyed value objects through their C interface and, where the layout matters, by
 * looking straight into the segments. Bits 5 to 15 of a key select the segment and its low five
 * bits the slot, which fixes both the enumeration order and which keys collide. Each test owns its
 * objects through a scoped holder, fills them and reads them back singly or by enumeration; an
 * enumeration must be closed before its object can be destroyed. The death test at the end covers
 * misuse that ends the process instead of returning a result.
 */
#include "ResultCodes.h"
#include "zetsys.h"

#include "ZetsysTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using zetsys_test::valueU32;

namespace {

// Destroys the object on every exit from a test, including the early return of a failed ASSERT. No
// enumeration may be open by then.
struct ObjectHolder {
    explicit ObjectHolder(uint32_t capacity = 65536, uint32_t type = 4000, uint32_t id = 0x1234)
    {
        EXPECT_EQ(ZETFWDAT_CreateObject(capacity, type, id, &object), ZET_OK);
    }
    ~ObjectHolder()
    {
        if (object != nullptr)
            ZETFWDAT_DestroyObject(object);
    }
    ObjectHolder(const ObjectHolder&) = delete;
    ObjectHolder& operator=(const ObjectHolder&) = delete;
    // A test that destroys the object itself must set this to null so that the destructor leaves
    // it alone.
    ZETFWDAT_OBJECT* object = nullptr;
};


// Stores four bytes without a destroy callback. Passing the address of a parameter works because a
// value this small is copied into the slot before the call returns.
ZETRESULT setU32(ZETFWDAT_OBJECT* object, uint32_t key, uint32_t value, uint32_t flags = 0)
{
    return ZETFWDAT_SetValue(object, key, &value, 4, nullptr, flags);
}

// Collects the stored numbers for an ordinary key, or the visited keys for a filter key, which
// lies at 0xFFFFF000 or above. Ordinary values need at least four bytes, and no visited value may
// exceed the 64-byte buffer. Finding nothing gives an empty vector.
std::vector<uint32_t> enumerate(ZETFWDAT_OBJECT* object, uint32_t key)
{
    std::vector<uint32_t> seen;
    ZETFWDAT_BLK* block = nullptr;
    if (ZETFWDAT_FindFirstValue(object, key, &block) != ZET_OK)
        return seen;
    do {
        uint32_t found = 0;
        uint8_t buffer[64];
        uint32_t size = sizeof(buffer);
        EXPECT_EQ(ZETFWDAT_GetCurrentValue(block, &found, buffer, &size), ZET_OK);
        seen.push_back(key < 0xFFFFF000u ? *reinterpret_cast<uint32_t*>(buffer) : found);
    } while (ZETFWDAT_FindNextValue(block) == ZET_OK);
    EXPECT_TRUE(ZETFWDAT_FindFoundEndValue(block));
    ZETFWDAT_FindCloseValue(block);
    return seen;
}

int g_destroyed = 0;
void countDestroy(uint32_t)
{
    ++g_destroyed;
}

} // namespace

TEST(ValueObjects, NewObjectCarriesTypeAndIdentifier)
{
    ObjectHolder held(100, 4002, 0xABCD);
    EXPECT_EQ(held.object->mark, ZETFWDAT_OBJECT_MARK);
    EXPECT_EQ(held.object->dataManagerId, 0xABCDu);
    // Capacity is rounded up to whole segments of 32 slots: 100 / 32 gives 3 full segments and a
    // fourth for the remaining 4 keys.
    EXPECT_EQ(held.object->segmentCount, 4u);
    EXPECT_EQ(valueU32(held.object, ZETFWDAT_KEY_OBJECT_TYPE), 4002u);
    EXPECT_EQ(valueU32(held.object, ZETFWDAT_KEY_DATAMANAGER_ID), 0xABCDu);
    EXPECT_EQ(ZETFWDAT_CreateObject(1, 1, 1, nullptr), ZET_E_INVALID_PARAMETER);
}

TEST(ValueObjects, InlineAndCopiedValues)
{
    struct Case {
        uint32_t size;
        bool inlined;
    };
    // 16 bytes is the largest value kept inside the slot and 17 the smallest that gets a separate
    // copy, so the sizes sit on both sides of that limit.
    for (Case c : {Case {4, true}, Case {16, true}, Case {17, false}, Case {300, false}}) {
        ObjectHolder held;
        std::vector<uint8_t> value(c.size);
        for (uint32_t i = 0; i < c.size; ++i)
            value[i] = static_cast<uint8_t>(i + 1);
        const uint32_t key = 0x02010043;
        ASSERT_EQ(ZETFWDAT_SetValue(held.object, key, value.data(), c.size, nullptr, 0), ZET_OK);
        // For 0x02010043 the segment is (key >> 5) & 0x7FF = 2 and the slot is key & 31 = 3; the
        // upper half of the key plays no part in the position.
        const ZETFWDAT_VALUE* slot = &held.object->segments[(key >> 5) & 0x7FF][key & 31];
        EXPECT_EQ(slot->size, c.size);
        if (c.inlined) {
            EXPECT_EQ(std::memcmp(slot->u.single.data, value.data(), c.size), 0) << c.size;
        } else {
            auto* copy = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(slot->u.single.data[0]));
            EXPECT_NE(copy, value.data());
            EXPECT_EQ(std::memcmp(copy, value.data(), c.size), 0) << c.size;
        }
        uint32_t small = 0;
        uint32_t size = 4;
        ZETRESULT r = ZETFWDAT_GetValue(held.object, key, &small, &size);
        if (c.size > 4) {
            EXPECT_EQ(r, ZET_W_BUFFER_TOO_SMALL) << c.size;
            EXPECT_EQ(size, c.size);
        }
        std::vector<uint8_t> back(c.size);
        size = c.size;
        ASSERT_EQ(ZETFWDAT_GetValue(held.object, key, back.data(), &size), ZET_OK);
        EXPECT_EQ(back, value);
    }
}

TEST(ValueObjects, KeysOutsideTheObjectAndFilterKeys)
{
    ObjectHolder held(32); // one segment: keys 0..31
    EXPECT_EQ(setU32(held.object, 5, 1), ZET_OK);
    // 32 >> 5 is segment 1, and this object has only segment 0. Writing there is a parameter
    // error, while reading reports a value that was not found.
    EXPECT_EQ(setU32(held.object, 32, 1), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(ZETFWDAT_AddValue(held.object, 64, "x", 1, nullptr, 0), ZET_E_INVALID_PARAMETER);
    ZETRESULT r = ZET_OK;
    valueU32(held.object, 32, &r);
    EXPECT_EQ(r, ZET_E_NOT_FOUND);
    EXPECT_EQ(setU32(held.object, 0xFFFFF000u, 1), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(setU32(held.object, 0xFFFFF001u, 1), ZET_E_INVALID_PARAMETER);
}

TEST(ValueObjects, ReplaceAndClearRunDestroyFunctions)
{
    ObjectHolder held;
    g_destroyed = 0;
    uint32_t v = 7;
    ASSERT_EQ(ZETFWDAT_SetValue(held.object, 0x200, &v, 4, countDestroy, 0), ZET_OK);
    ASSERT_EQ(ZETFWDAT_SetValue(held.object, 0x200, &v, 4, countDestroy, 0), ZET_OK);
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(ZETFWDAT_ClearValue(held.object, 0x200), ZET_OK);
    EXPECT_EQ(g_destroyed, 2);
    // Clearing an empty slot succeeds and runs no callback. The total of 3 at the end depends on
    // that, with the third run coming from the object's destruction.
    EXPECT_EQ(ZETFWDAT_ClearValue(held.object, 0x200), ZET_OK);
    ZETRESULT r = ZET_OK;
    valueU32(held.object, 0x200, &r);
    EXPECT_EQ(r, ZET_E_NOT_FOUND);
    ASSERT_EQ(ZETFWDAT_SetValue(held.object, 0x300, &v, 4, countDestroy, 0), ZET_OK);
    ZETFWDAT_DestroyObject(held.object);
    held.object = nullptr;
    EXPECT_EQ(g_destroyed, 3);
}

TEST(ValueObjects, MultiValueListsWithRemovalDuringEnumeration)
{
    ObjectHolder held;
    const uint32_t key = 0x02010050;
    for (uint32_t v : {10u, 20u, 30u})
        ASSERT_EQ(ZETFWDAT_AddValue(held.object, key, &v, 4, nullptr, 0), ZET_OK);
    EXPECT_EQ(enumerate(held.object, key), (std::vector<uint32_t> {10, 20, 30}));

    ZETFWDAT_BLK* block = nullptr;
    ASSERT_EQ(ZETFWDAT_FindFirstValue(held.object, key, &block), ZET_OK);
    ASSERT_EQ(ZETFWDAT_FindNextValue(block), ZET_OK);
    ASSERT_EQ(ZETFWDAT_ClearCurrentValue(block), ZET_OK); // 20 goes, 30 is current
    uint32_t value = 0;
    uint32_t size = 4;
    ASSERT_EQ(ZETFWDAT_GetCurrentValue(block, nullptr, &value, &size), ZET_OK);
    EXPECT_EQ(value, 30u);
    EXPECT_EQ(ZETFWDAT_FindNextValue(block), ZET_E_NOT_FOUND);
    EXPECT_EQ(ZETFWDAT_GetCurrentValue(block, nullptr, &value, &size), ZET_E_NOT_FOUND);
    EXPECT_EQ(ZETFWDAT_ClearCurrentValue(block), ZET_E_NOT_FOUND);
    ZETFWDAT_FindCloseValue(block);
    EXPECT_EQ(enumerate(held.object, key), (std::vector<uint32_t> {10, 30}));

    // Emptying the list frees the slot for a single value again.
    ASSERT_EQ(ZETFWDAT_FindFirstValue(held.object, key, &block), ZET_OK);
    // Each clear moves on to the next value by itself; an extra advance here would skip values and
    // leave them in the list.
    while (!ZETFWDAT_FindFoundEndValue(block))
        ZETFWDAT_ClearCurrentValue(block);
    ZETFWDAT_FindCloseValue(block);
    EXPECT_EQ(setU32(held.object, key, 5), ZET_OK);
    EXPECT_EQ(valueU32(held.object, key), 5u);
}

TEST(ValueObjects, FiltersVisitInSegmentSlotAndInsertionOrder)
{
    ObjectHolder held;
    // 0x23 lies in segment 1 slot 3, 0x41 in segment 2 slot 1 and 0x45 in segment 2 slot 5, so
    // 0x45 comes last although it is stored first.
    ASSERT_EQ(setU32(held.object, 0x45, 1), ZET_OK);
    ASSERT_EQ(setU32(held.object, 0x41, 2, ZETFWDAT_FLAG_PERSISTENT), ZET_OK);
    for (uint32_t v : {3u, 4u})
        ASSERT_EQ(ZETFWDAT_AddValue(held.object, 0x23, &v, 4, nullptr, 0), ZET_OK);
    uint32_t p = 5;
    ASSERT_EQ(ZETFWDAT_AddValue(held.object, 0x23, &p, 4, nullptr, ZETFWDAT_FLAG_PERSISTENT), ZET_OK);
    EXPECT_EQ(enumerate(held.object, ZETFWDAT_FILTER_ALL),
        (std::vector<uint32_t> {ZETFWDAT_KEY_OBJECT_TYPE, ZETFWDAT_KEY_DATAMANAGER_ID, 0x23, 0x23, 0x23, 0x41, 0x45}));
    // Persistence belongs to the single value and not to its key: the third value under 0x23 is
    // left out while its two neighbours are visited.
    EXPECT_EQ(enumerate(held.object, ZETFWDAT_FILTER_NON_PERSISTENT), (std::vector<uint32_t> {0x23, 0x23, 0x45}));
}

TEST(ValueObjects, DestroyNonPersistentKeepsPersistentValues)
{
    ObjectHolder held(65536, 3000, 77);
    ASSERT_EQ(setU32(held.object, 0x01010011, 0x10000001, ZETFWDAT_FLAG_PERSISTENT), ZET_OK);
    ASSERT_EQ(setU32(held.object, 0x02010043, 12), ZET_OK);
    uint32_t v = 9;
    ASSERT_EQ(ZETFWDAT_AddValue(held.object, 0x02010060, &v, 4, nullptr, 0), ZET_OK);
    EXPECT_EQ(ZETFWDAT_DestroyNonPersistentValues(held.object), ZET_OK);
    EXPECT_EQ(enumerate(held.object, ZETFWDAT_FILTER_ALL),
        (std::vector<uint32_t> {ZETFWDAT_KEY_OBJECT_TYPE, ZETFWDAT_KEY_DATAMANAGER_ID, 0x01010011}));
    EXPECT_EQ(valueU32(held.object, ZETFWDAT_KEY_OBJECT_TYPE), 3000u);
    EXPECT_EQ(valueU32(held.object, ZETFWDAT_KEY_DATAMANAGER_ID), 77u);
    // The first call removed everything that was not persistent, so a repeat has nothing to
    // destroy and says so.
    EXPECT_EQ(ZETFWDAT_DestroyNonPersistentValues(held.object), ZET_E_NOT_FOUND);
}

TEST(ValueObjects, OpenEnumerationCountAndProductAlias)
{
    ObjectHolder held;
    ZETFWDAT_BLK* a = nullptr;
    ZETFWDAT_BLK* b = nullptr;
    ASSERT_EQ(ZETFWDAT_FindFirstValue(held.object, ZETFWDAT_FILTER_ALL, &a), ZET_OK);
    ASSERT_EQ(ZETFWDAT_FindFirstValue(held.object, ZETFWDAT_KEY_OBJECT_TYPE, &b), ZET_OK);
    EXPECT_EQ(valueU32(held.object, ZETFWDAT_KEY_OPEN_ENUMERATIONS), 2u);
    EXPECT_EQ(held.object->NumberOfBlks, 2u);
    ZETFWDAT_FindCloseValue(a);
    ZETFWDAT_FindCloseValue(b);
    EXPECT_EQ(valueU32(held.object, ZETFWDAT_KEY_OPEN_ENUMERATIONS), 0u);

    // The number stored under the alias does not come back. Reading the alias yields the main
    // product identifier: an empty result at first, and 42 once that is set.
    ASSERT_EQ(setU32(held.object, ZETFWDAT_KEY_PRODUCT_ID_ALIAS, 1), ZET_OK);
    uint32_t size = 4;
    uint32_t value = 0;
    EXPECT_EQ(ZETFWDAT_GetValue(held.object, ZETFWDAT_KEY_PRODUCT_ID_ALIAS, &value, &size), ZET_OK);
    EXPECT_EQ(size, 0u); // the main identifier is not set
    ASSERT_EQ(setU32(held.object, ZETFWDAT_KEY_MAIN_PRODUCT_ID, 42), ZET_OK);
    EXPECT_EQ(valueU32(held.object, ZETFWDAT_KEY_PRODUCT_ID_ALIAS), 42u);
}

// Selection callback: a nonzero return copies the value, so 0x101, 0x103 and 0x105 pass and 0x102
// is dropped.
int keepOdd(uint32_t key, const void*, uint32_t)
{
    return key & 1;
}

TEST(ValueObjects, CopyWithSelection)
{
    ObjectHolder source(65536, 1, 2);
    ObjectHolder target(65536, 9, 9);
    ASSERT_EQ(setU32(source.object, 0x101, 1), ZET_OK);
    ASSERT_EQ(setU32(source.object, 0x102, 2), ZET_OK);
    std::vector<uint8_t> big(40, 0x5A);
    ASSERT_EQ(ZETFWDAT_SetValue(source.object, 0x103, big.data(), 40, nullptr, 1), ZET_OK);
    uint32_t v = 4;
    ASSERT_EQ(ZETFWDAT_AddValue(source.object, 0x105, &v, 4, nullptr, 0), ZET_OK);
    ASSERT_EQ(ZETFWDAT_AddValue(source.object, 0x105, &v, 4, nullptr, 0), ZET_OK);
    ASSERT_EQ(ZETFWDAT_CopyValues(target.object, source.object, keepOdd), ZET_OK);
    EXPECT_EQ(valueU32(target.object, 0x101), 1u);
    ZETRESULT r = ZET_OK;
    valueU32(target.object, 0x102, &r);
    EXPECT_EQ(r, ZET_E_NOT_FOUND);
    std::vector<uint8_t> back(40);
    uint32_t size = 40;
    ASSERT_EQ(ZETFWDAT_GetValue(target.object, 0x103, back.data(), &size), ZET_OK);
    EXPECT_EQ(back, big);
    EXPECT_EQ(enumerate(target.object, 0x105), (std::vector<uint32_t> {4, 4}));
    // 0x103 was stored with flag 1 and is missing here, which shows that flags travel with copied
    // values.
    EXPECT_EQ(enumerate(target.object, ZETFWDAT_FILTER_NON_PERSISTENT), (std::vector<uint32_t> {0x101, 0x105, 0x105}));
    // Without a selection everything goes, the system keys included.
    ObjectHolder all(65536, 9, 9);
    ASSERT_EQ(ZETFWDAT_CopyValues(all.object, source.object, nullptr), ZET_OK);
    EXPECT_EQ(valueU32(all.object, ZETFWDAT_KEY_OBJECT_TYPE), 1u);
    EXPECT_EQ(valueU32(all.object, 0x102), 2u);
}

// Values in the first and last segments and on either side of each 32-segment boundary are
// all reached by enumeration, copy, clearing and the object's end, for objects of a few sizes.
TEST(ValueObjects, EveryUsedSegmentIsWalkedWhateverItsPlace)
{
    struct Row {
        uint32_t capacity;
        uint32_t segments;
    };
    for (const Row row : {Row{65536, 2048}, Row{1024, 32}, Row{1100, 35}, Row{96, 3}}) {
        SCOPED_TRACE(row.capacity);
        std::vector<uint32_t> keys;
        // The slot varies with the segment number: segment 33 gives 33 * 32 + 1 = 1057. The list
        // must stay ascending because it is later compared with the enumeration order.
        for (uint32_t segment : {1u, 2u, 31u, 32u, 33u, 63u, 64u, 1023u, 1024u, 2047u})
            if (segment < row.segments)
                keys.push_back(segment * 32 + (segment % 32));
        // Adds the last slot unless it is already listed. For capacity 1100 that is 34 * 32 + 31 =
        // 1119, beyond the requested capacity yet usable because the last segment is a whole one.
        if (const uint32_t last = (row.segments - 1) * 32 + 31; keys.back() != last)
            keys.push_back(last);
        ObjectHolder held(row.capacity, 5, 6);
        ASSERT_EQ(held.object->segmentCount, row.segments);
        for (uint32_t key : keys)
            ASSERT_EQ(setU32(held.object, key, key), ZET_OK);
        EXPECT_EQ(enumerate(held.object, ZETFWDAT_FILTER_NON_PERSISTENT), keys);
        ObjectHolder copy(row.capacity, 5, 6);
        ASSERT_EQ(ZETFWDAT_CopyValues(copy.object, held.object, nullptr), ZET_OK);
        for (uint32_t key : keys)
            EXPECT_EQ(valueU32(copy.object, key), key) << key;
        EXPECT_EQ(ZETFWDAT_DestroyNonPersistentValues(copy.object), ZET_OK);
        EXPECT_EQ(enumerate(copy.object, ZETFWDAT_FILTER_NON_PERSISTENT), std::vector<uint32_t> {});

        ObjectHolder counted(row.capacity, 5, 6);
        g_destroyed = 0;
        for (uint32_t key : keys) {
            uint32_t v = key;
            ASSERT_EQ(ZETFWDAT_SetValue(counted.object, key, &v, 4, countDestroy, 0), ZET_OK);
        }
        // The value cleared here must not run its callback again when the object is destroyed, so
        // the final count equals the number of keys.
        ASSERT_EQ(ZETFWDAT_ClearValue(counted.object, keys[keys.size() / 2]), ZET_OK);
        EXPECT_EQ(g_destroyed, 1);
        ZETFWDAT_DestroyObject(counted.object);
        counted.object = nullptr;
        EXPECT_EQ(g_destroyed, static_cast<int>(keys.size()));
    }
}

TEST(ValueObjectsDeathTest, ContractViolationsStopTheProgram)
{
    // This style runs each death statement in a freshly started copy of the test program, so the
    // parent's objects stay unchanged and can serve the next check.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ObjectHolder held;
    ASSERT_EQ(setU32(held.object, 0x40, 1), ZET_OK);
    // 0x40 + 32 * 2048 is 0x10040, which maps to segment 2 slot 0 just as 0x40 does. A slot
    // belongs to one key at a time, so the mismatch ends the process.
    EXPECT_DEATH(setU32(held.object, 0x40 + 32 * 2048, 1), "lpValue->Key == tKey");
    EXPECT_DEATH(ZETFWDAT_AddValue(held.object, 0x40, "x", 1, nullptr, 0), "VALUE_ENUMERATION");
    EXPECT_DEATH(ZETFWDAT_AddValue(held.object, 0xFFFFF000u, "x", 1, nullptr, 0), "FILTER_ITEM_KEY");
    ZETFWDAT_BLK* block = nullptr;
    ASSERT_EQ(ZETFWDAT_FindFirstValue(held.object, 0x40, &block), ZET_OK);
    EXPECT_DEATH(ZETFWDAT_DestroyNonPersistentValues(held.object), "pstObject->NumberOfBlks == 0");
    EXPECT_DEATH(ZETFWDAT_DestroyObject(held.object), "pstObject->NumberOfBlks == 0");
    // Needed before held goes out of scope, since its destructor would run into the same check.
    ZETFWDAT_FindCloseValue(block);
    ObjectHolder other;
    ASSERT_EQ(ZETFWDAT_SetValue(held.object, 0x41, "x", 1, countDestroy, 0), ZET_OK);
    EXPECT_DEATH(ZETFWDAT_CopyValues(other.object, held.object, nullptr), "BasicValue->Destroy == NULL");
    uint32_t garbage[16] = {};
    EXPECT_DEATH(setU32(reinterpret_cast<ZETFWDAT_OBJECT*>(garbage), 1, 1), "IS_VALID_OBJECT\\(pstObject\\)");
}
