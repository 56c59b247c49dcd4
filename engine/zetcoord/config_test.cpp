/*
 * Exercises the coordinator's configuration items through COORD_SetConfig and COORD_GetConfig on
 * live instances, then the helpers that turn signature records into property calls. The fixture
 * writes engine files into a temporary base folder, starts an instance there and finalizes it
 * after the test; one test builds its own instance because it needs a folder without the manager
 * file. The record tests need no instance: they fill a value object, pass it to
 * RAS_ConfigSignatures with a callback that logs into globals, and compare the log with the
 * expected properties.
 */
#include "CoordInternal.h"

#include "CoordTestSupport.h"
#include "BaseFolder.h"
#include "ResultCodes.h"
#include "zetsys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>

using namespace coord_test;

namespace {

// 0x01020025 is left out: setting these six alone is enough to make an instance configured.
constexpr uint32_t kRequired[6] = {0x01020020, 0x01020021, 0x01020022, 0x01020023, 0x01020024, 0x01020026};

struct StartedInstance : ::testing::Test {
    BaseFolder folder;
    COORD_CLID* instance = nullptr;

    // Both files must be in the folder before COORD_Initialize. With the data file alone it
    // answers ZET_W_PARTIAL, which would fail the assertion here.
    void SetUp() override
    {
        folder.storeManager();
        folder.storeData(20250101);
        ASSERT_EQ(COORD_Initialize(&instance, folder.base.c_str()), ZET_OK);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the instance may still
        // be null here.
        if (instance != nullptr) {
            EXPECT_EQ(COORD_Finalize(instance), ZET_OK);
        }
    }
    ZETRESULT setWord(uint32_t item, uint32_t word) { return COORD_SetConfig(instance, item, &word, sizeof word); }
    ZETRESULT setText(uint32_t item, const char* text)
    {
        // The size passed includes the terminating NUL, so "libZetras.so" goes in as 13 bytes.
        return COORD_SetConfig(instance, item, text, static_cast<uint32_t>(std::strlen(text) + 1));
    }
    ZETRESULT getWord(uint32_t item, uint32_t* word)
    {
        // On input the size is the buffer's capacity. The size written back is dropped, so a test
        // that needs it calls COORD_GetConfig itself.
        uint32_t size = sizeof *word;
        return COORD_GetConfig(instance, item, word, &size);
    }
};

TEST_F(StartedInstance, TheSixRequiredItemsConfigureTheInstance)
{
    for (uint32_t i = 0; i < 6; ++i) {
        // Checked before each set, so the answer has to stay 0 with zero to five items present and
        // may change only after the sixth.
        EXPECT_EQ(IsCoordinatorConfigured(instance), 0u) << i;
        EXPECT_EQ(setWord(kRequired[i], 100 + i), ZET_OK);
    }
    EXPECT_EQ(IsCoordinatorConfigured(instance), 1u);
    uint32_t word = 0;
    // Item 0x01020023 is at index 3 of the list, so the loop stored 100 + 3 = 103 in it.
    EXPECT_EQ(getWord(0x01020023, &word), ZET_OK);
    EXPECT_EQ(word, 103u);
    EXPECT_EQ(COORD_GetLastError(instance), ZET_OK);
}

// Each required item reads back as it was set; the product identifier in particular is not
// answered with the main product identifier the data object keeps beside it.
TEST_F(StartedInstance, EachRequiredItemReadsBackItsOwnValue)
{
    // All six are set before any is read, each with a different value, so an item that overwrote
    // or answered for another would show up.
    for (uint32_t i = 0; i < 6; ++i)
        ASSERT_EQ(setWord(kRequired[i], 0x100 + i), ZET_OK);
    for (uint32_t i = 0; i < 6; ++i) {
        uint32_t word = 0;
        EXPECT_EQ(getWord(kRequired[i], &word), ZET_OK) << std::hex << kRequired[i];
        EXPECT_EQ(word, 0x100 + i) << std::hex << kRequired[i];
    }
    uint32_t wide[2] = {};
    // Two bytes cannot hold the four-byte word: the call answers with a warning and replaces the
    // size with the 4 bytes needed.
    uint32_t size = 2;
    EXPECT_EQ(COORD_GetConfig(instance, 0x01020021, wide, &size), ZET_W_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 4u);
}

TEST_F(StartedInstance, ZeroClearsTheSignatureLibraryItems)
{
    for (const uint32_t item : {0x0102002Cu}) {
        uint32_t word = 0;
        ASSERT_EQ(setWord(item, 5), ZET_OK);
        ASSERT_EQ(getWord(item, &word), ZET_OK);
        EXPECT_EQ(word, 5u);
        EXPECT_EQ(setWord(item, 0), ZET_OK);
        // A cleared item is absent, not stored as 0, so reading it fails.
        EXPECT_NE(getWord(item, &word), ZET_OK);
    }
    // Clearing needs no library name: none has been set on this instance, yet 0 is accepted,
    // whereas a non-zero value without a name is refused in the next test.
    EXPECT_EQ(setWord(0x01020027, 0), ZET_OK);
    EXPECT_EQ(COORD_SetConfig(instance, 0x01020027, nullptr, 4), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(COORD_GetLastError(instance), ZET_E_INVALID_PARAMETER);
}

TEST_F(StartedInstance, ASignatureLibraryIsOnlyTakenFromTheEngineLibraryFolder)
{
    struct Case {
        const char* what;
        const char* name; // null: the name item is not set
        ZETRESULT expected;
    };
    // The order matters, because all rows share one instance and a name stays set until the next
    // row replaces it. The row without a name must therefore come first.
    const Case cases[] = {
        {"no library named", nullptr, ZET_E_NOT_FOUND},
        {"a library that is not installed", "libZetnone.so", ZET_E_PLUGIN_UNUSABLE},
        // The installed RAS engine refuses the records for a value that is no engine of its own.
        {"the installed library, given no engine", "libZetras.so", ZET_E_FAIL},
        {"a library outside the engine library folder", "/tmp/libZetras.so", ZET_E_PLUGIN_UNUSABLE},
        {"an engine library without the entry", "libZetxs.so", ZET_E_PLUGIN_UNUSABLE},
    };
    for (const Case& c : cases) {
        if (c.name != nullptr) {
            // Setting the name succeeds even for a library that cannot be used; the library is
            // judged only when item 0x01020027 is given a non-zero value.
            ASSERT_EQ(setText(0x0102003B, c.name), ZET_OK) << c.what;
        }
        EXPECT_EQ(setWord(0x01020027, 1), c.expected) << c.what;
        uint32_t word = 0;
        EXPECT_NE(getWord(0x01020027, &word), ZET_OK) << c.what << ": nothing is stored";
    }
}

// The item's value is the engine the facade published; the coordinator hands that engine the
// signature records, and the kit's data manager seeds one global record into every configuration.
TEST_F(StartedInstance, ThePublishedRasEngineTakesTheKitsGlobalSignatureRecord)
{
    // dladdr tells which file COORD_Initialize was loaded from, and the engine library is opened
    // from that same folder. It answers 0 on failure, unlike the ZETRESULT calls around it.
    Dl_info info {};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&COORD_Initialize), &info), 0);
    const std::string path = info.dli_fname;
    void* library = dlopen((path.substr(0, path.rfind('/')) + "/libZetras.so").c_str(), RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    using Create = uint32_t (*)(uint32_t, void**);
    using Get = uint32_t (*)(void*, uint32_t, void*, uint32_t);
    using Release = uint32_t (*)(void*);
    auto create = reinterpret_cast<Create>(dlsym(library, "ZETRAS_CreateEngine"));
    auto get = reinterpret_cast<Get>(dlsym(library, "ZETRAS_GetPropertyEngine"));
    auto release = reinterpret_cast<Release>(dlsym(library, "ZETRAS_ReleaseEngine"));
    ASSERT_TRUE(create != nullptr && get != nullptr && release != nullptr);
    void* engine = nullptr;
    ASSERT_EQ(create(0, &engine), ZET_OK);

    ASSERT_EQ(setText(0x0102003B, "libZetras.so"), ZET_OK);
    // The item holds one 32-bit word, so the engine is passed as the low 32 bits of its pointer.
    const auto handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(engine));
    EXPECT_EQ(setWord(0x01020027, handle), ZET_OK);
    uint32_t word = 0;
    EXPECT_EQ(getWord(0x01020027, &word), ZET_OK);
    EXPECT_EQ(word, handle);
    // The property form of {1, 1, u16 1, 0, 0, 0}: the byte at 1, the byte at 6, the u16.
    uint8_t global[4] = {};
    EXPECT_EQ(get(engine, 2, global, sizeof global), ZET_OK);
    // The value is a little-endian u16, so 1 fills the last two bytes as 1, 0 after the two single
    // bytes 1 and 0.
    EXPECT_EQ(std::vector<uint8_t>(global, global + 4), (std::vector<uint8_t> {1, 0, 1, 0}));
    uint8_t others[4] = {};
    EXPECT_NE(get(engine, 10, others, sizeof others), ZET_OK) << "no other record is seeded";

    // The item is cleared while the engine still exists, so the instance no longer holds its
    // handle when it is finalized. The engine is then released before dlclose, since its release
    // function lives in that library.
    EXPECT_EQ(setWord(0x01020027, 0), ZET_OK);
    EXPECT_EQ(release(engine), ZET_OK);
    dlclose(library);
}

