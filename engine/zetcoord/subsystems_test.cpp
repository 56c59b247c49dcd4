/*
 * Runs coordinator instances against a real base folder and checks which layers, plug-in modules
 * and signature sets each subsystem brings up and takes down. The fixtures write the folder's
 * files, initialize an instance on it and finalize it afterwards; the tests set the required
 * configuration items before adding subsystems. Results are read from the instance's subsystem
 * mask and layer slots and from the newest plug-in generation, which is global. The analysis tests
 * go on to run a client callback and check that the coordinator's hold is given up while it runs
 * and is not left taken afterwards.
 */
#include "CoordInternal.h"

#include "BaseFolder.h"
#include "CoordTestSupport.h"
#include "KitLayout.h"
#include "MemoryElementRecord.h"
#include "ResultCodes.h"
#include "zetcoord_layers.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <future>
#include <optional>
#include <set>
#include <thread>

using namespace coord_test;

namespace {

// No subsystem can be added until these items are set; the tests give each of them the value 1.
constexpr uint32_t kRequired[6] = {0x01020020, 0x01020021, 0x01020022, 0x01020023, 0x01020024, 0x01020026};

// Names are put in upper case, so the tests can look a module up without regard to how the loader
// spells it.
std::set<std::string> loadedModules(PELOAD_NODE* generation)
{
    std::set<std::string> names;
    PELOAD_ENUM* enumeration = nullptr;
    PELOAD_MODULE_DESCRIPTION d {};
    // The size is filled in before the first call, so that the loader can tell which layout of the
    // description it was given.
    d.size = PELOAD_MODULE_DESCRIPTION_SIZE;
    ZETRESULT r = PeloadFindFirstModule(generation->loader, 0xFFFFFFFFu, &enumeration, &d);
    if (r != ZET_OK)
        return names;
    while (r == ZET_OK) {
        std::string name = d.name;
        // The cast to unsigned char matters because toupper is undefined for negative values other
        // than EOF.
        for (char& c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        names.insert(name);
        r = PeloadFindNextModule(enumeration, &d);
    }
    PeloadFindCloseModule(enumeration);
    return names;
}

// Bit i stands for slot i: 0x4F means slots 0 to 3 and 6, and 0x30 means slots 4 and 5.
uint32_t slotsWithHandles(const COORD_CLID* instance)
{
    uint32_t slots = 0;
    for (uint32_t i = 0; i < COORD_LAYER_SLOTS; ++i)
        if (instance->slots[i].handle != nullptr)
            slots |= 1u << i;
    return slots;
}

// Gives each test its own base folder and an instance on it. A test may finalize the instance
// itself if it then sets the pointer to null, which TearDown takes to mean there is nothing left
// to finalize.
struct Subsystems : ::testing::Test {
    BaseFolder folder;
    COORD_CLID* instance = nullptr;

    void SetUp() override
    {
        // The files must be in place before the instance is initialized on the folder.
        storeLayout(folder);
        ASSERT_EQ(COORD_Initialize(&instance, folder.base.c_str()), ZET_OK);
    }
    void TearDown() override
    {
        if (instance != nullptr) {
            EXPECT_EQ(COORD_Finalize(instance), ZET_OK);
        }
    }
    // The size goes in as the buffer's bytes and comes back as the bytes filled, so size / 4 is
    // the number of magics. There is room for four.
    std::vector<uint32_t> failingMagics()
    {
        uint32_t magics[4] = {};
        uint32_t size = sizeof magics;
        EXPECT_EQ(COORD_GetInfo(instance, 1, magics, &size), ZET_OK);
        return std::vector<uint32_t>(magics, magics + size / 4);
    }
    void configureRequired()
    {
        for (const uint32_t item : kRequired) {
            const uint32_t word = 1;
            ASSERT_EQ(COORD_SetConfig(instance, item, &word, sizeof word), ZET_OK);
        }
    }
    // Sets the required items, one plug-in module and one signature set. The module's length
    // includes its terminating zero, which makes 13 for "HXACCESS.DLL". storeLayout provides no
    // file for the set, so adding a subsystem after this gives ZET_W_PARTIAL.
    void configure(const char* module = "HXACCESS.DLL")
    {
        configureRequired();
        ASSERT_EQ(COORD_SetConfig(instance, COORD_ITEM_PLUGIN_MODULES, module,
                      static_cast<uint32_t>(std::strlen(module) + 1)),
            ZET_OK);
        const uint32_t set = 0x10000001;
        ASSERT_EQ(COORD_SetConfig(instance, COORD_ITEM_SIGNATURE_SETS, &set, sizeof set), ZET_OK);
    }
};

// A refused addition must leave no trace but the instance's last error: no bit in the mask and no
// layer started.
TEST_F(Subsystems, NothingIsAddedBeforeTheRequiredItems)
{
    EXPECT_EQ(COORD_AddSubSystem(instance, 0x27), ZET_E_INVALID_STATE);
    EXPECT_EQ(COORD_GetLastError(instance), ZET_E_INVALID_STATE);
    EXPECT_EQ(instance->subsystemMask, 0u);
    EXPECT_EQ(slotsWithHandles(instance), 0u);
}

// 0x27 is the bits 1, 2, 4 and 0x20, and the mask must come out exactly so. Layers are shared
// between subsystems, so removing one bit ends only the layers that no remaining bit needs.
TEST_F(Subsystems, FileScanningStartsTheAccessLayersAndLoadsTheListedModule)
{
    configure();
    // The listed signature set has no file: the addition succeeds with a warning.
    EXPECT_EQ(COORD_AddSubSystem(instance, 0x27), ZET_W_PARTIAL);
    EXPECT_EQ(failingMagics(), std::vector<uint32_t> {0x10000001});
    EXPECT_EQ(instance->subsystemMask, 0x27u);
    // Cross-system, access, identification, signature calculation and actuation.
    EXPECT_EQ(slotsWithHandles(instance), 0x4Fu);
    const std::set<std::string> modules = loadedModules(GLOBAL_pluginControl.newest);
    EXPECT_EQ(modules.count("HXACCESS.DLL"), 1u);
    EXPECT_EQ(modules.count("HXSCAN.DLL"), 0u);

    // Bit 0x10 was never added here, so it cannot be removed, although it is a valid subsystem
    // elsewhere in these tests.
    EXPECT_EQ(COORD_RemoveSubSystem(instance, 0x10), ZET_E_INVALID_PARAMETER);
    // Taking bit 4 away releases slots 0 and 1 and leaves 0x27 - 4 = 0x23.
    EXPECT_EQ(COORD_RemoveSubSystem(instance, 4), ZET_OK);
    EXPECT_EQ(instance->slots[0].handle, nullptr);
    EXPECT_EQ(instance->slots[1].handle, nullptr);
    EXPECT_EQ(instance->subsystemMask, 0x23u);
    EXPECT_EQ(COORD_RemoveSubSystem(instance, 0x23), ZET_OK);
    EXPECT_EQ(slotsWithHandles(instance), 0u);
}

// The file plug-in's find and open records.
struct FileFind {
    uint32_t fromParent = 0;
    // The record's own size: seven fields of 4 bytes, the pointer included, which holds for a
    // 32-bit build.
    uint32_t size = 28;
    const char* path = nullptr;
    uint32_t one = 1;
    uint32_t single = 1;
    uint32_t kind = 2000;
    uint32_t zero = 0;
};

// Follows one file through the wrappers: the find gives a record and a found object, and opening
// the found object gives the element to read from. Each of the three is given back by its own call
// before the subsystems are removed.
TEST_F(Subsystems, TheAccessWrappersReadAFile)
{
    configure();
    ASSERT_EQ(COORD_AddSubSystem(instance, 0x27), ZET_W_PARTIAL);
    const std::string path = folder.dir.path + "/sample.bin";
    writeBytes(path, textBytes("coordinated bytes"));
    constexpr uint32_t kFiles = 0x10000001;
    FileFind find;
    find.path = path.c_str();
    FileOpen open;
    ACCESS_FIND_RECORD* record = nullptr;
    ZETFWDAT_OBJECT* found = nullptr;
    ZETFWDAT_OBJECT* element = nullptr;
    ASSERT_EQ(COORD_ACCESS_FindFirst(instance, kFiles, nullptr, &find, &record, &found), ZET_OK);
    ASSERT_EQ(COORD_ACCESS_Open(instance, kFiles, found, &open, &element), ZET_OK);
    char buffer[32] = {};
    uint64_t done = 0;
    // Asks for 32 bytes of a file that has 17. The call still returns ZET_OK, and only the count
    // tells how much arrived.
    ASSERT_EQ(COORD_ACCESS_Read(instance, buffer, 1, sizeof buffer, element, &done), ZET_OK);
    EXPECT_EQ(std::string(buffer, done), "coordinated bytes");
    EXPECT_EQ(COORD_ACCESS_Close(instance, element), ZET_OK);
    EXPECT_EQ(COORD_ACCESS_ReleaseAccessElement(instance, found), ZET_OK);
    EXPECT_EQ(COORD_ACCESS_FindClose(instance, record), ZET_OK);
    EXPECT_EQ(COORD_RemoveSubSystem(instance, 0x27), ZET_OK);
}

// Only the required items are set, so the module and signature lists have to come from the data
// manager. Each addition loads just the module its subsystems use: HXACCESS.DLL for 0x27, then
// HXSCAN.DLL once 8 is added.
TEST_F(Subsystems, TheDataManagerSeedsTheModuleAndSignatureLists)
{
    configureRequired();
    EXPECT_EQ(COORD_AddSubSystem(instance, 0x27), ZET_W_PARTIAL);
    EXPECT_EQ(failingMagics(), std::vector<uint32_t> {0x10000001});
    std::set<std::string> modules = loadedModules(GLOBAL_pluginControl.newest);
    EXPECT_EQ(modules.count("HXACCESS.DLL"), 1u);
    EXPECT_EQ(modules.count("HXSCAN.DLL"), 0u);
    EXPECT_EQ(COORD_AddSubSystem(instance, 8), ZET_W_PARTIAL);
    modules = loadedModules(GLOBAL_pluginControl.newest);
    EXPECT_EQ(modules.count("HXSCAN.DLL"), 1u);
    // A seeded list reads as its first value.
    char module[32] = {};
    uint32_t moduleSize = sizeof module;
    ASSERT_EQ(COORD_GetConfig(instance, COORD_ITEM_PLUGIN_MODULES, module, &moduleSize), ZET_OK);
    EXPECT_STREQ(module, "HXACCESS.DLL");
    // The size comes back as the string's own 13 bytes with its zero, not the 32 bytes offered.
    EXPECT_EQ(moduleSize, sizeof "HXACCESS.DLL");
    uint32_t seeded = 0;
    uint32_t seededSize = sizeof seeded;
    ASSERT_EQ(COORD_GetConfig(instance, COORD_ITEM_SIGNATURE_SETS, &seeded, &seededSize), ZET_OK);
    EXPECT_EQ(seeded, 0x10000001u);
    // A client's list replaces the seeded one, and reading it back gives the single value.
    const uint32_t set = 0x10000004;
    ASSERT_EQ(COORD_SetConfig(instance, COORD_ITEM_SIGNATURE_SETS, &set, sizeof set), ZET_OK);
    uint32_t read = 0;
    uint32_t size = sizeof read;
    ASSERT_EQ(COORD_GetConfig(instance, COORD_ITEM_SIGNATURE_SETS, &read, &size), ZET_OK);
    EXPECT_EQ(read, set);
    // Adding 8 also sets 0x10, so 0x27 and 0x18 together make the 0x3F removed here.
    EXPECT_EQ(COORD_RemoveSubSystem(instance, 0x3F), ZET_OK);
}


// What the callback saw, kept for the test to check once the analysis has returned. The defaults
// are those of a callback that never ran.
struct ClientReports {
    int count = 0;
    void* value = nullptr;
    pthread_t thread {};
    bool exclusiveHoldTaken = false;
};

// The client's callback: while it runs, another thread must be able to take the coordinator's
// hold exclusively (as an update does), which shows that the analysis handed its hold back.
ZETRESULT clientCallback(void* value, void* userData)
{
    auto* reports = static_cast<ClientReports*>(userData);
    ++reports->count;
    reports->value = value;
    reports->thread = pthread_self();
    // Shared with the thread below, because that thread may still be waiting for the hold after
    // this function has given up and returned.
    auto taken = std::make_shared<std::promise<void>>();
    std::future<void> done = taken->get_future();
    // Detached rather than joined: if the analysis kept its hold, a join would never return, while
    // the wait below gives up after 30 seconds and lets the test fail.
    std::thread([taken] {
        CoordExclusiveHold hold;
        taken->set_value();
    }).detach();
    reports->exclusiveHoldTaken = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    return ZET_OK;
}

// Adds a loaded test signature set and an element in memory to analyse. This is done in start()
// rather than SetUp, so a test can first change the stored files or leave the analysis layer out
// altogether.
struct Analysis : Subsystems {
    std::optional<MemoryAnalysis> analysis;
    ZETFWDAT_OBJECT* element = nullptr;
    ZETFWDAT_OBJECT* config = nullptr;

    void start()
    {
        // Stored before the subsystems are added, so the set is found and the addition gives
        // ZET_OK instead of ZET_W_PARTIAL.
        storeTestSet(folder);
        configureRequired();
        ASSERT_EQ(COORD_AddSubSystem(instance, 0x2F), ZET_OK);
        analysis.emplace(instance, kTestString + "and more bytes after it");
        element = analysis->element;
        config = analysis->config;
        ASSERT_NE(config, nullptr);
    }
    // Goes in the reverse order of start(): the analysis objects are released while their layers
    // still run, then the subsystems, then the instance.
    void TearDown() override
    {
        analysis.reset();
        // The mask is 0 in a test that never called start(), and then there is nothing to remove.
        if (instance->subsystemMask != 0) {
            EXPECT_EQ(COORD_RemoveSubSystem(instance, 0x3F), ZET_OK);
        }
        Subsystems::TearDown();
    }
};

TEST_F(Analysis, TheClientCallbackRunsOnceOnTheAnalysingThreadWithoutTheHold)
{
    start();
    ClientReports reports;
    ASSERT_EQ(COORD_ANALYZER_Analize(instance, element, config, clientCallback, &reports), ZET_OK);
    EXPECT_EQ(reports.count, 1);
    // The callback is handed the analysis configuration itself, so a client can read the results
    // from it.
    EXPECT_EQ(reports.value, config);
    EXPECT_TRUE(pthread_equal(reports.thread, pthread_self()));
    EXPECT_TRUE(reports.exclusiveHoldTaken);
    uint32_t word = 0;
    uint32_t size = sizeof word;
    ASSERT_EQ(ZETFWDAT_GetValue(config, 0x0401011A, &word, &size), ZET_OK);
    // The value is the 32-bit address of the detection object, which is then read like any other
    // object.
    auto* detection = reinterpret_cast<ZETFWDAT_OBJECT*>(static_cast<uintptr_t>(word));
    uint8_t cls = 0;
    // The size is both input and output, so it is set again for a one-byte value.
    size = 1;
    ASSERT_EQ(ZETFWDAT_GetValue(detection, 0x0402012A, &cls, &size), ZET_OK);
    EXPECT_EQ(cls, 100);
    // The configuration's values through the pass-through rows: key first, then the object.
    void* enumeration = nullptr;
    // The pass-through rows take their pointers as 32-bit words, so each address is narrowed
    // first.
    const auto at = [](auto* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); };
    ASSERT_EQ(COORD_ANALYZER_AnalysisConfigFindFirstValue(instance, 0x0401011A, config, at(&enumeration)), ZET_OK);
    uint32_t key = 0;
    uint32_t current = 0;
    size = sizeof current;
    EXPECT_EQ(COORD_ANALYZER_AnalysisConfigGetCurrentValue(instance, config, at(enumeration), at(&key), at(&current), at(&size)),
        ZET_OK);
    EXPECT_EQ(key, 0x0401011Au);
    EXPECT_EQ(current, word);
    EXPECT_EQ(COORD_ANALYZER_AnalysisConfigFindCloseValue(instance, config, at(enumeration)), ZET_OK);
    // Even a plain pass-through row checks for a null instance before it does anything.
    EXPECT_EQ(COORD_ACTUATOR_ActuationConfigFindNextValue(nullptr, config, 0), ZET_E_INVALID_PARAMETER);
    // The hold came back whole: an exclusive holder gets through once the analysis is over.
    CoordExclusiveHold after;
}

// start() is not called, so element and config are null and no analysis layer is running. The
// arguments are checked before the slot: a null object or callback gives ZET_E_INVALID_PARAMETER,
// and only a call with both gets as far as the empty slot and ZET_E_INVALID_HANDLE.
TEST_F(Analysis, RequiredArgumentsAndTheAnalysisSlot)
{
    ClientReports reports;
    EXPECT_EQ(COORD_ANALYZER_Analize(nullptr, element, config, clientCallback, &reports), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(COORD_ANALYZER_Analize(instance, nullptr, config, clientCallback, &reports), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(COORD_GetLastError(instance), ZET_E_INVALID_PARAMETER);
    // Any address that is not null will do, since the call fails before the object is used.
    ZETFWDAT_OBJECT* some = reinterpret_cast<ZETFWDAT_OBJECT*>(&reports);
    EXPECT_EQ(COORD_ANALYZER_Analize(instance, some, config, nullptr, &reports), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(COORD_ANALYZER_Analize(instance, some, config, clientCallback, &reports), ZET_E_INVALID_HANDLE);
    EXPECT_EQ(COORD_ANALYZER_AnalysisCallback(config, nullptr), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(reports.count, 0);
    // If one of the failed calls had kept the hold, the test would hang here.
    CoordExclusiveHold after;
}

// Replaces the first kit module with a build that has no callback entry. Both calls must fail in
// the same way and without reaching the client; the second shows that the first did not leave the
// analysis stuck.
TEST_F(Analysis, ABridgeWithoutTheCallbackEntryEndsTheAnalysisAndTheNextStillRuns)
{
    std::vector<std::string> modules = kitModules();
    modules[0] = kTestModuleDir + "riravi_nocallback/RIRAVI.DLL";
    const ChildResult stored = storeManagerContainer(folder.dir, modules);
    ASSERT_EQ(stored.status, 0) << stored.err;
    // SetUp initialized the instance on the original container, so it is finalized and initialized
    // again to work with the replaced one.
    ASSERT_EQ(COORD_Finalize(instance), ZET_OK);
    instance = nullptr;
    ASSERT_EQ(COORD_Initialize(&instance, folder.base.c_str()), ZET_OK);
    start();
    ClientReports reports;
    EXPECT_EQ(COORD_ANALYZER_Analize(instance, element, config, clientCallback, &reports), ZET_E_PLUGIN_UNUSABLE);
    EXPECT_EQ(COORD_ANALYZER_Analize(instance, element, config, clientCallback, &reports), ZET_E_PLUGIN_UNUSABLE);
    EXPECT_EQ(reports.count, 0);
    CoordExclusiveHold after;
}

// Asking for 8 alone also sets 0x10, giving the mask 0x18 and slots 4 and 5. The dependence works
// the other way on removal: taking 16 away ends 8 as well and leaves the mask at 0.
TEST_F(Subsystems, AnalysisBringsTheAlgorithmLayerAndTheAnalysisModule)
{
    configure("HXSCAN.DLL");
    EXPECT_EQ(COORD_AddSubSystem(instance, 8), ZET_W_PARTIAL);
    EXPECT_EQ(instance->subsystemMask, 0x18u);
    EXPECT_EQ(slotsWithHandles(instance), 0x30u);
    const std::set<std::string> modules = loadedModules(GLOBAL_pluginControl.newest);
    EXPECT_EQ(modules.count("HXSCAN.DLL"), 1u);
    EXPECT_EQ(modules.count("HXACCESS.DLL"), 0u);
    EXPECT_EQ(COORD_RemoveSubSystem(instance, 16), ZET_OK);
    EXPECT_EQ(slotsWithHandles(instance), 0u);
    EXPECT_EQ(instance->subsystemMask, 0u);
}

} // namespace

// The packager's whole layout is a base folder the coordinator starts every subsystem on.
TEST(PackagedLayout, StartsEverySubsystemWithTheDefaultModulesAndSet)
{
    TempDir dir;
    writeBytes(dir.path + "/list", textBytes("1 100 1 1 0 414243\n"));
    const std::string base = dir.path + "/opts/";
    const ChildResult laid = runChild(
        {kPackager, "layout", "--plugins", kKitDir, "--sigs", dir.path + "/list", "--date", "20250101", base});
    ASSERT_EQ(laid.status, 0) << laid.err;
    COORD_CLID* instance = nullptr;
    ASSERT_EQ(COORD_Initialize(&instance, base.c_str()), ZET_OK);
    for (const uint32_t item : kRequired) {
        const uint32_t word = 1;
        ASSERT_EQ(COORD_SetConfig(instance, item, &word, sizeof word), ZET_OK);
    }
    // Gives ZET_OK rather than ZET_W_PARTIAL because the packager wrote the signature set too. No
    // module or set list is configured, so both come from the layout's own defaults.
    EXPECT_EQ(COORD_AddSubSystem(instance, 0x2F), ZET_OK);
    const std::set<std::string> modules = loadedModules(GLOBAL_pluginControl.newest);
    EXPECT_EQ(modules.count("HXACCESS.DLL"), 1u);
    EXPECT_EQ(modules.count("HXSCAN.DLL"), 1u);
    // 0x3F is the 0x2F asked for plus the 0x10 that comes with 8.
    EXPECT_EQ(COORD_RemoveSubSystem(instance, 0x3F), ZET_OK);
    EXPECT_EQ(COORD_Finalize(instance), ZET_OK);
}
