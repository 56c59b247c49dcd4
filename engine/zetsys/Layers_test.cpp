/*
 * Drives the analysis, actuation and identification layers with test plug-ins whose answers are
 * scripted and whose calls are counted in an HXT_CONTROL block. A test loads the kit base into a
 * Generation, adds plug-in modules with their control blocks, and then attaches clients by passing
 * the generation's loader to a layer's Update call. Work calls follow, and the counters show which
 * plug-ins were reached. Clients that attached successfully give the generation back through
 * FreeFunctionality before they are finalized.
 */
#include "LayerHarness.h"
#include "ZetsysTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace zetsys_test;

namespace {

constexpr uint32_t kGeneration = SYS_KIND_GENERATION;
// The layer part of a plug-in identifier. The low bits are the slot, so kAnalysis | 3 lands in
// slot 3.
constexpr uint32_t kAnalysis = 0x00080000;

// Ties a client handle to a scope. Copying is forbidden because two owners would finalize the same
// handle. The destructor does not unload, so a test has to do that after a successful load.
struct AnalysisClient {
    AnalysisClient() { EXPECT_EQ(ANALYZER_Initialize(&clid), ZET_OK); }
    ~AnalysisClient() { EXPECT_EQ(ANALYZER_Finalize(clid), ZET_OK); }
    AnalysisClient(const AnalysisClient&) = delete;
    AnalysisClient& operator=(const AnalysisClient&) = delete;
    ZETRESULT load(Generation& g) { return ANALYZER_Update(clid, kGeneration, g.loader(), 4, 0); }
    ZETRESULT unload(Generation& g) { return ANALYZER_FreeFunctionality(clid, kGeneration, g.loader(), 4, 0); }
    SYS_CLID* clid = nullptr;
};

// Narrows an address to the 32-bit word that SetConfig takes, through the parameter's implicit
// conversion.
uint32_t u32(uint32_t value)
{
    return value;
}

} // namespace

TEST(LayerGenerations, ClientsShareAGenerationUntilTheLastRemovesIt)
{
    Generation g;
    g.loadKitBase();
    HXT_CONTROL control = controlOf({plugin(kAnalysis | 1, 0), plugin(kAnalysis | 3, 0)});
    g.loadTestPlugins("HXTPLUG.DLL", &control);
    AnalysisClient first;
    AnalysisClient second;
    ASSERT_EQ(first.load(g), ZET_OK);
    ASSERT_EQ(second.load(g), ZET_OK);
    // Building the array once asks the module for its list twice, so 2 after two loads means that
    // the second client built nothing.
    EXPECT_EQ(control.listCalls, 2u) << "the second client must share the first one's plug-in array";
    // The array is shared, the instances are not: each client initializes its own.
    EXPECT_EQ(control.plugins[0].initCalls, 2u);
    ASSERT_NE(first.clid->platforms, nullptr);
    EXPECT_EQ(first.clid->platforms->dataManagerId, g.dataManagerId());
    // Slots 0 to 3, because the highest plug-in identifier ends in 3.
    EXPECT_EQ(first.clid->platforms->table->count, 4u);
    // Every plug-in instance learnt the client's handles; the layer's own item carries the client.
    EXPECT_EQ(control.plugins[1].lastItem, SYS_ITEM_SYSCONFIG);
    // Eight configuration calls for each of the two clients.
    EXPECT_EQ(control.plugins[1].configCalls, 16u);

    Element element(g.dataManagerId());
    ASSERT_EQ(first.unload(g), ZET_OK);
    EXPECT_EQ(control.plugins[0].finalizeCalls, 1u);
    EXPECT_EQ(first.clid->platforms, nullptr);
    EXPECT_EQ(ANALYZER_Analyze(first.clid, element.object, 0, 1, 0, 0), ZET_E_FAIL); // no instance table
    // The first client's release must not touch the instances of the second, which still does its
    // work.
    EXPECT_EQ(ANALYZER_Analyze(second.clid, element.object, 0, 1, 0, 0), ZET_OK);
    EXPECT_EQ(control.plugins[0].workCalls, 1u);
    ASSERT_EQ(second.unload(g), ZET_OK);
    EXPECT_EQ(control.plugins[0].finalizeCalls, 2u);
    // Releasing a generation that is already gone counts as success.
    EXPECT_EQ(second.unload(g), ZET_OK); // the layer no longer knows the generation
}

