#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace {

using namespace hx::test;
using namespace std::chrono_literals;

mode_t modeOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// The build tree stands in for the installation folder: its programs are in bin/.
ChildResult provision(const std::string& data, const std::string& app = HX_BINARY_DIR)
{
    return runChild({"/bin/bash", sourceDir() + "/install/provision.sh", data, app});
}

TEST(Provision, LaysDownTheDataFolderAndKeepsItOnTheNextRun)
{
    TempDir dir;
    const std::string data = dir / "data";
    const ChildResult first = provision(data);
    ASSERT_TRUE(first.exited && first.exitCode == 0) << first.err;

    for (const char* folder : {"", "/etc", "/log", "/run"})
        EXPECT_EQ(modeOf(data + folder), 0750u) << folder;
    const std::string secrets = data + "/etc/hx_secrets.json";
    EXPECT_EQ(modeOf(secrets), 0600u);
    EXPECT_EQ(readFile(secrets), readFile(sourceDir() + "/install/hx_secrets.defaults.json"));

    const std::string install = data + "/etc/hx_service.conf.install";
    EXPECT_EQ(modeOf(install), 0600u);
    EXPECT_EQ(readFile(install).find("all:2"), std::string::npos) << "stored in the clear";
    const ChildResult plain = runChild({programPath("hx_conftool"), "--secrets", secrets, "decrypt", install});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_NE(plain.out.find("\"user_value\": \"all:2\""), std::string::npos) << plain.out;

    // A secrets file that an administrator changed is never replaced.
    std::string changed = readFile(secrets);
    changed.insert(changed.find('{') + 1, "\n  \"site.extra\": \"kept\",");
    writeFile(secrets, changed, 0600);
    const ChildResult second = provision(data);
    ASSERT_TRUE(second.exited && second.exitCode == 0) << second.err;
    EXPECT_EQ(readFile(secrets), changed);
    EXPECT_EQ(modeOf(secrets), 0600u);
}

TEST(Provision, RefusesWithoutTheConfigurationTool)
{
    TempDir dir;
    const ChildResult result = provision(dir / "data", dir / "no-installation");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("hx_conftool is missing"), std::string::npos) << result.err;
}

TEST(Provision, AProvisionedServiceLogsAtInfo)
{
    TempDir dir;
    const std::string data = dir / "data";
    ASSERT_EQ(provision(data).exitCode, 0);

    ChildProcess service({programPath("hx_service")}, {{{"APP_DATAPATH", data}}, {"APP_PATH"}});
    ASSERT_TRUE(waitForTextInFile(data + "/log/hx_service.log", "starting up")) << service.err();
    service.sendSignal(SIGTERM);
    const ChildResult result = service.wait(10s);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
    const std::string log = readFile(data + "/log/hx_service.log");
    EXPECT_NE(log.find("INFO  [      main] shutting down"), std::string::npos) << log;
    EXPECT_EQ(log.find("DEBUG "), std::string::npos) << log;
}

} // namespace
