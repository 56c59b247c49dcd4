// The feature over its real parts: the URL input, a web proxy manager running a stand-in
// proxy program with its commands recorded, and a firewall manager over a back-end that
// only counts, so no test touches the host's packet filter.

#include "Tivor/Features/URLInterception.h"

#include "Tivor/Base/Logger.h"
#include "DecisionFixture.h"
#include "Tivor/AutoDiag/AutoDiagnostics.h"
#include "Tivor/ChildsWatcher/ChildsWatcher.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/Decisions/ActionController.h"
#include "Tivor/ProcessFake/FakeProcessRunner.h"

#include "UnloadedClassification.h"
#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using Tivor::Configuration::IConfigurationManager;
using Tivor::Features::URLInterception;

// Counts into an integer owned by the fixture, because the firewall manager creates its back-end
// through a factory and the test has no handle on the object. Two calls of applyRules() make the
// count 2 and rulesState() 1; clearRules() sets both to 0. Rebuilding is not counted.
class CountingFirewall : public Tivor::IFirewall {
public:
    explicit CountingFirewall(int& applied) : _applied(applied) {}
    int32_t rulesState() override { return _applied > 0 ? 1 : 0; }
    void clearRules() override { _applied = 0; }
    bool applyRules() override
    {
        ++_applied;
        return true;
    }
    bool rebuildRules() override { return true; }
    bool checkExternalRules() override { return false; }

private:
    int& _applied;
};

// Fixture that supplies the feature's collaborators; each test builds its own URLInterception as a
// local, so it is destroyed before the members it refers to. The four flags in those constructor
// calls are, in order, noAclServer, noFwManager, noSquid and safeMode. By default URL filtering is
// on and malware protection is off.
class URLInterceptionFeature : public ::testing::Test {
protected:
    URLInterceptionFeature() : diagnostics(configuration, Tivor::Logger::instance())
    {
        hx::test::writeFile(dir / "squid.conf",
                            "http_port 127.0.0.1:3128 transparent\nhttps_port 127.0.0.1:3129 transparent\n"
                            "acl whitelist dstdomain .tivor.example\n",
                            0644);
        // Stands in for the proxy: it runs until it is killed.
        hx::test::writeFile(dir / "proxy", "#!/bin/sh\nexec sleep 60\n", 0755);
        setUrlKeys(true, false);
        configuration.setBool(IConfigurationManager::PROFILE_DEFAULT, Tivor::Configuration::interception_network_enable,
                              true, true, false);
    }

    URLInterception::Collaborators collaborators()
    {
        URLInterception::Collaborators result;
        result.diagnostics = &diagnostics;
        result.runner = &runner;
        // Called when initialize() creates the manager, not when collaborators() runs. A test may
        // therefore change startupGrace up to that point.
        result.squidSettings = [this] {
            Tivor::URLInterceptManagers::SquidManager::Settings settings;
            settings.program = dir / "proxy";
            settings.configuration = dir / "squid.conf";
            settings.pidFile = dir / "squid.pid";
            settings.startupGrace = startupGrace;
            // No waiting on stop or between rereads keeps the tests short; only the startup grace
            // matters to them.
            settings.stopGrace = std::chrono::milliseconds(0);
            settings.reconfigurePause = std::chrono::milliseconds(0);
            return settings;
        };
        result.firewall.makeFirewall = [this](bool) { return std::make_unique<CountingFirewall>(applied); };
        result.firewall.vpnSupported = [] { return false; };
        return result;
    }

    // Two separate writes, so one call can raise more than one change event, and the feature has
    // to cope with repeated requests to start.
    void setUrlKeys(bool filtering, bool malware)
    {
        configuration.setBool(IConfigurationManager::PROFILE_DEFAULT, Tivor::Configuration::protection_url_filtering_enable,
                              filtering, true, false);
        configuration.setBool(IConfigurationManager::PROFILE_DEFAULT, Tivor::Configuration::protection_url_malware_enable,
                              malware, true, false);
    }

    Tivor::ModuleStatus status(const std::string& module)
    {
        Tivor::ModuleStatus result;
        EXPECT_TRUE(diagnostics.getModuleStatus(module, result)) << module;
        return result;
    }

    hx::test::TempDir dir;
    Tivor::Testing::DecisionFixture world;
    // Works on the decision fixture's own configuration, not on the one below, so setUrlKeys()
    // affects the feature only. It needs world to be constructed before it.
    Tivor::Intercept::ActionController controller{*world.engine, world.configuration()};
    // Has to stay above diagnostics, which the constructor builds from it.
    Tivor::Configuration::ConfigurationManager configuration{Tivor::SecretStore::instance()};
    Tivor::AutoDiagnostics diagnostics;
    Tivor::ChildsWatcher watcher;
    Tivor::Testing::UnloadedClassification classification{configuration};
    Tivor::Process::FakeProcessRunner runner;
    int applied = 0;
    // How long a started proxy must stay up before its start counts.
    std::chrono::milliseconds startupGrace{100};
    hx::test::LogCapture log{"url_intr"};
    hx::test::LogCapture squidLog{"squid"};
};

