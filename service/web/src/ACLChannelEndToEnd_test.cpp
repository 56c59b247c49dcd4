// Web requests through a real hx_service: hx_acl_probe as the helper on the ACL channel,
// hx_api_probe reading the URL statistics back.

#include <hx/test/Installation.h>
#include <hx/test/TestSupport.h>
#include <service_api/service_api.pb.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace hx::test;
using namespace std::chrono_literals;

namespace {

const char* const AclSocket = "run/hx_acl.ipc";

// The server binds once its feature started, after the API answers.
bool waitForAclSocket(const Installation& installation, struct stat& status)
{
    return eventually(
        [&] { return ::lstat(installation.path(AclSocket).c_str(), &status) == 0 && S_ISSOCK(status.st_mode); }, 10s);
}

// hx_acl_probe on the installation's channel, with these steps.
ChildResult acl(const Installation& installation, const std::vector<std::string>& steps)
{
    std::vector<std::string> argv = {programPath("hx_acl_probe"), "--endpoint", "ipc://" + installation.path(AclSocket)};
    argv.insert(argv.end(), steps.begin(), steps.end());
    return runChild(argv, installation.environment(), 15s);
}

class ACLChannelEndToEnd : public ::testing::Test {
protected:
    // Starts the service without proxy, firewall, engine daemon or VPN: the ACL server and
    // the decisions run.
    void start(const std::string& members, const std::vector<std::string>& launcher = {},
               const std::string& loggerLevel = "all:2")
    {
        installation.configure(loggerLevel, members);
        service = installation.startWithApi(launcher, {"-n", "-f", "-pd", "-e"});
        ASSERT_TRUE(service);
        struct stat status {};
        ASSERT_TRUE(waitForAclSocket(installation, status));
    }

    void TearDown() override
    {
        if (service) {
            stopService(service);
        }
    }

    Installation installation;
    std::unique_ptr<ChildProcess> service;
};

TEST_F(ACLChannelEndToEnd, BlackListedUrlIsRedirectedAndCountedTheOtherPasses)
{
    start(R"("engine": {"url": {"filtering": {"black": {"list": {"user_value": "bad.example"}}},
                                "redirection": {"template": {"user_value":
                                    "http://block.example/b?cat={Category}&u={URLBlocked}"}}}})");

    const ChildResult denied = acl(installation, {"request", "11", "0", "http://bad.example/x", "-", "-"});
    EXPECT_EQ(denied.exitCode, 0) << denied.err;
    EXPECT_EQ(denied.out, "response id=11 action=DENY redirect=block.example/b?cat=1001&u=http://bad.example/x\n")
        << denied.err;
    const ChildResult allowed = acl(installation, {"request", "12", "0", "http://fine.example/", "-", "-"});
    EXPECT_EQ(allowed.exitCode, 0) << allowed.err;
    EXPECT_EQ(allowed.out, "response id=12 action=ALLOW redirect=\n") << allowed.err;

    // All time, totals: category 1001 once denied, nothing for the allowed URL, which had no
    // result. The count follows the verdict, so it is waited for.
    std::string answer;
    EXPECT_TRUE(eventually(
        [&] {
            answer = installation.probe({"call", "Reports", "getUrlStatCounters", "--data", "0800"}).out;
            return answer.find("08e90710001801") != std::string::npos;
        },
        10s))
        << answer;
}

#ifdef HX_TEST_HOOKS
const char* const BlackListAndTemplate =
    R"("engine": {"url": {"filtering": {"black": {"list": {"user_value": "bad.example"}}},
                          "redirection": {"template": {"user_value":
                              "http://block.example/b?cat={Category}&u={URLBlocked}"}}}})";

// The service with every verdict held that long, and DEBUG lines in its log.
std::vector<std::string> holdingVerdicts(const char* milliseconds)
{
    return {"/usr/bin/env", std::string("HX_TEST_ACL_VERDICT_HOLD_MS=") + milliseconds};
}
#endif

