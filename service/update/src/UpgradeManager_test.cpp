/*
 * Checks how the upgrade manager fetches a script and its detached signature over HTTPS, verifies
 * the script against a configured public key and runs it. The fixture plays both sides: openssl
 * makes the keys and signatures, a local web service hands out the files, and a temporary data
 * folder stands for the installation. Results are read from the list of requests, captured log
 * lines, file modes and the argv file that the script writes when it runs. A successful
 * doUpgradeEngineCheck has to come before doUpgrade, which otherwise finds no script to start.
 */
#include "Tivor/Upgrade/UpgradeManager.h"

#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/Tls/TlsClientContext.h"

#include <hx/test/FakeWebService.h>
#include <hx/test/LogCapture.h>
#include <hx/test/TestSupport.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace Tivor::Upgrade {

class UpgradeManagerPeer {
public:
    // Calls the scheduling step directly with the interval key, the last-run key and the member to
    // run, so a test needs no timer. The name is the text that turns up in the log lines.
    static void periodic(UpgradeManager& manager, const std::string& name)
    {
        manager._checkAndRunPeriodicTask(Configuration::upgrade_engine_check_period_seconds,
                                         Configuration::upgrade_engine_check_last_datetime, name,
                                         &UpgradeManager::doUpgradeEngineCheck);
    }
};

namespace {

using Configuration::IConfigurationManager;
constexpr auto P0 = IConfigurationManager::PROFILE_DEFAULT;
constexpr const char* ScriptPath = "/macOS/upgrades/upgrade-engine";

// lstat describes a link itself, not its target. A missing path gives 0, which cannot pass for the
// expected 0700, and the mask keeps the setuid, setgid and sticky bits so that a stray one fails
// the comparison too.
mode_t modeOf(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// ASSERT_TRUE returns from this helper only, so the caller carries on with its next step. When
// this happens in SetUp, GoogleTest skips the test body.
void run(const std::vector<std::string>& argv)
{
    const auto result = hx::test::runChild(argv);
    ASSERT_TRUE(result.exited && result.exitCode == 0) << result.err;
}

class UpgradeManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hx::test::makeDataFolder(data.path());
        secrets = std::make_unique<SecretStore>(data / "etc/hx_secrets.json");
        configuration = std::make_unique<Configuration::ConfigurationManager>(*secrets);
        configuration->setBool(P0, Configuration::upgrade_autoupgrade_enable, false, true, false);
        // The www folder must exist before makeKey, which writes the public keys through "www/..".
        hx::test::makeFolders(www / "macOS/upgrades");
        makeKey("publisher");
        makeKey("other");
        // Writes the script's own path and each argument on separate lines to argv, so that file
        // shows that the script ran. Exit status 3 makes doUpgrade fail in a way the log
        // identifies.
        Script = "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > " + (data / "argv") + "\nexit 3\n";
        publish(Script, "publisher");
        hx::test::FakeWebService::Options options;
        options.tls = true;
        options.arguments = {"--root", www.path()};
        peer = std::make_unique<hx::test::FakeWebService>("static_https.py", "[]", options);
        hx::test::makeFolders(data / "etc/ca");
        ::chmod((data / "etc/ca").c_str(), 0755);
        // The service's certificate has to be in this folder for the TLS connection to it to
        // succeed; one of the cases below deletes it.
        hx::test::writeFile(data / "etc/ca/peer.pem", hx::test::readFile(peer->caPath()), 0644);
        configuration->setString(P0, Configuration::upgrade_engine_url, peer->url(ScriptPath), true, false);
        configuration->setString(P0, Configuration::upgrade_sign_public_key, hx::test::readFile(www / "../publisher.pub"),
                                 true, false);
        manager = make();
    }

    std::unique_ptr<UpgradeManager> make()
    {
        UpgradeManager::Settings settings;
        settings.dataFolder = data.path();
        // Reads the field at each call, so a test that changes now moves the manager's clock as
        // well.
        settings.now = [this] { return now; };
        const std::string ca = data / "etc/ca";
        // The context is built when the manager asks for it, not here, so a later change to the
        // folder's certificates can take effect.
        settings.tlsContext = [ca] { return Tls::createClientContext(ca); };
        return std::make_unique<UpgradeManager>(*configuration, settings);
    }

    void makeKey(const std::string& name)
    {
        run({"/usr/bin/openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", keys / (name + ".key")});
        // The public key lands beside www, outside the folder being served, and the private key
        // stays in the separate keys folder.
        run({"/usr/bin/openssl", "ec", "-in", keys / (name + ".key"), "-pubout", "-out", www / ("../" + name + ".pub")});
    }