TEST_F(StartedInstance, TheAccessLevelIsKeptForTheNextCrossSystemLayer)
{
    EXPECT_EQ(setWord(0x99000008, 3), ZET_OK);
    EXPECT_EQ(g_access_level, 3u);
    uint32_t word = 0;
    EXPECT_NE(getWord(0x99000008, &word), ZET_OK) << "the level is not a stored item";
    EXPECT_EQ(COORD_SetConfig(instance, 0x99000008, nullptr, 4), ZET_E_INVALID_PARAMETER);
    // The level is a process-wide variable that outlives this instance, so it is put back to 0 for
    // the tests that follow.
    EXPECT_EQ(setWord(0x99000008, 0), ZET_OK);
}

// No manager file is stored, so the instance exists without a plug-in generation. Setting an item
// still answers ZET_OK and counts towards being configured, but there is no object to hold the
// value, and reading it back answers ZET_E_INVALID_STATE.
TEST(CoordConfig, WithoutAGenerationRequiredItemsAreMarkedButNotStored)
{
    BaseFolder folder;
    folder.storeData(20250101);
    COORD_CLID* instance = nullptr;
    ASSERT_EQ(COORD_Initialize(&instance, folder.base.c_str()), ZET_W_PARTIAL);
    for (const uint32_t item : kRequired) {
        const uint32_t word = 1;
        EXPECT_EQ(COORD_SetConfig(instance, item, &word, sizeof word), ZET_OK);
    }
    EXPECT_EQ(IsCoordinatorConfigured(instance), 1u);
    uint32_t word = 0;
    uint32_t size = sizeof word;
    EXPECT_EQ(COORD_GetConfig(instance, kRequired[0], &word, &size), ZET_E_INVALID_STATE);
    EXPECT_EQ(COORD_SetConfig(nullptr, kRequired[0], &word, 4), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(COORD_GetConfig(nullptr, kRequired[0], &word, &size), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(COORD_Finalize(instance), ZET_OK);
}

struct PropertyCall {
    uint32_t kind;
    uint32_t property;
    std::vector<uint8_t> bytes;
};
// The property callback has no context argument, so its log and the answer it gives have to be
// globals. Each row of the table test resets both before its call.
std::vector<PropertyCall> g_propertyCalls;
uint32_t g_propertyAnswer = 0;

uint32_t recordProperty(uint32_t kind, uint32_t property, const void* data, uint32_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The bytes are copied, so the log does not depend on the caller's buffer after the call
    // returns.
    g_propertyCalls.push_back({kind, property, std::vector<uint8_t>(bytes, bytes + size)});
    return g_propertyAnswer;
}

// The signature records of a configuration object, read through libZetsys's value objects.
struct RecordObject {
    ZETFWDAT_OBJECT* object = nullptr;
    // Zero-filled, and the constructor sets just the five entries for reading values. Code under
    // test that called another entry would go through a null pointer.
    DATAMNGR_API api {};

    RecordObject()
    {
        // EXPECT is used because GoogleTest's ASSERT macros return from the function, which a
        // constructor does not allow.
        EXPECT_EQ(ZETFWDAT_CreateObject(65536, 1000, 1, &object), ZET_OK);
        api.GetValue = [](void* o, uint32_t item, void* buffer, uint32_t* size) {
            return ZETFWDAT_GetValue(static_cast<ZETFWDAT_OBJECT*>(o), item, buffer, size);
        };
        api.FindFirstValue = [](void* o, uint32_t item, void** e) {
            return ZETFWDAT_FindFirstValue(static_cast<ZETFWDAT_OBJECT*>(o), item, reinterpret_cast<ZETFWDAT_BLK**>(e));
        };
        api.FindNextValue = [](void* e) { return ZETFWDAT_FindNextValue(static_cast<ZETFWDAT_BLK*>(e)); };
        api.FindCloseValue = [](void* e) { return ZETFWDAT_FindCloseValue(static_cast<ZETFWDAT_BLK*>(e)); };
        api.GetCurrentValue = [](void* e, uint32_t* item, void* buffer, uint32_t* size) {
            return ZETFWDAT_GetCurrentValue(static_cast<ZETFWDAT_BLK*>(e), item, buffer, size);
        };
    }
    ~RecordObject() { ZETFWDAT_DestroyObject(object); }
    void add(std::vector<uint8_t> record)
    {
        // Adding, not setting, lets one object hold several records under the same item, as the
        // row with both kinds needs. The size is fixed at 7, so a record must have at least seven
        // bytes.
        ASSERT_EQ(ZETFWDAT_AddValue(object, 0x01020029, record.data(), 7, nullptr, 0), ZET_OK);
    }
};

TEST(CoordConfig, SignatureRecordsReachTheLibraryAndNoneIsAValidConfiguration)
{
    // Byte 0 is 1 for a global record and 0 for another; bytes 2 and 3 are the value, low byte
    // first. So global5 carries 5 and goes out as property 2, other7 carries 7 and goes out as
    // property 10, and global0 carries 0 and causes no call.
    const std::vector<uint8_t> global5 = {1, 0x11, 5, 0, 0, 0, 0x66};
    const std::vector<uint8_t> global0 = {1, 0x11, 0, 0, 0, 0, 0x66};
    const std::vector<uint8_t> other7 = {0, 0x21, 7, 0, 0, 0, 0x22};
    const struct {
        const char* what;
        std::vector<std::vector<uint8_t>> records;
        std::vector<uint32_t> properties;
    } rows[] = {
        {"no record at all", {}, {}},
        {"a global record whose value is 0", {global0}, {}},
        {"a global record", {global5}, {2}},
        {"one other record", {other7}, {10}},
        {"both", {other7, global5}, {2, 10}},
    };
    for (const auto& row : rows) {
        RecordObject records;
        for (const auto& record : row.records)
            records.add(record);
        g_propertyCalls.clear();
        g_propertyAnswer = 0;
        RAS_BINDING binding {};
        binding.setProperty = recordProperty;
        // An arbitrary number, checked in every logged call to show that the binding's kind is
        // passed through unchanged.
        binding.kind = 9;
        EXPECT_EQ(RAS_ConfigSignatures(records.object, &records.api, &binding), ZET_OK) << row.what;
        std::vector<uint32_t> properties;
        for (const PropertyCall& call : g_propertyCalls) {
            properties.push_back(call.property);
            EXPECT_EQ(call.kind, 9u) << row.what;
            EXPECT_EQ(call.bytes.size(), 4u) << row.what;
        }
        EXPECT_EQ(properties, row.properties) << row.what;
    }
    // The library's refusal is still a failure.
    RecordObject records;
    records.add(other7);
    g_propertyAnswer = 1;
    RAS_BINDING binding {};
    binding.setProperty = recordProperty;
    EXPECT_EQ(RAS_ConfigSignatures(records.object, &records.api, &binding), ZET_E_FAIL);
}

TEST(CoordConfig, SignatureRecordsInPropertyForm)
{
    // The 0xEE bytes at 4 and 5 must not affect the result. Byte 1 gives 0x11, byte 6 gives 0x66,
    // and bytes 2 and 3 give 0x0005, low byte first.
    const uint8_t record[7] = {1, 0x11, 0x05, 0x00, 0xEE, 0xEE, 0x66};
    RAS_PROPERTY property {};
    EXPECT_EQ(RAS_ParseSysConfigSignatureData(record, &property), ZET_OK);
    EXPECT_EQ(property.first, 0x11);
    EXPECT_EQ(property.second, 0x66);
    EXPECT_EQ(property.value, 5);
    EXPECT_EQ(RAS_ParseSysConfigSignatureData(nullptr, &property), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(RAS_ParseError(0), ZET_OK);
    // Any non-zero answer tried here becomes ZET_E_FAIL; the library's own number is not passed
    // on.
    EXPECT_EQ(RAS_ParseError(7), ZET_E_FAIL);
    EXPECT_EQ(IsUnmergeableItem(0x0102002A), 1u);
    EXPECT_EQ(IsUnmergeableItem(0x0102002B), 1u);
    EXPECT_EQ(IsUnmergeableItem(0x01020029), 0u);
}

} // namespace
