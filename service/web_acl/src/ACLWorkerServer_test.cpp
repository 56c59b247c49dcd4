#include "Tivor/ACLHelper/ACLWorkerServer.h"

#include "AclTestClient.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Decisions/URLActionInput.h"

#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>

namespace Tivor::ACLHelper {

class ACLWorkerServerPeer {
public:
    static std::set<std::string> clients(ACLWorkerServer& server)
    {
        std::lock_guard lock(server._clientsLock);
        return server._clients;
    }
};

} // namespace Tivor::ACLHelper

namespace {

using namespace Tivor;
using ACLHelper::ACLRequest;
using ACLHelper::ACLWorkerServerPeer;
using ACLHelper::ACLWorkerSettings;
using Configuration::ConfigurationManager;
using Configuration::IConfigurationManager;
using hx::test::eventually;
using Testing::AclTestClient;
using Testing::aclRequest;

// The URL input as the server sees it: it records each request and answers as the test says.
class ScriptedInput : public Intercept::URLActionInput {
public:
    explicit ScriptedInput(const std::string& endpoint)
        : URLActionInput(ConfigurationManager::instance(), endpoint)
    {
    }

    void onRequest(int exchangeId, const ACLRequest& request) override
    {
        std::function<void(int)> answer;
        {
            std::lock_guard lock(_mutex);
            _requests.emplace_back(exchangeId, request);
            answer = _answer;
        }
        if (answer)
            answer(exchangeId);
    }

    void answerWith(std::function<void(int)> answer)
    {
        std::lock_guard lock(_mutex);
        _answer = std::move(answer);
    }

    std::vector<std::pair<int, ACLRequest>> requests() const
    {
        std::lock_guard lock(_mutex);
        return _requests;
    }

private:
    mutable std::mutex _mutex;
    std::function<void(int)> _answer;
    std::vector<std::pair<int, ACLRequest>> _requests;
};

void setString(const std::string& key, const std::string& value)
{
    ASSERT_TRUE(ConfigurationManager::instance().setString(IConfigurationManager::PROFILE_DEFAULT, key, value, true,
                                                           false))
        << key;
}

void setNumber(const std::string& key, uint64_t value)
{
    ASSERT_TRUE(ConfigurationManager::instance().setUInt64(IConfigurationManager::PROFILE_DEFAULT, key, value, true,
                                                           false))
        << key;
}

class ACLWorkerServerTest : public ::testing::Test {
protected:
    ACLWorkerServerTest()
    {
        hx::test::makeDataFolder(dir.path());
        ::setenv("APP_DATAPATH", dir.path().c_str(), 1);
    }

    std::string socketFile() const { return dir / "run/hx_acl.ipc"; }
    std::string endpoint() const { return "ipc://" + socketFile(); }

