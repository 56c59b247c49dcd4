/*
 * Checks how stored signature files are handed to a layer, how accepted hand-overs are counted,
 * and how they are released. The fixture starts an instance, then puts two recording callbacks
 * into one of its slots, so the loading code calls the test in place of a real layer. A test
 * stores files, loads them by magic, and compares what the callbacks logged with the tracking
 * counts and the failing-magic list. The log and the layer's answer are globals, reset before each
 * test.
 */
#include "CoordInternal.h"

#include "BaseFolder.h"
#include "ResultCodes.h"
#include "zetsys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace coord_test;

namespace {

constexpr uint32_t kMagic = 0x10000003;
constexpr uint32_t kSlot = 3; // signature calculation, bit 1

// What the stand-in layer was handed: the file types and paths of each set, in order.
struct HandOver {
    uint32_t magic;
    std::vector<uint32_t> types;
    std::vector<std::string> paths;
};
std::vector<HandOver> g_handed;
ZETRESULT g_answer = ZET_OK;
std::vector<uint32_t> g_freed;

// Logs the call before answering, so a refused hand-over is recorded too. Paths are cut to the
// file name, which keeps expectations independent of the temporary folder, and are copied so that
// the log does not rely on the caller's set.
ZETRESULT recordUpdate(void*, uint32_t magic, const void* data, uint32_t size, uint32_t)
{
    EXPECT_EQ(size, sizeof(SIGFILE_SET));
    const auto* set = static_cast<const SIGFILE_SET*>(data);
    HandOver h {magic, {}, {}};
    for (uint32_t i = 0; i < set->count; ++i) {
        h.types.push_back(set->entries[i].fileType);
        h.paths.push_back(std::filesystem::path(set->entries[i].path).filename().string());
    }
    g_handed.push_back(h);
    return g_answer;
}

ZETRESULT recordFree(void*, uint32_t magic, const void*, uint32_t, uint32_t)
{
    // One entry per call, so a magic released twice appears twice and the order of releases can be
    // compared.
    g_freed.push_back(magic);
    return ZET_OK;
}

struct HandOverTest : ::testing::Test {
    BaseFolder folder;
    COORD_CLID* instance = nullptr;
    int layer = 0;

    void SetUp() override
    {
        g_handed.clear();
        g_freed.clear();
        g_answer = ZET_OK;
        folder.storeManager();
        folder.storeData(20250101);
        ASSERT_EQ(COORD_Initialize(&instance, folder.base.c_str()), ZET_OK);
        FUNCTIONAL_SLOT& slot = instance->slots[kSlot];
        // The address only serves as a non-null handle; neither callback uses it.
        slot.handle = &layer;
        slot.Update = recordUpdate;
        slot.FreeFunctionality = recordFree;
    }
    void TearDown() override
    {
        instance->slots[kSlot] = FUNCTIONAL_SLOT {};
        EXPECT_EQ(COORD_Finalize(instance), ZET_OK);
    }
    void store(const char* extension, uint32_t type, uint32_t kinds, const Bytes& body)
    {
        const std::string path = folder.base + "0x10000003" + extension;
        const OPTIMIZED_ENTRY entry {type, path.c_str()};
        // The entry only points at the path text, so the string has to live until the call
        // returns. The 3 is the file date; the kinds are the whole set the magic consists of, not
        // just this file's own kind.
        ASSERT_EQ(OPTIMIZED_StoreFile(body.data(), static_cast<uint32_t>(body.size()), &entry, 3, kinds), ZET_OK);
    }
    uint32_t loader() const
    {
        // Tracking is keyed by a 32-bit loader number, taken from the pointer of the newest
        // generation. It is valid only once an instance has started.
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(GLOBAL_pluginControl.newest->loader));
    }
};

