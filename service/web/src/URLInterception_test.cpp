/*
 * Exercises the URL interception feature in-process, without a running web proxy or a real packet
 * filter. One test puts a firewall manager with a counting back-end into the feature and reads
 * from captured log lines and the build count what an update and a restart do. Another takes the
 * feature through initialize, start, stop and deinitialize while a pid watcher notifies it. The
 * last reads the two URL status getters as their switches go on and off. Each test builds its own
 * configuration and watcher and declares them before the feature, so they outlive it.
 */
#include "Tivor/Features/URLInterception.h"

#include "DecisionFixture.h"
#include "Tivor/ChildsWatcher/ChildsWatcher.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/Decisions/ActionController.h"
#include "Tivor/Firewall/FirewallManager.h"

#include "UnloadedClassification.h"
#include "hx/test/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace Tivor::Features {

class URLInterceptionPeer {
public:
    // Takes ownership of the manager and replaces whatever the feature held, so a test can have
    // one without calling initialize().
    static void hold(URLInterception& feature, std::unique_ptr<FirewallManager> manager)
    {
        feature._firewallManager = std::move(manager);
    }
};

} // namespace Tivor::Features

namespace {

using Tivor::Features::URLInterception;
using Tivor::Features::URLInterceptionPeer;

// Counts the back-ends built; rules are never in force.
class CountingFirewall : public Tivor::IFirewall {
public:
    int32_t rulesState() override { return 0; }
    void clearRules() override {}
    bool applyRules() override { return false; }
    bool rebuildRules() override { return true; }
    bool checkExternalRules() override { return false; }
};

TEST(URLInterception, PassesRoutingChangesAndRestartsToItsFirewallManager)
{
    hx::test::LogCapture feature("url_intr");
    // Two captures keep the feature's lines apart from the manager's, so each side of a call can
    // be checked on its own.
    hx::test::LogCapture firewall("fw_mngr");
    // Outlives the feature, whose manager is subscribed to it.
    Tivor::Configuration::ConfigurationManager configuration{Tivor::SecretStore::instance()};
    Tivor::ChildsWatcher watcher;
    Tivor::Testing::UnloadedClassification classification(configuration);
    // Declared before the feature, because the factory below captures it by reference and the
    // manager held by the feature may still call that factory.
    int built = 0;
    URLInterception interception(false, false, false, false, configuration, watcher, classification.client, {});

    // No manager yet: nothing happens.
    interception.updateFirewallState();
    interception.restartFirewallManager();
    EXPECT_TRUE(feature.lines().empty());
    EXPECT_TRUE(firewall.lines().empty());

    Tivor::FirewallManager::Collaborators collaborators;
    collaborators.makeFirewall = [&](bool) -> std::unique_ptr<Tivor::IFirewall> {
        ++built;
        return std::make_unique<CountingFirewall>();
    };
    collaborators.vpnSupported = [] { return false; };
    URLInterceptionPeer::hold(interception, std::make_unique<Tivor::FirewallManager>(3129, 3128, configuration, collaborators));

    interception.updateFirewallState();
    EXPECT_EQ(feature.count("DEBUG Updating FirewallManager state"), 1u);
    // The call did reach the manager, but holding one builds no back-end: the factory first runs
    // in the restart below.
    EXPECT_TRUE(firewall.contains("WARN Firewall not initialized, skipping updating state."));

    interception.restartFirewallManager();
    // Compares the whole list, so order and number both count: the update's line from before, then
    // stop ahead of initialize. An extra or swapped line fails.
    EXPECT_EQ(feature.matching("FirewallManager"),
              (std::vector<std::string>{"DEBUG Updating FirewallManager state", "DEBUG Stopping FirewallManager",
                                        "DEBUG Initializing FirewallManager"}));
    EXPECT_TRUE(firewall.contains("DEBUG Firewall deinitialized"));
    EXPECT_EQ(built, 1);
    interception.restartFirewallManager();
    // Each restart builds a fresh back-end instead of reusing the last: 0 before the first, then
    // 1, then 2.
    EXPECT_EQ(built, 2);
}

} // namespace

