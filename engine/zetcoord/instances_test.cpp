/*
 * Checks how coordinator instances start and end on a prepared base folder, what COORD_GetInfo
 * reports about them, and how the cross-system binding counts its loads. The folder tests store
 * data files, with or without a manager file, initialise an instance and then compare results,
 * files on disk and the generation list in GLOBAL_pluginControl. That list is process-wide and
 * outlives a single test, so an instance has to be finalised before its test ends or later counts
 * are off. A failed ASSERT returns early and skips that step, so one failure can bring on others.
 */
#include "CoordInternal.h"

#include "CoordTestSupport.h"
#include "BaseFolder.h"
#include "ResultCodes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace coord_test;

namespace {

// size goes in as the capacity in bytes, 16 entries of 4 making 64, and comes back as the bytes
// filled in. One failing magic gives 4, hence a vector of one element.
std::vector<uint32_t> failingMagics(COORD_CLID* instance)
{
    uint32_t size = 64;
    uint32_t magics[16] = {};
    EXPECT_EQ(COORD_GetInfo(instance, 1, magics, &size), ZET_OK);
    return std::vector<uint32_t>(magics, magics + size / 4);
}

// Walks from the newest generation along the older links; an empty list gives 0.
uint32_t generations()
{
    uint32_t count = 0;
    for (PELOAD_NODE* g = GLOBAL_pluginControl.newest; g != nullptr; g = g->older)
        ++count;
    return count;
}

// The dictionary key is the low 32 bits of the instance's address: 0x7F1200345678 is looked up as
// 0x00345678. Only the result of the lookup matters; the value found is ignored.
bool attached(PELOAD_NODE* generation, COORD_CLID* instance)
{
    uint32_t value = 0;
    return PFindDictionary(generation->clients, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(instance)), &value)
        == ZET_OK;
}