TEST(LayerGenerations, ALayerWithoutPluginsGetsAnEmptyTable)
{
    Generation g;
    g.loadKitBase();
    // The only plug-in belongs to the analysis layer, so identification finds none of its own and
    // still has to accept the generation.
    HXT_CONTROL control = controlOf({plugin(kAnalysis | 1)});
    g.loadTestPlugins("HXTPLUG.DLL", &control);
    SYS_CLID* id = nullptr;
    ASSERT_EQ(ID_Initialize(&id), ZET_OK);
    ASSERT_EQ(ID_Update(id, kGeneration, g.loader(), 4, 0), ZET_OK);
    ASSERT_NE(id->platforms, nullptr);
    EXPECT_EQ(id->platforms->table->count, 0u);
    Element element(g.dataManagerId());
    TECHNOLOGY_HANDLE* handle = nullptr;
    ASSERT_EQ(ID_GetTechnologyHandle(id, 0x20001, &handle), ZET_OK);
    const ZETRESULT r = ID_CalculateInformation(id, handle, element.object, 0, 0, 0);
    // Either code is accepted; the point is that an empty table gives an orderly refusal.
    EXPECT_TRUE(r == ZET_W_NOT_SUPPORTED || r == ZET_E_NOT_FOUND) << std::hex << r;
    ID_ReleaseTechnologyHandle(id, handle);
    EXPECT_EQ(ID_FreeFunctionality(id, kGeneration, g.loader(), 4, 0), ZET_OK);
    EXPECT_EQ(ID_Finalize(id), ZET_OK);
}

TEST(LayerPluginTables, IdentifierWithoutSlotFailsTheGeneration)
{
    Generation g;
    g.loadKitBase();
    // The second identifier has no slot bits. That one entry spoils the whole load, and the valid
    // plug-in beside it is never initialized.
    HXT_CONTROL control = controlOf({plugin(kAnalysis | 1), plugin(kAnalysis)});
    g.loadTestPlugins("HXTPLUG.DLL", &control);
    AnalysisClient client;
    EXPECT_EQ(client.load(g), ZET_E_INVALID_STATE);
    EXPECT_EQ(client.clid->platforms, nullptr);
    EXPECT_EQ(control.plugins[0].initCalls, 0u);
}

TEST(LayerPluginTables, TheLaterModuleKeepsASharedSlot)
{
    Generation g;
    g.loadKitBase();
    HXT_CONTROL earlier = controlOf({plugin(kAnalysis | 2)});
    HXT_CONTROL later = controlOf({plugin(kAnalysis | 2)});
    // Both modules claim slot 2, so the order of these two calls decides which one keeps it.
    g.loadTestPlugins("HXTPLUG.DLL", &earlier);
    g.loadTestPlugins("HXTPLUG2.DLL", &later);
    AnalysisClient client;
    ASSERT_EQ(client.load(g), ZET_OK);
    Element element(g.dataManagerId());
    EXPECT_EQ(ANALYZER_Analyze(client.clid, element.object, 0, 1, 0, 0), ZET_OK);
    EXPECT_EQ(earlier.plugins[0].workCalls, 0u);
    EXPECT_EQ(later.plugins[0].workCalls, 1u);
    // The displaced plug-in is not even initialized, so it needs no finalizing either.
    EXPECT_EQ(earlier.plugins[0].initCalls, 0u);
    EXPECT_EQ(client.unload(g), ZET_OK);
}

TEST(LayerPluginTables, AFailingInitializeFinalizesTheEarlierInstances)
{
    Generation g;
    g.loadKitBase();
    // The third of four plug-ins refuses to initialize. The two before it have to be finalized,
    // the third itself must not be, and the fourth is never reached.
    HXT_CONTROL control = controlOf(
        {plugin(kAnalysis | 1), plugin(kAnalysis | 2), plugin(kAnalysis | 3, 0, 0xC0000011), plugin(kAnalysis | 4)});
    g.loadTestPlugins("HXTPLUG.DLL", &control);
    AnalysisClient client;
    EXPECT_EQ(client.load(g), 0xC0000011u);
    EXPECT_EQ(client.clid->platforms, nullptr);
    for (int i : {0, 1})
        EXPECT_EQ(control.plugins[i].finalizeCalls, 1u) << i;
    EXPECT_EQ(control.plugins[2].finalizeCalls, 0u);
    EXPECT_EQ(control.plugins[3].initCalls, 0u);
    // The failed load left nothing behind: a later load builds the array again.
    control.plugins[2].initAnswer = 0;
    EXPECT_EQ(client.load(g), ZET_OK);
    // Two list calls for the failed build and two for the new one, which shows that the failed
    // array was not kept.
    EXPECT_EQ(control.listCalls, 4u);
    EXPECT_EQ(client.unload(g), ZET_OK);
}

