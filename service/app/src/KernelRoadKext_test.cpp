// The whole road on the real kernel: the halvex daemon marks a tmpfs of this test's own, the
// service (with its engine supervisor and the stand-in engine, or the installed engine with the
// kit) answers its requests, and a process of another user opens files there. Runs under
// hx_private_run: a private mount namespace with a tmpfs over the engine run folder, so nothing
// reaches the host.

#include "hx/test/Installation.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace hx::test;
using namespace std::chrono_literals;

namespace {

// The service with its engine supervisor: everything else stays quiet.
const std::vector<std::string> WithDaemon = {"-n", "-s", "-f", "-cm", "-e"};

class KernelRoadOnTheKernel : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root";
        ::chmod(_dir.path().c_str(), 0755);
        makeFolders(marked);
        ASSERT_EQ(::mount("hxroad", marked.c_str(), "tmpfs", 0, "size=8m,mode=0755"), 0);
        mounted = true;
        writeFile(marked + "/clean.txt", "clean\n", 0644);
        installation.configure("all:1", R"("protection": {"av": {"enable": {"user_value": true}}})");
    }
    void TearDown() override
    {
        if (kernel) {
            kernel->sendSignal(SIGTERM);
            kernel->wait(10s);
        }
        if (mounted)
            ::umount2(marked.c_str(), MNT_DETACH);
    }
    ChildResult catAsNobody(const std::string& path)
    {
        return runChild({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/cat", path},
                        {}, 30s);
    }

    TempDir _dir;
    const std::string marked = _dir / "m";
    bool mounted = false;
    Installation installation;
    std::unique_ptr<ChildProcess> kernel;
    std::unique_ptr<ChildProcess> service;

    // The kernel daemon, then the service with its engine, until interception is on.
    void startRoad();
    void expectInfectedRefusedAndCleanRead();
};

// The kit's default signature set holds the test string as hex only; the file is made from it.
std::string kitTestString()
{
    std::istringstream list(readFile(sourceDir() + "/engine/plugins/signatures/default.sigs"));
    std::string id, cls, type, action, offset, hex;
    list >> id >> cls >> type >> action >> offset >> hex;
    return fromHex(hex);
}

void KernelRoadOnTheKernel::startRoad()
{
    kernel = std::make_unique<ChildProcess>(
        std::vector<std::string>{programPath("halvex"), "--mark", marked, "--log-level", "12"},
        ChildOptions{{{"APP_DATAPATH", installation.data() + "/"}}, {}});
    ASSERT_TRUE(eventually([&] { return kernel->err().find("kernel extension is initialized successfully") != std::string::npos; }))
        << kernel->err();

    service = installation.startWithApi({}, WithDaemon);
    ASSERT_NE(service, nullptr);
    // Interception is on once the supervisor has the engine running and lets the input go.
    ASSERT_TRUE(eventually([&] { return kernel->err().find("profile(1) option(1) value(1)") != std::string::npos; },
                           60s))
        << kernel->err() << installation.log();
}

void KernelRoadOnTheKernel::expectInfectedRefusedAndCleanRead()
{
    const ChildResult infected = catAsNobody(marked + "/infected.txt");
    EXPECT_TRUE(infected.exited);
    EXPECT_NE(infected.exitCode, 0);
    EXPECT_NE(infected.err.find("Operation not permitted"), std::string::npos) << infected.out << infected.err;
    EXPECT_EQ(infected.out, "");

    const ChildResult clean = catAsNobody(marked + "/clean.txt");
    EXPECT_TRUE(clean.exited && clean.exitCode == 0) << clean.err;
    EXPECT_EQ(clean.out, "clean\n");
    stopService(service);
}

TEST_F(KernelRoadOnTheKernel, AnInfectedFileIsRefusedOnOpenAndACleanOneReads)
{
    // The engine's stand-in finds this marker.
    writeFile(marked + "/infected.txt", "HX-TEST-MALWARE\n", 0644);
    installation.useStandInEngine();
    startRoad();
    if (HasFatalFailure())
        return;
    expectInfectedRefusedAndCleanRead();
}

TEST_F(KernelRoadOnTheKernel, TheTestVirusFileIsRefusedOnOpenThroughTheInstalledEngine)
{
    // The installed engine with the kit's default signature set, as provisioning laid it out.
    writeFile(marked + "/infected.txt", kitTestString(), 0644);
    startRoad();
    if (HasFatalFailure())
        return;
    expectInfectedRefusedAndCleanRead();
}

// Nothing set by hand: the service starts from the installation's copy of the configuration,
// whose behaviour rules turn interception on; the permanent-protection switch turns it off and
// on again over the API.
TEST_F(KernelRoadOnTheKernel, AsInstalledTheSwitchAloneDecidesWhetherTheFileIsRefused)
{
    writeFile(marked + "/infected.txt", kitTestString(), 0644);
    for (const char* file : {"etc/hx_service.conf", "etc/hx_service.conf.backup"})
        ::unlink(installation.path(file).c_str());
    startRoad();
    if (HasFatalFailure())
        return;
    const auto optionSent = [&](int value, std::size_t times) {
        const std::string line = "profile(1) option(1) value(" + std::to_string(value) + ")";
        return eventually([&] {
            std::size_t count = 0;
            const std::string log = kernel->err();
            for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
                ++count;
            return count >= times;
        }, 30s);
    };
    // MsgArgsOptionBool { Profile: DEFAULT, Key: "protection.av.enable", Value: on }
    const auto setProtection = [&](bool on) {
        const ChildResult set = installation.probe(
            {"call", "Configuration", "setBool", "--data",
             "0800121470726f74656374696f6e2e61762e656e61626c6518" + std::string(on ? "01" : "00")});
        EXPECT_EQ(set.exitCode, 0) << set.out << set.err;
    };
    EXPECT_NE(catAsNobody(marked + "/infected.txt").err.find("Operation not permitted"), std::string::npos);
    // As installed, a detected file also goes to the quarantine.
    EXPECT_TRUE(eventually([&] { return !fileExists(marked + "/infected.txt"); }, 30s));

    setProtection(false);
    ASSERT_TRUE(optionSent(0, 1)) << kernel->err();
    writeFile(marked + "/infected.txt", kitTestString(), 0644);
    const ChildResult allowed = catAsNobody(marked + "/infected.txt");
    EXPECT_EQ(allowed.exitCode, 0) << allowed.err;
    EXPECT_EQ(allowed.out, kitTestString());

    setProtection(true);
    ASSERT_TRUE(optionSent(1, 2)) << kernel->err();
    expectInfectedRefusedAndCleanRead();
}

} // namespace