    hx::test::TempDir dir;
    hx::test::LogCapture log{"url_intr"};
};

TEST_F(ACLWorkerServerTest, InitIsAnsweredWithTheSettingsEveryTime)
{
    setNumber(Configuration::interception_network_timeout, 1500);
    setString(Configuration::engine_url_redirection_template, "http://blk.example/p?x=1#f");
    ScriptedInput input(endpoint());
    input.setTrustedPids({30, 10, 20});
    ASSERT_TRUE(input.server().start());

    AclTestClient helper(endpoint(), "helper-1");
    helper.sendInit();
    helper.sendInit();
    const ACLWorkerSettings expected{{10, 20, 30}, {}, "http://blk.example/p#f", ACLHelper::ALLOW, 1500};
    for (int round = 0; round < 2; ++round) {
        const auto settings = helper.settings();
        ASSERT_TRUE(settings.has_value()) << round;
        EXPECT_EQ(*settings, expected);
    }
    EXPECT_EQ(ACLWorkerServerPeer::clients(input.server()), (std::set<std::string>{"helper-1"}));

    // Without the proxy's group only root may connect.
    struct stat status {};
    ASSERT_EQ(::lstat(socketFile().c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_uid, 0u);
    if (::getgrnam("SquidProxy") == nullptr) {
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        EXPECT_TRUE(log.contains("ERROR ACL channel is root-only: group SquidProxy not found"));
    } else {
        EXPECT_EQ(status.st_mode & 07777, 0660u);
        EXPECT_EQ(status.st_gid, ::getgrnam("SquidProxy")->gr_gid);
    }
}

TEST_F(ACLWorkerServerTest, VerdictsGoToTheHelperThatAsked)
{
    ScriptedInput input(endpoint());
    ASSERT_TRUE(input.server().start());
    AclTestClient first(endpoint(), "first");
    AclTestClient second(endpoint(), "second");
    first.sendRequest(1, aclRequest(0, "http://a.example/x", "-", "-", 1000, 4321));
    second.sendRequest(2, aclRequest(1, "b.example:443", "b.example", "-"));
    ASSERT_TRUE(eventually([&] { return input.requests().size() == 2; }));
    const auto requests = input.requests();
    std::map<int, ACLRequest> seen(requests.begin(), requests.end());
    EXPECT_EQ(seen.at(1).uri, "http://a.example/x");
    EXPECT_EQ(seen.at(1).uid, 1000);
    EXPECT_EQ(seen.at(1).pid, 4321);
    EXPECT_EQ(seen.at(2).protocol, ACLRequest::HTTPS);
    EXPECT_EQ(seen.at(2).sni, "b.example");

    // Answered in the other order, from this thread.
    input.postResponse(2, 1, std::string("block.example/b?cat=12"));
    input.postResponse(1, 0, 0u);
    const auto toSecond = second.response();
    ASSERT_TRUE(toSecond.has_value());
    EXPECT_EQ(toSecond->exchangeID(), 2);
    EXPECT_EQ(toSecond->action(), ACLHelper::DENY);
    EXPECT_EQ(toSecond->redirectURI(), "block.example/b?cat=12");
    const auto toFirst = first.response();
    ASSERT_TRUE(toFirst.has_value());
    EXPECT_EQ(toFirst->exchangeID(), 1);
    EXPECT_EQ(toFirst->action(), ACLHelper::ALLOW);
    EXPECT_EQ(toFirst->redirectURI(), "");
}

TEST_F(ACLWorkerServerTest, DuplicateExchangeIdIsRefusedAndAnsweredWithError)
{
    ScriptedInput input(endpoint());
    ASSERT_TRUE(input.server().start());
    AclTestClient first(endpoint(), "first");
    AclTestClient second(endpoint(), "second");
    first.sendRequest(77, aclRequest(0, "http://bad.example/"));
    ASSERT_TRUE(eventually([&] { return input.requests().size() == 1; }));
    second.sendRequest(77, aclRequest(0, "http://fine.example/"));
    const auto refused = second.response();
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->exchangeID(), 77);
    EXPECT_EQ(refused->action(), ACLHelper::ERROR);
    EXPECT_TRUE(log.contains("ERROR Duplicate ACL exchange id 77 from client second"));
    EXPECT_EQ(input.requests().size(), 1u);

    // The first helper's verdict still reaches it, and only it.
    input.postResponse(77, 1, 0u);
    const auto verdict = first.response();
    ASSERT_TRUE(verdict.has_value());
    EXPECT_EQ(verdict->action(), ACLHelper::DENY);
    EXPECT_EQ(second.receive(std::chrono::milliseconds(200)), nullptr);
}

TEST_F(ACLWorkerServerTest, UnknownVerdictsAndDamagedMessagesAreDropped)
{
    ScriptedInput input(endpoint());
    ASSERT_TRUE(input.server().start());
    input.server().enqueueResponse(5, ACLHelper::DENY, "http://u:secret@block.example/b");
    EXPECT_TRUE(log.contains("ERROR Failed to enqueue ACL response because we can not find clientId. ClientId:<empty> "
                             "exchangeID:5 action:DENY redirectURI:http://u:***@block.example/b"));

    AclTestClient helper(endpoint(), "h");
    helper.sendFrames({"only one frame"});
    helper.sendFrames({"", "08 01", "a stray third frame"});
    helper.sendLog("helper says\nhello");
    // A payload that does not parse counts as an init.
    helper.sendRaw(std::string("\xff\xff\xff", 3));
    ASSERT_TRUE(helper.settings().has_value());
    EXPECT_TRUE(log.contains("ERROR Failed to recv delimiter, skipping message"));
    EXPECT_TRUE(log.contains("TRACE ACLWorker[h]: helper says\\nhello"));
    // The stray frame was not read as the next message's identity.
    helper.sendRequest(8, aclRequest(0, "http://after.example/"));
    ASSERT_TRUE(eventually([&] { return !input.requests().empty(); }));
    EXPECT_EQ(input.requests().back().first, 8);
}

TEST_F(ACLWorkerServerTest, OnlyChangedSettingsArePushedToEveryClient)
{
    ScriptedInput input(endpoint());
    ASSERT_TRUE(input.server().start());
    AclTestClient first(endpoint(), "first");
    AclTestClient second(endpoint(), "second");
    first.sendInit();
    second.sendInit();
    ASSERT_TRUE(first.settings().has_value());
    ASSERT_TRUE(second.settings().has_value());

    setString(Configuration::engine_url_redirection_template, "http://block.example/b?u={URLBlocked}");
    for (AclTestClient* helper : {&first, &second}) {
        const auto pushed = helper->settings();
        ASSERT_TRUE(pushed.has_value());
        EXPECT_EQ(pushed->redirectURI, "http://block.example/b");
    }
    // The size of the URL parameter is no part of the settings; the helper's next message
    // is the answer to its request, not settings.
    setNumber(Configuration::engine_url_redirection_max_size, 99);
    EXPECT_TRUE(log.contains("ACL Workers settings are up-to-date"));
    input.answerWith([&](int id) { input.postResponse(id, 0, 0u); });
    first.sendRequest(3, aclRequest(0, "http://x.example/"));
    const auto next = first.receive();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->type(), ACLHelper::IPCMessage::RESPONSE);