TEST(LayerChains, AnalysisStopsAtTheFirstPluginThatTakesTheElement)
{
    // One script for three plug-ins: their answers, the result the layer should return and how
    // often the third is asked.
    struct Row {
        uint32_t answers[3];
        ZETRESULT result;
        unsigned callsOfThird;
    };
    // In the first row the second plug-in takes the element, so the third stays idle. In the
    // second row all decline and the refusal itself is the result. In the third row an error ends
    // the chain just as success does.
    const Row rows[] = {
        {{ZET_W_NOT_HANDLED, 0, 0}, ZET_OK, 0},
        {{ZET_W_NOT_HANDLED, ZET_W_NOT_HANDLED, ZET_W_NOT_HANDLED}, ZET_W_NOT_HANDLED, 1},
        {{ZET_W_NOT_HANDLED, 0xC0000001, 0}, 0xC0000001, 0},
    };
    for (const Row& row : rows) {
        // A new generation and control block for each row, so the counters start from zero.
        Generation g;
        g.loadKitBase();
        HXT_CONTROL control = controlOf({plugin(kAnalysis | 1, row.answers[0]), plugin(kAnalysis | 2, row.answers[1]),
            plugin(kAnalysis | 3, row.answers[2])});
        g.loadTestPlugins("HXTPLUG.DLL", &control);
        AnalysisClient client;
        ASSERT_EQ(client.load(g), ZET_OK);
        Element element(g.dataManagerId());
        EXPECT_EQ(ANALYZER_Analyze(client.clid, element.object, 0, 1, 0, 0), row.result);
        EXPECT_EQ(control.plugins[0].workCalls, 1u);
        EXPECT_EQ(control.plugins[2].workCalls, row.callsOfThird);
        EXPECT_EQ(control.plugins[0].lastElement, reinterpret_cast<uintptr_t>(element.object));
        // The same call with 0 in place of 1 as fourth argument is turned down as invalid.
        EXPECT_EQ(ANALYZER_Analyze(client.clid, element.object, 0, 0, 0, 0), ZET_E_INVALID_PARAMETER);
        EXPECT_EQ(client.unload(g), ZET_OK);
    }
}

TEST(LayerChains, ActuationClearsThePendingActionAlsoWhenItFails)
{
    Generation g;
    g.loadKitBase();
    // Slot 1 of the actuation layer, scripted to fail its work call.
    HXT_CONTROL control = controlOf({plugin(0x00200001, 0xC0000001)});
    g.loadTestPlugins("HXTPLUGA.DLL", &control);
    SYS_CLID* actuator = nullptr;
    ASSERT_EQ(ACTUATOR_Initialize(&actuator), ZET_OK);
    ASSERT_EQ(ACTUATOR_Update(actuator, kGeneration, g.loader(), 4, 0), ZET_OK);
    Element element(g.dataManagerId());
    // Sets the pending action by hand. It must be gone after Actuate although the plug-in reports
    // an error, or it would still be attached to the element.
    ASSERT_EQ(ZETFWDAT_SetValue(element.object, 0x030300A2, "x", 1, nullptr, 0), ZET_OK);
    EXPECT_EQ(ACTUATOR_Actuate(actuator, element.object, 5), 0xC0000001u);
    uint32_t size = 4;
    char buffer[4];
    EXPECT_EQ(ZETFWDAT_GetValue(element.object, 0x030300A2, buffer, &size), ZET_E_NOT_FOUND);

    // Configuration objects come from the element's data manager.
    ZETFWDAT_OBJECT* config = nullptr;
    // This figure goes up by one when the configuration is created and back down when it is freed,
    // which shows whose data manager supplied the object.
    const uint32_t before = g.dataManagerInfo(1);
    ASSERT_EQ(ACTUATOR_ActuationConfigCreate(actuator, element.object, 7, &config), ZET_OK);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->dataManagerId, g.dataManagerId());
    uint32_t value = 0;
    size = 4;
    EXPECT_EQ(ACTUATOR_ActuationConfigGetItem(actuator, config, 0x0403013A, &value, &size), ZET_OK);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(g.dataManagerInfo(1), before + 1);
    EXPECT_EQ(ACTUATOR_ActuationConfigFree(actuator, config), ZET_OK);
    EXPECT_EQ(g.dataManagerInfo(1), before);
    // With 0 as the third argument the item is not written at all, so reading it reports "not
    // found" rather than 0.
    ASSERT_EQ(ACTUATOR_ActuationConfigCreate(actuator, element.object, 0, &config), ZET_OK);
    size = 4;
    EXPECT_EQ(ACTUATOR_ActuationConfigGetItem(actuator, config, 0x0403013A, &value, &size), ZET_E_NOT_FOUND);
    EXPECT_EQ(ACTUATOR_ActuationConfigFree(actuator, config), ZET_OK);

    EXPECT_EQ(ACTUATOR_FreeFunctionality(actuator, kGeneration, g.loader(), 4, 0), ZET_OK);
    EXPECT_EQ(ACTUATOR_Finalize(actuator), ZET_OK);
}

