/*
 * Exercises the manager against a configuration and a catalog database supplied by the fixture. A
 * pass runs inside the write that triggers it, so tests change a switch and read the results
 * straight afterwards. The captured log is checked as well, since the manager catches rule errors
 * and reports them only there. Small helpers build the rule documents, and start() stores one and
 * returns an initialised manager.
 */
#include "Tivor/PBM/ProductBehaviorManager.h"

#include "Tivor/PDC/ProductDefinitionCatalog.h"

#include "RulesTestFixture.h"
#include "hx/test/LogCapture.h"

#include "Tivor/Configuration/ConcurrentDelegate.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

namespace {

using hx::test::LogCapture;
using hx::test::P0;
using Tivor::ProductBehaviorManager;

// A key holds a separate value in each profile, which the copying test relies on.
constexpr auto P1 = Tivor::Configuration::IConfigurationManager::PROFILE_ON_EXEC;
constexpr auto P2 = Tivor::Configuration::IConfigurationManager::PROFILE_ON_ACCESS;
constexpr auto P4 = Tivor::Configuration::IConfigurationManager::PROFILE_PERMANENT_PROTECTION;

const std::string Av = "protection.av.enable";
const std::string Malware = "protection.url.malware.enable";
const std::string Filtering = "protection.url.filtering.enable";

// Adds the outer elements the factory looks for. An empty argument gives a valid document without
// rules, enough for tests that need only the event handlers.
std::string pbm(const std::string& rules)
{
    return "<pbm><rules>" + rules + "</rules></pbm>";
}

// "if key equals value, set target to value (user mode)"
std::string follow(const std::string& key, const std::string& value, const std::string& target)
{
    // One value serves as both condition and result: follow(Av, "false", Malware) switches Malware
    // off when Av is off and does nothing while Av is on. There is no body element, so the set
    // itself becomes the body.
    return "<if left='" + key + "' op='equal' right='" + value + "'><set name='" + target + "' value='" + value +
           "' mode='user'/></if>";
}

class BehaviorTest : public hx::test::RulesTest {
protected:
    void SetUp() override
    {
        RulesTest::SetUp();
        // All switches start as true, so a rule waiting for false stays idle until a test changes
        // something.
        for (const auto& key : {Av, Malware, Filtering})
            ASSERT_TRUE(configuration->setBool(P0, key, true, false, false));
        pdc.clear();
        // Product 0 is the one named when a test sets no product id, and 5 is the one the id test
        // switches to.
        pdc.loadFromMem("<Catalog><Products><Product id='0' name='Halvex'><M/></Product>"
                        "<Product id='5' name='Five'><M/></Product></Products></Catalog>");
    }
    void TearDown() override { pdc.clear(); }

    // A manager over the fixture's configuration and a catalog database holding rules.
    std::unique_ptr<ProductBehaviorManager> start(const std::string& rules)
    {
        // The rules must be stored before initialize(), which reads them once. The caller has to
        // keep the returned pointer, because destroying the manager ends its subscriptions.
        connectCatalogs();
        storeCatalog(2, rules);
        auto manager = std::make_unique<ProductBehaviorManager>(*configuration, *catalogs);
        EXPECT_TRUE(manager->initialize());
        return manager;
    }

