/*
 * Builds the surroundings of the handler tests: a data folder with a configuration file, the
 * managers that read it, a server over the handlers' dispatcher and a first connected client.
 * SetUp creates the managers in dependency order, lets the test add its own through
 * beforeServerStarts, and then starts the server; TearDown goes the other way. Tests send requests
 * with ask, which sorts what arrives into answers and notifications. Notifications that overtake
 * an answer wait in a queue per client, which receiveNotification empties before it reads the
 * socket again.
 */
#include "HandlersFixture.h"
#include "UnstartedUpdateManager.h"

#include <Tivor/AutoDiag/AutoDiagnostics.h>
#include <Tivor/Base/LogRepeatLimiter.h>
#include <Tivor/Base/Logger.h>
#include <Tivor/Base/SecretStore.h>
#include <Tivor/QIVCache/QIVProxy.h>
#include <Tivor/ServiceAPIHandlers/ServiceAPIDispatcher.h>
#include <Tivor/UpdateManager/UpdateManager.h>

namespace Tivor::ServiceAPI::Testing {
namespace {

// One locked key, one secret key, one key without the read bit, writable lists and a
// writable switch. Permission checks are on.
const char* const Fixture = R"({"default":{
  "debug":{"configuration":{"attrs":{"enabled":{"user_value":true}}}},
  "diagnostic":{"safemode":{"limit":{"user_value":3,"locked":true,"locked_value":3,"attrs":3}}},
  "engine":{
    "cache":{"cleanup":{"period":{"hours":{"user_value":48,"attrs":2}}}},
    "fs":{"path":{"exclusion":{"list":{"user_value":"/a\n/b","attrs":3}}}},
    "url":{"filtering":{"allow":{"category":{"list":{"user_value":"7,9","attrs":3}}}}}},
  "product":{"name":{"user_value":"Halvex Test","attrs":1}},
  "protection":{"av":{"enable":{"user_value":true,"attrs":3}}},
  "proxy":{"password":{"user_value":"s3cret","attrs":3}}
}})";

} // namespace

// The target is loaded once into a local, so a test that clears or swaps it from another thread
// cannot change it between the check and the call. With no target the answer is dropped.
void SwitchableResume::processPostponedSample(uint32_t eventId, const std::string& actionId)
{
    if (IDecisionResume* current = target.load()) {
        current->processPostponedSample(eventId, actionId);
    }
}

// The header only forward declares SecretStore, and a unique_ptr needs the complete type to
// destroy it. That is why the constructor and destructor are defined here, where its header is
// included.
HandlersTest::HandlersTest() = default;
HandlersTest::~HandlersTest() = default;

void HandlersTest::SetUp()
{
    // What the collaborators log while they are built starts afresh too, not only what follows
    // the server fixture's own fresh start.
    LogRepeatLimiter::startAllAfresh();
    // The folder comes first, since the secrets file, the configuration file and the verdict cache
    // are all given paths under it.
    hx::test::makeDataFolder(dir.path());
    secrets = std::make_unique<SecretStore>(dir / "etc/hx_secrets.json");
    // The file name is relative to the data folder. An override may name another file, but the
    // path given to the manager below stays etc/hx_service.conf.
    const auto [json, file] = configurationFile();
    hx::test::writeConfiguration(dir.path(), json, dir / file);
    configuration = std::make_unique<ConfigurationManager>(*secrets);
    configuration->setConfigPath(dir / "etc/hx_service.conf");
    // ASSERT leaves SetUp at once on a failed load, so neither the later collaborators nor the
    // server is created from a configuration that was not read.
    ASSERT_EQ(configuration->load(), ERR_SUCCESS);
    // Never started here: the routes that need it running start it themselves.
    diagnostics = std::make_unique<AutoDiagnostics>(*configuration, Tivor::Logger::instance());
    updates = Tivor::Testing::unstartedUpdateManager(*configuration);
    // Not initialized: the routes that need it active initialize it themselves.
    verdictCache = std::make_unique<QIVProxy>(*configuration, *diagnostics, *updates, *secrets, dir.path());
    // The last moment to fill in engine, scanManager and the other raw pointers: makeDispatcher
    // copies their values into the context, so a pointer set later would not reach it.
    beforeServerStarts();
    ApiServerTest::SetUp();
    client = connect("client-a");
}

