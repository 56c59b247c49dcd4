/*
 * Checks three separate parts of the system layer: file mappings shared by reference count,
 * iteration over a dictionary, and the identifier layer with no generation loaded. The mappings
 * live in state that outlasts a call and is keyed by a magic number, so each successful load must
 * be matched by a release or a later test finds the set still there.
 */
#include "ResultCodes.h"
#include "zetalloc.h"
#include "zetsys.h"

#include "ZetsysTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using zetsys_test::mappingsOf;
using zetsys_test::TempDir;

namespace {

constexpr uint32_t kMagic = 0x1000000D;

// Drops one reference to the set loaded under the given magic, and reports not found when there is
// none.
ZETRESULT release(uint32_t magic)
{
    PLUG_ARRAY_LIST_ELEM* list = nullptr;
    return Sys_FreeFunctionality(nullptr, magic, nullptr, 0, 0, nullptr, &list, SYS_TYPE_ANALYZER);
}

} // namespace

TEST(SignatureMappings, OneMappingPerMagicSharedByReference)
{
    TempDir dir;
    const std::string first = dir.write("a.sig", std::string(5000, 'a'));
    const std::string second = dir.write("b.sig", "HXSG and more");
    // The second file holds 13 bytes but its entry says 4, and the entry's number is the size
    // reported for the mapping.
    const SIGFILE_ENTRY entries[] = {{7, first.c_str(), 5000}, {9, second.c_str(), 4}};
    const SIGFILE_SET set {0, 2, entries};

    SIGFILE_MAPPED_SET* mapped = SigFileLoad(&set, kMagic);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(mapped->magic, kMagic);
    ASSERT_EQ(mapped->count, 2u);
    EXPECT_EQ(mapped->entries[0].fileType, 7u);
    EXPECT_EQ(mapped->entries[1].size, 4u);
    EXPECT_EQ(std::string(static_cast<const char*>(mapped->entries[1].view), 4), "HXSG");
    EXPECT_EQ(mappingsOf(first), 1);
    // Repeated loads return the same set and add a reference without a new mapping. With the first
    // load that makes 6, so five releases leave the files mapped and the sixth removes them.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(SigFileLoad(&set, kMagic), mapped);
    EXPECT_EQ(mappingsOf(first), 1);
    EXPECT_EQ(mappingsOf(second), 1);

    EXPECT_EQ(release(0x12345678), ZET_E_NOT_FOUND); // a magic never loaded
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(release(kMagic), ZET_OK);
    EXPECT_EQ(mappingsOf(first), 1);
    EXPECT_EQ(release(kMagic), ZET_OK);
    EXPECT_EQ(mappingsOf(first), 0);
    EXPECT_EQ(mappingsOf(second), 0);
    EXPECT_EQ(release(kMagic), ZET_E_NOT_FOUND);
}

TEST(SignatureMappings, AMissingFileFailsTheWholeSet)
{
    TempDir dir;
    const std::string first = dir.write("a.sig", std::string(100, 'a'));
    const std::string missing = dir.path + "/missing.sig";
    const SIGFILE_ENTRY entries[] = {{1, first.c_str(), 100}, {2, missing.c_str(), 10}};
    const SIGFILE_SET set {0, 2, entries};
    // The first file is good, yet nothing of it stays mapped: a set is loaded completely or not at
    // all.
    EXPECT_EQ(SigFileLoad(&set, kMagic), nullptr);
    EXPECT_EQ(mappingsOf(first), 0);
    const SIGFILE_SET empty {0, 0, entries};
    EXPECT_EQ(SigFileLoad(&empty, kMagic), nullptr);
    EXPECT_EQ(SigFileLoad(nullptr, kMagic), nullptr);
}