    Tivor::PDC::ProductDefinitionCatalog pdc;
};

TEST_F(BehaviorTest, RuleFixtureLocksAndRestores)
{
    // Av is off before the manager exists, so the lock checked below comes from the first pass
    // inside initialize() and not from a change event.
    ASSERT_TRUE(configuration->setBool(P0, Av, false, false, false));
    LogCapture log("PBM");
    // The set names no mode and therefore locks its key.
    auto manager = start(pbm("<if left='protection.av.enable' op='equal' right='false'><body><set "
                             "name='protection.url.malware.enable' value='false'/></body><else><restore "
                             "name='protection.url.malware.enable'/></else></if>"));
    EXPECT_TRUE(log.contains("DEBUG PBM update trigger keys: protection.av.enable, "));
    EXPECT_TRUE(configuration->isLocked(P0, Malware));
    EXPECT_FALSE(configuration->getBool(P0, Malware, false));
    EXPECT_TRUE(log.contains("DEBUG Updated product name to value Halvex"));
    EXPECT_EQ(configuration->getString(P0, "product.name", false), "Halvex");

    // Turning Av on takes the else branch, whose restore must remove the lock and bring back the
    // true written in SetUp().
    ASSERT_TRUE(configuration->setBool(P0, Av, true, false, false));
    EXPECT_FALSE(configuration->isLocked(P0, Malware));
    EXPECT_TRUE(configuration->getBool(P0, Malware, false));

    log.clear();
    // False here means that this call did nothing, not that the manager has stopped working.
    EXPECT_FALSE(manager->initialize());
    EXPECT_TRUE(log.contains("WARN Product Behavior Manager already initialized"));
}

TEST_F(BehaviorTest, ChainOfTriggerKeysRunsOnePassPerKey)
{
    // Filtering is only written, never compared, so it is not among the trigger keys.
    auto manager = start(pbm(follow(Av, "false", Malware) + follow(Malware, "false", Filtering)));
    EXPECT_EQ(manager->triggerKeys(), (std::set<std::string>{Av, Malware}));
    LogCapture log("PBM");
    // Pass one: Av is false, so Malware becomes false, which is a trigger and requests another
    // pass; the second rule then turns Filtering off. Pass two finds nothing new. That makes two
    // evaluations of the Av condition.
    ASSERT_TRUE(configuration->setBool(P0, Av, false, false, false));
    EXPECT_FALSE(configuration->getBool(P0, Filtering, false));
    EXPECT_EQ(log.count("TRACE IF " + Av + "("), 2u);
    // The set of changed keys lasts across both passes, so a second notification for Malware would
    // have thrown. No error means that writing false again in pass two raised none.
    EXPECT_FALSE(log.contains("Error while runing rules"));
}

TEST_F(BehaviorTest, KeyChangedTwiceEndsThePass)
{
    // The first rule reverses the change that triggers it: Av goes to false, the rule sets it to
    // true, and this second change of Av within one transaction throws.
    auto manager = start(pbm("<if left='" + Av + "' op='equal' right='false'><set name='" + Av +
                             "' value='true' mode='user'/></if>" + follow(Av, "true", Filtering)));
    // Av was true during the first pass, so the second rule has already run. Filtering is set to
    // false by hand so that another run of that rule would show.
    ASSERT_TRUE(configuration->setBool(P0, Filtering, false, false, false));
    LogCapture log("PBM");
    ASSERT_TRUE(configuration->setBool(P0, Av, false, false, false));
    // The write that led to the exception is not undone: Av keeps the value the rule gave it.
    EXPECT_TRUE(configuration->getBool(P0, Av, false));
    EXPECT_TRUE(log.contains("ERROR Error while runing rules: \"Config key: \"" + Av +
                             "\" updated twice during one transaction\" exeption type : "));
    // The rule after the failing one did not run in that pass.
    EXPECT_FALSE(configuration->getBool(P0, Filtering, false));
}

TEST_F(BehaviorTest, WriterOnAnotherThreadFoldsIn)
{
    auto manager = start(pbm(follow(Av, "false", Filtering) + follow(Malware, "false", "product.managed")));
    // Starts as true, so the false expected at the end has to come from the second rule.
    ASSERT_TRUE(configuration->setBool(P0, "product.managed", true, false, false));

    // While the pass writes Filtering, another thread changes the trigger key Malware: its
    // write must return at once (no deadlock, no error) and the pass after must see it.
    std::future<bool> other;
    const auto onChange = [&](const std::string& key) {
        // The key is compared first for a reason: the other thread's change of Malware also
        // arrives here and must not touch the future while it is being assigned. The valid() check
        // keeps a later write of Filtering from starting a second thread.
        if (key == Filtering && !other.valid()) {
            other = std::async(std::launch::async,
                               [&] { return configuration->setBool(P0, Malware, false, false, false); });
            // Holds the pass inside its write of Filtering until the other write has returned. If
            // that write had to wait for the pass, neither could go on and this would time out.
            ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        }
    };
    struct Listener {
        std::function<void(const std::string&)> call;
        void onChanged(const std::string& key) { call(key); }
    } listener{onChange};
    // The listener must not hold up the other thread's notification either.
    using ListenerDelegate = Tivor::ConcurrentDelegate<Listener, const std::string>;
    configuration->configChanged += ListenerDelegate(&listener, &Listener::onChanged);
    LogCapture log("PBM");
    ASSERT_TRUE(configuration->setBool(P0, Av, false, false, false));
    // The listener is a local object, so it must be unsubscribed before it goes out of scope.
    configuration->configChanged -= ListenerDelegate(&listener, &Listener::onChanged);

    ASSERT_TRUE(other.valid());
    EXPECT_TRUE(other.get());
    // Malware was changed by a thread other than the one running the pass, so it must lead to a
    // further pass and not to the error for a key updated twice.
    EXPECT_FALSE(log.contains("Error while runing rules"));
    EXPECT_FALSE(configuration->getBool(P0, "product.managed", false));
}

TEST_F(BehaviorTest, ProductIdNamesTheProduct)
{
    // With no rules there are no trigger keys, so a change of product.id reaches the name update
    // in onConfigChanged().
    auto manager = start(pbm(""));
    LogCapture log("PBM");
    ASSERT_TRUE(configuration->setUInt64(P0, "product.id", 5, false, false));
    EXPECT_EQ(configuration->getString(P0, "product.name", false), "Five");
    EXPECT_TRUE(log.contains("DEBUG Updated product name to value Five"));
    // The catalog has no product 9; the name must become empty and not stay at Five.
    ASSERT_TRUE(configuration->setUInt64(P0, "product.id", 9, false, false));
    EXPECT_EQ(configuration->getString(P0, "product.name", false), "");
}

TEST_F(BehaviorTest, PermanentProtectionIsCopied)
{
    auto manager = start(pbm(""));
    LogCapture log("PBM");
    ASSERT_TRUE(configuration->setBool(P4, "engine.fs.detect.pup.enable", false, false, false));
    EXPECT_FALSE(configuration->getBool(P2, "engine.fs.detect.pup.enable", false));
    EXPECT_FALSE(configuration->getBool(P1, "engine.fs.detect.pup.enable", false));
    EXPECT_TRUE(log.contains("INFO PBM RULE: permanent_protection profile rule: engine.fs.detect.pup.enable"));

    // The depth is a number and takes the other branch of the handler; the 3 has to arrive in both
    // target profiles.
    ASSERT_TRUE(configuration->setUInt64(P4, "engine.fs.analyze.archive.max.depth.level", 3, false, false));
    EXPECT_EQ(configuration->getUInt64(P2, "engine.fs.analyze.archive.max.depth.level", false), 3u);
    EXPECT_EQ(configuration->getUInt64(P1, "engine.fs.analyze.archive.max.depth.level", false), 3u);

    // A change in on_access is not copied anywhere.
    ASSERT_TRUE(configuration->setBool(P2, "engine.fs.detect.pup.enable", true, false, false));
    // Still the false copied earlier, although on_access now holds true.
    EXPECT_FALSE(configuration->getBool(P1, "engine.fs.detect.pup.enable", false));
}

// The catalog an installation ships: the switches a user sees decide the interception keys and
// lock them, from the first pass and on every later change of a switch.
TEST_F(BehaviorTest, ShippedRulesDriveAndLockTheInterceptionKeys)
{
    const std::string File = "interception.file.enable";
    const std::string Process = "interception.process.enable";
    const std::string Network = "interception.network.enable";
    // Capturing starts before the manager does, so the final check for errors covers the first
    // pass as well as every row.
    LogCapture log("PBM");
    auto manager = start(hx::test::readFile(hx::test::sourceDir() + "/install/catalogs/behaviour_rules.xml"));
    ASSERT_TRUE(manager->isInitialized());
    // The interception keys are results of the rules and not conditions, so they are absent here.
    EXPECT_EQ(manager->triggerKeys(), (std::set<std::string>{Av, Filtering, Malware}));
    // The three switches are still true from SetUp(), so the first pass alone must have turned
    // these keys on and locked them.
    for (const auto& key : {File, Process, Network}) {
        EXPECT_TRUE(configuration->isLocked(P0, key)) << key;
        EXPECT_TRUE(configuration->getBool(P0, key, false)) << key;
    }

    struct Case {
        bool av, malware, filtering;
        bool fileAndProcess, network;
    };
    // In each row the file and process keys follow av, while network is on if malware or filtering
    // is. With av alone on, for instance, file and process are on and network is off.
    const Case cases[] = {
        {false, true, true, false, true},  {true, true, true, true, true},    {true, false, true, true, true},
        {true, false, false, true, false}, {false, false, false, false, false}, {false, true, false, false, true},
        {true, true, false, true, true},
    };
    for (const Case& c : cases) {
        const std::string name = "av=" + std::to_string(c.av) + " malware=" + std::to_string(c.malware) +
                                 " filtering=" + std::to_string(c.filtering);
        // Each write that changes a switch runs its own transaction, so the rules pass through
        // states between two rows; only the state after the third write is checked.
        ASSERT_TRUE(configuration->setBool(P0, Av, c.av, false, false)) << name;
        ASSERT_TRUE(configuration->setBool(P0, Malware, c.malware, false, false)) << name;
        ASSERT_TRUE(configuration->setBool(P0, Filtering, c.filtering, false, false)) << name;
        EXPECT_EQ(configuration->getBool(P0, File, false), c.fileAndProcess) << name;
        EXPECT_EQ(configuration->getBool(P0, Process, false), c.fileAndProcess) << name;
        EXPECT_EQ(configuration->getBool(P0, Network, false), c.network) << name;
        // A client's write does not undo what the switch decided.
        configuration->setBool(P0, File, !c.fileAndProcess, false, false);
        // The result of the write above is left unchecked on purpose: whether it is refused or
        // not, the locked key has to keep its value.
        EXPECT_EQ(configuration->getBool(P0, File, false), c.fileAndProcess) << name;
    }
    EXPECT_EQ(log.matching("ERROR"), std::vector<std::string>{});
}

TEST_F(BehaviorTest, NoRulesDocumentFailsInitialize)
{
    struct Case {
        const char* name;
        bool database;
        std::string rules;
        std::vector<std::string> messages;
    };
    // The first two cases end in a Xerces exception, for empty and for broken text, and are logged
    // without a reason. The unknown element makes create() throw a standard exception, whose text
    // is added to the message.
    const std::vector<Case> cases = {
        {"no database", false, "",
         {"ERROR XML Catalog DB is not available", "ERROR PBM XML is not available",
          "ERROR Product Behavior Manager was not initialized"}},
        {"not well-formed", true, "<pbm><rules>", {"ERROR Product Behavior Manager was not initialized"}},
        {"unknown element", true, pbm("<unset/>"),
         {"ERROR Product Behavior Manager was not initialized exeption: bad_function_call"}},
    };
    // The store's default database lies in a data folder of this test.
    ::setenv("APP_DATAPATH", dir.path().c_str(), 1);
    for (const auto& c : cases) {
        Tivor::XMLCatalog::XMLCatalogStorage store(*storage);
        if (c.database) {
            const std::string db = dir / (std::string(c.name) + ".db");
            ASSERT_TRUE(store.createEmptyDb(db.c_str()));
            ASSERT_TRUE(store.connectDb(db.c_str()));
            ASSERT_TRUE(store.addXMLCatalogFromBuffer(2, reinterpret_cast<const unsigned char*>(c.rules.data()),
                                                      static_cast<int>(c.rules.size())));
        }
        // Built directly, because start() expects initialize() to succeed.
        ProductBehaviorManager manager(*configuration, store);
        LogCapture log("PBM");
        EXPECT_FALSE(manager.initialize()) << c.name;
        for (const auto& m : c.messages)
            EXPECT_TRUE(log.contains(m)) << c.name << ": " << m;
        // The name is updated only after the rules have been parsed, so a missing line shows that
        // initialize() stopped before that step.
        EXPECT_FALSE(log.contains("Updated product name")) << c.name;
    }
}

} // namespace