// Two helpers that drew the same exchange id while the first one's request is pending: the
// second is refused at once, and the first still gets its own verdict rather than losing it
// to the other.
TEST_F(ACLChannelEndToEnd, ASecondPendingRequestWithTheSameIdIsAnsweredErrorAndTheFirstKeepsItsVerdict)
{
#ifndef HX_TEST_HOOKS
    GTEST_SKIP() << "built without HX_TEST_HOOKS";
#else
    start(BlackListAndTemplate, holdingVerdicts("2000"), "all:1");
    const std::string endpoint = "ipc://" + installation.path(AclSocket);
    ChildProcess first({programPath("hx_acl_probe"), "--identity", "helper-first", "--wait-ms", "10000", "--endpoint",
                        endpoint, "request", "77", "0", "http://bad.example/x", "-", "-"},
                       installation.environment());
    ASSERT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"),
                                  "Posting ACL request. ClientId:helper-first exchangeID:77"))
        << first.err();

    const ChildResult second =
        runChild({programPath("hx_acl_probe"), "--identity", "helper-second", "--endpoint", endpoint, "request", "77",
                  "0", "http://fine.example/", "-", "-"},
                 installation.environment(), 15s);
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.out, "response id=77 action=ERROR redirect=\n");
    const ChildResult held = first.wait(15s);
    EXPECT_EQ(held.exitCode, 0) << held.err;
    EXPECT_EQ(held.out, "response id=77 action=DENY redirect=block.example/b?cat=1001&u=http://bad.example/x\n");
    const std::string log = installation.log();
    EXPECT_NE(log.find("Duplicate ACL exchange id 77 from client helper-second"), std::string::npos);
    EXPECT_EQ(log.find("Posting ACL request. ClientId:helper-second"), std::string::npos);
#endif
}

// A verdict that arrives once the channel stopped under it (the service going down) finds
// no helper to go to: it is dropped with its line, and the service still ends cleanly.
TEST_F(ACLChannelEndToEnd, AVerdictForARequestTheStoppedChannelForgotIsDroppedWithItsLine)
{
#ifndef HX_TEST_HOOKS
    GTEST_SKIP() << "built without HX_TEST_HOOKS";
#else
    start(BlackListAndTemplate, holdingVerdicts("1500"), "all:1");
    ChildProcess helper({programPath("hx_acl_probe"), "--wait-ms", "10000", "--endpoint",
                         "ipc://" + installation.path(AclSocket), "request", "31", "0", "http://bad.example/x", "-",
                         "-"},
                        installation.environment());
    const std::string logPath = installation.path("log/hx_service.log");
    ASSERT_TRUE(waitForTextInFile(logPath, "exchangeID:31 uri:http://bad.example/x"));

    stopService(service);
    EXPECT_TRUE(waitForTextInFile(logPath, "Failed to enqueue ACL response because we can not find clientId. "
                                           "ClientId:<empty> exchangeID:31 action:DENY "
                                           "redirectURI:block.example/b?cat=1001&u=http://bad.example/x"))
        << installation.log();
    EXPECT_EQ(helper.out().find("response"), std::string::npos) << helper.out();
#endif
}

// A helper's settings carry the time-out and the block page without its query; a template
// that is no URI leaves the block page out.
TEST(ACLChannelSettingsEndToEnd, InitAnswersTheConfiguredSettings)
{
    struct Row {
        const char* timeout;
        const char* redirectTemplate;
        const char* redirect;
        const char* logged;
    };
    const Row rows[] = {
        {"1500", "http://blk.example/p?x=1#f", "http://blk.example/p#f", nullptr},
        {"1000", "http://[bad", "", "Unable to decode URI http://[bad: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.redirectTemplate);
        Installation installation;
        installation.configure("all:2", std::string(R"("interception": {"network": {"timeout": {"user_value": )") +
                                            row.timeout + R"(}}}, "engine": {"url": {"redirection": {"template": {
                                            "user_value": ")" + row.redirectTemplate + R"("}}}})");
        std::unique_ptr<ChildProcess> service = installation.startWithApi({}, {"-n", "-f", "-pd", "-e"});
        ASSERT_TRUE(service);
        struct stat status {};
        ASSERT_TRUE(waitForAclSocket(installation, status));
        EXPECT_EQ(status.st_uid, 0u);
        // Open to the proxy's group where provisioning made one, else to root alone.
        if (const group* proxy = ::getgrnam("SquidProxy")) {
            EXPECT_EQ(status.st_gid, proxy->gr_gid);
            EXPECT_EQ(status.st_mode & 07777, 0660u);
        } else {
            EXPECT_EQ(status.st_mode & 07777, 0600u);
        }

        const ChildResult init = acl(installation, {"init"});
        EXPECT_EQ(init.exitCode, 0) << init.err;
        const std::string prefix = std::string("settings timeout=") + row.timeout + " default=ALLOW pids=[";
        const std::string suffix = std::string("] uids=[] redirect=") + row.redirect + "\n";
        EXPECT_EQ(init.out.rfind(prefix, 0), 0u) << init.out;
        EXPECT_TRUE(init.out.ends_with(suffix)) << init.out;
        if (row.logged != nullptr) {
            EXPECT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"), row.logged));
        }
        stopService(service);
    }
}

