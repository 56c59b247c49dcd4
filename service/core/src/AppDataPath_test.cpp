/*
 * Checks how both folders follow from the environment text, and that the cached data folder and
 * the paths built on it agree. The table tests hand the text straight to the resolve methods, so
 * they neither change the environment nor fill the cache. The caching test does change the real
 * variable and clears it again at its end.
 */
#include "Tivor/Base/AppDataPath.h"

#include <gtest/gtest.h>

#include <Poco/Path.h>

#include <unistd.h>

namespace {

std::string cwdFolder(const std::string& relative)
{
    char buffer[4096];
    EXPECT_NE(::getcwd(buffer, sizeof(buffer)), nullptr);
    return std::string(buffer) + "/" + relative;
}

struct PathCase {
    const char* env;        // nullptr: unset
    std::string expected;   // text form
};

TEST(AppDataPath, DataFolderFollowsAppDataPath)
{
    // Unset and empty both give the default, a given folder ends in exactly one slash whether or
    // not it came with one, and a relative folder is taken from the working directory.
    const PathCase cases[] = {
        {nullptr, "/var/lib/halvex/"},
        {"", "/var/lib/halvex/"},
        {"/tmp/hx-data", "/tmp/hx-data/"},
        {"/tmp/hx-data/", "/tmp/hx-data/"},
        {"rel/data", cwdFolder("rel/data/")},
    };
    for (const auto& c : cases) {
        const Poco::Path path = Tivor::AppDataPath::resolveAppDataPath(c.env);
        // A null pointer can't be streamed as text, so the unset case gets a label.
        EXPECT_EQ(path.toString(), c.expected) << (c.env ? c.env : "(unset)");
        EXPECT_TRUE(path.isAbsolute());
        EXPECT_TRUE(path.isDirectory());
    }
}

TEST(AppDataPath, ApplicationFolderFollowsAppPathOrExecutable)
{
    const std::string exe = "/opt/hx/bin/hx_service";
    const PathCase cases[] = {
        {nullptr, "/opt/hx/"},
        {"", "/opt/hx/"},
        {"/usr/local/halvex", "/usr/local/halvex/"},
        {"inst", cwdFolder("inst/")},
    };
    for (const auto& c : cases) {
        const Poco::Path path = Tivor::AppDataPath::resolveGeneralAppPath(c.env, exe);
        EXPECT_EQ(path.toString(), c.expected) << (c.env ? c.env : "(unset)");
    }
}

TEST(AppDataPath, CachedValueIsStableAcrossEnvironmentChanges)
{
    // This call fills the cache unless an earlier one did, so the variable set next comes too late
    // to change the answer.
    const std::string first = Tivor::AppDataPath::GetAppDataPath().toString();
    ::setenv("APP_DATAPATH", "/somewhere/else", 1);
    EXPECT_EQ(Tivor::AppDataPath::GetAppDataPath().toString(), first);
    ::unsetenv("APP_DATAPATH");
}

TEST(AppDataPath, ExecutableIsThisTestBinary)
{
    EXPECT_NE(Tivor::AppDataPath::executablePath().find("hx_base_test"), std::string::npos);
}

} // namespace

TEST(AppDataPath, SquidFilesLieInTheDataFolder)
{
    const std::string data = Tivor::AppDataPath::GetAppDataPath().toString();
    EXPECT_EQ(Tivor::squidConfigPath(), data + "etc/squid.conf");
    EXPECT_EQ(Tivor::squidPidPath(), data + "run/squid.pid");
    EXPECT_EQ(Tivor::aclChannelEndpoint(), "ipc://" + data + "run/hx_acl.ipc");
}
