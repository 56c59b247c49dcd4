// The firewall's three operations on the real nft, each beside a bare "nft -f -" of the text
// that an apply loads, measured in the same run: applyRules, clearRules, and one updateState
// while the rules are in force (the state check runs ip and nft). The program re-runs itself
// in private network and mount namespaces, so the host's rules are never touched.
#include "NftDriver.h"

#include "Tivor/Base/Logger.h"
#include "Tivor/AutoDiag/AutoDiagnostics.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/Firewall/FirewallManager.h"
#include "Tivor/Firewall/PfFirewall.h"
#include "Tivor/Process/ProcessRunner.h"

#include "hx/test/Namespace.h"
#include "hx/test/TestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace {

constexpr const char* Marker = "HX_FIREWALL_BENCH_NETNS";
constexpr auto P0 = Tivor::Configuration::IConfigurationManager::PROFILE_DEFAULT;

// A data folder with the shipped templates, and the proxy account 301.
struct Bench {
    hx::test::TempDir data;
    Tivor::PfFirewall::Environment environment;

    // Copies the two templates from the source tree into a temporary folder, so the run needs no
    // installed product.
    Bench()
    {
        hx::test::makeFolders(data / "etc");
        for (const char* name : {"firewall.pf.conf", "firewall_vpn.pf.conf"})
            hx::test::writeFile(data / ("etc/" + std::string(name)),
                                hx::test::readFile(hx::test::sourceDir() + "/install/firewall/" + name), 0644);
        // The trailing "/" is added here because the temporary folder's path comes without one.
        environment.dataFolder = data.path() + "/";
        // Answers 301 for every account name, so no such account has to exist on the machine.
        // composedText() has the same number in its rules.
        environment.accountUid = [](const std::string&) { return std::optional<uint32_t>(301); };
    }

    // Builds a firewall that redirects port 8080 to 3128 and port 443 to 3129. These values appear
    // again in composedText() and must be changed in both places, or the reference would load
    // other rules than the ones it is compared with.
    std::unique_ptr<Tivor::PfFirewall> firewall() const
    {
        auto firewall = std::make_unique<Tivor::PfFirewall>(false, environment);
        firewall->setOption(uint16_t{3128}, Tivor::FW_OPTION_FWD_HTTP_PORT);
        firewall->setOption(uint16_t{3129}, Tivor::FW_OPTION_FWD_HTTPS_PORT);
        firewall->setOption(std::vector<uint16_t>{8080}, Tivor::FW_OPTION_HTTP_PORTS);
        firewall->setOption(std::vector<uint16_t>{443}, Tivor::FW_OPTION_HTTPS_PORTS);
        firewall->setOption(int32_t{1}, Tivor::FW_OPTION_ACTIVE_HTTP);
        firewall->setOption(int32_t{1}, Tivor::FW_OPTION_ACTIVE_HTTPS);
        // Comes after all the options, so that the rules are built from them.
        firewall->rebuildRules();
        return firewall;
    }
};

// The text an apply of the shipped templates loads, filled as the back-end fills it.
std::string composedText()
{
    // Only the redirect group is filled; the others keep their defaults.
    Tivor::NftDriver::Groups groups;
    groups.rdr = "meta l4proto tcp th dport 8080 meta skuid != { 0, 301 } oifname != { \"lo\" } redirect to :3128 "
                 "comment \"rdr http\"\n"
                 "meta l4proto tcp th dport 443 meta skuid != { 0, 301 } oifname != { \"lo\" } redirect to :3129 "
                 "comment \"rdr https\"\n";
    return Tivor::NftDriver::transaction(groups) + "\n";
}

// The text goes in through standard input, which is what the last "-" stands for. A failed load
// throws, so it cannot pass for a fast one.
void bareLoad(const std::string& text)
{
    Tivor::Process::Command command;
    command.argv = {"/usr/sbin/nft", "-f", "-"};
    command.environment = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C"};
    command.in = Tivor::Process::Redirect::feed(text);
    // Output is captured to keep nft's messages out of the benchmark table.
    command.out = Tivor::Process::Redirect::capture();
    command.err = Tivor::Process::Redirect::capture();
    if (!Tivor::Process::run(command).succeeded())
        throw std::runtime_error("nft -f - failed");
}

