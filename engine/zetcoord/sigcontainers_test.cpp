// The signature container interface over the kit's reader: handles, numbers, the kind mask and
// the generation a container keeps.
#include "CoordInternal.h"

#include "BaseFolder.h"
#include "CoordTestSupport.h"
#include "KitLayout.h"
#include "ResultCodes.h"

#include <gtest/gtest.h>

using namespace coord_test;

namespace {

// A test calls start() before the other helpers, because load() and containerWord() work on the
// instance that start() opens. Handles obtained through load() belong to the test, which releases
// them itself before TearDown finalizes the instance.
struct SigContainers : ::testing::Test {
    BaseFolder folder;
    COORD_CLID* instance = nullptr;
    Bytes container;

    // The modules and the data must be in the folder before COORD_Initialize, which otherwise
    // finds no generation and answers ZET_W_PARTIAL, as the last test here shows. A failed ASSERT
    // leaves only this helper, not the calling test; instance then stays null, load() gives null
    // and the caller's own ASSERT_NE stops it.
    void start(const std::vector<std::string>& managerModules = kitModules())
    {
        const ChildResult stored = storeManagerContainer(folder.dir, managerModules);
        ASSERT_EQ(stored.status, 0) << stored.err;
        folder.storeData(20250101);
        ASSERT_EQ(COORD_Initialize(&instance, folder.base.c_str()), ZET_OK);
        // The container gets 20250102 while the folder's data has 20250101, so a query that
        // returned the folder's number by mistake would be noticed.
        container = buildSignatureContainer(folder.dir, 20250102, OPTIMIZED_KIND_SIG,
            {{1, OPTIMIZED_KIND_SIG, textBytes("first")}, {7, OPTIMIZED_KIND_SIG, textBytes("second item")}});
    }
    void TearDown() override
    {
        // gtest runs this even after a fatal assertion, so the instance may still be null when
        // start() stopped early.
        if (instance != nullptr) {
            EXPECT_EQ(COORD_Finalize(instance), ZET_OK);
        }
    }
    void* load()
    {
        void* handle = nullptr;
        // EXPECT is needed here because gtest's fatal assertions only compile in functions
        // returning void. On failure the handle stays null, which callers test for.
        EXPECT_EQ(CORD_SIG_LoadContainer(instance, container.data(), static_cast<uint32_t>(container.size()), &handle),
            ZET_OK);
        return handle;
    }
    uint32_t containerWord(void* handle, uint32_t number)
    {
        uint32_t word = 0;
        uint32_t size = sizeof word;
        // The size goes in as the room available, four bytes. A failed query is reported with its
        // number and normally shows up as the word 0.
        EXPECT_EQ(CORD_SIG_Container_GetInfo(instance, handle, number, &word, &size), ZET_OK) << number;
        return word;
    }
};

TEST_F(SigContainers, ItemsAndTheirDataComeThroughTheNewestGeneration)
{
    start();
    void* handle = load();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(containerWord(handle, 2), 20250102u);
    // Number 5 answers with the item count, here the two entries that start() stored.
    EXPECT_EQ(containerWord(handle, 5), 2u);
    EXPECT_EQ(containerWord(handle, 6), static_cast<uint32_t>(OPTIMIZED_KIND_SIG));

    std::vector<std::pair<uint32_t, std::string>> items;
    void* item = nullptr;
    ZETRESULT r = CORD_SIG_GetFirstOptimized(instance, handle, &item);
    while (r == ZET_OK) {
        uint32_t type = 0;
        uint32_t size = sizeof type;
        EXPECT_EQ(CORD_SIG_Optimized_GetInfo(instance, item, 1, &type, &size), ZET_OK);
        uint32_t length = 0;
        // A null buffer asks only for the length, 5 for "first" and 11 for "second item"; the
        // second call then fills a string of exactly that size.
        EXPECT_EQ(CORD_SIG_GetData(instance, item, nullptr, &length), ZET_OK);
        std::string data(length, '\0');
        EXPECT_EQ(CORD_SIG_GetData(instance, item, data.data(), &length), ZET_OK);
        items.emplace_back(type, data);
        // The item can be released before the next is fetched, since the walk goes on from the
        // container handle and not from the item.
        EXPECT_EQ(CORD_SIG_Optimized_Release(instance, item), ZET_OK);
        r = CORD_SIG_GetNextOptimized(instance, handle, &item);
    }
    // The end of the walk is a warning code, and unlike a refused argument it is kept as the last
    // result.
    EXPECT_EQ(r, ZET_W_NO_MORE_ITEMS);
    EXPECT_EQ(COORD_GetLastError(instance), ZET_W_NO_MORE_ITEMS);
    const std::vector<std::pair<uint32_t, std::string>> expected = {{1, "first"}, {7, "second item"}};
    EXPECT_EQ(items, expected);
    EXPECT_EQ(CORD_SIG_Container_Release(instance, handle), ZET_OK);
    // With both items and the container released, the generation's object count is back to zero; a
    // forgotten release would show here.
    EXPECT_EQ(GLOBAL_pluginControl.newest->sigCv.GetNumberOfObjects(), 0u);
}

TEST_F(SigContainers, ArgumentsAreCheckedBeforeThePlugin)
{
    start();
    void* handle = load();
    ASSERT_NE(handle, nullptr);
    void* item = nullptr;
    ASSERT_EQ(CORD_SIG_GetFirstOptimized(instance, handle, &item), ZET_OK);
    uint32_t word = 0;
    uint32_t size = sizeof word;
    // These numbers lie around and between 2, 5 and 6, which other tests read successfully.
    for (const uint32_t number : {0u, 4u, 7u}) {
        EXPECT_EQ(CORD_SIG_Container_GetInfo(instance, handle, number, &word, &size), ZET_E_INVALID_PARAMETER) << number;
    }
    EXPECT_EQ(CORD_SIG_Optimized_GetInfo(instance, item, 3, &word, &size), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(CORD_SIG_Container_GetInfo(instance, handle, 2, nullptr, &size), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(CORD_SIG_Container_GetInfo(instance, handle, 2, &word, nullptr), ZET_E_INVALID_PARAMETER);
    // One kind of handle in place of the other.
    void* other = nullptr;
    // The handles below are live but of the wrong kind, so the refusal must come from checking the
    // kind and not merely from checking for null.
    EXPECT_EQ(CORD_SIG_GetFirstOptimized(instance, item, &other), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(CORD_SIG_GetNextOptimized(instance, item, &other), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(CORD_SIG_Container_GetInfo(instance, item, 2, &word, &size), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(CORD_SIG_Optimized_GetInfo(instance, handle, 1, &word, &size), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(CORD_SIG_GetData(instance, handle, &word, &size), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(CORD_SIG_Optimized_Release(instance, handle), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(CORD_SIG_Container_Release(instance, item), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(CORD_SIG_LoadContainer(instance, nullptr, 4, &other), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(CORD_SIG_LoadContainer(nullptr, container.data(), 4, &other), ZET_E_INVALID_PARAMETER);
    // The argument failures are not kept as the last result.
    EXPECT_EQ(COORD_GetLastError(instance), ZET_OK);
    // These releases succeed only if the refused releases above left both handles intact.
    EXPECT_EQ(CORD_SIG_Optimized_Release(instance, item), ZET_OK);
    EXPECT_EQ(CORD_SIG_Container_Release(instance, handle), ZET_OK);
}

TEST_F(SigContainers, DataThatIsNoContainerGivesNoHandle)
{
    start();
    const Bytes junk = textBytes("not a container at all");
    // A non-null marker shows that a failed load leaves the caller's variable untouched, which a
    // null start value could not prove.
    void* handle = reinterpret_cast<void*>(1);
    EXPECT_NE(CORD_SIG_LoadContainer(instance, junk.data(), static_cast<uint32_t>(junk.size()), &handle), ZET_OK);
    EXPECT_EQ(handle, reinterpret_cast<void*>(1));
    EXPECT_EQ(GLOBAL_pluginControl.newest->sigCv.GetNumberOfObjects(), 0u);
}

// The container keeps the reader, and so the generation, that opened it; a newer one serves new loads.
TEST_F(SigContainers, AContainerStaysReadableWhenANewerGenerationArrives)
{
    start();
    void* handle = load();
    ASSERT_NE(handle, nullptr);
    // This pointer is good only while the container below keeps its generation alive; it must not
    // be followed after the final release.
    PELOAD_NODE* opened = GLOBAL_pluginControl.newest;
    folder.storeData(20250202);
    // A second instance on the same folder picks up the newer data and makes a new generation the
    // newest, while the first instance stays open.
    COORD_CLID* later = nullptr;
    ASSERT_EQ(COORD_Initialize(&later, folder.base.c_str()), ZET_OK);
    ASSERT_NE(GLOBAL_pluginControl.newest, opened);
    EXPECT_EQ(containerWord(handle, 2), 20250102u);
    EXPECT_EQ(opened->sigCv.GetNumberOfObjects(), 1u);
    // The load still goes through the first instance, yet the new object is counted in the newest
    // generation, so the generation is chosen at load time and not fixed per instance.
    void* newer = load();
    ASSERT_NE(newer, nullptr);
    EXPECT_EQ(GLOBAL_pluginControl.newest->sigCv.GetNumberOfObjects(), 1u);
    EXPECT_EQ(CORD_SIG_Container_Release(instance, newer), ZET_OK);
    // The last object of the superseded generation goes, and with it the generation, whose data
    // manager holds only the coordinator's configuration objects.
    EXPECT_EQ(CORD_SIG_Container_Release(instance, handle), ZET_OK);
    EXPECT_EQ(GLOBAL_pluginControl.newest->older, nullptr);
    EXPECT_EQ(COORD_Finalize(later), ZET_OK);
}

TEST_F(SigContainers, OnlyTheTenKindBitsAreReported)
{
    std::vector<std::string> modules = kitModules();
    // Only the last module is swapped, so this relies on kitModules() listing the one to be
    // replaced at the end.
    modules.back() = kTestModuleDir + "vevezozo_kinds/VEVEZOZO.DLL";
    start(modules);
    void* handle = load();
    ASSERT_NE(handle, nullptr);
    // 0x3FF has bits 0 to 9 set and nothing above, so a higher bit let through would fail the
    // comparison.
    EXPECT_EQ(containerWord(handle, 6), 0x3FFu);
    EXPECT_EQ(CORD_SIG_Container_Release(instance, handle), ZET_OK);
}

TEST(SigContainersWithoutGeneration, LoadingWaitsForAGeneration)
{
    BaseFolder folder;
    // Data alone is stored, without the manager container, so initialization is partial and no
    // generation exists.
    folder.storeData(20250101);
    COORD_CLID* instance = nullptr;
    ASSERT_EQ(COORD_Initialize(&instance, folder.base.c_str()), ZET_W_PARTIAL);
    ASSERT_EQ(GLOBAL_pluginControl.newest, nullptr);
    const Bytes data = textBytes("HXSC");
    void* handle = nullptr;
    EXPECT_EQ(CORD_SIG_LoadContainer(instance, data.data(), static_cast<uint32_t>(data.size()), &handle), ZET_W_PARTIAL);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(COORD_GetLastError(instance), ZET_W_PARTIAL);
    // A partly initialized instance is still a real one and has to be finalized like the others.
    EXPECT_EQ(COORD_Finalize(instance), ZET_OK);
}

} // namespace
