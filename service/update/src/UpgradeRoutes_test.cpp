// Product upgrades asked for through the Upgrade routes of a real hx_service: the script and
// its signature come from an HTTPS source of the installation's trust into the root-only
// downloads folder, and the script runs only once it verifies under the publisher key of
// the secrets file.

#include "SecretEntry.h"

#include <hx/test/FakeWebService.h>
#include <hx/test/Installation.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using namespace hx::test;

constexpr const char* ScriptPath = "/macOS/upgrades/upgrade-engine";

// Does not follow links, and gives 0 for a path that is missing, so the 0700 checks also prove
// existence.
unsigned modeOf(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

class UpgradeRoutes : public ::testing::Test {
protected:
    void SetUp() override
    {
        run({"/usr/bin/openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", keys / "key.pem"});
        run({"/usr/bin/openssl", "ec", "-in", keys / "key.pem", "-pubout", "-out", keys / "key.pub"});
        makeFolders(www / "macOS/upgrades");
        const std::string script = www / "macOS/upgrades/upgrade-engine";
        // The argv file is evidence of a run and holds the exact command line; the exit status of
        // 3 is what the test later looks for in the log.
        writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > " + installation.path("argv") + "\nexit 3\n", 0644);
        // Signs the file as just written; changing the script after this step would make
        // verification fail.
        run({"/usr/bin/openssl", "dgst", "-sha256", "-sign", keys / "key.pem", "-out", script + ".scv1", script});

        FakeWebService::Options options;
        options.tls = true;
        options.arguments = {"--root", www.path()};
        peer = std::make_unique<FakeWebService>("static_https.py", "[]", options);
        const std::string ca = installation.path("etc/ca");
        makeFolders(ca);
        ::chmod(ca.c_str(), 0755);
        writeFile(ca + "/peer.pem", readFile(peer->caPath()), 0644);

        // The key, the certificate and the settings are all in place before the service starts, so
        // it needs no reload to see them.
        setSecret(installation, "upgrade.sign.public.key", readFile(keys / "key.pub"));
        // No periodic run: only the routes fetch and run the script here.
        installation.configure("all:1", R"("upgrade": {"autoupgrade": {"enable": {"user_value": false}},
                                           "engine": {"url": {"user_value": ")" + peer->url(ScriptPath) + R"("}}})");
        service = installation.startWithApi();
        ASSERT_TRUE(service);
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown even after a fatal failure in SetUp, when service may still be
        // null.
        if (service)
            stopService(service);
    }

    void run(const std::vector<std::string>& argv)
    {
        const ChildResult result = runChild(argv);
        ASSERT_EQ(result.exitCode, 0) << argv[0] << ": " << result.err;
    }

    TempDir keys;
    TempDir www;
    Installation installation;
    std::unique_ptr<FakeWebService> peer;
    // Declared after the installation, so the process handle is destroyed before the folder the
    // service works in.
    std::unique_ptr<ChildProcess> service;
};

TEST_F(UpgradeRoutes, AVerifiedScriptIsFetchedAndRunWithItsArguments)
{
    const ChildResult fetched = installation.probe({"call", "Upgrade", "upgradeEngineUpdate"}, std::chrono::seconds(30));
    EXPECT_EQ(fetched.exitCode, 0) << fetched.err;
    // The exit code alone is not relied on: the printed answer must also carry an id and no error.
    EXPECT_EQ(fetched.out.find("error="), std::string::npos) << fetched.out;
    EXPECT_NE(fetched.out.find("id="), std::string::npos) << fetched.out;
    // The signature is requested before the script, and each of them once.
    EXPECT_EQ(peer->targets(), (std::vector<std::string>{std::string(ScriptPath) + ".scv1", ScriptPath}));
    const std::string script = installation.path("downloads/upgrade-engine");
    EXPECT_EQ(modeOf(installation.path("downloads")), 0700u);
    EXPECT_EQ(modeOf(script), 0700u);
    EXPECT_TRUE(fileExists(script + ".scv1"));

    const ChildResult ran = installation.probe({"call", "Upgrade", "upgradeProduct"}, std::chrono::seconds(30));
    // An error is the expected answer, because the script exits with 3. The reply is only a
    // general message, so the argv file and the log below have to show that the script really ran.
    EXPECT_NE(ran.out.find("error=Failed to upgrade product\n"), std::string::npos) << ran.out << ran.err;
    EXPECT_EQ(readFile(installation.path("argv")),
              script + "\n--upgrade\n--download-folder=" + installation.data() + "/downloads/\n");
    // The log is written by another process, so the test waits for the line instead of reading the
    // file once.
    EXPECT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"), "Upgrade script finished with exit code 3"));
}

} // namespace