    // The script and its signature as the server publishes them.
    void publish(const std::string& script, const std::string& signer)
    {
        // The dot turns the absolute URL path into a relative one, giving
        // "<base>/./macOS/upgrades/upgrade-engine" inside the served folder.
        const std::string path = www / ("." + std::string(ScriptPath));
        hx::test::writeFile(path, script, 0644);
        // The signature covers the bytes in the file, so the script must be written first.
        run({"/usr/bin/openssl", "dgst", "-sha256", "-sign", keys / (signer + ".key"), "-out", path + ".scv1", path});
    }

    std::vector<std::string> paths() const { return peer->targets(); }

    std::string script() const { return data / "downloads/upgrade-engine"; }

    // The installation and the server as SetUp left them.
    void reset()
    {
        // remove_all deletes a symbolic link without following it, so when a case has made
        // downloads a link, its target needs the separate removal below.
        std::filesystem::remove_all(data / "downloads");
        std::filesystem::remove_all(data / "elsewhere");
        ::unlink((data / "argv").c_str());
        hx::test::writeFile(data / "etc/ca/peer.pem", hx::test::readFile(peer->caPath()), 0644);
        configuration->setString(P0, Configuration::upgrade_engine_url, peer->url(ScriptPath), true, false);
        configuration->setString(P0, Configuration::upgrade_sign_public_key, hx::test::readFile(www / "../publisher.pub"),
                                 true, false);
        publish(Script, "publisher");
    }

    std::string Script;
    hx::test::TempDir data;
    hx::test::TempDir keys;
    hx::test::TempDir wwwParent;
    // Built from wwwParent, so it must stay declared after it: members are initialized in
    // declaration order.
    struct Www {
        std::string base;
        std::string path() const { return base; }
        std::string operator/(const std::string& relative) const { return base + "/" + relative; }
    } www{wwwParent / "www"};
    std::unique_ptr<SecretStore> secrets;
    std::unique_ptr<Configuration::ConfigurationManager> configuration;
    std::unique_ptr<hx::test::FakeWebService> peer;
    int64_t now = 1'700'000'000;
    // Declared last so that it is destroyed first, while the configuration it was given still
    // exists.
    std::unique_ptr<UpgradeManager> manager;
};

TEST_F(UpgradeManagerTest, FetchesTheSignatureFirstAndKeepsAVerifiedScript)
{
    hx::test::LogCapture log("upg_mngr");
    ASSERT_TRUE(manager->doUpgradeEngineCheck());
    EXPECT_EQ(paths(), (std::vector<std::string>{std::string(ScriptPath) + ".scv1", ScriptPath}));
    EXPECT_EQ(modeOf(data / "downloads"), 0700u);
    EXPECT_EQ(modeOf(script()), 0700u);
    EXPECT_TRUE(hx::test::fileExists(script() + ".scv1"));
    EXPECT_TRUE(log.contains("INFO Downloaded script's signature verification succeeded"));

    // The stored script still verifies: only the signature is fetched again.
    ASSERT_TRUE(manager->doUpgradeEngineCheck());
    // Two requests from the first check plus one for the signature make 3; a repeated script
    // download would make 4.
    EXPECT_EQ(paths().size(), 3u);
    EXPECT_TRUE(log.contains("INFO Signature verification succeeded for existsing upgrade script"));
}

TEST_F(UpgradeManagerTest, RunsTheVerifiedScriptWithItsArguments)
{
    hx::test::LogCapture log("upg_mngr");
    EXPECT_FALSE(manager->doUpgrade());
    EXPECT_TRUE(log.contains("ERROR Can't run the upgrade script, because it doesn't exist"));

    ASSERT_TRUE(manager->doUpgradeEngineCheck());
    // False here means that the script ran and returned 3, unlike the false above, where there was
    // nothing to run.
    EXPECT_FALSE(manager->doUpgrade());
    EXPECT_TRUE(log.contains("ERROR Upgrade script finished with exit code 3"));
    EXPECT_EQ(hx::test::readFile(data / "argv"),
              script() + "\n--upgrade\n--download-folder=" + data.path() + "/downloads/\n");

    ::unlink((script() + ".scv1").c_str());
    EXPECT_FALSE(manager->doUpgrade());
    EXPECT_TRUE(log.contains("ERROR Can't run the upgrade script, because failed to read signature file"));
}

