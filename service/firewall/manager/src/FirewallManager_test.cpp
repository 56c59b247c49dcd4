/*
 * Runs the real FirewallManager against a fake back-end and checks what it decides, calls and
 * logs. Each test works on a ManagerRig, whose Script both steers the fake and records the calls
 * it gets, so a test can change an answer between two steps. Inputs reach the manager through its
 * callbacks: Squid's state as a posted status event, settings through the configuration's change
 * signal. The tests look at the results right after each input, so they rely on both being
 * delivered before the call returns.
 */
#include "Tivor/Firewall/FirewallManager.h"

#include "Tivor/Base/Logger.h"
#include "Tivor/AutoDiag/AutoDiagnostics.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Base/SecretStore.h"

#include "hx/test/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Tivor::FirewallManager;
using Tivor::IFirewall;
using Tivor::Configuration::ConfigurationManager;
using Tivor::Configuration::IConfigurationManager;
constexpr auto P0 = IConfigurationManager::PROFILE_DEFAULT;

// What the fake back-end was asked and what it answers.
struct Script {
    std::vector<std::string> calls;
    bool external = false;  // checkExternalRules
    // Also becomes inForce when applyRules runs, so a failed apply leaves the fake with no rules.
    bool applySucceeds = true;
    bool inForce = false;   // rulesState is 3 while true
    int refusedOption = 0;  // a code setOption refuses
    // The HTTP ports the back-end held at its last rebuildRules; empty until then.
    std::vector<uint16_t> httpPorts;
    // One entry for each factory call, added before a scripted throw, so failed builds are listed
    // too.
    std::vector<bool> vpnModes;
    bool throwOnBuild = false;
};

// Keeps its record in the Script because the manager owns and destroys the back-end, while the
// Script stays with the rig and can be read after deinitialize.
class RecordingFirewall : public IFirewall {
public:
    explicit RecordingFirewall(Script& script) : _script(script) {}
    int32_t rulesState() override
    {
        _script.calls.push_back("rulesState");
        return _script.inForce ? 3 : 0;
    }
    void clearRules() override
    {
        _script.calls.push_back("clearRules");
        _script.inForce = false;
    }
    bool applyRules() override
    {
        _script.calls.push_back("applyRules");
        _script.inForce = _script.applySucceeds;
        return _script.applySucceeds;
    }
    bool rebuildRules() override
    {
        _script.calls.push_back("rebuildRules");
        // ports[0] is the HTTP list that IFirewall::setOption stored; copying it here shows what
        // had been set before the rebuild.
        _script.httpPorts = ports[0];
        return true;
    }
    bool checkExternalRules() override
    {
        _script.calls.push_back("checkExternalRules");
        return _script.external;
    }
    // Leaves no entry in calls, so the call lists compared in the tests show only the other
    // methods. Options not refused go through the real IFirewall::setOption, type checks included.
    bool setOption(const Poco::Any& value, Tivor::FirewallOption option) override
    {
        if (option == _script.refusedOption)
            return false;
        return IFirewall::setOption(value, option);
    }

private:
    Script& _script;
};

// A manager over the recording back-end and a configuration of its own, interception on.
struct ManagerRig {
    ConfigurationManager configuration{Tivor::SecretStore::instance()};
    Script script;
    hx::test::LogCapture log{"fw_mngr"};
    // Declared last so that it is destroyed first: its destructor still unsubscribes from
    // configuration, and the back-end it owns refers to script.
    std::unique_ptr<FirewallManager> manager;

    explicit ManagerRig(bool vpnSupported = false)
    {
        configuration.setBool(P0, Tivor::Configuration::interception_network_enable, true, false, false);
        configuration.setBool(P0, Tivor::Configuration::protection_url_filtering_enable, true, false, false);
        configuration.setBool(P0, Tivor::Configuration::protection_url_malware_enable, true, false, false);
        FirewallManager::Collaborators collaborators;
        // Captures the rig by address, so a ManagerRig must stay where it was built.
        collaborators.makeFirewall = [this](bool vpn) -> std::unique_ptr<IFirewall> {
            script.vpnModes.push_back(vpn);
            if (script.throwOnBuild)
                throw std::runtime_error("Failed to retrive proxy uid from anchor:hx_firewall");
            return std::make_unique<RecordingFirewall>(script);
        };
        collaborators.vpnSupported = [vpnSupported] { return vpnSupported; };
        manager = std::make_unique<FirewallManager>(3129, 3128, configuration, collaborators);
    }

    // Another module name lets a test show that the manager reacts to Squid alone.
    void squid(bool running, const std::string& module = "Squid")
    {
        Tivor::AutoDiagnostics diagnostics(configuration, Tivor::Logger::instance());
        diagnostics.postStatusEvent(module, Tivor::ModuleStatus{running, running ? "" : "down", running ? 0 : 0x40000000});
    }
};