TEST(CoordInstance, StartsOnASoundBaseFolder)
{
    BaseFolder folder;
    folder.storeManager();
    folder.storeData(20250101);
    COORD_CLID* instance = nullptr;
    ASSERT_EQ(COORD_Initialize(&instance, folder.base.c_str()), ZET_OK);
    // Starts at 7 so that the 0 expected below must have been written by the call.
    uint32_t count = 7;
    uint32_t size = sizeof count;
    EXPECT_EQ(COORD_GetInfo(instance, 0, &count, &size), ZET_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(COORD_GetLastError(instance), ZET_OK);
    ASSERT_NE(GLOBAL_pluginControl.newest, nullptr);
    EXPECT_EQ(GLOBAL_pluginControl.newest->sysConfigObjects, 1u);
    EXPECT_EQ(COORD_Finalize(instance), ZET_OK);
    EXPECT_EQ(GLOBAL_pluginControl.newest, nullptr);
    EXPECT_EQ(GLOBAL_pluginControl.instanceCount, 0u);
}

// Without a manager file the start is a warning, not a failure: the instance exists, keeps the
// warning as its last error and still has to be finalised. No generation is made for it.
TEST(CoordInstance, StartsPartlyWithoutThePluginFamily)
{
    BaseFolder folder;
    folder.storeData(20250101);
    COORD_CLID* instance = nullptr;
    ASSERT_EQ(COORD_Initialize(&instance, folder.base.c_str()), ZET_W_PARTIAL);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(COORD_GetLastError(instance), ZET_W_PARTIAL);
    EXPECT_EQ(failingMagics(instance), std::vector<uint32_t> {OPTIMIZED_MAGIC_PLUGINS});
    EXPECT_EQ(folderNames(folder.dir.path), std::vector<std::string> {"0x1000000D.DAT"});
    EXPECT_EQ(GLOBAL_pluginControl.newest, nullptr);
    EXPECT_EQ(COORD_Finalize(instance), ZET_OK);
}

TEST(CoordInstance, AMissingManagerFileBesideASoundUtilityFileIsNotAFailingMagic)
{
    BaseFolder folder;
    folder.storeData(20250101);
    // The file name is appended directly, so base has to end with a path separator.
    const std::string util = folder.base + "0x10000015.UTIL";
    const Bytes body = textBytes("utilities");
    const OPTIMIZED_ENTRY entry {1, util.c_str()};
    ASSERT_EQ(OPTIMIZED_StoreFile(body.data(), static_cast<uint32_t>(body.size()), &entry, 5, 0x2C), ZET_OK);
    COORD_CLID* instance = nullptr;
    ASSERT_EQ(COORD_Initialize(&instance, folder.base.c_str()), ZET_W_PARTIAL);
    // The setup differs from the previous test only by the utility file, yet the plug-in magic is
    // no longer listed. ZET_W_PARTIAL therefore does not imply a non-empty list.
    EXPECT_TRUE(failingMagics(instance).empty());
    EXPECT_TRUE(std::filesystem::exists(util));
    EXPECT_EQ(COORD_Finalize(instance), ZET_OK);
}

TEST(CoordInstance, InstancesOnTheSameFilesShareAGenerationAndANewDateMakesAnother)
{
    BaseFolder folder;
    folder.storeManager();
    folder.storeData(20250101);
    COORD_CLID* first = nullptr;
    COORD_CLID* second = nullptr;
    COORD_CLID* third = nullptr;
    ASSERT_EQ(COORD_Initialize(&first, folder.base.c_str()), ZET_OK);
    ASSERT_EQ(COORD_Initialize(&second, folder.base.c_str()), ZET_OK);
    EXPECT_EQ(generations(), 1u);
    EXPECT_EQ(GLOBAL_pluginControl.newest->sysConfigObjects, 2u);

    // Storing data with a new date leaves the two running instances on their generation; the next
    // start puts a second one at the head of the list.
    folder.storeData(20250202);
    ASSERT_EQ(COORD_Initialize(&third, folder.base.c_str()), ZET_OK);
    ASSERT_EQ(generations(), 2u);
    PELOAD_NODE* newest = GLOBAL_pluginControl.newest;
    EXPECT_EQ(newest->dataDate, 20250202u);
    EXPECT_EQ(newest->older->dataDate, 20250101u);
    // Being attached and holding an object are separate: all three instances are found in both
    // dictionaries, although the newest generation counts a single object.
    for (COORD_CLID* instance : {first, second, third}) {
        EXPECT_TRUE(attached(newest, instance));
        EXPECT_TRUE(attached(newest->older, instance));
    }
    // The third instance holds an object in each generation; the first two only in the older one.
    EXPECT_EQ(newest->sysConfigObjects, 1u);
    // Two objects from the first two instances plus one from the third make 3.
    EXPECT_EQ(newest->older->sysConfigObjects, 3u);

    for (COORD_CLID* instance : {first, second, third})
        EXPECT_EQ(COORD_Finalize(instance), ZET_OK);
    EXPECT_EQ(GLOBAL_pluginControl.newest, nullptr);
    EXPECT_EQ(GLOBAL_pluginControl.instances, nullptr);
}

TEST(CoordInstance, Refusals)
{
    COORD_CLID* instance = nullptr;
    // The two Initialize calls null one argument at a time, so each check is reached by itself.
    EXPECT_EQ(COORD_Initialize(nullptr, "/tmp/"), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(COORD_Initialize(&instance, nullptr), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(COORD_Finalize(nullptr), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(COORD_GetLastError(nullptr), ZET_E_INVALID_PARAMETER);
}

TEST(CoordInfo, SizesAndTypes)
{
    BaseFolder folder;
    folder.storeData(20250101);
    COORD_CLID* instance = nullptr;
    ASSERT_EQ(COORD_Initialize(&instance, folder.base.c_str()), ZET_W_PARTIAL);
    // size is what the caller passes in and sizeAfter what it finds afterwards. Too small a buffer
    // still reports the need: 3 bytes go in, 4 come back with ZET_E_NO_MEMORY. A null buffer is a
    // size query only when size is 0; with 4 it is refused.
    struct Case {
        const char* what;
        uint32_t type;
        uint32_t size;
        bool buffer;
        ZETRESULT expected;
        uint32_t sizeAfter;
    };
    // One failing magic (the plug-in family) is on record.
    const Case cases[] = {
        {"count", 0, 4, true, ZET_OK, 4},
        {"count into 3 bytes", 0, 3, true, ZET_E_NO_MEMORY, 4},
        {"count asked for its size", 0, 0, false, ZET_E_NO_MEMORY, 4},
        {"magics", 1, 8, true, ZET_OK, 4},
        {"magics asked for their size", 1, 0, false, ZET_E_NO_MEMORY, 4},
        {"unknown type", 3, 4, true, ZET_W_UNKNOWN_TYPE, 4},
        {"a size without a buffer", 0, 4, false, ZET_E_INVALID_PARAMETER, 4},
    };
    // The order of the rows matters: the unknown type has to be the last row whose answer is
    // stored, or the last-error check after the loop fails.
    for (const Case& c : cases) {
        uint32_t data[2] = {};
        uint32_t size = c.size;
        EXPECT_EQ(COORD_GetInfo(instance, c.type, c.buffer ? data : nullptr, &size), c.expected) << c.what;
        EXPECT_EQ(size, c.sizeAfter) << c.what;
    }
    // Refused arguments are not recorded; the unknown type was the last answer stored.
    EXPECT_EQ(COORD_GetLastError(instance), ZET_W_UNKNOWN_TYPE);
    uint32_t size = 4;
    uint32_t count = 0;
    EXPECT_EQ(COORD_GetInfo(nullptr, 0, &count, &size), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(COORD_GetInfo(instance, 0, &count, nullptr), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(COORD_Finalize(instance), ZET_OK);
}

TEST(CoordInfo, NoFailingMagicsGiveAnEmptyList)
{
    // A zeroed instance that never went through COORD_Initialize, so it needs no folder and no
    // COORD_Finalize.
    COORD_CLID bare {};
    uint32_t size = 4;
    uint32_t data = 0;
    EXPECT_EQ(COORD_GetInfo(&bare, 1, &data, &size), ZET_OK);
    EXPECT_EQ(size, 0u);
    size = 0;
    // A size query answers ZET_E_NO_MEMORY even when 0 bytes are needed, so callers must look at
    // size to learn whether there is anything to fetch.
    EXPECT_EQ(COORD_GetInfo(&bare, 1, nullptr, &size), ZET_E_NO_MEMORY);
    EXPECT_EQ(size, 0u);
}

TEST(CrossSystemBinding, LoadsOnceAndCountsItsUsers)
{
    ASSERT_EQ(XS_Load(), ZET_OK);
    ASSERT_EQ(XS_Load(), ZET_OK);
    ASSERT_EQ(XS_Configure(3), ZET_OK);
    void* layer = nullptr;
    ASSERT_EQ(XS_Initialize(&layer), ZET_OK);
    EXPECT_NE(layer, nullptr);
    EXPECT_EQ(XS_Finalize(layer), ZET_OK);
    EXPECT_EQ(XS_Initialize(nullptr), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(XS_Finalize(nullptr), ZET_E_INVALID_PARAMETER);
    XS_Configure(0);
    // Two loads need two unloads. The argument of the last XS_Initialize is valid, so its refusal
    // comes from the binding being unloaded.
    XS_Unload();
    XS_Unload();
    void* unloaded = nullptr;
    EXPECT_EQ(XS_Initialize(&unloaded), ZET_E_INVALID_PARAMETER);
}

} // namespace

namespace {

TEST(CoordInfo, AFullCheckListsAndDeletesADamagedSignatureSet)
{
    BaseFolder folder;
    folder.storeManager();
    folder.storeData(20250101);
    const std::string sig = folder.base + "0x10000001.SIG";
    const Bytes body = textBytes("patterns");
    const OPTIMIZED_ENTRY entry {1, sig.c_str()};
    ASSERT_EQ(OPTIMIZED_StoreFile(body.data(), static_cast<uint32_t>(body.size()), &entry, 9, OPTIMIZED_KIND_SIG),
        ZET_OK);
    COORD_CLID* instance = nullptr;
    ASSERT_EQ(COORD_Initialize(&instance, folder.base.c_str()), ZET_OK);
    const uint32_t magic = 0x10000001;
    // Naming the set in the configuration comes before the full check, which is expected to report
    // on it.
    ASSERT_EQ(COORD_SetConfig(instance, COORD_ITEM_SIGNATURE_SETS, &magic, sizeof magic), ZET_OK);

    uint32_t count = 7;
    uint32_t size = sizeof count;
    EXPECT_EQ(COORD_GetInfo(instance, 2, &count, &size), ZET_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(std::filesystem::exists(sig));

    Bytes damaged = readBytes(sig);
    // Flips one bit and leaves the file's length unchanged, so the damage shows only in the
    // content.
    damaged[0] ^= 1;
    writeBytes(sig, damaged);
    size = sizeof count;
    EXPECT_EQ(COORD_GetInfo(instance, 2, &count, &size), ZET_OK);
    EXPECT_EQ(count, 1u);
    // Type 2 returns just the number; the magics it recorded are read afterwards with type 1, so
    // the order of these calls counts.
    EXPECT_EQ(failingMagics(instance), std::vector<uint32_t> {magic});
    EXPECT_FALSE(std::filesystem::exists(sig));
    EXPECT_EQ(COORD_Finalize(instance), ZET_OK);
}

// With no manager file there is no generation, and type 2 then fails with ZET_E_INVALID_STATE,
// although the instance itself started.
TEST(CoordInfo, AFullCheckWithoutAGenerationFails)
{
    BaseFolder folder;
    folder.storeData(20250101);
    COORD_CLID* instance = nullptr;
    ASSERT_EQ(COORD_Initialize(&instance, folder.base.c_str()), ZET_W_PARTIAL);
    uint32_t count = 0;
    uint32_t size = sizeof count;
    EXPECT_EQ(COORD_GetInfo(instance, 2, &count, &size), ZET_E_INVALID_STATE);
    EXPECT_EQ(COORD_Finalize(instance), ZET_OK);
}

} // namespace
