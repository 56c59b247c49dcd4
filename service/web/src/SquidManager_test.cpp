// The real proxy (squid-openssl) started, watched and stopped by the manager on a provisioned
// data folder of its own with free ports.

#include "Tivor/URLInterceptManagers/SquidManager.h"

#include "Tivor/Base/Logger.h"
#include "Tivor/AutoDiag/AutoDiagnostics.h"
#include "Tivor/ChildsWatcher/ChildsWatcher.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/Process/ProcessRunner.h"

#include "hx/test/Installation.h"
#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"
#include "ProxyChecks.h"

#include <Poco/Delegate.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <mutex>

#include <pwd.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Tivor::Configuration::IConfigurationManager;
using Tivor::URLInterceptManagers::SquidManager;
using namespace hx::test::web;

// Fixture for tests against a real proxy. SetUp provisions a data folder with its own ports, a
// test calls make() and then manager->start(), and the results are read back from captured logs,
// the PID file and the last trusted PID list. TearDown also runs after a skipped SetUp, so it has
// to cope with an installation that was not created.
class SquidManagerReal : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0 || !hx::test::ensureProductAccounts() || ::access("/usr/sbin/squid", X_OK) != 0)
            GTEST_SKIP() << "needs root, a provisioned SquidProxy account and squid-openssl";
        // The three ports reach the installation as one comma-joined argument: ports 40001, 40002
        // and 40003 give "40001,40002,40003".
        for (int& port : ports)
            port = hx::test::freeLoopbackPort();
        installation = std::make_unique<hx::test::Installation>(hx::test::Installation::Setup{
            true, {"--squid-ports", std::to_string(ports[0]) + "," + std::to_string(ports[1]) + "," +
                                        std::to_string(ports[2])}});
        configuration.setStringList(IConfigurationManager::PROFILE_DEFAULT,
                                    Tivor::Configuration::engine_url_product_white_list, {"tivor.example"}, true, false);
        watcher.pidsChanged += Poco::delegate(this, &SquidManagerReal::onTrusted);
    }

    void TearDown() override
    {
        // The manager goes first, while the watcher and the configuration it works with still
        // exist. Removing a Poco delegate that was not added does nothing, so this order also
        // holds after a skip.
        manager.reset();
        watcher.pidsChanged -= Poco::delegate(this, &SquidManagerReal::onTrusted);
        // Kills what a failed test may have left behind, looked up by this test's own
        // configuration path.
        if (installation)
            for (const int pid : proxiesOf(conf()))
                ::kill(pid, SIGKILL);
    }

    void make()
    {
        SquidManager::Settings settings;
        settings.program = installation->app() + "/squid/sbin/squid";
        settings.configuration = conf();
        // Must name the same file as pidFile(), which the tests poll.
        settings.pidFile = installation->path("run/squid.pid");
        settings.environment = {"APP_PATH=" + installation->app() + "/", "APP_DATAPATH=" + installation->data() + "/",
                                "PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
        manager = std::make_unique<SquidManager>(configuration, diagnostics, watcher, runner, settings);
    }

    // Keeps the latest list only. The watcher may report from another thread, so the test body
    // takes the same mutex to read it.
    void onTrusted(const void*, const Tivor::PIDVec& pids)
    {
        const std::lock_guard lock(trustedMutex);
        trusted = pids;
    }

    std::string conf() const { return installation->path("etc/squid.conf"); }
    std::string pidFile() const { return installation->path("run/squid.pid"); }

    // Reads the PID out of the nth start line in the log, counting from 1: "INFO Squid started
    // with PID 4321" loses its prefix and gives 4321. With fewer start lines than nth it returns
    // -1. Lines removed by log.clear() no longer count.
    int startedPid(size_t nth = 1)
    {
        const auto lines = log.matching("INFO Squid started with PID ");
        if (lines.size() < nth)
            return -1;
        return std::stoi(lines[nth - 1].substr(std::string("INFO Squid started with PID ").size()));
    }

    int ports[3] = {};
    std::unique_ptr<hx::test::Installation> installation;
    Tivor::Configuration::ConfigurationManager configuration{Tivor::SecretStore::instance()};
    Tivor::AutoDiagnostics diagnostics{configuration, Tivor::Logger::instance()};
    Tivor::ChildsWatcher watcher;
    Tivor::Process::SystemProcessRunner runner;
    hx::test::LogCapture log{"squid"};
    hx::test::LogCapture diagnosticsLog{"auto_diag"};
    std::mutex trustedMutex;
    Tivor::PIDVec trusted;
    // Declared last and so destroyed first: it is built from the configuration, diagnostics,
    // watcher and runner above.
    std::unique_ptr<SquidManager> manager;
};

