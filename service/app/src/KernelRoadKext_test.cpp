// The whole road on the real kernel: the halvex daemon marks a tmpfs of this test's own, the
// service (with its engine supervisor and the stand-in engine, or the installed engine with the
// kit) answers its requests, and a process of another user opens files there. Runs under
// hx_private_run: a private mount namespace with a tmpfs over the engine run folder, so nothing
// reaches the host.

#include "hx/test/Installation.h"
#include "hx/test/TestSupport.h"

#include <Poco/JSON/Object.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
        installation.configure("all:1", R"("interception": {"file": {"enable": {"user_value": true}}})");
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
    void expectInfectedRefusedAndCleanRead(const std::vector<std::string>& infectedNames = {"infected.txt"});
};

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

void KernelRoadOnTheKernel::expectInfectedRefusedAndCleanRead(const std::vector<std::string>& infectedNames)
{
    for (const std::string& name : infectedNames) {
        SCOPED_TRACE(name);
        const ChildResult infected = catAsNobody(marked + "/" + name);
        EXPECT_TRUE(infected.exited);
        EXPECT_NE(infected.exitCode, 0);
        EXPECT_NE(infected.err.find("Operation not permitted"), std::string::npos) << infected.out << infected.err;
        EXPECT_EQ(infected.out, "");
    }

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

// With the on-access profile's archive key on, opening any container that holds the test file is
// refused, as the plain file is; the corpus is written at run time by container_corpus.py.
TEST_F(KernelRoadOnTheKernel, EveryContainerHoldingTheTestFileIsRefusedWithArchivesOnAccess)
{
    auto json = installation.configuration();
    Poco::JSON::Object::Ptr node = json;
    for (const char* name : {"on_access", "engine", "fs", "analyze", "archive", "content", "enable"}) {
        if (node->getObject(name).isNull())
            node->set(name, Poco::JSON::Object::Ptr(new Poco::JSON::Object));
        node = node->getObject(name);
    }
    node->set("user_value", true);
    installation.storeConfiguration(json);
    writeFile(_dir / "test.com", kitTestString(), 0644);
    const ChildResult written =
        runChild({"/usr/bin/python3", sourceDir() + "/tests/tools/corpus/container_corpus.py", marked, _dir / "test.com"},
                 {}, 60s);
    ASSERT_EQ(written.exitCode, 0) << written.err;
    startRoad();
    if (HasFatalFailure())
        return;
    expectInfectedRefusedAndCleanRead({"eicar.com", "stored.zip", "deflated.zip", "deflate64.zip", "nested.zip",
                                       "eicar.com.gz", "descriptor.zip", "zip64.zip", "prefixed.zip", "base64.eml",
                                       "quoted.eml", "uuencoded.eml", "binhex.eml", "rfc822.eml", "mailbox.mbox",
                                       "compound.doc"});
}

} // namespace