TEST(LayerConfiguration, SystemConfigurationGoesToItsGenerationAndReplacesTheOldOne)
{
    Generation g;
    g.loadKitBase();
    HXT_CONTROL control = controlOf({plugin(kAnalysis | 1)});
    // Makes the plug-in answer GetConfig calls, which the end of this test needs.
    control.plugins[0].offerGetConfig = 1;
    g.loadTestPlugins("HXTPLUG.DLL", &control);
    AnalysisClient client;
    ASSERT_EQ(client.load(g), ZET_OK);
    Element first(g.dataManagerId());
    Element second(g.dataManagerId());
    EXPECT_EQ(ANALYZER_SetConfig(client.clid, SYS_ITEM_SYSCONFIG, u32(reinterpret_cast<uintptr_t>(first.object)), 4),
        ZET_OK);
    EXPECT_EQ(ANALYZER_SetConfig(client.clid, SYS_ITEM_SYSCONFIG, u32(reinterpret_cast<uintptr_t>(second.object)), 4),
        ZET_OK);
    // The plug-in was told about the second object, not just the layer's own list.
    EXPECT_EQ(control.plugins[0].lastValue, reinterpret_cast<uintptr_t>(second.object));
    ASSERT_NE(client.clid->systemConfigurations, nullptr);
    EXPECT_EQ(client.clid->systemConfigurations->object, second.object);
    // One generation keeps one configuration: the second call replaced the entry instead of adding
    // to the list.
    EXPECT_EQ(client.clid->systemConfigurations->next, nullptr);
    // No loaded data manager has the identifier 0x77, so the layer cannot tell which generation
    // the object belongs to.
    Element foreign(0x77);
    EXPECT_EQ(ANALYZER_SetConfig(client.clid, SYS_ITEM_SYSCONFIG, u32(reinterpret_cast<uintptr_t>(foreign.object)), 4),
        ZET_E_NOT_FOUND);
    uint32_t answer = 0;
    EXPECT_EQ(ANALYZER_GetConfig(client.clid, 1, &answer, 4), ZET_OK);
    // The plug-in answers with its own identifier, which shows that the request was routed to it.
    EXPECT_EQ(answer, kAnalysis | 1);
    EXPECT_EQ(client.unload(g), ZET_OK);
}