// Deletes the whole table with its rules. The result is not looked at, because this only resets
// the state between two timed loads.
void bareClear()
{
    Tivor::Process::Command command;
    command.argv = {"/usr/sbin/nft", "delete", "table", "inet", "hx_firewall"};
    command.in = Tivor::Process::Redirect::null();
    command.out = Tivor::Process::Redirect::null();
    command.err = Tivor::Process::Redirect::null();
    Tivor::Process::run(command);
}

// Times applyRules() alone; building the folder, the options and the rules happens before the
// loop.
void FirewallApply(benchmark::State& state)
{
    Bench bench;
    const auto firewall = bench.firewall();
    for (auto _ : state) {
        if (!firewall->applyRules())
            state.SkipWithError("applyRules failed");
        // Clearing is not timed, and it lets every apply start without the rules of the round
        // before.
        state.PauseTiming();
        firewall->clearRules();
        state.ResumeTiming();
    }
}

void FirewallApplyReference(benchmark::State& state)
{
    // Composed once, so that the loop times the load and not the building of the text.
    const std::string text = composedText();
    for (auto _ : state) {
        bareLoad(text);
        state.PauseTiming();
        bareClear();
        state.ResumeTiming();
    }
}

// The reverse of FirewallApply: the apply is the untimed preparation, so each timed clear has
// rules to remove.
void FirewallClear(benchmark::State& state)
{
    Bench bench;
    const auto firewall = bench.firewall();
    for (auto _ : state) {
        state.PauseTiming();
        firewall->applyRules();
        state.ResumeTiming();
        firewall->clearRules();
    }
}

// Builds a whole manager and times its state check while the rules stay in force.
void FirewallUpdateState(benchmark::State& state)
{
    Bench bench;
    Tivor::Configuration::ConfigurationManager configuration{Tivor::SecretStore::instance()};
    configuration.setBool(P0, Tivor::Configuration::interception_network_enable, true, false, false);
    Tivor::FirewallManager::Collaborators collaborators;
    // Holds bench by reference. The manager is declared after bench and is therefore destroyed
    // before it.
    collaborators.makeFirewall = [&](bool vpn) { return std::make_unique<Tivor::PfFirewall>(vpn, bench.environment); };
    collaborators.vpnSupported = [] { return false; };
    Tivor::FirewallManager manager(3129, 3128, configuration, collaborators);
    Tivor::AutoDiagnostics(configuration, Tivor::Logger::instance()).postStatusEvent("Squid", Tivor::ModuleStatus{true, "", 0});
    // Without rules in force updateState() would be timed in another situation, so the row is
    // marked as an error and not measured.
    if (!manager.initialize() || !manager.rulesApplied()) {
        state.SkipWithError("the rules are not in force");
        return;
    }
    for (auto _ : state)
        manager.updateState();
    // Outside the loop, so taking the manager down is not part of the time.
    manager.deinitialize();
}

// Every reference is the same bare load; each row gets its own so that the table pairs them.
BENCHMARK(FirewallApply)->Name("FirewallApply")->UseRealTime()->Unit(benchmark::kMillisecond);
// The name is the measured row's name with "@bare_nft" added, which is what pairs the two. Real
// time is used because the work is done by child processes, which this process's CPU time would
// not show.
BENCHMARK(FirewallApplyReference)->Name("FirewallApply@bare_nft")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FirewallClear)->Name("FirewallClear")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FirewallApplyReference)->Name("FirewallClear@bare_nft")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FirewallUpdateState)->Name("FirewallUpdateState")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FirewallApplyReference)
    ->Name("FirewallUpdateState@bare_nft")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

// The re-run must come before benchmark::Initialize, which removes the flags it knows from argv;
// the new process would otherwise not receive them.
int main(int argc, char** argv)
{
    // Rules and routes only ever change in namespaces of our own.
    hx::test::rerunInPrivateNamespaces(Marker, argc, argv);
    // A new network namespace starts with its loopback interface down, so it is brought up before
    // anything is measured.
    Tivor::Process::Command up;
    up.argv = {"/usr/sbin/ip", "link", "set", "lo", "up"};
    Tivor::Process::run(up);
    benchmark::Initialize(&argc, argv);
    // An unknown argument ends the program with 1 before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