TEST_F(SquidManagerReal, StartsTheProxyTrustsItButNotItsHelpersAndStopsIt)
{
    make();
    manager->start();
    const int pid = startedPid();
    ASSERT_GT(pid, 0) << ::testing::PrintToString(log.lines());
    EXPECT_TRUE(log.contains("INFO Starting SquidDaemon at (" + installation->app() + "/squid/sbin/squid), config:(" +
                             conf() + ")"));
    // Polled, because the PID line can be logged before the proxy listens on its ports or has
    // written its PID file.
    for (const int port : ports)
        EXPECT_TRUE(hx::test::eventually([&] { return hx::test::acceptsOnLoopback(port); }, 10s)) << port;
    EXPECT_TRUE(hx::test::eventually([&] { return pidInFile(pidFile()) == pid; }, 10s));
    Tivor::ModuleStatus status;
    EXPECT_TRUE(manager->getStatus(status));
    EXPECT_TRUE(status.status);
    EXPECT_TRUE(diagnosticsLog.contains("event from [ Squid ]  status [ 1 ]"));

    // The helpers have started by now (one at start-up); the list taken then holds them out.
    {
        const std::lock_guard lock(trustedMutex);
        // The trusted list has to hold this test process itself as well as the proxy, while the
        // loop below rules out the ACL helpers the proxy spawned.
        EXPECT_NE(std::find(trusted.begin(), trusted.end(), ::getpid()), trusted.end());
        EXPECT_NE(std::find(trusted.begin(), trusted.end(), pid), trusted.end());
        for (const int trustedPid : trusted)
            EXPECT_EQ(executable(trustedPid).find("acl_helper"), std::string::npos) << trustedPid;
    }

    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(manager->stop());
    EXPECT_LT(std::chrono::steady_clock::now() - before, 7s);
    EXPECT_TRUE(log.contains("INFO Squid stopped"));
    EXPECT_FALSE(hx::test::fileExists(pidFile()));
    EXPECT_TRUE(proxiesOf(conf()).empty());
    EXPECT_FALSE(manager->isRunning());
    EXPECT_TRUE(diagnosticsLog.contains("optional msg [ SquidDaemon exited with code 0 ]"))
        << "the exit that stop causes is reported too";
}

TEST_F(SquidManagerReal, AProxyKilledFromOutsideIsReportedOnceAndRestarted)
{
    make();
    manager->start();
    const int pid = startedPid();
    ASSERT_GT(pid, 0) << ::testing::PrintToString(log.lines());
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    // Asserted rather than expected, since the checks below need a valid second PID; startedPid(2)
    // stays -1 until the restart is logged.
    ASSERT_TRUE(hx::test::eventually([&] { return startedPid(2) > 0; }, 20s)) << ::testing::PrintToString(log.lines());
    EXPECT_NE(startedPid(2), pid);
    // Death by a signal is reported as the negated signal number: SIGKILL is 9, hence -9. A normal
    // stop gives 0 instead.
    EXPECT_EQ(diagnosticsLog.count("optional msg [ SquidDaemon exited with code -9 ]"), 1u);
    EXPECT_TRUE(hx::test::eventually([&] { return pidInFile(pidFile()) == startedPid(2); }, 10s));
    EXPECT_TRUE(manager->isRunning());
}

TEST_F(SquidManagerReal, AFileTheProxyRefusesFailsEveryStartUntilTheWatchdogGivesUp)
{
    // The appended rule names an ACL that is defined nowhere, which makes Squid reject the whole
    // file when it parses it.
    hx::test::writeFile(conf(), hx::test::readFile(conf()) + "http_access allow nonexistent_acl_name\n", 0644);
    make();
    manager->start();
    ASSERT_TRUE(log.waitFor("ERROR Stop trying to launch SquidDaemon (3 unsuccessful attempts)", 60s))
        << ::testing::PrintToString(log.lines());
    // The refusal is logged four times although the final message speaks of three attempts, so the
    // two counts must not be assumed equal. No "Starting squid at" line appears, because a refused
    // file ends the attempt before the launch.
    EXPECT_EQ(log.count("ERROR Squid config file is invalid or corrupted"), 4u);
    EXPECT_EQ(log.count("Starting squid at"), 0u);
    EXPECT_TRUE(diagnosticsLog.contains("optional msg [ Failed to start SquidDaemon 3 times ]"));
    EXPECT_TRUE(proxiesOf(conf()).empty());
}

TEST_F(SquidManagerReal, EditsAreCheckedByTheProxyAndAppliedToTheRunningOne)
{
    make();
    manager->start();
    ASSERT_GT(startedPid(), 0) << ::testing::PrintToString(log.lines());

    configuration.setStringList(IConfigurationManager::PROFILE_DEFAULT,
                                Tivor::Configuration::engine_url_product_white_list, {"a.example", "b.example"}, true,
                                false);
    EXPECT_TRUE(log.waitFor("INFO Squid reconfigured", 20s)) << ::testing::PrintToString(log.lines());
    // Each domain is written with a leading dot, which in a Squid dstdomain list matches the
    // domain and its subdomains. The newlines on both sides make the check cover the whole line.
    EXPECT_NE(hx::test::readFile(conf()).find("\nacl whitelist dstdomain .a.example .b.example\n"), std::string::npos);
    // Lets the real program parse the edited file, so a line that looks right but is bad syntax
    // still fails the test.
    EXPECT_TRUE(hx::test::runChild({installation->app() + "/squid/sbin/squid", "-k", "parse", "-f", conf()},
                                   installation->environment(), 30s)
                    .exitCode == 0);

    // Within the reread's pause the next one follows after it.
    log.clear();
    EXPECT_TRUE(manager->setOutgoingAddress("127.0.0.2", true));
    EXPECT_TRUE(log.waitFor("INFO Squid reconfigured", 20s)) << ::testing::PrintToString(log.lines());
    EXPECT_NE(hx::test::readFile(conf()).find("\ntcp_outgoing_address 127.0.0.2\n"), std::string::npos);
    // An empty address takes the directive out of the file instead of writing it without a value.
    EXPECT_TRUE(manager->setOutgoingAddress("", true));
    EXPECT_EQ(hx::test::readFile(conf()).find("tcp_outgoing_address"), std::string::npos);
    // The log was cleared after the first start, so -1 means that no new start line has appeared
    // since.
    EXPECT_EQ(startedPid(), -1) << "no restart: the same proxy reread its file";
    EXPECT_TRUE(manager->isRunning());
}

} // namespace