TEST(LayerSignatureFiles, OneSetForThreeLayersOfTwoClientsIsMappedOnce)
{
    TempDir dir;
    // Four characters of header and 60 of filler make the 64 bytes that the entry below declares.
    const std::string file = dir.write("sig.dat", "HXSG" + std::string(60, 'x'));
    const SIGFILE_ENTRY entries[] = {{1, file.c_str(), 64}};
    SIGFILE_SET set {0, 1, entries};
    constexpr uint32_t kMagic = 0x10000020;

    Generation g;
    g.loadKitBase();
    HXT_CONTROL analysis = controlOf({plugin(kAnalysis | 1)});
    HXT_CONTROL actuation = controlOf({plugin(0x00200001)});
    HXT_CONTROL identification = controlOf({plugin(0x00020001)});
    g.loadTestPlugins("HXTPLUG.DLL", &analysis);
    g.loadTestPlugins("HXTPLUGA.DLL", &actuation);
    g.loadTestPlugins("HXTPLUGI.DLL", &identification);

    struct Client {
        SYS_CLID* analyzer = nullptr;
        SYS_CLID* actuator = nullptr;
        SYS_CLID* id = nullptr;
    } clients[2];
    // Every client attaches all three layers to the generation first, because the set is handed to
    // the plug-ins found there.
    for (Client& c : clients) {
        ASSERT_EQ(ANALYZER_Initialize(&c.analyzer), ZET_OK);
        ASSERT_EQ(ACTUATOR_Initialize(&c.actuator), ZET_OK);
        ASSERT_EQ(ID_Initialize(&c.id), ZET_OK);
        ASSERT_EQ(ANALYZER_Update(c.analyzer, kGeneration, g.loader(), 4, 0), ZET_OK);
        ASSERT_EQ(ACTUATOR_Update(c.actuator, kGeneration, g.loader(), 4, 0), ZET_OK);
        ASSERT_EQ(ID_Update(c.id, kGeneration, g.loader(), 4, 0), ZET_OK);
    }
    // Six hand-overs of the same set, each holding a reference, while the file is mapped only
    // once.
    for (Client& c : clients) {
        EXPECT_EQ(ANALYZER_Update(c.analyzer, kMagic, &set, 4, 0), ZET_OK);
        EXPECT_EQ(ACTUATOR_Update(c.actuator, kMagic, &set, 4, 0), ZET_OK);
        EXPECT_EQ(ID_Update(c.id, kMagic, &set, 4, 0), ZET_OK);
    }
    EXPECT_EQ(mappingsOf(file), 1);
    EXPECT_EQ(analysis.plugins[0].updateCalls, 2u);
    EXPECT_EQ(identification.plugins[0].updateCalls, 2u);
    // Five of the six references are dropped through a single layer of one client. The count
    // belongs to the set, not to whoever handed it over, so the mapping survives until the sixth
    // release, which comes from another layer and client.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ANALYZER_FreeFunctionality(clients[0].analyzer, kMagic, nullptr, 0, 0), ZET_OK);
    EXPECT_EQ(mappingsOf(file), 1);
    EXPECT_EQ(ID_FreeFunctionality(clients[1].id, kMagic, nullptr, 0, 0), ZET_OK);
    EXPECT_EQ(mappingsOf(file), 0);
    EXPECT_EQ(ID_FreeFunctionality(clients[1].id, kMagic, nullptr, 0, 0), ZET_E_NOT_FOUND);

    // A set that every plug-in declines keeps no mapping.
    analysis.plugins[0].updateAnswer = ZET_W_NOT_HANDLED;
    EXPECT_EQ(ANALYZER_Update(clients[0].analyzer, kMagic, &set, 4, 0), ZET_W_NOT_HANDLED);
    EXPECT_EQ(mappingsOf(file), 0);
    // A set with a missing file maps nothing.
    const std::string missing = dir.path + "/missing";
    // The first file exists and could be mapped; the second does not. The failed call must not
    // keep the first mapping.
    const SIGFILE_ENTRY broken[] = {{1, file.c_str(), 64}, {2, missing.c_str(), 4}};
    SIGFILE_SET brokenSet {0, 2, broken};
    EXPECT_EQ(ACTUATOR_Update(clients[0].actuator, kMagic, &brokenSet, 4, 0), ZET_E_FAIL);
    EXPECT_EQ(mappingsOf(file), 0);

    for (Client& c : clients) {
        EXPECT_EQ(ANALYZER_FreeFunctionality(c.analyzer, kGeneration, g.loader(), 4, 0), ZET_OK);
        EXPECT_EQ(ACTUATOR_FreeFunctionality(c.actuator, kGeneration, g.loader(), 4, 0), ZET_OK);
        EXPECT_EQ(ID_FreeFunctionality(c.id, kGeneration, g.loader(), 4, 0), ZET_OK);
        EXPECT_EQ(ANALYZER_Finalize(c.analyzer), ZET_OK);
        EXPECT_EQ(ACTUATOR_Finalize(c.actuator), ZET_OK);
        EXPECT_EQ(ID_Finalize(c.id), ZET_OK);
    }
}

TEST(LayerGenerations, ClientsComeAndGoOnSeveralThreads)
{
    Generation g;
    g.loadKitBase();
    // The first plug-in declines and the second accepts, so every analysis walks the chain and
    // still ends in ZET_OK.
    HXT_CONTROL control = controlOf({plugin(kAnalysis | 1, ZET_W_NOT_HANDLED), plugin(kAnalysis | 2, 0)});
    g.loadTestPlugins("HXTPLUG.DLL", &control);
    const uint32_t identifier = g.dataManagerId();
    // It never loads the generation itself, so the shared array can be built and dropped
    // repeatedly while the threads run.
    AnalysisClient keeper; // holds the layer's lock alive across the threads' clients
    std::atomic<int> failures {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            Element element(identifier);
            for (int i = 0; i < 100; ++i) {
                AnalysisClient client;
                // The conditions are checked in order, so a failed load skips the analysis and the
                // unload. Each of the 400 rounds adds at most one failure.
                if (client.load(g) != ZET_OK
                    || ANALYZER_Analyze(client.clid, element.object, 0, 1, 0, 0) != ZET_OK
                    || client.unload(g) != ZET_OK)
                    ++failures;
            }
        });
    }
    // The threads use g and failures by reference, so they have to finish before the count is read
    // and before these locals go away.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}