TEST_F(UpgradeManagerTest, ScriptsThatCannotBeTrustedAreRemovedAndNeverRun)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* log;
    };
    const Case cases[] = {
        {"signed by another key", [&] { publish("#!/bin/sh\ntouch " + (data / "argv") + "\n", "other"); },
         "ERROR Even after the script update, Signature verification failed"},
        {"no publisher key",
         [&] { configuration->setString(P0, Configuration::upgrade_sign_public_key, "", true, false); },
         "ERROR Failed to get EC public key from configuration"},
        {"not on the server",
         [&] { configuration->setString(P0, Configuration::upgrade_engine_url, peer->url("/missing/upgrade-engine"), true, false); },
         "reason: HTTP Exception: Webserver returned: Not Found"},
        {"ftp", [&] { configuration->setString(P0, Configuration::upgrade_engine_url, "ftp://127.0.0.1/upgrade-engine", true, false); },
         "ERROR Invalid protocol: ftp"},
        {"a server nobody trusts", [&] { ::unlink((data / "etc/ca/peer.pem").c_str()); }, "ERROR Failed to download file "},
        {"downloads is a link",
         [&] {
             // The target is a real, existing folder, so the refusal comes from downloads being a
             // link and not from a dangling one.
             hx::test::makeFolders(data / "elsewhere");
             std::filesystem::remove_all(data / "downloads");
             ::symlink((data / "elsewhere").c_str(), (data / "downloads").c_str());
         },
         "ERROR Download folder is not safe: "},
        {"downloads open to others",
         [&] {
             hx::test::makeFolders(data / "downloads");
             ::chmod((data / "downloads").c_str(), 0777);
         },
         "ERROR Download folder is not safe: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh installation for each case, with a verified script left from before.
        reset();
        ASSERT_TRUE(manager->doUpgradeEngineCheck());
        // A newly signed script no longer matches the stored copy, so the check cannot succeed by
        // keeping what it already has.
        publish("#!/bin/sh\necho changed\n", "publisher");
        c.arrange();
        // Capturing starts after the successful check, so the expected line can only come from the
        // failing one.
        hx::test::LogCapture log("upg_mngr");
        EXPECT_FALSE(manager->doUpgradeEngineCheck());
        EXPECT_TRUE(log.contains(c.log)) << c.log;
        // The earlier script was valid when stored, yet a failed check must remove it with its
        // signature, leaving doUpgrade nothing to start.
        EXPECT_FALSE(hx::test::fileExists(script()));
        EXPECT_FALSE(hx::test::fileExists(script() + ".scv1"));
        EXPECT_FALSE(manager->doUpgrade());
        EXPECT_FALSE(hx::test::fileExists(data / "argv"));
        // Looks behind the link: nothing may have been written through it into the target folder.
        EXPECT_FALSE(hx::test::fileExists(data / "elsewhere/upgrade-engine"));
    }
}

TEST_F(UpgradeManagerTest, PeriodicTasksRunWhenDue)
{
    struct Case {
        const char* name;
        int64_t last;
        const char* log;
        size_t requests;
    };
    // The first case is 3000 of 604800 seconds in, so nothing is fetched. A last run in the future
    // gives a negative age and counts as due; with no script stored yet, it costs two requests. An
    // age of exactly 604800 is due as well, and now only the signature is fetched. The order of
    // the cases matters for these counts.
    const Case cases[] = {
        {"3000 s ago", now - 3000, "TRACE Too early to run upgrade script update: passed 3000 seconds, interval is 604800", 0},
        {"in the future", now + 60, "WARN Incorrect time passed since last upgrade script update, assuming update should run", 2},
        {"a week ago", now - 604800, "DEBUG Ran upgrade script update successfully, will run again after 604800 seconds", 1},
    };
    size_t before = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        configuration->setUInt64(P0, Configuration::upgrade_engine_check_last_datetime, static_cast<uint64_t>(c.last), true,
                                 false);
        hx::test::LogCapture log("upg_mngr");
        UpgradeManagerPeer::periodic(*manager, "upgrade script update");
        EXPECT_TRUE(log.contains(c.log)) << c.log;
        // The service's request list keeps growing, so only the difference since the previous case
        // is compared.
        EXPECT_EQ(paths().size() - before, c.requests);
        before = paths().size();
    }
    // The last case stored a time one week back, so finding now here shows that the successful run
    // recorded its own time.
    EXPECT_EQ(configuration->getUInt64(P0, Configuration::upgrade_engine_check_last_datetime, false),
              static_cast<uint64_t>(now));
}

} // namespace
} // namespace Tivor::Upgrade