TEST_F(URLInterceptionFeature, StartsItsPartsInOrderAndStopsThemInReverse)
{
    URLInterception feature(false, false, false, false, configuration, watcher, classification.client, collaborators());
    // Nothing is initialized yet, so the feature's own fallback answers instead of a manager.
    EXPECT_EQ(status("Squid").message, "Failed to start Squid");
    ASSERT_TRUE(feature.initialize(&controller));
    EXPECT_TRUE(feature.initialize(&controller));
    EXPECT_EQ(log.count("TRACE Skip initializing already initialized interception"), 1u);
    EXPECT_EQ(log.count("INFO Creating SolvarSDK connection."), 1u);

    ASSERT_TRUE(feature.start());
    EXPECT_TRUE(feature.start());
    // Compares the complete list of debug lines, so a new debug message in start() has to be added
    // here as well.
    EXPECT_EQ(log.matching("DEBUG "), (std::vector<std::string>{"DEBUG Starting SquidManager",
                                                                 "DEBUG Initializing FirewallManager",
                                                                 "DEBUG Starting ACL Server",
                                                                 "DEBUG Skip starting already running url interception"}));
    EXPECT_TRUE(squidLog.contains("INFO Squid started with PID "));
    EXPECT_TRUE(status("Squid").status);
    EXPECT_GT(applied, 0) << "the proxy runs: the rules are in force";
    // The classification client has no library yet, so the module is not working.
    const Tivor::ModuleStatus filtering = status("URLFilteringModule");
    EXPECT_FALSE(filtering.status);
    EXPECT_EQ(filtering.error, Tivor::MODULE_STATUS_URL_FILTERING_IMPROPER);
    const Tivor::ModuleStatus protection = status("URLProtectionModule");
    // The malware switch is off, which is why this module shows no error although it depends on
    // the same unloaded client as the one above.
    EXPECT_FALSE(protection.status);
    EXPECT_EQ(protection.error, Tivor::MODULE_STATUS_WORKING) << "disabled: no error";

    feature.setProxyOutgoingAddress("127.0.0.2", false);
    EXPECT_NE(hx::test::readFile(dir / "squid.conf").find("\ntcp_outgoing_address 127.0.0.2\n"), std::string::npos);

    // Drops the lines of the start, so that the list below holds the stop sequence alone.
    log.clear();
    ASSERT_TRUE(feature.stop());
    EXPECT_TRUE(feature.stop());
    EXPECT_EQ(log.matching("DEBUG S"), (std::vector<std::string>{"DEBUG Stopping ACL Server", "DEBUG Stopping FirewallManager",
                                                     "DEBUG Stopping SquidManager",
                                                     "DEBUG Skip stopping already stoped url interception"}));
    EXPECT_TRUE(squidLog.contains("INFO Squid stopped"));
    EXPECT_FALSE(status("Squid").status);
    // Stopping the firewall manager has cleared the rules, which puts the shared count back to 0.
    EXPECT_EQ(applied, 0);
    EXPECT_TRUE(feature.deinitialize());
    EXPECT_EQ(status("Squid").message, "Failed to start Squid") << "asked of the feature once the manager is gone";
}

TEST_F(URLInterceptionFeature, WithoutTheProxyTheFirewallGetsNoPortsAndNothingWorks)
{
    // Only the firewall manager is created here, and both ports handed to it stay 0.
    URLInterception feature(true, false, true, false, configuration, watcher, classification.client, collaborators());
    ASSERT_TRUE(feature.initialize(&controller));
    EXPECT_TRUE(log.contains("DEBUG Skip initializing SquidManager, no SquidManager requested"));
    // The start succeeds although nothing can work: missing parts show in the module status, not
    // in this result.
    ASSERT_TRUE(feature.start());
    EXPECT_EQ(applied, 0) << "no proxy runs, so no rule sends traffic to it";
    EXPECT_FALSE(status("Squid").status);
    EXPECT_FALSE(status("URLFilteringModule").status);
    // No command at all was run, so the proxy program was not even asked to check a file.
    EXPECT_TRUE(runner.argvs().empty());
    EXPECT_TRUE(feature.stop());
}