namespace {

TEST(URLInterception, MakesTheInputAndFeedsItTheTrustedPids)
{
    Tivor::Testing::DecisionFixture world;
    Tivor::Intercept::ActionController controller(*world.engine, world.configuration());
    hx::test::LogCapture log("url_intr");
    Tivor::Configuration::ConfigurationManager configuration{Tivor::SecretStore::instance()};
    Tivor::ChildsWatcher watcher;
    Tivor::Testing::UnloadedClassification classification(configuration);
    {
        // Neither the web proxy nor the firewall: the host's own tables stay untouched.
        URLInterception feature(false, true, true, false, configuration, watcher, classification.client, {});
        ASSERT_TRUE(feature.initialize(&controller));
        // Two pids go in, so the line must say "2 pids."; this shows that initialize() alone
        // subscribes the input, before start().
        watcher.pidsChanged.notify(nullptr, Tivor::PIDVec{4, 9});
        EXPECT_TRUE(log.contains("INFO Updating trusted pid list: 2 pids."));
        EXPECT_TRUE(feature.start());
        EXPECT_TRUE(log.contains("INFO Starting ACLServer"));
        EXPECT_TRUE(feature.stop());
        EXPECT_TRUE(log.contains("INFO Stopping ACLServer"));
        EXPECT_TRUE(feature.deinitialize());
        // Drops the line logged for {4, 9}; otherwise the count of 0 below would fail even with
        // the input unsubscribed.
        log.clear();
        watcher.pidsChanged.notify(nullptr, Tivor::PIDVec{4});
        EXPECT_EQ(log.count("Updating trusted pid list"), 0u);

        // A feature deleted while initialized unsubscribes its input too.
        ASSERT_TRUE(feature.initialize(&controller));
    }
    // An input still subscribed here would be called after its feature is gone. The log was last
    // cleared before the previous notification, so the 0 covers both.
    watcher.pidsChanged.notify(nullptr, Tivor::PIDVec{4});
    EXPECT_EQ(log.count("Updating trusted pid list"), 0u);
}

// Without a running web proxy an enabled URL protection never works; a disabled one is
// reported with no error.
TEST(URLInterception, URLStatusesAreImproperWhileEnabled)
{
    using Tivor::Configuration::IConfigurationManager;
    Tivor::Configuration::ConfigurationManager configuration{Tivor::SecretStore::instance()};
    Tivor::ChildsWatcher watcher;
    Tivor::Testing::UnloadedClassification classification(configuration);
    URLInterception feature(false, false, false, false, configuration, watcher, classification.client, {});
    struct Row {
        std::string key;
        // A pointer to member lets one loop body check both getters.
        bool (URLInterception::*status)(Tivor::ModuleStatus&);
        const char* message;
        int32_t code;
    };
    for (const Row& row : {Row{Tivor::Configuration::protection_url_filtering_enable,
                               &URLInterception::getURLFilteringStatus, "URL Filtering has impropriate state.",
                               0x40000001},
                           Row{Tivor::Configuration::protection_url_malware_enable,
                               &URLInterception::getURLProtectionStatus, "URL Protection has impropriate state.",
                               0x40000002}}) {
        for (const bool enabled : {true, false}) {
            SCOPED_TRACE(row.key + (enabled ? " on" : " off"));
            // The feature was built before this write, so the getter has to follow the switch's
            // current value. ASSERT stops the test, as the checks below mean nothing if the write
            // failed.
            ASSERT_TRUE(configuration.setBool(IConfigurationManager::PROFILE_DEFAULT, row.key, enabled, false, false));
            Tivor::ModuleStatus status;
            // Starts as true so that the false expected below must have been written by the
            // getter.
            status.status = true;
            // The getter returns true in all four cases, though the state is false: the return
            // value does not tell whether the protection works.
            EXPECT_TRUE((feature.*row.status)(status));
            EXPECT_FALSE(status.status);
            // For filtering, on gives 0x40000001 with its message, off gives 0 and an empty text;
            // the state is false both times, so only these two fields tell the cases apart.
            EXPECT_EQ(status.error, enabled ? row.code : 0);
            EXPECT_EQ(status.message, enabled ? row.message : "");
        }
    }
}

} // namespace