    // A template that is no URI leaves the block page out.
    setString(Configuration::engine_url_redirection_template, "http://[bad");
    EXPECT_TRUE(log.contains("ERROR Unable to decode URI http://[bad: "));
    const auto emptied = first.settings();
    ASSERT_TRUE(emptied.has_value());
    EXPECT_EQ(emptied->redirectURI, "");
}

TEST_F(ACLWorkerServerTest, StopForgetsPendingVerdictsButKeepsClients)
{
    ScriptedInput input(endpoint());
    ACLHelper::ACLWorkerServer& server = input.server();
    EXPECT_FALSE(server.stop());
    ASSERT_TRUE(server.start());
    EXPECT_TRUE(server.start());
    AclTestClient helper(endpoint(), "keeper");
    helper.sendRequest(41, aclRequest(0, "http://slow.example/"));
    ASSERT_TRUE(eventually([&] { return input.requests().size() == 1; }));
    EXPECT_TRUE(server.stop());
    EXPECT_FALSE(server.stop());
    struct stat status {};
    EXPECT_NE(::lstat(socketFile().c_str(), &status), 0);
    EXPECT_EQ(ACLWorkerServerPeer::clients(server), (std::set<std::string>{"keeper"}));

    ASSERT_TRUE(server.start());
    input.postResponse(41, 1, 0u);
    EXPECT_TRUE(log.contains("Failed to enqueue ACL response because we can not find clientId. ClientId:<empty> "
                             "exchangeID:41 action:DENY redirectURI:"));
    // The channel serves again.
    AclTestClient later(endpoint(), "later");
    later.sendInit();
    EXPECT_TRUE(later.settings().has_value());
}

TEST_F(ACLWorkerServerTest, AnythingButAStaleSocketAtTheAddressStopsTheStart)
{
    hx::test::writeFile(socketFile(), "not a socket");
    ScriptedInput input(endpoint());
    EXPECT_FALSE(input.server().start());
    EXPECT_TRUE(log.contains("Caught exception while starting ACLServer"));
    EXPECT_EQ(hx::test::readFile(socketFile()), "not a socket");

    ::unlink(socketFile().c_str());
    {
        ScriptedInput earlier(endpoint());
        ASSERT_TRUE(earlier.server().start());
        // Left behind as by a crash: the file stays while another server binds over it.
        ASSERT_TRUE(hx::test::fileExists(socketFile()));
        ::link(socketFile().c_str(), (dir / "kept").c_str());
    }
    ::rename((dir / "kept").c_str(), socketFile().c_str());
    EXPECT_TRUE(input.server().start());
    AclTestClient helper(endpoint(), "h");
    helper.sendInit();
    EXPECT_TRUE(helper.settings().has_value());
}

} // namespace