// Sets the inputs before initialize, while the manager has no back-end, so the state that
// initialize computes is the one that decides. It is the sum of the bits: 1 for the proxy down, 2
// for external rules and 4 for interception off, so the last row expects 1 + 2 + 4 = 7. The rules
// must be in force exactly when the sum is 0.
TEST(FirewallManager, StateBitsDecideTheRules)
{
    struct Case {
        const char* name;
        bool proxy;
        bool network;
        bool filtering;
        bool malware;
        bool external;
        int state;
    };
    const Case cases[] = {
        {"all allow", true, true, true, false, false, 0},
        {"malware protection alone is enough", true, true, false, true, false, 0},
        {"proxy down", false, true, true, true, false, 1},
        {"another VPN", true, true, true, true, true, 2},
        {"interception off", true, false, true, true, false, 4},
        {"both URL protections off", true, true, false, false, false, 4},
        {"everything against", false, false, false, false, true, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManagerRig setup;
        setup.squid(c.proxy);
        setup.configuration.setBool(P0, Tivor::Configuration::interception_network_enable, c.network, false, false);
        setup.configuration.setBool(P0, Tivor::Configuration::protection_url_filtering_enable, c.filtering, false,
                                    false);
        setup.configuration.setBool(P0, Tivor::Configuration::protection_url_malware_enable, c.malware, false, false);
        setup.script.external = c.external;
        EXPECT_EQ(setup.manager->initialize(), c.state == 0);
        EXPECT_TRUE(setup.log.contains("INFO Firewall state: " + std::to_string(c.state)));
        EXPECT_EQ(setup.script.inForce, c.state == 0);
        EXPECT_EQ(setup.log.contains("INFO Firewall state doesn't allow applying rules"), c.state != 0);
        // Asked whatever the other bits say.
        EXPECT_NE(std::find(setup.script.calls.begin(), setup.script.calls.end(), "checkExternalRules"),
                  setup.script.calls.end());
    }
}

// Follows one manager through its life: an input before initialize, applying, a repeated
// initialize, inputs turning the rules off and on, rules lost from outside, and deinitialize
// twice. The log is cleared between steps so that a check does not pass on a line left by an
// earlier one.
TEST(FirewallManager, AppliesAndClearsAsItsInputsChange)
{
    ManagerRig setup;
    setup.squid(true);
    EXPECT_TRUE(setup.log.contains("WARN Firewall not initialized, skipping updating state."));
    EXPECT_TRUE(setup.log.contains("INFO Updating firewall state, reason: squid state changed to: 1"));
    // No back-end has been built, so the fake cannot have been asked anything; only the proxy
    // state was stored.
    EXPECT_TRUE(setup.script.calls.empty());

    EXPECT_TRUE(setup.manager->initialize());
    EXPECT_TRUE(setup.log.contains("DEBUG Firewall initialized"));
    EXPECT_TRUE(setup.log.contains("DEBUG Applying firewall rules."));
    EXPECT_TRUE(setup.manager->rulesApplied());
    EXPECT_TRUE(setup.log.contains("DEBUG Firewall rules state(3)"));
    EXPECT_TRUE(setup.log.contains("TRACE Check if firewall rules are applied"));

    setup.log.clear();
    EXPECT_TRUE(setup.manager->initialize());
    EXPECT_TRUE(setup.log.contains("DEBUG Firewall already initialized."));
    EXPECT_TRUE(setup.log.contains("DEBUG Skip applying firewall rules - already active."));

    setup.log.clear();
    setup.squid(false);
    EXPECT_TRUE(setup.log.contains("INFO Updating firewall state, reason: squid state changed to: 0"));
    EXPECT_TRUE(setup.log.contains("INFO Firewall state: 1"));
    EXPECT_TRUE(setup.log.contains("DEBUG Clearing firewall rules."));
    EXPECT_FALSE(setup.script.inForce);

    setup.log.clear();
    setup.script.calls.clear();
    // A module other than Squid is dropped before the manager logs or locks, so both records stay
    // empty.
    setup.squid(false, "Quarantine");
    EXPECT_TRUE(setup.log.lines().empty());
    EXPECT_TRUE(setup.script.calls.empty());

    // The proxy bit goes from 1 to 0 and the fake reports no rules in force, so this one event
    // applies them again.
    setup.squid(true);
    EXPECT_TRUE(setup.script.inForce);
    setup.log.clear();
    setup.configuration.setBool(P0, Tivor::Configuration::interception_network_enable, false, false, false);
    EXPECT_TRUE(setup.log.contains(
        "INFO Updating firewall state, reason: configuration changed: interception.network.enable"));
    EXPECT_TRUE(setup.log.contains("INFO Firewall state: 4"));
    EXPECT_FALSE(setup.script.inForce);

    // A table removed from outside: the next update applies the rules again.
    setup.configuration.setBool(P0, Tivor::Configuration::interception_network_enable, true, false, false);
    EXPECT_TRUE(setup.script.inForce);
    setup.script.inForce = false;
    setup.log.clear();
    // Asking only reports the loss; it is the updateState below that puts the rules back.
    EXPECT_FALSE(setup.manager->rulesApplied());
    EXPECT_TRUE(setup.log.contains("DEBUG Firewall rules state(0)"));
    setup.manager->updateState();
    EXPECT_TRUE(setup.log.contains("DEBUG Applying firewall rules."));
    EXPECT_TRUE(setup.script.inForce);

    setup.log.clear();
    setup.manager->deinitialize();
    EXPECT_FALSE(setup.script.inForce);
    EXPECT_TRUE(setup.log.contains("DEBUG Firewall deinitialized"));
    // deinitialize put _state back to -1, so an update does not build a new back-end.
    setup.manager->updateState();
    EXPECT_TRUE(setup.log.contains("WARN Firewall not initialized, skipping updating state."));
    setup.log.clear();
    setup.manager->deinitialize();
    // With nothing left to clear, the closing line is the whole log.
    EXPECT_EQ(setup.log.lines(), std::vector<std::string>{"DEBUG Firewall deinitialized"});
}

// A port list change sets the options and rebuilds, but asks neither rulesState nor
// checkExternalRules, so the call list holds one entry. 65616 is 65536 + 80 and its low 16 bits
// are 80, which is the second port expected.
TEST(FirewallManager, PortListsReconfigureWithoutTouchingTheRules)
{
    ManagerRig setup;
    setup.squid(true);
    ASSERT_TRUE(setup.manager->initialize());
    setup.script.calls.clear();
    setup.configuration.setUInt64List(P0, Tivor::Configuration::interception_network_http_port_list, {8081, 65616},
                                      false, false);
    EXPECT_TRUE(setup.log.contains(
        "DEBUG Reconfiguring firewall, configuration changed: interception.network.http.port.list"));
    EXPECT_EQ(setup.script.calls, std::vector<std::string>{"rebuildRules"});
    EXPECT_EQ(setup.script.httpPorts, (std::vector<uint16_t>{8081, 80}));
    EXPECT_TRUE(setup.script.inForce);
}

TEST(FirewallManager, LogsEachRefusedOptionAndGoesOn)
{
    const std::pair<Tivor::FirewallOption, const char*> options[] = {
        {Tivor::FW_OPTION_FWD_HTTP_PORT, "FW_OPTION_FWD_HTTP_PORT"},
        {Tivor::FW_OPTION_FWD_HTTPS_PORT, "FW_OPTION_FWD_HTTPS_PORT"},
        {Tivor::FW_OPTION_HTTP_PORTS, "FW_OPTION_HTTP_PORTS"},
        {Tivor::FW_OPTION_HTTPS_PORTS, "FW_OPTION_HTTPS_PORTS"},
        {Tivor::FW_OPTION_ACTIVE_HTTP, "FW_OPTION_ACTIVE_HTTP"},
        {Tivor::FW_OPTION_ACTIVE_HTTPS, "FW_OPTION_ACTIVE_HTTPS"},
    };
    for (const auto& [option, name] : options) {
        SCOPED_TRACE(name);
        ManagerRig setup;
        setup.script.refusedOption = option;
        // This change comes before initialize and logs an error as well, but one about the
        // firewall not being initialized, which lacks the prefix matched below. initialize then
        // reconfigures once, so one refused option leaves exactly one line to compare.
        setup.configuration.setUInt64List(P0, Tivor::Configuration::interception_network_http_port_list, {8080}, false,
                                          false);
        setup.squid(true);
        setup.manager->initialize();
        EXPECT_EQ(setup.log.matching("ERROR Failed to reconfigure firewall, option("),
                  std::vector<std::string>{std::string("ERROR Failed to reconfigure firewall, option(") + name + ")"});
        // The options after the refused one were still set.
        EXPECT_EQ(setup.script.httpPorts, option == Tivor::FW_OPTION_HTTP_PORTS ? std::vector<uint16_t>{}
                                                                                 : std::vector<uint16_t>{8080});
    }
}

// An exception from the factory must not escape initialize. It leaves no back-end, so rulesApplied
// is false and a port change ends in a log line. With VPN supported, the first attempt asks for a
// back-end with true; after the setting is switched off, the second gets false.
TEST(FirewallManager, FailedBuildLeavesItUninitialized)
{
    ManagerRig setup(true);
    setup.script.throwOnBuild = true;
    setup.squid(true);
    EXPECT_FALSE(setup.manager->initialize());
    EXPECT_TRUE(setup.log.contains("ERROR Caught exception during creation of firewall, what:Failed to retrive proxy "
                                   "uid from anchor:hx_firewall"));
    EXPECT_TRUE(setup.log.contains("ERROR Failed to create firewall instance"));
    EXPECT_FALSE(setup.manager->rulesApplied());
    setup.configuration.setUInt64List(P0, Tivor::Configuration::interception_network_http_port_list, {81}, false,
                                      false);
    EXPECT_TRUE(setup.log.contains("ERROR Failed to reconfigure - firewall not initialized."));

    // The VPN setting counts only where the VPN is supported; the next initialize tries again.
    setup.script.throwOnBuild = false;
    setup.configuration.setBool(P0, Tivor::Configuration::module_vpn_enable, false, false, false);
    EXPECT_TRUE(setup.manager->initialize());
    EXPECT_EQ(setup.script.vpnModes, (std::vector<bool>{true, false}));
}

} // namespace