// A change of the block page reaches every connected helper once; a change of the URL size
// limit alone, which the settings do not carry, reaches none.
TEST_F(ACLChannelEndToEnd, OnlyAChangeTheSettingsCarryIsSentToConnectedHelpers)
{
    start(R"("engine": {"url": {"redirection": {"template": {"attrs": 3, "user_value": "http://old.example/p"},
                                                "max": {"size": {"attrs": 3, "user_value": 325}}}}})");
    std::vector<std::unique_ptr<ChildProcess>> helpers;
    for (const char* identity : {"helper-a", "helper-b"}) {
        helpers.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{programPath("hx_acl_probe"), "--identity", identity, "--listen", "--wait-ms",
                                     "8000", "--endpoint", "ipc://" + installation.path(AclSocket), "init"},
            installation.environment()));
    }
    for (const auto& helper : helpers) {
        ASSERT_TRUE(eventually([&] { return hx::test::occurrences(helper->out(), "settings ") == 1; }, 5s)) << helper->err();
    }

    const auto set = [&](const std::string& key, const std::string& value) {
        Tivor::ServiceAPI::MsgArgsOptionString args;
        args.set_key(key);
        args.set_value(value);
        const ChildResult result =
            installation.probe({"call", "Configuration", "setString", "--data", toHex(args.SerializeAsString())});
        EXPECT_EQ(result.out.find("error"), std::string::npos) << result.out << result.err;
    };
    set("engine.url.redirection.max.size", "100");
    set("engine.url.redirection.template", "http://new.example/q");
    for (const auto& helper : helpers) {
        EXPECT_TRUE(eventually([&] { return hx::test::occurrences(helper->out(), "redirect=http://new.example/q\n") == 1; }, 5s));
        const ChildResult ended = helper->wait(15s);
        EXPECT_EQ(hx::test::occurrences(ended.out, "settings "), 2u) << ended.out;
    }
}

// The proxy's account reaches the channel and nothing else of the run folder or the keys.
TEST_F(ACLChannelEndToEnd, TheProxyAccountGetsItsSettingsButNoKeys)
{
    if (::geteuid() != 0 || !hx::test::ensureProductAccounts()) {
        GTEST_SKIP() << "needs root and a provisioned SquidProxy account";
    }
    start("");
    // The build tree's parents may be closed to that account: it runs a copy placed in the
    // installation's own folder, opened for passing through.
    const std::string folder = std::filesystem::path(installation.data()).parent_path().string();
    ASSERT_EQ(::chmod(folder.c_str(), 0711), 0);
    const std::string probe = folder + "/hx_acl_probe";
    std::filesystem::copy_file(programPath("hx_acl_probe"), probe);
    ASSERT_EQ(::chmod(probe.c_str(), 0755), 0);
    const auto asProxy = [&](std::vector<std::string> argv) {
        argv.insert(argv.begin(),
                    {"/usr/bin/setpriv", "--reuid", "SquidProxy", "--regid", "SquidProxy", "--init-groups"});
        return runChild(argv, installation.environment(), 15s);
    };

    const ChildResult init = asProxy({probe, "--endpoint", "ipc://" + installation.path(AclSocket), "init"});
    EXPECT_EQ(init.exitCode, 0) << init.err;
    EXPECT_EQ(init.out.rfind("settings timeout=1000 default=ALLOW pids=[", 0), 0u) << init.out << init.err;
    for (const std::vector<std::string>& refused :
         {std::vector<std::string>{"/bin/ls", installation.path("run")},
          std::vector<std::string>{"/bin/cat", installation.path("etc/keys/hx_cmd.key_secret")}}) {
        const ChildResult result = asProxy(refused);
        EXPECT_NE(result.exitCode, 0) << refused.back();
        EXPECT_NE(result.err.find("Permission denied"), std::string::npos) << result.err;
    }
}

} // namespace