void HandlersTest::TearDown()
{
    // The client goes before the server it is connected to, and the verdict cache only after the
    // server, whose handlers were given a reference to it. The other managers end with the
    // fixture, in reverse order of declaration, so the configuration outlives those built on it.
    client.reset();
    ApiServerTest::TearDown();
    verdictCache.reset();
}

std::pair<std::string, std::string> HandlersTest::configurationFile() const
{
    return {Fixture, "etc/hx_service.conf"};
}

std::unique_ptr<RequestDispatcher> HandlersTest::makeDispatcher()
{
    // The configuration, diagnostics and verdict cache are dereferenced here, so they must exist
    // by now, while the collaborators passed as pointers may be null. The update manager offered
    // to the routes is updateRoutes, not the updates object that the verdict cache was built with.
    return std::make_unique<ServiceAPIDispatcher>(HandlerContext{*configuration, *diagnostics, resume, *verdictCache, Logger::instance(), engine,
                                                                 securityTokenService, account, scanManager, scheduler,
                                                                 quarantine, reports, updateRoutes, upgrades, vpn,
                                                                 urlScheduler});
}

std::string HandlersTest::greetingCheck()
{
    return requestBytes("Logger", "getModulesLogLevel", GreetingCheckId);
}

ServiceAPIResponse HandlersTest::ask(const std::string& service, const std::string& operation,
                                     std::optional<std::string> data, hx::test::ApiTestClient* by)
{
    // Ids run from 1 upward for the whole fixture, shared by its clients, so an answer to an
    // earlier request shows up as a wrong id in the check below.
    const int id = ++lastId;
    hx::test::ApiTestClient& who = by != nullptr ? *by : *client;
    EXPECT_TRUE(who.send(requestBytes(service, operation, id, data)));
    // Notifications that come first are kept for the test to read.
    for (;;) {
        // The 5 seconds apply to each message, not to the whole wait: every notification that
        // comes first starts them again.
        const std::optional<std::string> answer = who.receive(5s);
        EXPECT_TRUE(answer.has_value()) << service << "." << operation;
        if (!answer) {
            // An empty response lets the test go on after the failed expectation instead of
            // reading an optional without a value.
            return {};
        }
        ServiceAPIServerMsg msg = parse(*answer);
        if (msg.has_notification()) {
            early[&who].push_back(std::move(msg));
            continue;
        }
        EXPECT_EQ(msg.response().id(), id);
        return msg.response();
    }
}

std::optional<ServiceAPIServerMsg> HandlersTest::receiveNotification(hx::test::ApiTestClient& who,
                                                                     std::chrono::milliseconds timeout)
{
    // Notifications set aside by ask are older than anything still on the socket, so taking them
    // first keeps the order in which they arrived. The timeout is not used in that case.
    std::deque<ServiceAPIServerMsg>& kept = early[&who];
    if (!kept.empty()) {
        ServiceAPIServerMsg msg = std::move(kept.front());
        kept.pop_front();
        return msg;
    }
    const std::optional<std::string> bytes = who.receive(timeout);
    if (!bytes) {
        return std::nullopt;
    }
    ServiceAPIServerMsg msg;
    EXPECT_TRUE(msg.ParseFromString(*bytes));
    EXPECT_TRUE(msg.has_notification());
    return msg;
}

void HandlersTest::drain(hx::test::ApiTestClient& who)
{
    // Both places are emptied: the notifications already set aside and those still coming in. It
    // ends once the client has been silent for 100 ms, so a steady sender would keep it going.
    early[&who].clear();
    while (who.receive(100ms)) {
    }
}

MsgArgsOptionKey readArgs(const std::string& key, std::optional<ConfigurationProfile> profile)
{
    // Without a profile the field is left unset in the message rather than filled with a default,
    // so a test can send a request that names none.
    MsgArgsOptionKey args = keyArgs<MsgArgsOptionKey>(key);
    if (profile) {
        args.set_profile(*profile);
    }
    return args;
}

} // namespace Tivor::ServiceAPI::Testing