TEST_F(HandOverTest, ASetHandsItsFilesInKindOrderAndIsTracked)
{
    // Kinds 0x211 is 0x200 + 0x10 + 0x1. The files are stored as DAT, STR, SIG but must be handed
    // over as SIG, STR, DAT, which is neither the storing order nor the numeric order of the bits.
    store(".DAT", 0x10, 0x211, textBytes("d"));
    store(".STR", 0x200, 0x211, textBytes("s"));
    store(".SIG", 0x1, 0x211, textBytes("g"));
    ASSERT_EQ(LoadSigFileByMagic(instance, kMagic, 1, GLOBAL_pluginControl.newest), ZET_OK);
    ASSERT_EQ(g_handed.size(), 1u);
    EXPECT_EQ(g_handed[0].magic, kMagic);
    EXPECT_EQ(g_handed[0].types, (std::vector<uint32_t> {0x1, 0x200, 0x10}));
    EXPECT_EQ(g_handed[0].paths, (std::vector<std::string> {"0x10000003.SIG", "0x10000003.STR", "0x10000003.DAT"}));
    uint32_t count = 0;
    EXPECT_EQ(UpdateTracking_GetReferences(instance, loader(), kSlot, kMagic, &count), ZET_OK);
    EXPECT_EQ(count, 1u);
    // A slot whose bit is not asked for is passed over.
    EXPECT_EQ(LoadSigFileByMagic(instance, kMagic, 8, GLOBAL_pluginControl.newest), ZET_OK);
    EXPECT_EQ(g_handed.size(), 1u);

    // Releasing calls the layer's free function once for the single reference and removes the
    // entry, so the lookup then finds nothing instead of a count of 0.
    EXPECT_EQ(ReleaseSigFileSubSystems(instance, kMagic, loader()), ZET_OK);
    EXPECT_EQ(g_freed, std::vector<uint32_t> {kMagic});
    EXPECT_EQ(UpdateTracking_GetReferences(instance, loader(), kSlot, kMagic, &count), ZET_E_NOT_FOUND);
}

TEST_F(HandOverTest, ContainerKindsHandAnEmptySet)
{
    // 0x0C combines the kinds 0x8 and 0x4. The layer is still called once, but with a set of zero
    // entries.
    store(".UTIL", 0x8, 0x0C, textBytes("u"));
    ASSERT_EQ(LoadSigFileByMagic(instance, kMagic, 1, GLOBAL_pluginControl.newest), ZET_OK);
    ASSERT_EQ(g_handed.size(), 1u);
    EXPECT_TRUE(g_handed[0].types.empty());
}

TEST_F(HandOverTest, AnEmptyBodyFailsListsTheSetAndDeletesIt)
{
    // The file is written without trouble; the empty body is only rejected on loading, before the
    // layer is called.
    store(".SIG", 0x1, 0x1, Bytes {});
    EXPECT_EQ(LoadSigFileByMagic(instance, kMagic, 1, GLOBAL_pluginControl.newest), ZET_E_CANNOT_CREATE);
    EXPECT_TRUE(g_handed.empty());
    EXPECT_EQ(SIGFILESCTRL_IsAdded(instance, kMagic), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder.base + "0x10000003.SIG"));
}

TEST_F(HandOverTest, ALayerThatIsNotConcernedIsNotTracked)
{
    store(".SIG", 0x1, 0x1, textBytes("g"));
    // This answer counts as success for the load but leaves no reference, whereas ZET_E_FAIL below
    // is returned to the caller and puts the magic on the failing list.
    g_answer = ZET_W_NOT_HANDLED;
    EXPECT_EQ(LoadSigFileByMagic(instance, kMagic, 1, GLOBAL_pluginControl.newest), ZET_OK);
    uint32_t count = 0;
    EXPECT_EQ(UpdateTracking_GetReferences(instance, loader(), kSlot, kMagic, &count), ZET_E_NOT_FOUND);
    g_answer = ZET_E_FAIL;
    EXPECT_EQ(LoadSigFileByMagic(instance, kMagic, 1, GLOBAL_pluginControl.newest), ZET_E_FAIL);
    EXPECT_EQ(SIGFILESCTRL_IsAdded(instance, kMagic), 1u);
    // A refusal by the layer is not damage on disk: the sound file stays.
    EXPECT_TRUE(std::filesystem::exists(folder.base + "0x10000003.SIG"));
}

TEST_F(HandOverTest, ReleasingASlotFreesThePluginCodeLast)
{
    const uint32_t l = loader();
    // References are added directly, without files. The plug-in magic goes in first and must come
    // out last; 0x10000004 is counted twice and so must be freed twice.
    for (const uint32_t magic : {OPTIMIZED_MAGIC_PLUGINS, 0x10000001u, 0x10000004u})
        ASSERT_EQ(UpdateTracking_IncrementReference(l, kSlot, magic, instance), ZET_OK);
    ASSERT_EQ(UpdateTracking_IncrementReference(l, kSlot, 0x10000004u, instance), ZET_OK);
    EXPECT_EQ(ReleaseSubSystemSigFiles(instance, GLOBAL_pluginControl.newest, kSlot), ZET_OK);
    EXPECT_EQ(g_freed, (std::vector<uint32_t> {0x10000001u, 0x10000004u, 0x10000004u, OPTIMIZED_MAGIC_PLUGINS}));
}

} // namespace