TEST(SignatureMappings, IterateVisitsInKeyOrderUntilAskedToStop)
{
    SYS_DICTIONARY dictionary = nullptr;
    ASSERT_EQ(PCreateDictionary(SigFilesCompareFunction, nullptr, &dictionary), ZET_OK);
    EXPECT_EQ(PDICTIONARY_IterateAllItems(dictionary, nullptr, nullptr), ZET_E_INVALID_STATE);
    uint32_t previous = 0;
    for (uint32_t key : {30u, 10u, 20u})
        ASSERT_EQ(PInsertDictionary(dictionary, key, key + 1, &previous), ZET_OK);
    struct Seen {
        std::vector<uint32_t> keys;
        uint32_t stopAt;
    } seen {{}, 20};
    // A lambda without captures converts to a plain function pointer, so its state arrives through
    // the context pointer. Its nonzero return does not end the walk; the stop flag does.
    auto visit = [](SYS_DICTIONARY, uint32_t key, uint32_t value, void* context, int* stop) -> ZETRESULT {
        auto* s = static_cast<Seen*>(context);
        s->keys.push_back(key);
        *stop = key == s->stopAt;
        return value;
    };
    // The item that raises the flag is still visited, and its return value becomes the result: key
    // 20 holds 21. With stopAt 0 no key matches, and the last item gives 31.
    EXPECT_EQ(PDICTIONARY_IterateAllItems(dictionary, visit, &seen), 21u);
    EXPECT_EQ(seen.keys, (std::vector<uint32_t> {10, 20}));
    seen = {{}, 0};
    EXPECT_EQ(PDICTIONARY_IterateAllItems(dictionary, visit, &seen), 31u);
    EXPECT_EQ(seen.keys, (std::vector<uint32_t> {10, 20, 30}));
    for (uint32_t key : {30u, 10u, 20u})
        PRemoveDictionary(dictionary, key, &previous);
    PDestroyDictionary(dictionary);
}

TEST(LayerFronts, VersionAndLayersWithoutGenerations)
{
    EXPECT_EQ(SYS_GetVersion(), 7u);
    EXPECT_EQ(SYS_GetMinorVersion(), 11u);
    SYS_CLID* id = nullptr;
    ASSERT_EQ(ID_Initialize(&id), ZET_OK);
    uint32_t value = 0;
    EXPECT_EQ(ID_GetConfig(id, 1, &value, 4), ZET_W_NOT_SUPPORTED);
    EXPECT_EQ(SIGC_GetConfig(id, 1, &value, 4), ZET_W_NOT_SUPPORTED);
    EXPECT_EQ(ID_SetConfig(id, SYS_ITEM_ACCESS, 0x1234, 4), ZET_OK);
    EXPECT_EQ(id->access, 0x1234u);
    EXPECT_EQ(ID_SetConfig(id, SYS_ITEM_SYSCONFIG, 0, 4), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(id->systemConfigurations, nullptr);
    EXPECT_EQ(ID_FreeFunctionality(id, SYS_KIND_GENERATION, nullptr, 0, 0), ZET_OK);
    TECHNOLOGY_HANDLE* handle = nullptr;
    ASSERT_EQ(ID_GetTechnologyHandle(id, 0x20001, &handle), ZET_OK);
    ZETFWDAT_OBJECT* element = nullptr;
    ASSERT_EQ(ZETFWDAT_CreateObject(64, 3000, 5, &element), ZET_OK);
    EXPECT_EQ(ID_CalculateInformation(id, handle, element, 0, 0, 0), ZET_E_INVALID_STATE);
    // The null element is reported as a bad parameter although the call fails with a valid element
    // too, so the argument check comes before the state check.
    EXPECT_EQ(ID_CalculateInformation(id, handle, nullptr, 0, 0, 0), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(ID_ReleaseTechnologyHandle(id, handle), ZET_OK);
    EXPECT_EQ(ID_GetTechnologyHandle(id, 0, &handle), ZET_E_INVALID_PARAMETER);
    ZETFWDAT_DestroyObject(element);
    EXPECT_EQ(ID_Finalize(id), ZET_OK);
}