TEST_F(URLInterceptionFeature, BothKeysOffSkipStartingUntilOneIsSwitchedOn)
{
    setUrlKeys(false, false);
    // With all three parts left out, a start does nothing but mark the feature as running, so this
    // test is about the switches alone.
    URLInterception feature(true, true, true, false, configuration, watcher, classification.client, collaborators());
    ASSERT_TRUE(feature.initialize(&controller));
    EXPECT_FALSE(feature.start());
    EXPECT_TRUE(log.contains("INFO Skip starting url interception, no url feature enabled"));
    EXPECT_FALSE(feature.isRunning());
    setUrlKeys(false, true);
    // Polled, because the change only wakes the starter thread, which sets the state at its own
    // pace.
    EXPECT_TRUE(hx::test::eventually([&] { return feature.isRunning(); }, std::chrono::seconds(10)));
    setUrlKeys(false, false);
    EXPECT_TRUE(feature.isRunning()) << "switching both off leaves it running";
}

// A client that switches a protection on is answered at once: the proxy's start, which waits
// out its grace period, runs on the feature's own thread. The grace here is long enough that a
// change that waited for the start would find the feature running when it returns.
TEST_F(URLInterceptionFeature, SwitchingAProtectionOnReturnsBeforeTheProxysStartEnds)
{
    setUrlKeys(false, false);
    // Must be set before initialize(), which reads it through the settings callback.
    startupGrace = std::chrono::milliseconds(2000);
    URLInterception feature(true, true, false, false, configuration, watcher, classification.client, collaborators());
    ASSERT_TRUE(feature.initialize(&controller));
    setUrlKeys(true, false);
    // The running flag is set as the last step of start(), after the proxy's two-second grace, so
    // it is still false if the change returned at once.
    EXPECT_FALSE(feature.isRunning()) << "the change waited for the proxy's start";
    ASSERT_TRUE(hx::test::eventually([&] { return feature.isRunning(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(squidLog.contains("INFO Squid started with PID "));
    // Further change events may have asked for another start, but that one finds the feature
    // running and returns before this line is logged.
    EXPECT_EQ(log.count("DEBUG Starting SquidManager"), 1u);
    EXPECT_TRUE(feature.stop());
}

// A stop while a switch's start is under way waits for that start, so no proxy is left running
// behind a stopped feature.
TEST_F(URLInterceptionFeature, AStopDuringASwitchsStartLeavesNothingRunning)
{
    setUrlKeys(false, false);
    startupGrace = std::chrono::milliseconds(500);
    {
        URLInterception feature(true, true, false, false, configuration, watcher, classification.client,
                                collaborators());
        ASSERT_TRUE(feature.initialize(&controller));
        setUrlKeys(true, false);
        // This line is logged just before the proxy's start is called, so the stop below arrives
        // while the 500 ms grace is being waited out.
        ASSERT_TRUE(hx::test::eventually([&] { return log.contains("DEBUG Starting SquidManager"); },
                                         std::chrono::seconds(10)));
        // Joins the starter thread first and only then looks at the running flag. Looking earlier
        // could find it still false, skip the stop, and let the start finish behind it.
        EXPECT_TRUE(feature.stop());
        EXPECT_FALSE(feature.isRunning());
        EXPECT_FALSE(status("Squid").status);
        EXPECT_TRUE(squidLog.contains("INFO Squid stopped")) << "the start ended before the stop went on";

        // A stopped feature follows no switch: the service stops it on its way down, before the
        // parts a start would use are gone.
        setUrlKeys(false, false);
        // This would normally ask for a start, but stop() has ended the following of switches, so
        // the request is dropped before a thread is created.
        setUrlKeys(true, false);
    }
    // Counted after the feature's destructor, which joins a remaining starter thread, so a late
    // second start would be included.
    EXPECT_EQ(log.count("DEBUG Starting SquidManager"), 1u);
}

TEST_F(URLInterceptionFeature, AProxyConfigurationWithoutPortsLeavesItUninitialized)
{
    // Without the two port lines, creating the manager ends in an exception; initialize() logs its
    // text as the error and returns false.
    hx::test::writeFile(dir / "squid.conf", "acl whitelist dstdomain .tivor.example\n", 0644);
    URLInterception feature(true, true, false, false, configuration, watcher, classification.client, collaborators());
    EXPECT_FALSE(feature.initialize(&controller));
    EXPECT_TRUE(log.contains("ERROR Failed to retrieve http port"));
    EXPECT_FALSE(feature.isInitialized());
}

TEST_F(URLInterceptionFeature, SafeModeCreatesAndStartsNothing)
{
    URLInterception feature(false, false, false, true, configuration, watcher, classification.client, collaborators());
    EXPECT_FALSE(feature.initialize(&controller));
    // URL filtering is switched on in this fixture, so it is safe mode that refuses the start and
    // not a missing switch.
    EXPECT_FALSE(feature.start());
    EXPECT_TRUE(log.contains("Skip initializing url interception, safe mode enabled"));
    EXPECT_TRUE(log.contains("INFO Skip starting url interception, safe mode enabled"));
    // No line from the proxy manager's logger: initialize() returned before creating one.
    EXPECT_TRUE(squidLog.lines().empty());
}

} // namespace
