// The request handlers behind a real ServiceAPIServer with the service's own route table,
// reached through CURVE sockets, over a real configuration manager and the real logger.
#include "ApiServerFixture.h"

#include <Tivor/BLLibrary/ConfigurationCache.h>
#include <Tivor/Decisions/ActionDecisionManager.h>
#include <Tivor/Decisions/Actions.h>
#include <Tivor/XMLCatalog/XMLCatalogStorage.h>
#include <Tivor/AutoDiag/AutoDiagnostics.h>
#include "AutoDiagnosticsPeer.h"
#include <Tivor/Configuration/ConfigurationKeys.h>
#include <Tivor/Configuration/ConfigurationManager.h>
#include <Tivor/Base/Logger.h>
#include <Tivor/QIVCache/QIVProxy.h>
#include <Tivor/Quarantine/QuarantineManager.h>
#include <Tivor/Reports/ReportManager.h>
#include <Tivor/Sample/Sample.h>
#include <Tivor/Storage/Storage.h>
#include <Tivor/Notify/Notifications.h>
#include <Tivor/Scan/ScanManager.h>
#include <Tivor/Scan/Scheduler.h>
#include <Tivor/UpdateManager/SignatureUpdater.h>
#include <Tivor/UpdateManager/UpdateManager.h>
#include <Tivor/Upgrade/UpgradeManager.h>
#include <Tivor/URLTech/URLScheduler.h>
#include <Tivor/VPN/MessageIDs.h>
#include <Tivor/VPNManager/VPNManager.h>
#include <Tivor/Base/SecretStore.h>
#include <Tivor/ServiceAPIHandlers/EngineInstances.h>
#include <Tivor/ServiceAPIHandlers/HandlerContext.h>
#include <Tivor/STS/SecurityTokenService.h>
#include <Tivor/Account/ZaZodizozSOAP.h>
#include <Tivor/ServiceAPIHandlers/ServiceAPIDispatcher.h>

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/NObserver.h>
#include <Poco/MD5Engine.h>
#include <Poco/NotificationCenter.h>
#include <Poco/ThreadPool.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Tivor::ServiceAPI::Testing {
namespace {

using Configuration::ConfigurationManager;
using Configuration::IConfigurationManager;
// Each test sends protobuf requests through an in-process API server and compares the answered
// bytes, error texts, log lines and resulting state. HandlersTest builds the configuration and the
// objects over it, lets a derived fixture set further collaborators in beforeServerStarts, and
// only then starts the server that asks for the dispatcher. A collaborator left null is a case of
// its own: its routes must still answer. Handlers run on server threads while the test thread
// waits in ask, so fakes share data with the test through atomics, a mutex or the wait for the
// answer. Teardown goes the other way: clients, server, then the objects the routes used.
constexpr auto P0 = IConfigurationManager::PROFILE_DEFAULT;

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

// Hands the user's answers on to whatever decision manager the test puts in place.
struct SwitchableResume : IDecisionResume {
    void processPostponedSample(uint32_t eventId, const std::string& actionId) override
    {
        // The pointer is loaded once, so the null check and the call see the same target even if
        // the test swaps it in between. With no target the answer is dropped silently.
        if (IDecisionResume* current = target.load()) {
            current->processPostponedSample(eventId, actionId);
        }
    }
    // Written by the test thread and read by the server thread that handles the request. Clearing
    // it does not wait for a call in progress, so a test clears it only after ask has returned and
    // before the target goes out of scope.
    std::atomic<IDecisionResume*> target{nullptr};
};

// Base fixture for the route tests. It owns the objects that the routes need in each test; the
// collaborators that only some routes need are plain pointers, owned by the derived fixture that
// sets them.
class HandlersTest : public ApiServerTest {
protected:
    // The order follows the dependencies: secrets before the configuration manager, that before
    // the diagnostics and the update manager, and these before the verdict cache, which is built
    // over them. The server comes after them, and the client last because it needs a server to
    // connect to.
    void SetUp() override
    {
        hx::test::makeDataFolder(dir.path());
        secrets = std::make_unique<SecretStore>(dir / "etc/hx_secrets.json");
        // The file's content and its name both come from a virtual method, while the path given to
        // the manager below stays the same. A derived fixture can therefore place the
        // configuration under another name and have load find it there.
        const auto [json, file] = configurationFile();
        hx::test::writeConfiguration(dir.path(), json, dir / file);
        configuration = std::make_unique<ConfigurationManager>(*secrets);
        configuration->setConfigPath(dir / "etc/hx_service.conf");
        // A fatal failure here returns from SetUp before any server exists. GoogleTest then skips
        // the test body but still calls TearDown, which has to cope with members that are still
        // null.
        ASSERT_EQ(configuration->load(), ERR_SUCCESS);
        // Never started here: the routes that need it running start it themselves.
        diagnostics = std::make_unique<AutoDiagnostics>(*configuration, Tivor::Logger::instance());
        updates = std::make_unique<UpdateManager::UpdateManager>(*configuration);
        // Not initialized: the routes that need it active initialize it themselves.
        verdictCache = std::make_unique<QIVProxy>(*configuration, *diagnostics, *updates, *secrets, dir.path());
        // Called late enough that an override can use the configuration, the secrets and the
        // diagnostics, and early enough that the pointers it sets are in place when makeDispatcher
        // builds the context.
        beforeServerStarts();
        ApiServerTest::SetUp();
        client = connect("client-a");
    }

    // The client goes before the server, and the verdict cache after it because the dispatcher was
    // given a reference to the cache. The explicit reset also matters to DiagnosticsTest, which
    // destroys the diagnostics right after this method returns: the cache was built over them and
    // must be gone by then.
    void TearDown() override
    {
        client.reset();
        ApiServerTest::TearDown();
        verdictCache.reset();
    }

    // Sets up the collaborators before the route table's context takes them.
    virtual void beforeServerStarts() {}

    // The configuration the manager loads, and its file under the data folder.
    virtual std::pair<std::string, std::string> configurationFile() const { return {Fixture, "etc/hx_service.conf"}; }

    // The context is filled by position, so the order of the arguments has to match the order of
    // its fields. Pointers that are null at this moment are passed on as they are, and tests of
    // routes without an instance depend on that.
    std::unique_ptr<RequestDispatcher> makeDispatcher() override
    {
        return std::make_unique<ServiceAPIDispatcher>(HandlerContext{*configuration, *diagnostics, resume, *verdictCache, Logger::instance(), engine,
                                                                     securityTokenService, account, scanManager, scheduler,
                                                                     quarantine, reports, updateRoutes, upgrades, vpn,
                                                                     urlScheduler});
    }

    std::string greetingCheck() override { return requestBytes("Logger", "getModulesLogLevel", GreetingCheckId); }

    // The response to one request, by the given client (the first one by default).
    ServiceAPIResponse ask(const std::string& service, const std::string& operation,
                           std::optional<std::string> data = std::nullopt, hx::test::ApiTestClient* by = nullptr)
    {
        // One counter serves every client of the test, starting with id 1. No two calls of ask
        // share an id, so an answer left over from an earlier request shows up as a mismatch in
        // the check below.
        const int id = ++lastId;
        hx::test::ApiTestClient& who = by != nullptr ? *by : *client;
        EXPECT_TRUE(who.send(requestBytes(service, operation, id, data)));
        // Notifications that come first are kept for the test to read.
        for (;;) {
            // The five seconds apply to each receive, so a notification that arrives first starts
            // the wait anew. On a timeout the test is already marked as failed and the caller gets
            // an empty response, with neither error nor result, so that it can carry on without a
            // crash.
            const std::optional<std::string> answer = who.receive(5s);
            EXPECT_TRUE(answer.has_value()) << service << "." << operation;
            if (!answer) {
                return {};
            }
            ServiceAPIServerMsg msg = parse(*answer);
            if (msg.has_notification()) {
                // Kept per client, because a notification belongs to the connection it came in on.
                // receiveNotification hands these out before it reads the socket, so the test sees
                // notifications in the order of their arrival.
                early[&who].push_back(std::move(msg));
                continue;
            }
            // A wrong id fails the test but is not skipped: the message is still returned, and the
            // caller's own checks then show what came instead.
            EXPECT_EQ(msg.response().id(), id);
            return msg.response();
        }
    }

    // The next notification the client received, within the time.
    std::optional<ServiceAPIServerMsg> receiveNotification(hx::test::ApiTestClient& who,
                                                           std::chrono::milliseconds timeout)
    {
        // The subscript creates an empty queue for a client that has none yet, so a client that
        // never called ask needs no special case.
        std::deque<ServiceAPIServerMsg>& kept = early[&who];
        if (!kept.empty()) {
            ServiceAPIServerMsg msg = std::move(kept.front());
            kept.pop_front();
            return msg;
        }
        // The timeout counts only when nothing was kept. Silence gives an empty optional and is
        // not a failure by itself, since several tests expect it. A response read here does fail
        // the test: ask consumes the answers to its own requests, so none should be left over.
        const std::optional<std::string> bytes = who.receive(timeout);
        if (!bytes) {
            return std::nullopt;
        }
        ServiceAPIServerMsg msg;
        EXPECT_TRUE(msg.ParseFromString(*bytes));
        EXPECT_TRUE(msg.has_notification());
        return msg;
    }

    // Forgets what was kept and reads until nothing has come for 100 ms. Each call therefore costs
    // at least that long, and it ends only once the flow of messages to this client pauses.
    void drain(hx::test::ApiTestClient& who)
    {
        early[&who].clear();
        while (who.receive(100ms)) {
        }
    }

    // Keyed by the client's address, so an entry is meaningful only while that client object
    // lives.
    std::map<hx::test::ApiTestClient*, std::deque<ServiceAPIServerMsg>> early;

    // Members are destroyed in reverse order, so this order keeps each object alive longer than
    // those built over it: the verdict cache goes first, then the update manager and the
    // diagnostics, then the configuration, and the secrets last.
    std::unique_ptr<SecretStore> secrets;
    std::unique_ptr<ConfigurationManager> configuration;
    std::unique_ptr<AutoDiagnostics> diagnostics;
    std::unique_ptr<UpdateManager::UpdateManager> updates;
    std::unique_ptr<QIVProxy> verdictCache;
    SwitchableResume resume;
    // From here on the pointers are borrowed. Null stands for a service without that part, and the
    // routes answer it in their own way: the VPN state route says "No VPNManager instance", while
    // the STS login answers a failure code as a normal result.
    EngineInstances* engine = nullptr;
    STS::SecurityTokenService* securityTokenService = nullptr;
    ZaZodizoz::ZaZodizozSOAP* account = nullptr;
    ScanManager* scanManager = nullptr;
    Scheduler* scheduler = nullptr;
    QuarantineManager* quarantine = nullptr;
    ReportManager* reports = nullptr;
    // Separate from the update manager above, which exists in every test because the verdict cache
    // needs one. The update routes see only this pointer, so they can be tested without a manager.
    UpdateManager::UpdateManager* updateRoutes = nullptr;
    Upgrade::UpgradeManager* upgrades = nullptr;
    VPN::VPNManager* vpn = nullptr;
    URLScheduler* urlScheduler = nullptr;
    std::unique_ptr<hx::test::ApiTestClient> client;
    int lastId = 0;
};

// Sets the key and nothing else. For a list message this equals the encoding of an empty list,
// which is what the table below expects back after a list has been emptied.
template <typename Msg>
Msg keyArgs(const std::string& key)
{
    Msg args;
    args.set_key(key);
    return args;
}

// Without a profile the field stays unset instead of naming the default one. The log test shows
// what the route makes of it: an unset profile is logged as 0, ON_PREFETCH as 5.
MsgArgsOptionKey readArgs(const std::string& key, std::optional<ConfigurationProfile> profile = std::nullopt)
{
    MsgArgsOptionKey args = keyArgs<MsgArgsOptionKey>(key);
    if (profile) {
        args.set_profile(*profile);
    }
    return args;
}

template <typename Msg, typename V>
Msg valueArgs(const std::string& key, const V& value)
{
    Msg args = keyArgs<Msg>(key);
    args.set_value(value);
    return args;
}

template <typename Msg, typename V>
Msg listArgs(const std::string& key, const std::vector<V>& values)
{
    Msg args = keyArgs<Msg>(key);
    for (const V& value : values) {
        args.add_value(value);
    }
    return args;
}

// The rows run in order against one manager, so position matters: both lists are read with the
// fixture's values before later rows overwrite them, and the checks after the loop see the sum of
// all the writes.
TEST_F(HandlersTest, ConfigurationRoutesAnswerPerKey)
{
    const std::string locked = Configuration::diagnostic_safemode_limit;
    const std::string lists = Configuration::engine_fs_path_exclusion_list;
    const std::string numbers = Configuration::engine_url_filtering_allow_category_list;
    const std::string unreadable = Configuration::engine_cache_cleanup_period_hours;
    // An empty error means success, and then the result is compared even if it is empty. A row
    // with an error needs no result, because an error answer must not carry one.
    struct Case {
        const char* operation;
        std::string data;
        std::string error;
        std::string result;  // encoded; compared when error is empty
    };
    // The fixture's attrs decide these outcomes. "product.name" has 1: it can be read, and writing
    // it is refused. The lists and the switch have 3 and allow both. The cleanup period has 2 and
    // reads as 0 although 48 is stored. The error texts differ from route to route, in spelling
    // and in whether the key follows, and are compared whole.
    const Case cases[] = {
        {"getString", encode(readArgs("product.name")), "",
         encode(valueArgs<MsgArgsOptionString>("product.name", std::string("Halvex Test")))},
        // The profile is handed on unchanged: the key exists through the default profile, but
        // its read bit is set only there.
        {"getString", encode(readArgs("product.name", ON_PREFETCH)), "",
         encode(valueArgs<MsgArgsOptionString>("product.name", std::string()))},
        {"getBool", encode(readArgs("no.such.key")), "internal error: key does not exist", ""},
        {"getInt", encode(readArgs("no.such.key")), "internal error: key does not exist", ""},
        {"getListString", encode(readArgs("no.such.key")), "internal error: key does not exist", ""},
        // A key without the read bit reads as the empty value, without error.
        {"getInt", encode(readArgs(unreadable)), "", encode(valueArgs<MsgArgsOptionInt>(unreadable, 0u))},
        // Secrets are never readable, whatever their bits.
        {"getString", encode(readArgs("proxy.password")), "",
         encode(valueArgs<MsgArgsOptionString>("proxy.password", std::string()))},
        {"getListString", encode(readArgs(lists)), "",
         encode(listArgs<MsgArgsOptionListString>(lists, std::vector<std::string>{"/a", "/b"}))},
        {"getListInt", encode(readArgs(numbers)), "",
         encode(listArgs<MsgArgsOptionListInt>(numbers, std::vector<uint64_t>{7, 9}))},
        {"setBool", encode(valueArgs<MsgArgsOptionBool>("no.such.key", true)),
         "internal error, can't set value: no.such.key", ""},
        {"setInt", encode(valueArgs<MsgArgsOptionInt>(locked, 5u)), "internal error, cant set value: " + locked, ""},
        {"setString", encode(valueArgs<MsgArgsOptionString>("product.name", std::string("x"))),
         "internal error, cant set valueproduct.name", ""},
        {"setListString", encode(listArgs<MsgArgsOptionListString>("product.name", std::vector<std::string>{"x"})),
         "internal error, cant set value", ""},
        {"setListInt", encode(listArgs<MsgArgsOptionListInt>(unreadable, std::vector<uint64_t>{1})),
         "internal error, cant set value", ""},
        // The master switch of the permission checks is never written by a client.
        {"setBool", encode(valueArgs<MsgArgsOptionBool>(Configuration::debug_configuration_attrs_enabled, false)),
         "internal error, can't set value: debug.configuration.attrs.enabled", ""},
        {"setListString", encode(listArgs<MsgArgsOptionListString>(lists, std::vector<std::string>{})), "",
         encode(keyArgs<MsgArgsOptionListString>(lists))},
        {"setListInt", encode(listArgs<MsgArgsOptionListInt>(numbers, std::vector<uint64_t>{3, 1, 2})), "",
         encode(listArgs<MsgArgsOptionListInt>(numbers, std::vector<uint64_t>{3, 1, 2}))},
        {"setBool", encode(valueArgs<MsgArgsOptionBool>("protection.av.enable", false)), "",
         encode(valueArgs<MsgArgsOptionBool>("protection.av.enable", false))},
        // Readable and writable: the value read back comes with the answer.
        {"setString", encode(valueArgs<MsgArgsOptionString>("proxy.password", std::string("n3w"))), "",
         encode(valueArgs<MsgArgsOptionString>("proxy.password", std::string()))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + c.error);
        const ServiceAPIResponse response = ask("Configuration", c.operation, c.data);
        if (!c.error.empty()) {
            EXPECT_EQ(response.error(), c.error);
            EXPECT_FALSE(response.has_result());
        } else {
            EXPECT_FALSE(response.has_error()) << response.error();
            EXPECT_EQ(response.result(), c.result);
        }
    }
    // The outcome is read straight from the manager because the routes do not show all of it. The
    // password route answers an empty string, for instance, while the stored value has become
    // "n3w".
    EXPECT_EQ(configuration->getUInt64(P0, locked, false), 3u);
    EXPECT_TRUE(configuration->getBool(P0, Configuration::debug_configuration_attrs_enabled, false));
    EXPECT_FALSE(configuration->getBool(P0, "protection.av.enable", false));
    EXPECT_EQ(configuration->getString(P0, "proxy.password", false), "n3w");
    EXPECT_TRUE(configuration->getStringList(P0, lists, false).empty());

    // Every Configuration route refuses a request without its arguments.
    for (const char* operation : {"getBool", "setBool", "getInt", "setInt", "getString", "setString", "getListInt",
                                  "setListInt", "getListString", "setListString"}) {
        EXPECT_EQ(ask("Configuration", operation).error(), "internal error, failed to get response msg.") << operation;
    }
}

// Two captures are needed because the route and the configuration manager log under different
// names, and the secret could leak through either.
TEST_F(HandlersTest, ConfigurationLogsTheRequestAndNeverASecret)
{
    hx::test::LogCapture api("HX_API");
    hx::test::LogCapture config("config");
    ask("Configuration", "getString", encode(readArgs("product.name")));
    EXPECT_TRUE(api.contains("INFO Configuration.getString(0, product.name)"));
    ask("Configuration", "getString", encode(readArgs("product.name", ON_PREFETCH)));
    EXPECT_TRUE(api.contains("INFO Configuration.getString(5, product.name)"));

    EXPECT_FALSE(ask("Configuration", "setString", encode(valueArgs<MsgArgsOptionString>("proxy.password", std::string("s3cret2")))).has_error());
    // The password is written, never read: the answer carries no value and the read is not tried.
    EXPECT_FALSE(config.contains("No read permission for key proxy.password"));
    EXPECT_EQ(ask("Configuration", "getString", encode(readArgs("proxy.password"))).result(),
              encode(valueArgs<MsgArgsOptionString>("proxy.password", std::string())));
    EXPECT_TRUE(api.contains("TRACE ConfigurationManager successfully set: proxy.password to <redacted>"));
    EXPECT_TRUE(api.contains("TRACE Success set: proxy.password to <redacted>"));
    // Locking the key makes the next write fail, which brings up the error line. That line has to
    // hide the value just as the success lines do.
    configuration->lockKey(P0, "proxy.password");
    EXPECT_TRUE(ask("Configuration", "setString", encode(valueArgs<MsgArgsOptionString>("proxy.password", std::string("s3cret3")))).has_error());
    EXPECT_TRUE(api.contains("ERROR internal error, ConfigurationManager can't set value for: proxy.password to <redacted>"));
    // The stored password and both new ones begin with "s3cret", so this one search covers the old
    // value, the accepted one and the refused one, in every line of both loggers.
    for (const hx::test::LogCapture* capture : {&api, &config}) {
        for (const std::string& line : capture->lines()) {
            EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
        }
    }
}

// Uses the largest unsigned 64-bit value, 2^64 - 1. If the value passed through a signed type on
// its way to the log, the line would show -1 instead. The key is not writable, so the refusal
// itself is certain.
TEST_F(HandlersTest, ARefusedValueIsLoggedAsItCame)
{
    hx::test::LogCapture api("HX_API");
    ask("Configuration", "setInt",
        encode(valueArgs<MsgArgsOptionInt>("product.name", std::numeric_limits<uint64_t>::max())));
    EXPECT_TRUE(api.contains("ERROR internal error, ConfigurationManager can't set value for: product.name to "
                             "18446744073709551615"));
}

// Covers the gap between memory and disk: the manager may already hold the new value although the
// file could not be replaced. The client must hear an error for as long as that lasts.
TEST_F(HandlersTest, AWriteThatCannotBeSavedIsAnsweredWithAnError)
{
    const std::string conf = dir / "etc/hx_service.conf";
    const std::string key = "protection.av.enable";
    // A folder in the file's place: the save's rename fails, for root too.
    ASSERT_EQ(::unlink(conf.c_str()), 0);
    hx::test::makeFolders(conf);
    EXPECT_EQ(ask("Configuration", "setBool", encode(valueArgs<MsgArgsOptionBool>(key, false))).error(),
              "internal error, can't set value: " + key);
    // What stays in memory is the service's business; the client was told it is not stored.
    EXPECT_FALSE(configuration->getBool(P0, key, false));
    // The same value again. Memory already holds false, so a write that compared only with memory
    // would find nothing to do and report success, although the value has still not reached the
    // disk.
    EXPECT_EQ(ask("Configuration", "setBool", encode(valueArgs<MsgArgsOptionBool>(key, false))).error(),
              "internal error, can't set value: " + key);

    // rmdir succeeds only on an empty folder, so the failed saves must not have left anything
    // inside it. With the folder gone the path is free again, and the next write can put a real
    // file there.
    ASSERT_EQ(::rmdir(conf.c_str()), 0);
    const ServiceAPIResponse stored = ask("Configuration", "setBool", encode(valueArgs<MsgArgsOptionBool>(key, false)));
    EXPECT_FALSE(stored.has_error()) << stored.error();
    EXPECT_EQ(stored.result(), encode(valueArgs<MsgArgsOptionBool>(key, false)));
    // The file is parsed here instead of asking the manager, because memory has held false since
    // the first refused write and would prove nothing about the save.
    Poco::JSON::Parser parser;
    const auto file = parser.parse(hx::test::readConfiguration(dir.path(), conf)).extract<Poco::JSON::Object::Ptr>();
    EXPECT_FALSE(file->getObject("default")
                     ->getObject("protection")
                     ->getObject("av")
                     ->getObject("enable")
                     ->getValue<bool>("user_value"));
}

// The logger is one instance for the whole process, so levels changed here would carry over into
// later tests. The last request brings them back to the initial ones.
TEST_F(HandlersTest, LogLevelsAreAppliedAndStored)
{
    Logger& logger = Logger::instance();
    ASSERT_EQ(logger.initWithLogFile(dir / "log/hx_service.log"), 0);
    const std::string initial = logger.getModulesLogLevel();
    EXPECT_NE(initial.find("HX_API:6,PBM:6"), std::string::npos) << initial;

    // Items that are not understood change nothing and create no logger.
    for (const char* text : {"HX_API:7", "HX_API:-1", "HX_API", "HX_API:", ":", "::", ",", "nosuchlogger:2",
                             "HX_API:x"}) {
        // Each malformed text goes through the real route, and three things are checked after it:
        // the answer carries neither error nor result, the levels read back are the initial ones,
        // and the configuration holds that full list instead of the text that was sent.
        MsgArgsLogLevels args;
        args.set_logconfigurationstring(text);
        const ServiceAPIResponse response = ask("Logger", "setModulesLogLevel", encode(args));
        EXPECT_FALSE(response.has_error()) << text;
        EXPECT_FALSE(response.has_result()) << text;
        MsgArgsLogLevels levels;
        ASSERT_TRUE(levels.ParseFromString(ask("Logger", "getModulesLogLevel").result()));
        EXPECT_EQ(levels.logconfigurationstring(), initial) << text;
        EXPECT_EQ(configuration->getString(P0, Configuration::logger_level, false), initial) << text;
    }
    EXPECT_FALSE(log4cplus::Logger::exists("nosuchlogger"));

    MsgArgsLogLevels args;
    // The general item comes first and the specific one second, and the expected text gives HX_API
    // its own level while the others get 4. The later item wins for the logger it names.
    args.set_logconfigurationstring("all:4,HX_API:1");
    EXPECT_FALSE(ask("Logger", "setModulesLogLevel", encode(args)).has_result());
    MsgArgsLogLevels levels;
    ASSERT_TRUE(levels.ParseFromString(ask("Logger", "getModulesLogLevel").result()));
    std::string expected = initial;
    // Builds the expected list from the initial one. "HX_API:6,PBM:6" first becomes
    // "HX_API:4,PBM:4", and the replacement below turns the first entry into "HX_API:1". The
    // search may resume at the same position, because the digit there is now 4 and no longer
    // matches.
    for (std::string::size_type at = expected.find(":6"); at != std::string::npos; at = expected.find(":6", at)) {
        expected[at + 1] = '4';
    }
    expected.replace(expected.find("HX_API:4"), 8, "HX_API:1");
    EXPECT_EQ(levels.logconfigurationstring(), expected);
    EXPECT_EQ(configuration->getString(P0, Configuration::logger_level, false), expected);

    // "all:6" switches every logger off, the handlers' own included.
    args.set_logconfigurationstring("all:6");
    EXPECT_FALSE(ask("Logger", "setModulesLogLevel", encode(args)).has_error());
    // The initial list had each level at 6, so switching everything off must give exactly that
    // text again.
    EXPECT_EQ(logger.getModulesLogLevel(), initial);

    // A level list that is missing is refused by the framework.
    EXPECT_EQ(ask("Logger", "setModulesLogLevel").error(), "internal error, failed to get response msg.");
}

TEST_F(HandlersTest, MachineIdentifierAndDebugRoute)
{
    hx::test::LogCapture api("HX_API");
    // The engine client is not there: the fallback identifier, the same each time.
    for (int i = 0; i < 2; ++i) {
        // Asked twice, since an identifier made up anew for each request would pass a single
        // check.
        const ServiceAPIResponse response = ask("SystemInfo", "getMUID");
        MsgArgsMuid muid;
        ASSERT_TRUE(muid.ParseFromString(response.result()));
        EXPECT_EQ(muid.muid(), std::string(32, '0'));
    }
    // Counted before the raw request below, which goes to the same route and would add a line.
    EXPECT_EQ(api.count("INFO SystemInfo get muid request..."), 2u);

    // The exact bytes a client receives for request Id 1.
    const std::optional<std::string> raw = call(*client, requestBytes("SystemInfo", "getMUID", 1));
    // Compares the whole server message and not just the result inside it, so a change to the
    // envelope's field numbers or lengths is noticed even if both sides of the test still parse
    // it.
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(*raw, bytesOf({0x0a, 0x26, 0x08, 0x01, 0x1a, 0x22, 0x0a, 0x20}) + std::string(32, '0'));

    // The handler runs inside the test process, so a real crash would end the test run. The route
    // is expected to answer with neither error nor result and to log its warning; the request
    // after it shows that the server still works.
    const ServiceAPIResponse crash = ask("Debug", "unexpectedServiceCrash");
    EXPECT_FALSE(crash.has_error());
    EXPECT_FALSE(crash.has_result());
    EXPECT_TRUE(api.contains("WARN Now hx_service will expectedly crash!!!"));
    EXPECT_TRUE(ask("SystemInfo", "getMUID").has_result());
}

// An engine whose instances and names the test controls.
struct FakeEngine : EngineInstances {
    QIVAPI::QivapiObject* acquire() override
    {
        // Counts the attempt even if no instance is given out, so the test can tell a refused
        // acquire from one that was never made.
        ++acquired;
        return available ? &object : nullptr;
    }
    void release(QIVAPI::QivapiObject* given) override
    {
        // The handler must give back the very instance it borrowed. The fake checks that here and
        // counts it, and the test compares the count with the acquires that succeeded.
        EXPECT_EQ(given, &object);
        ++released;
    }
    uint32_t malwareNames(QIVAPI_CLID, QIVAPI_CLID_INFO_IEXM& query) override
    {
        ++calls;
        asked = query.NumIEXM;
        for (uint32_t i = 0; i < query.NumIEXM; ++i) {
            // The handler has to hand over empty names. An identifier the engine does not know is
            // left untouched here, and its answer is then an empty name instead of whatever was in
            // the buffer.
            EXPECT_EQ(query.IEXM[i].MalwareName[0], '\0');
            // Identifier 7 gets an ordinary name. Identifier 9 fills the whole buffer without a
            // terminator, so the handler must stop at the buffer's end: the test expects exactly
            // 65 letters. Other identifiers stay unnamed.
            if (query.IEXM[i].DetectionId == 7)
                std::strcpy(query.IEXM[i].MalwareName, "HX.Test.Malware");
            if (query.IEXM[i].DetectionId == 9)
                std::memset(query.IEXM[i].MalwareName, 'N', sizeof query.IEXM[i].MalwareName);  // no NUL
        }
        // Names are filled in even if the code reports a failure. The failing row asks for
        // identifier 7, which has a name, and still expects an error without a result, so the
        // handler must look at the code first.
        return code;
    }
    QIVAPI::QivapiObject object;
    bool available = true;
    uint32_t code = 0;
    // Atomic because the server thread counts while the test thread resets and reads them between
    // requests.
    std::atomic<int> acquired{0}, released{0}, calls{0};
    std::atomic<uint32_t> asked{0};
};

class MalwareNameTest : public HandlersTest {
protected:
    // The fake is a member of this fixture and so outlives the server, which the inherited
    // TearDown stops before members are destroyed.
    void beforeServerStarts() override { engine = &fake; }

    std::string request(const std::vector<uint32_t>& ids)
    {
        MsgArgMalwarenameRequest args;
        for (uint32_t id : ids)
            args.add_detectionid(id);
        return args.SerializeAsString();
    }

    FakeEngine fake;
};

// Each row must borrow one instance and give it back in success and in failure alike. Only the row
// without an instance expects no release and no engine call.
TEST_F(MalwareNameTest, NamesComeFromOneBorrowedInstanceWhateverTheOutcome)
{
    hx::test::LogCapture qivapiLog("qivapi");
    struct Row {
        const char* name;
        std::vector<uint32_t> ids;
        bool available;
        uint32_t code;
        std::string error;           // empty: a result
        uint32_t asked;              // entries handed to the engine
        std::vector<std::pair<uint32_t, std::string>> items;
    };
    // 5000 identifiers: the first is 7, the others run from 1001 to 5999 and so never meet the two
    // the fake knows. The engine is asked for 4096 of them, and the remaining 904 appear in the
    // log line checked at the end.
    std::vector<uint32_t> many(5000);
    for (uint32_t i = 0; i < many.size(); ++i)
        many[i] = i == 0 ? 7 : 1000 + i;
    const std::vector<Row> rows = {
        {"known and unknown names", {7, 8, 9}, true, 0, "", 3,
         {{7, "HX.Test.Malware"}, {8, ""}, {9, std::string(65, 'N')}}},
        {"no identifiers: the engine is still asked", {}, true, 0, "", 0, {}},
        {"a failing engine call", {7}, true, 0xD000000B, "Qivapi request failed.", 1, {}},
        {"no instance", {7}, false, 0, "Cannot acquire Qivapi instance.", 0, {}},
        {"more than one request holds", many, true, 0, "", 4096, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fake.available = row.available;
        fake.code = row.code;
        // The counters start from zero in each row, so the expectations below are per request and
        // do not depend on the row order.
        fake.acquired = fake.released = fake.calls = 0;
        fake.asked = 0;
        const ServiceAPIResponse response = ask("Qivapi", "getMalwareName", request(row.ids));
        EXPECT_EQ(fake.acquired, 1);
        EXPECT_EQ(fake.released, row.available ? 1 : 0);
        EXPECT_EQ(fake.calls, row.available ? 1 : 0);
        EXPECT_EQ(fake.asked, row.asked);
        if (!row.error.empty()) {
            EXPECT_EQ(response.error(), row.error);
            EXPECT_FALSE(response.has_result());
            continue;
        }
        MalwareInfo info;
        ASSERT_TRUE(info.ParseFromString(response.result()));
        // One item comes back for each entry handed to the engine, unnamed ones included. For the
        // long row only this count is checked, as it lists no items.
        ASSERT_EQ(static_cast<uint32_t>(info.items_size()), row.asked);
        for (size_t i = 0; i < row.items.size(); ++i) {
            EXPECT_EQ(info.items(static_cast<int>(i)).detectionid(), row.items[i].first);
            EXPECT_EQ(info.items(static_cast<int>(i)).malwarename(), row.items[i].second);
        }
    }
    EXPECT_TRUE(qivapiLog.contains("INFO Skipping 904 items , because it is more then allows one request"));
    // The request line is logged once per row, also in the row where no instance could be
    // acquired.
    EXPECT_EQ(qivapiLog.count("INFO Qivapi Malware name request."), rows.size());
}

// A fresh installation: only the shipped installation copy of the configuration.
class InstalledConfigurationTest : public HandlersTest {
protected:
    // The shipped file goes in under its ".install" name, while SetUp still points the manager at
    // "etc/hx_service.conf", which does not exist here. A successful load therefore means that the
    // manager found the installation copy by itself.
    std::pair<std::string, std::string> configurationFile() const override
    {
        return {hx::test::readFile(hx::test::sourceDir() + "/install/hx_service.conf.install.json"),
                "etc/hx_service.conf.install"};
    }
};

// The expected values are the defaults and permission bits of the shipped configuration file.
// Changing one of those keys there means changing its row here, and a failing row points to a
// screen or tool that can no longer read or write what it needs.
TEST_F(InstalledConfigurationTest, ClientsReadAndWriteWhatTheScreensUse)
{
    struct Case {
        const char* operation;
        std::string data;
        std::string error;
        std::string result;
    };
    const Case cases[] = {
        {"getString", encode(readArgs("product.language")), "",
         encode(valueArgs<MsgArgsOptionString>("product.language", std::string("eng")))},
        {"getBool", encode(readArgs("protection.av.enable")), "",
         encode(valueArgs<MsgArgsOptionBool>("protection.av.enable", true))},
        {"setBool", encode(valueArgs<MsgArgsOptionBool>("protection.av.enable", false)), "",
         encode(valueArgs<MsgArgsOptionBool>("protection.av.enable", false))},
        {"setInt", encode(valueArgs<MsgArgsOptionInt>("proxy.port", 3128u)), "",
         encode(valueArgs<MsgArgsOptionInt>("proxy.port", 3128u))},
        {"setListString",
         encode(listArgs<MsgArgsOptionListString>("engine.fs.path.exclusion.list", std::vector<std::string>{"/x"})), "",
         encode(listArgs<MsgArgsOptionListString>("engine.fs.path.exclusion.list", std::vector<std::string>{"/x"}))},
        // The GUI's safe-mode restart switches URL filtering off.
        {"setBool", encode(valueArgs<MsgArgsOptionBool>("protection.url.filtering.enable", false)), "",
         encode(valueArgs<MsgArgsOptionBool>("protection.url.filtering.enable", false))},
        // Profiles of their own carry their own bits.
        {"getBool", encode(readArgs("engine.fs.detect.pup.enable", PERMANENT_PROTECTION)), "",
         encode(valueArgs<MsgArgsOptionBool>("engine.fs.detect.pup.enable", true))},
        // The password is written by the proxy dialog but never read back.
        {"setString", encode(valueArgs<MsgArgsOptionString>("proxy.password", std::string("pw"))), "",
         encode(valueArgs<MsgArgsOptionString>("proxy.password", std::string()))},
        // The console's protection issues and its reopen timer read these.
        {"getBool", encode(readArgs("product.managed")), "",
         encode(valueArgs<MsgArgsOptionBool>("product.managed", false))},
        {"getBool", encode(readArgs("diagnostic.safemode.status")), "",
         encode(valueArgs<MsgArgsOptionBool>("diagnostic.safemode.status", false))},
        {"getInt", encode(readArgs("module.gui.issues.critical.reopen.period.seconds")), "",
         encode(valueArgs<MsgArgsOptionInt>("module.gui.issues.critical.reopen.period.seconds", 7200u))},
        // Read-only keys refuse writes.
        {"setString", encode(valueArgs<MsgArgsOptionString>("product.version", std::string("9"))),
         "internal error, cant set valueproduct.version", ""},
        // The installation time is read by the command-line tool and written by provisioning only.
        {"getInt", encode(readArgs("product.install.datetime")), "",
         encode(valueArgs<MsgArgsOptionInt>("product.install.datetime", 0u))},
        {"setInt", encode(valueArgs<MsgArgsOptionInt>("product.install.datetime", 1u)),
         "internal error, cant set value: product.install.datetime", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        const ServiceAPIResponse response = ask("Configuration", c.operation, c.data);
        // Error and result are compared as plain strings, where an absent field reads as empty. A
        // row with two empty texts would therefore not tell an empty result from a missing one.
        EXPECT_EQ(response.error(), c.error);
        EXPECT_EQ(response.result(), c.result);
    }
    // The answer to the password write was an empty value, so only the manager can show that the
    // new one was stored.
    EXPECT_EQ(configuration->getString(P0, "proxy.password", false), "pw");
}

// ---- user decisions ------------------------------------------------------------------------

struct RecordingResume : IDecisionResume {
    void processPostponedSample(uint32_t eventId, const std::string& actionId) override
    {
        // The call comes from the server thread, hence the lock around the list.
        std::lock_guard<std::mutex> lock(mutex);
        calls.emplace_back(eventId, actionId);
    }
    std::mutex mutex;
    std::vector<std::pair<uint32_t, std::string>> calls;
};

// Goes through the answer twice: first with a recorder that shows what the handler passes on, then
// with a real decision manager that knows no such event. The client hears success both times; only
// the log tells of the unknown event.
TEST_F(HandlersTest, UserDecisionsResumeTheWaitingDecision)
{
    hx::test::LogCapture adm("ADM");
    const std::string answer = hx::test::fromHex("082a12074558434c554445");  // 42, "EXCLUDE"
    RecordingResume fake;
    resume.target = &fake;
    ServiceAPIResponse response = ask("ActionDecisionManager", "askUserResponse", answer);
    resume.target = nullptr;
    EXPECT_FALSE(response.has_error());
    EXPECT_FALSE(response.has_result());
    EXPECT_EQ(fake.calls, (std::vector<std::pair<uint32_t, std::string>>{{42, "EXCLUDE"}}));
    EXPECT_TRUE(adm.contains("INFO ADM resume sample processing request..."));

    // The service's own decision manager, which holds no suspended decision: the client
    // still hears success.
    struct DecisionManagerResume : IDecisionResume {
        void processPostponedSample(uint32_t eventId, const std::string& actionId) override
        {
            decisions.processPostponedSample(static_cast<int>(eventId), actionId);
        }
        // Built over the process-wide catalog and configuration cache, with no neighbours. It has
        // suspended nothing, so event 42 is unknown to it.
        ActionDecisionManager decisions{XMLCatalog::XMLCatalogStorage::instance(),
                                        BLLibrary::ConfigurationCache::instance(), ActionNeighbours{}};
    } own;
    resume.target = &own;
    response = ask("ActionDecisionManager", "askUserResponse", answer);
    resume.target = nullptr;
    EXPECT_FALSE(response.has_error());
    EXPECT_FALSE(response.has_result());
    EXPECT_TRUE(adm.contains("ERROR Invalid context received 42"));

    // Only the first two bytes of the answer above: the event without an action. The message is
    // incomplete and must be refused before any handler sees it.
    EXPECT_EQ(ask("ActionDecisionManager", "askUserResponse", hx::test::fromHex("082a")).error(),
              "internal error, failed to get response msg.");
}

// ---- diagnostics ---------------------------------------------------------------------------

// Module status providers that answer what the test set.
struct FakeModule {
    bool state = false;
    std::string message;
    std::optional<ModuleStatusError> code;

    // Writes the message and the code only if the test set them. A handler that reused one record
    // for several modules would then show the previous module's text for a silent one, which the
    // status test looks for by asking for FPModule and Squid together.
    bool status(ModuleStatus& status)
    {
        status.status = state;
        if (!message.empty()) {
            status.message = message;
        }
        if (code) {
            status.error = *code;
        }
        return true;
    }
};

class DiagnosticsTest : public HandlersTest {
protected:
    // Replaces what the diagnostics would do to the machine before the server can receive a
    // request. The shutdown command in particular must be swapped here, because a test below
    // really calls the shutdown route.
    void beforeServerStarts() override
    {
        recorder = dir / "record.sh";
        marker = dir / "marker";
        // The script appends its arguments as one line to the marker file. Appending instead of
        // overwriting lets the test see a second run. Mode 0700 is needed for it to be executable.
        hx::test::writeFile(recorder, "#!/bin/sh\necho \"$@\" >> '" + marker + "'\n", 0700);
        AutoDiagnosticsPeer::setConnectivityUrl(*diagnostics, "http://127.0.0.1:1/");
        AutoDiagnosticsPeer::setShutdownCommand(*diagnostics, {recorder, "-h", "now"});
        AutoDiagnosticsPeer::setKernelModuleCommand(*diagnostics, {"/bin/true"});
        vpn.state = true;
        vpn.code = MODULE_STATUS_WORKING;
        fp.message = "Interception is suspended";
        fp.code = MODULE_STATUS_URL_FILTERING_IMPROPER;
        // The callbacks hold plain pointers to members of this fixture, so the diagnostics must
        // not outlive them; TearDown takes care of that.
        diagnostics->registerModule("VPNModule", StatusCallback_t::make<FakeModule, &FakeModule::status>(&vpn));
        diagnostics->registerModule("FPModule", StatusCallback_t::make<FakeModule, &FakeModule::status>(&fp));
        diagnostics->registerModule("Squid", StatusCallback_t::make<FakeModule, &FakeModule::status>(&silent));
    }

    void SetUp() override
    {
        HandlersTest::SetUp();
        // Started only after the modules are registered and the server is up. The base fixture
        // leaves the diagnostics stopped.
        diagnostics->start();
    }

    // The server goes first, since its routes use the diagnostics. These are then stopped and
    // destroyed by hand: they are a member of the base class and would otherwise live on after the
    // modules declared here, with callbacks pointing at destroyed objects.
    void TearDown() override
    {
        HandlersTest::TearDown();
        diagnostics->stop();
        diagnostics.reset();
    }

    static MsgArgsModuleList modules(const std::vector<std::string>& names)
    {
        MsgArgsModuleList args;
        for (const std::string& name : names) {
            args.add_modulename(name);
        }
        return args;
    }

    // Sets all four fields, even to an empty text or zero. The answers are compared byte for byte,
    // and a field set to its empty value is encoded differently from one never set.
    static ModuleStatusInfo info(const std::string& name, bool state, const std::string& message, int32_t code)
    {
        ModuleStatusInfo item;
        item.set_state(state);
        item.set_modulename(name);
        item.set_errormsg(message);
        item.set_statuscode(code);
        return item;
    }

    static std::string statusBytes(const std::vector<ModuleStatusInfo>& items)
    {
        MsgArgsModuleStatus result;
        for (const ModuleStatusInfo& item : items) {
            *result.add_items() = item;
        }
        return encode(result);
    }

    std::string recorder;
    std::string marker;
    // Hides the base fixture's VPN manager pointer of the same name. Inside this class the name
    // means the fake module, while the dispatcher still takes the base's pointer, which stays
    // null.
    FakeModule vpn;
    FakeModule fp;
    FakeModule silent;
};

// The request order is VPNModule, FPModule, FPModule, Nope. The answer holds FPModule and then
// VPNModule: sorted by name, the repeated one once, the unknown one left out and only logged.
TEST_F(DiagnosticsTest, ModuleStatusesInNameOrderEachFromAFreshRecord)
{
    hx::test::LogCapture api("HX_API");
    const ModuleStatusInfo fpInfo = info("FPModule", false, "Interception is suspended", 0x40000001);
    const ModuleStatusInfo vpnInfo = info("VPNModule", true, "", 0);
    // The provider of this module sets no code, so the one expected here has to come from a
    // freshly made status record.
    const ModuleStatusInfo squidInfo = info("Squid", false, "", 0x40000000);

    ServiceAPIResponse response = ask("Diagnostic", "getModuleStatus",
                                      encode(modules({"VPNModule", "FPModule", "FPModule", "Nope"})));
    EXPECT_FALSE(response.has_error());
    EXPECT_EQ(response.result(), statusBytes({fpInfo, vpnInfo}));
    EXPECT_EQ(api.count("ERROR Module not found: Nope"), 1u);
    EXPECT_TRUE(api.contains("TRACE Module: FPModule - 0"));

    // A provider that fills nothing after one that filled everything.
    response = ask("Diagnostic", "getModuleStatus", encode(modules({"FPModule", "Squid"})));
    EXPECT_EQ(response.result(), statusBytes({fpInfo, squidInfo}));

    // An empty list of names means all modules, whether or not the flag asks for all of them.
    for (const bool requestAll : {true, false}) {
        MsgArgsModuleList all;
        all.set_requestall(requestAll);
        response = ask("Diagnostic", "getModuleStatus", encode(all));
        EXPECT_EQ(response.result(), statusBytes({fpInfo, squidInfo, vpnInfo}));
    }

    // A request that names only unknown modules succeeds with a result that is present but empty,
    // which a client can tell from an error.
    response = ask("Diagnostic", "getModuleStatus", encode(modules({"Nope"})));
    EXPECT_FALSE(response.has_error());
    EXPECT_TRUE(response.has_result());
    EXPECT_EQ(response.result(), "");
}

TEST_F(DiagnosticsTest, StateRoutesAnswerWhatTheDiagnosticsHold)
{
    // Before the first connectivity check the status is unknown.
    ServiceAPIResponse response = ask("Diagnostic", "getConnectionStatus");
    EXPECT_EQ(response.result(), bytesOf({0x08, 0x03}));

    response = ask("Diagnostic", "getPIDsList");
    EXPECT_TRUE(response.has_result());
    EXPECT_EQ(response.result(), "");
    // The identifiers are given out of numeric order on purpose: the answer must keep the order in
    // which they were reported.
    diagnostics->onChildsChanged({41, 7});
    response = ask("Diagnostic", "getPIDsList");
    EXPECT_EQ(response.result(), bytesOf({0x08, 41, 0x08, 7}));

    response = ask("Diagnostic", "checkFDAPermission");
    ASSERT_TRUE(response.has_result());
    // The value is checked only when the test runs as root. Otherwise it depends on the rights of
    // the user, and the test asks for no more than a result.
    if (geteuid() == 0) {
        EXPECT_EQ(response.result(), bytesOf({0x08, 0x01}));
    }
}

TEST_F(DiagnosticsTest, KernelModuleLoadAnswersTheCommandsOwnStatus)
{
    // A command that exits with a failure and one that cannot be started at all give the same
    // answer. Neither is an error of the request: the failure travels inside the result.
    const std::string failed = bytesOf({0x08, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01});
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"/bin/true"}, bytesOf({0x08, 0x00})},
        {{"/bin/false"}, failed},
        {{dir / "no-such-program"}, failed},
    };
    for (const auto& [command, expected] : cases) {
        AutoDiagnosticsPeer::setKernelModuleCommand(*diagnostics, command);
        const ServiceAPIResponse response = ask("Diagnostic", "loadKernelModule");
        EXPECT_FALSE(response.has_error()) << command[0];
        EXPECT_EQ(response.result(), expected) << command[0];
    }
}

TEST_F(DiagnosticsTest, ShutdownCommandsAnswerAtOnce)
{
    // Nothing is pending at this point, and cancelling still answers success.
    ServiceAPIResponse response = ask("Diagnostic", "cancelPendingShutdown");
    EXPECT_FALSE(response.has_error());
    EXPECT_FALSE(response.has_result());

    response = ask("Diagnostic", "forceShutdown");
    EXPECT_FALSE(response.has_error());
    EXPECT_FALSE(response.has_result());
    // The route answers before the command has run, so the test looks for the marker up to 100
    // times, 50 ms apart: five seconds at most.
    for (int i = 0; i < 100 && !hx::test::fileExists(marker); ++i) {
        std::this_thread::sleep_for(50ms);
    }
    // The file exists as soon as the shell opens it, possibly before the line is written. The
    // extra wait covers that and would also let a second run add its line, which the comparison
    // below would then notice.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(hx::test::readFile(marker), "-h now\n");
}

// ---- notifications -------------------------------------------------------------------------

class NotificationTest : public HandlersTest {
protected:
    void SetUp() override
    {
        HandlersTest::SetUp();
        b = connect("client-b");
        c = connect("client-c");
    }

    // Both extra clients close while the server still runs; the inherited method then closes the
    // first client and stops the server.
    void TearDown() override
    {
        b.reset();
        c.reset();
        HandlersTest::TearDown();
    }

    void setFilter(hx::test::ApiTestClient& who, MsgFilterList::FilterAction action,
                   const std::vector<std::pair<std::string, std::string>>& filters)
    {
        MsgFilterList args;
        args.set_action(action);
        for (const auto& [type, subType] : filters) {
            MsgFilterList::Filter* filter = args.add_filters();
            filter->set_type(type);
            // An empty sub-type is left out of the filter instead of being sent as an empty text,
            // so that the filter names the type alone.
            if (!subType.empty()) {
                filter->set_subtype(subType);
            }
        }
        const ServiceAPIResponse response = ask("Notification", "setNtfFilter", encode(args), &who);
        EXPECT_FALSE(response.has_error());
        EXPECT_FALSE(response.has_result());
    }

    // Posts an event of the given type and sub-type to every client, as the service's own
    // notifications are posted.
    static void broadcast(const std::string& type, const std::string& subType)
    {
        auto* msg = new ServiceAPIServerMsg();
        ServiceAPINotification* notification = msg->mutable_notification();
        // Notifications carry the full type name with this prefix, while clients give the short
        // name in their filters. Matching one with the other is part of what these tests exercise.
        notification->set_type("Tivor.ServiceAPI." + type);
        notification->set_data("marker");
        if (!subType.empty()) {
            notification->set_subtype(subType);
        }
        log4cplus::Logger logger = log4cplus::Logger::getInstance("test");
        EXPECT_EQ(postToBackend(ServerMsg("", msg), logger), ERR_SUCCESS);
    }

    // Repeats a marker until the client receives it, so a filter change is known to be in force.
    bool waitForMarker(hx::test::ApiTestClient& who, const std::string& type, const std::string& subType)
    {
        // An answered filter request does not yet mean that the filter is in force, hence the
        // repeated markers: up to 100, each given 50 ms. Several can be under way when the first
        // arrives, and the drain removes the late ones so that the test does not take them for its
        // own events. The first notification of any kind ends the wait.
        for (int attempt = 0; attempt < 100; ++attempt) {
            broadcast(type, subType);
            if (const std::optional<ServiceAPIServerMsg> got = receiveNotification(who, 50ms)) {
                drain(who);
                return true;
            }
        }
        return false;
    }

    std::unique_ptr<hx::test::ApiTestClient> b;
    std::unique_ptr<hx::test::ApiTestClient> c;
};

// An unset destination and an empty one are different requests. Without one the type of the event
// decides who receives it, while an empty one addresses everybody whose filter matches.
MsgArgsNtfUserEvent userEvent(NtfUserEvent::Type type, std::optional<std::string> destination)
{
    MsgArgsNtfUserEvent args;
    NtfUserEvent* event = args.mutable_event();
    event->set_id(5);
    event->set_date(0);
    event->set_type(type);
    NtfUserEvent::Property* property = event->add_properties();
    property->set_key("TITLE");
    property->set_value("hi");
    if (destination) {
        args.set_destination(*destination);
    }
    return args;
}

TEST_F(NotificationTest, UserEventsReachTheirReceivers)
{
    setFilter(*client, MsgFilterList::FILTER_ACTION_SET, {{"ALL", ""}});
    setFilter(*b, MsgFilterList::FILTER_ACTION_SET, {{"NtfUserEvent", ""}});
    ASSERT_TRUE(waitForMarker(*client, "NtfEvent", "MARKER"));
    ASSERT_TRUE(waitForMarker(*b, "NtfUserEvent", ""));
    // The markers sent while waiting for the second client also match the first client's "ALL"
    // filter. They have to go before the table starts, or the first row would find one where it
    // expects silence.
    drain(*client);

    struct Case {
        NtfUserEvent::Type type;
        std::optional<std::string> destination;
        bool a, b, c;
    };
    // The requester is client-a. Without a destination, INFO and ASK go to others but not back to
    // it, while REPLY goes to it alone. An empty destination includes it. A named destination
    // reaches client-b. The third client has set no filter and gets nothing in any row, even in
    // the last one, which names it.
    const Case cases[] = {
        {NtfUserEvent::CLIENT_EVENT_TYPE_INFO, std::nullopt, false, true, false},
        {NtfUserEvent::CLIENT_EVENT_TYPE_ASK, std::nullopt, false, true, false},
        {NtfUserEvent::CLIENT_EVENT_TYPE_REPLY, std::nullopt, true, false, false},
        {NtfUserEvent::CLIENT_EVENT_TYPE_INFO, std::string(), true, true, false},
        {NtfUserEvent::CLIENT_EVENT_TYPE_REPLY, std::string("client-b"), false, true, false},
        {NtfUserEvent::CLIENT_EVENT_TYPE_ASK, std::string("client-b:client-c"), false, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.type) + " to " + k.destination.value_or("(none)"));
        const MsgArgsNtfUserEvent args = userEvent(k.type, k.destination);
        const ServiceAPIResponse response = ask("Notification", "postUserEvent", encode(args));
        EXPECT_FALSE(response.has_error());
        EXPECT_FALSE(response.has_result());
        const std::pair<hx::test::ApiTestClient*, bool> receivers[] = {{client.get(), k.a}, {b.get(), k.b},
                                                                        {c.get(), k.c}};
        for (const auto& [who, expected] : receivers) {
            // An expected event may take up to three seconds, while silence is accepted after 300
            // ms. The longer time costs nothing when the event arrives; the shorter one is spent
            // in full for each client that should hear nothing.
            const std::optional<ServiceAPIServerMsg> got = receiveNotification(*who, expected ? 3s : 300ms);
            ASSERT_EQ(got.has_value(), expected) << who->identity();
            if (got) {
                EXPECT_EQ(got->notification().type(), "Tivor.ServiceAPI.NtfUserEvent");
                // The source is the identity of the requesting client, and the data is the event
                // alone, without the destination it was wrapped with.
                EXPECT_EQ(got->notification().source(), "client-a");
                EXPECT_FALSE(got->notification().has_subtype());
                EXPECT_EQ(got->notification().data(), encode(args.event()));
            }
        }
    }
}

TEST_F(NotificationTest, FiltersAreTheRequestersOwn)
{
    hx::test::LogCapture api("HX_API");
    setFilter(*client, MsgFilterList::FILTER_ACTION_SET, {{"NtfEvent", "UPDATE"}, {"NtfLoggerModulesStateChanged", ""}});
    EXPECT_TRUE(api.contains("INFO Notification setNtfFilter processing from client-a"));
    ASSERT_TRUE(waitForMarker(*client, "NtfEvent", "UPDATE"));
    // The unwanted event is sent before the wanted one. If the filter let it through it would
    // arrive first, and the sub-type check below would fail.
    broadcast("NtfEvent", "QUARANTINE");
    broadcast("NtfEvent", "UPDATE");
    std::optional<ServiceAPIServerMsg> got = receiveNotification(*client, 3s);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->notification().subtype(), "UPDATE");
    // Only the requester's filter changed.
    EXPECT_FALSE(receiveNotification(*b, 200ms).has_value());

    // Removing a filter the client does not have changes nothing.
    setFilter(*client, MsgFilterList::FILTER_ACTION_REMOVE, {{"NtfScanProgress", ""}});
    ASSERT_TRUE(waitForMarker(*client, "NtfEvent", "UPDATE"));

    setFilter(*client, MsgFilterList::FILTER_ACTION_CLEAR, {});
    // Once cleared no marker comes through; a second client with ALL shows the markers flow.
    setFilter(*b, MsgFilterList::FILTER_ACTION_SET, {{"ALL", ""}});
    ASSERT_TRUE(waitForMarker(*b, "NtfEvent", "UPDATE"));
    // The first marker may still overlap with the clearing, so it is only received and the first
    // client drained. The second is the actual test: its arrival at the other client shows that it
    // was sent out, so the first client's silence can only come from its cleared filter.
    broadcast("NtfEvent", "UPDATE");
    EXPECT_TRUE(receiveNotification(*b, 3s).has_value());
    drain(*client);
    broadcast("NtfEvent", "UPDATE");
    EXPECT_TRUE(receiveNotification(*b, 3s).has_value());
    EXPECT_FALSE(receiveNotification(*client, 300ms).has_value());
}

TEST_F(HandlersTest, CacheRoutesGoThroughTheVerdictCacheWorker)
{
    // Not started: nothing to clear, and a dump that cannot be encoded.
    ServiceAPIResponse response = ask("Cache", "dumpCache");
    EXPECT_EQ(response.error(), "failed to serialize result");
    EXPECT_EQ(response.result(), "");
    response = ask("Cache", "clearCache");
    EXPECT_EQ(response.result(), bytesOf({0x08, 0x00}));

    // From here on the cache works. The same two routes that failed or cleared nothing before must
    // now see the entries inserted below.
    verdictCache->initialize();
    hx::test::TempDir files;
    std::map<std::string, metadata> expected;
    for (int i = 0; i < 12; ++i) {
        const std::string path = files / ("f" + std::to_string(i));
        hx::test::writeFile(path, std::string(static_cast<std::size_t>(i + 1), 'x'));
        metadata m;
        // The fields follow different patterns in i, so that two flags or numbers swapped in the
        // encoding differ for at least some entries. Every fourth entry has no digest and the file
        // id -1, and the dump must still contain both fields.
        m.incomplete = i % 2 == 0;
        m.hasTTL = i % 3 == 0;
        m.type = i % 3 == 0 ? 1 : 0;
        m.code = 100U + static_cast<uint32_t>(i);
        m.category = 100;
        m.detectionType = 108U + static_cast<uint32_t>(i);
        m.recomendedAction = static_cast<uint32_t>(i % 4);
        m.malwareId = 7000U + static_cast<uint32_t>(i);
        m.ruvelaAnalyzed = i % 2 == 1;
        m.isStored = i % 5 == 0;
        m.md5 = i % 4 == 0 ? "" : "md5-" + std::to_string(i);
        m.fileId = i % 4 == 0 ? -1 : 40 + i;
        m.sigsVersion = 9000U + static_cast<uint64_t>(i);
        // The copy for comparison is taken after the insert, so any field that insert writes back
        // into the record is part of the expected values.
        ASSERT_TRUE(verdictCache->insert(path.c_str(), m.type, m));
        expected[path] = m;
    }
    struct stat status {};
    // The files all lie in this one folder, so its device number is the volume expected for each
    // entry.
    ASSERT_EQ(::stat(files.path().c_str(), &status), 0);

    response = ask("Cache", "dumpCache");
    EXPECT_EQ(response.error(), "");
    MsgArgsQivProxyContent content;
    ASSERT_TRUE(content.ParseFromString(response.result()));
    // Still 1, although a dump was asked for before the cache was started. The dump after the
    // clearing carries the same number.
    EXPECT_EQ(content.sequencenumber(), 1);
    ASSERT_EQ(content.items_size(), 12);
    for (const auto& item : content.items()) {
        // The order of the items is not fixed, so each is looked up by its path. The check comes
        // first because at would throw for an unknown one.
        ASSERT_EQ(expected.count(item.filename()), 1u) << item.filename();
        const metadata& m = expected.at(item.filename());
        EXPECT_EQ(item.type(), m.type);
        EXPECT_EQ(static_cast<dev_t>(item.volumeid()), status.st_dev);
        EXPECT_EQ(item.mtime(), m.mtime);
        EXPECT_EQ(item.fsize(), m.fsize);
        EXPECT_EQ(item.ttl(), m.ttl);
        EXPECT_EQ(item.creationtime(), m.creationTime);
        EXPECT_EQ(item.updatetime(), m.updateTime);
        EXPECT_EQ(item.hasttl(), m.hasTTL);
        EXPECT_EQ(item.incomplete(), m.incomplete);
        EXPECT_TRUE(item.has_md5());
        EXPECT_EQ(item.md5(), m.md5);
        EXPECT_TRUE(item.has_fileid());
        EXPECT_EQ(item.fileid(), m.fileId);
        EXPECT_EQ(item.sigsversion(), m.sigsVersion);
        const auto& info = item.detinfo();
        EXPECT_EQ(info.code(), m.code);
        EXPECT_EQ(info.category(), m.category);
        EXPECT_EQ(info.detectiontype(), m.detectionType);
        EXPECT_EQ(info.recomendedaction(), m.recomendedAction);
        EXPECT_EQ(info.malwareid(), m.malwareId);
        EXPECT_EQ(info.ruvelaanalyzed(), m.ruvelaAnalyzed);
        EXPECT_EQ(info.isstored(), m.isStored);
    }

    response = ask("Cache", "clearCache");
    // The answer counts the entries removed: 0 before the cache was started, and here 0x0c, the
    // twelve files inserted above.
    EXPECT_EQ(response.result(), bytesOf({0x08, 0x0c}));
    response = ask("Cache", "dumpCache");
    EXPECT_EQ(response.result(), bytesOf({0x10, 0x01})) << "the sequence number and no items";
}

// A token service and an account client that answer what the test sets and record passwords.
struct FakeTokenService : STS::SecurityTokenService {
    // The tag selects a constructor of the base class meant for replacements, and the fake brings
    // its own Login.
    FakeTokenService() : SecurityTokenService(NoImplementation{}) {}
    STS::STS_Error Login(const std::string& password) override
    {
        // Passwords are recorded in the order they came. The plain login route has none to give
        // and is expected to arrive here as an empty string.
        passwords.push_back(password);
        return answer;
    }
    STS::STS_Error answer = STS::STS_Accepted;
    std::vector<std::string> passwords;
};

struct FakeAccount : ZaZodizoz::ZaZodizozSOAP {
    ZaZodizoz::ZaZodizozError getZaZodizoz() override { return answer; }
    ZaZodizoz::ZaZodizozError getLoginUser(const std::string& password) override
    {
        passwords.push_back(password);
        return answer;
    }
    ZaZodizoz::ZaZodizozError answer;
    std::vector<std::string> passwords;
};

class AccountRoutesTest : public HandlersTest {
protected:
    void beforeServerStarts() override
    {
        securityTokenService = &tokens;
        account = &accountClient;
    }

    FakeTokenService tokens;
    FakeAccount accountClient;
};

// Covers how results are turned into bytes and how passwords are handed on. The passwords contain
// characters that are special in URLs and XML, and they must reach the services unescaped.
TEST_F(AccountRoutesTest, RoutesAnswerTheServicesResults)
{
    MsgArgsSTSCred credentials;
    credentials.set_password("a&b=c+d%");
    MsgArgsPassword password;
    password.set_password("p<w");
    struct Row {
        const char* service;
        const char* operation;
        std::optional<std::string> data;
        STS::STS_Error sts;
        ZaZodizoz::ZaZodizozError account;
        std::string bytes;
    };
    // A code of -1 and an empty text mean that there is nothing to report, and their fields are
    // left out: {0, -1, ""} becomes "0800", while {1, 52, ""} becomes "08011034". The columns
    // given as {} belong to the service that the row does not ask.
    const std::vector<Row> rows{
        {"STS", "login", std::nullopt, STS::STS_NoAccount, {}, "0802"},
        {"STS", "login", std::nullopt, STS::STS_NoPassword, {}, "0803"},
        {"STS", "loginWithCredentials", credentials.SerializeAsString(), STS::STS_Accepted, {}, "0800"},
        {"ZaZodizoz", "getZaZodizoz", std::nullopt, {}, {0, -1, ""}, "0800"},
        {"ZaZodizoz", "getZaZodizoz", std::nullopt, {}, {1, 52, ""}, "08011034"},
        {"ZaZodizoz", "getZaZodizoz", std::nullopt, {}, {3, 199, "h"}, "080310c7011a0168"},
        {"ZaZodizoz", "getZaZodizoz", std::nullopt, {}, {2, 500, ""}, "080210f403"},
        {"ZaZodizoz", "getLoginUser", password.SerializeAsString(), {}, {1, 57, ""}, "08011039"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.service) + "." + row.operation + " " + row.bytes);
        tokens.answer = row.sts;
        accountClient.answer = row.account;
        const ServiceAPIResponse response = ask(row.service, row.operation, row.data);
        EXPECT_FALSE(response.has_error());
        EXPECT_EQ(hx::test::toHex(response.result()), row.bytes);
    }
    // Two plain logins and one with credentials, in table order. The account route that takes no
    // password has recorded none.
    EXPECT_EQ(tokens.passwords, (std::vector<std::string>{"", "", "a&b=c+d%"}));
    EXPECT_EQ(accountClient.passwords, std::vector<std::string>{"p<w"});
}

// A missing service is reported as a failure code inside an ordinary result, not as an error of
// the request.
TEST_F(HandlersTest, TokenRoutesWithoutATokenServiceAnswerFailure)
{
    hx::test::LogCapture api("HX_API");
    EXPECT_EQ(hx::test::toHex(ask("STS", "login").result()), "0804");
    EXPECT_TRUE(api.contains("ERROR Security Token Service instance is not created."));
    EXPECT_EQ(hx::test::toHex(ask("ZaZodizoz", "getZaZodizoz").result()), "0801");
}

class ScanRoutesTest : public HandlersTest {
protected:
    void beforeServerStarts() override
    {
        // Only the source of scan numbers is supplied. It counts up from 1, so tests can name the
        // first scan by its number. The manager is not initialized here, because one test asks the
        // routes before it runs.
        ScanManager::Collaborators collaborators;
        collaborators.nextScanId = [this] { return ++lastScanId; };
        scans = std::make_unique<ScanManager>(collaborators);
        scanManager = scans.get();
    }

    // The server stops before the scan manager its routes use. The manager is reset by hand
    // because its number source counts in a member declared after it, which would otherwise be
    // destroyed first.
    void TearDown() override
    {
        HandlersTest::TearDown();
        scans.reset();
    }

    std::unique_ptr<ScanManager> scans;
    std::atomic<int32_t> lastScanId{0};
};

// Holds the scan thread in its "Started" event, on the posting thread, until released, so the
// job stays while the test reads it.
class HoldScanStart {
public:
    HoldScanStart() { Poco::NotificationCenter::defaultCenter().addObserver(_observer); }
    ~HoldScanStart()
    {
        // Opens the gate before removing the observer. A scan thread still waiting in the callback
        // would otherwise stay blocked if a test ends early.
        release();
        Poco::NotificationCenter::defaultCenter().removeObserver(_observer);
    }
    void release()
    {
        // A promise can be fulfilled only once, and a second set_value throws. The flag lets a
        // test release early and the destructor call this again without harm.
        if (!_released) {
            _released = true;
            _gate.set_value();
        }
    }

private:
    void onNotification(const Poco::AutoPtr<Poco::Notification>& notification)
    {
        // The observer is registered for the base notification type and so sees everything posted
        // to the center. Only events named "scan" are held; the others pass without waiting.
        const auto* event = dynamic_cast<const Tivor::NtfEvent*>(notification.get());
        if (event != nullptr && event->name == "scan") {
            _opened.wait();
        }
    }

    std::promise<void> _gate;
    // A shared future can be waited on more than once. Once the gate is open, later scan events go
    // straight through.
    std::shared_future<void> _opened{_gate.get_future().share()};
    bool _released = false;
    Poco::NObserver<HoldScanStart, Poco::Notification> _observer{*this, &HoldScanStart::onNotification};
};

MsgArgsScanConfig emptyScanConfig()
{
    MsgArgsScanConfig args;
    // Merely asking for the mutable part makes it present, though empty. A message without it
    // would not be the same request.
    args.mutable_configuration();
    return args;
}

MsgArgsScanId scanIdArgs(int32_t id)
{
    MsgArgsScanId args;
    args.set_scanid(id);
    return args;
}

// A client names the folders a scan leaves out: a name must not start a log line of its own or
// carry a terminal control.
TEST_F(ScanRoutesTest, ExcludedPathsAreLoggedEscaped)
{
    hx::test::LogCapture scanLog("scan");
    MsgArgsScanConfig start;
    start.mutable_configuration()->add_scanpaths("/x");
    start.mutable_configuration()->add_excludedpaths("/y\nERROR [scan] forged \\n \x1b[2J/");
    ask("Scan", "start", encode(start));
    EXPECT_TRUE(scanLog.contains("TRACE Trimming the last '/' in the path: /y\\nERROR [scan] forged \\\\n \\x1b[2J/"));
    for (const std::string& line : scanLog.lines()) {
        EXPECT_EQ(line.find_first_of("\n\x1b"), std::string::npos) << line;
    }
}

// Follows one scan from refusal to its end. The manager is first asked before it runs, then a scan
// is held at its start so that its configuration and the list can be read, and last come commands
// for a scan that does not exist.
TEST_F(ScanRoutesTest, RoutesAnswerTheScanManagersResults)
{
    // Before the manager runs: no scan starts, commands are refused.
    EXPECT_EQ(hx::test::toHex(ask("Scan", "start", encode(emptyScanConfig())).result()), "0800");
    EXPECT_EQ(ask("Scan", "pause", encode(scanIdArgs(1))).error(), "Scan does not exist");
    ASSERT_TRUE(scans->initialize());

    // Has to exist before the start request, or the scan of the made-up path could be over before
    // the test reads it.
    HoldScanStart hold;
    MsgArgsScanConfig start;
    start.mutable_configuration()->add_scanpaths("/x/");
    start.mutable_configuration()->add_excludedpaths("/data/");
    start.mutable_configuration()->add_excludedpaths("/");
    start.mutable_configuration()->add_excludedextensions(".tmp");
    start.mutable_configuration()->set_scantype(SCAN_TYPE_CUSTOM);
    EXPECT_EQ(hx::test::toHex(ask("Scan", "start", encode(start)).result()), "0801");
    // What the manager makes of the request: excluded paths lose their final slash, so "/data/"
    // becomes "/data" and "/" becomes an empty text, and ".tmp" loses its dot. The path to scan
    // keeps its slash, and the scan type is not part of the answer.
    MsgArgsScanConfig expected;
    expected.mutable_configuration()->add_scanpaths("/x/");
    // The configured exclusions come first.
    for (const auto& path : configuration->getStringList(IConfigurationManager::PROFILE_DEFAULT,
                                                         "engine.fs.path.exclusion.list", false)) {
        expected.mutable_configuration()->add_excludedpaths(path);
    }
    expected.mutable_configuration()->add_excludedpaths("/data");
    expected.mutable_configuration()->add_excludedpaths("");
    expected.mutable_configuration()->add_excludedextensions("tmp");
    EXPECT_EQ(ask("Scan", "config", encode(scanIdArgs(1))).result(), encode(expected));
    EXPECT_EQ(hx::test::toHex(ask("Scan", "list").result()), "0801");
    hold.release();
    // The thread ends the scan in its own time after the release, so the list is polled. The table
    // below expects it to be empty.
    ASSERT_TRUE(hx::test::eventually([&] { return scans->getScanList().empty(); }));

    struct Case {
        const char* operation;
        std::string data;
        std::string error;
        std::string resultHex;
    };
    // Scan 9 was never started. The manager now runs, and pause, resume and cancel for an unknown
    // scan succeed without effect, unlike the refusal before initialization. Config, attach and
    // detach do report an error.
    const Case cases[] = {
        {"config", encode(scanIdArgs(9)), "Scan does not exist", ""},
        // Without ScanId the request names no scan.
        {"updateConfig", encode(emptyScanConfig()), "Can't update config", ""},
        {"attach", encode(scanIdArgs(9)), "Can't attach to scan", ""},
        {"detach", encode(scanIdArgs(9)), "Can't attach to scan", ""},
        {"state", encode(scanIdArgs(9)), "", "0800"},
        {"list", "", "", ""},
        {"pause", encode(scanIdArgs(9)), "", ""},
        {"resume", encode(scanIdArgs(9)), "", ""},
        {"cancel", encode(scanIdArgs(9)), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        const ServiceAPIResponse response = ask("Scan", c.operation, c.data);
        EXPECT_EQ(response.error(), c.error);
        EXPECT_EQ(hx::test::toHex(response.result()), c.resultHex);
    }
}

class SchedulerRoutesTest : public ScanRoutesTest {
protected:
    void beforeServerStarts() override
    {
        // Creates the scan manager that the scheduler's collaborators point to, so it has to run
        // first.
        ScanRoutesTest::beforeServerStarts();
        Scheduler::Collaborators collaborators;
        collaborators.dataFolder = dir.path();
        collaborators.storage = &storage;
        collaborators.configuration = configuration.get();
        collaborators.scanManager = scans.get();
        collaborators.nextTaskId = [this] { return ++lastTaskId; };
        // A fixed clock makes the last run time of a task predictable, so the tests can compare it
        // exactly.
        collaborators.localNow = [] { return Poco::DateTime(2026, 12, 16, 12, 0); };
        tasks = std::make_unique<Scheduler>(collaborators);
        ASSERT_TRUE(tasks->initialize());
        scheduler = tasks.get();
    }

    void TearDown() override
    {
        ScanRoutesTest::TearDown();
        tasks.reset();
    }

    // The task store has a key of its own; this one only switches SQLite's mode.
    Storage storage{"unused"};
    std::unique_ptr<Scheduler> tasks;
    std::atomic<int32_t> lastTaskId{0};
};

MsgArgsSchedulerTaskConfig taskArgs(const std::vector<std::string>& paths, int32_t id = 0)
{
    MsgArgsSchedulerTaskConfig args;
    // Zero means that the id is left out, as in a request to add a task.
    if (id != 0) {
        args.set_taskid(id);
    }
    auto* config = args.mutable_schedulerconfig();
    config->set_taskname("Nightly");
    // Disabled, so that the task does not start by its own schedule during a test. A forced start
    // must work nevertheless.
    config->set_enabled(false);
    config->set_frequency(FREQUENCY_DAILY);
    config->set_day(0);
    // 22 hours in microseconds: 22 * 3600 * 1000000 = 79,200,000,000. That does not fit in 32
    // bits, so the first factor is a long long and the whole product is computed in that type.
    config->set_timespan(22LL * 3600 * 1000000);
    config->set_validwindowtime(600);
    args.mutable_taskoptions()->set_tasktype(SCHEDULER_SCAN);
    for (const auto& path : paths) {
        args.mutable_taskoptions()->mutable_scanoptions()->add_scanpaths(path);
    }
    return args;
}

MsgArgsTaskId taskIdArgs(int32_t id)
{
    MsgArgsTaskId args;
    args.set_taskid(id);
    return args;
}

TEST_F(SchedulerRoutesTest, RoutesAnswerTheSchedulersResults)
{
    // What "taskConfig" answers for the task added below: the local time of adding as its last
    // run, and never the window.
    MsgArgsSchedulerTaskConfig stored = taskArgs({"/x/"}, 1);
    stored.mutable_schedulerconfig()->clear_validwindowtime();
    stored.mutable_schedulerconfig()->set_lastruntime(Poco::DateTime(2026, 12, 16, 12, 0).utcTime());
    MsgArgsSchedulerTaskConfig renamed = taskArgs({"/y/"}, 1);
    renamed.mutable_schedulerconfig()->set_taskname("Renamed");

    struct Case {
        const char* operation;
        std::string data;
        std::string error;
        std::string result;
    };
    // The rows build on each other. The refused task without paths uses up no number, so the next
    // one becomes task 1 although the request says 9. Task 5 never exists: reading or updating it
    // is an error, while starting or deleting it is accepted without effect. After task 1 is
    // deleted only task 2 remains.
    const Case cases[] = {
        {"listTasks", "", "", ""},
        {"addTask", encode(taskArgs({})), "Can't addTask", ""},
        {"addTask", encode(taskArgs({"/x/"}, 9)), "", encode(taskIdArgs(1))},
        {"listTasks", "", "", hx::test::fromHex("0801")},
        {"taskConfig", encode(taskIdArgs(1)), "", encode(stored)},
        {"taskConfig", encode(taskIdArgs(5)), "Configuration for this task not exist", ""},
        {"updateTaskConfig", encode(taskArgs({}, 1)), "Can't update config", ""},
        {"updateTaskConfig", encode(taskArgs({"/y/"}, 5)), "Can't update config", ""},
        {"updateTaskConfig", encode(renamed), "", ""},
        {"forceStartTask", encode(taskIdArgs(5)), "", ""},
        {"deleteTask", encode(taskIdArgs(5)), "", ""},
        {"addTask", encode(taskArgs({"/z/"})), "", encode(taskIdArgs(2))},
        {"deleteTask", encode(taskIdArgs(1)), "", ""},
        {"listTasks", "", "", hx::test::fromHex("0802")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + hx::test::toHex(c.data));
        const ServiceAPIResponse response = ask("Scheduler", c.operation, c.data);
        EXPECT_EQ(response.error(), c.error);
        EXPECT_EQ(hx::test::toHex(response.result()), hx::test::toHex(c.result));
    }
    // The window is not part of the route's answer, so the scheduler itself is asked whether it
    // kept the 600 of the request.
    TaskConfig task;
    ASSERT_TRUE(tasks->getTaskConfig(2, task));
    EXPECT_EQ(task.getWindow(), 600);
}

TEST_F(SchedulerRoutesTest, ForcedTaskStartsItsScan)
{
    ASSERT_TRUE(scans->initialize());
    hx::test::makeFolders(dir / "tree");
    ASSERT_EQ(hx::test::toHex(ask("Scheduler", "addTask", encode(taskArgs({dir / "tree"}))).result()), "0801");
    EXPECT_EQ(ask("Scheduler", "forceStartTask", encode(taskIdArgs(1))).error(), "");
    // The scan number is checked first, because the list is also empty before the scan has begun.
    // Only once a number has been drawn does an empty list mean that the scan is over.
    ASSERT_TRUE(hx::test::eventually([&] { return lastScanId.load() == 1; }));
    ASSERT_TRUE(hx::test::eventually([&] { return scans->getScanList().empty(); }));
    TaskConfig task;
    ASSERT_TRUE(tasks->getTaskConfig(1, task));
    EXPECT_EQ(task.getLastRun(), Poco::DateTime(2026, 12, 16, 12, 0));
}

// The "Quarantine" and "Reports" routes against a real quarantine and report database.
class StoreRoutesTest : public HandlersTest {
protected:
    void beforeServerStarts() override
    {
        storage = std::make_unique<Storage>("routes-test-key");
        // The last argument looks up a setting by name, and here it answers 30 whatever is asked.
        store = std::make_unique<QuarantineManager>(dir.path(), *secrets, *storage,
                                                    [](const std::string&) { return uint64_t{30}; });
        ASSERT_TRUE(store->initialize());
        quarantine = store.get();
        ReportManager::Options options;
        options.dataFolder = dir.path();
        options.storage = storage.get();
        reportStore = std::make_unique<ReportManager>(options);
        ASSERT_TRUE(reportStore->connectDb());
        reports = reportStore.get();
        hx::test::makeFolders(dir / "q");
    }

    // Both stores were given the shared storage and go before it. They go after the server, whose
    // routes point to them.
    void TearDown() override
    {
        HandlersTest::TearDown();
        store.reset();
        reportStore.reset();
    }

    std::string quarantineFile(const std::string& name, const std::string& type)
    {
        const std::string path = dir / ("q/" + name);
        hx::test::writeFile(path, "HX-TEST-" + name);
        Sample sample;
        sample.set(Sample::FILENAME, path);
        sample.set(Sample::MALWARE_TYPE, type);
        // What the scan that detected it hands on.
        struct stat info {};
        // Records the identity of the file as the scan saw it, so that the manager can relate the
        // sample to the file on disk. lstat describes the path itself and would not follow a
        // symbolic link.
        EXPECT_EQ(::lstat(path.c_str(), &info), 0);
        sample.analysed = Sample::FileIdentity::of(info, {});
        EXPECT_TRUE(store->add(&sample, false, false));
        return path;
    }

    std::unique_ptr<Storage> storage;
    std::unique_ptr<QuarantineManager> store;
    std::unique_ptr<ReportManager> reportStore;
};

MsgArgsQuarantineItem itemArgs(const std::vector<std::string>& paths)
{
    MsgArgsQuarantineItem args;
    for (const std::string& path : paths) {
        args.add_filename(path);
    }
    return args;
}

// Two quarantined files, one path that was never there and one ordinary file take the routes
// through success, partial failure and refusal.
TEST_F(StoreRoutesTest, QuarantineRoutesAnswerTheManagersResults)
{
    const std::string m = quarantineFile("m.txt", "100");
    const std::string s = quarantineFile("s.txt", "20");
    const std::string unknown = dir / "q/unknown.txt";
    const std::string other = dir / "hostname";
    hx::test::writeFile(other, "host");
    MsgArgsQuarantineFilter all;
    all.set_filter(0);

    struct Row {
        std::string operation;
        std::string data;
        std::string error;
    };
    // A request with several paths handles each on its own: the error names only those that
    // failed, each followed by "; ", and the others are still done. That is why the file restored
    // in the fifth row can be put back in the sixth.
    const std::vector<Row> rows = {
        {"getItemsCount", encode(all), ""},
        {"getItemInfo", encode(itemArgs({m, unknown})), "can't get info " + unknown + "; "},
        {"deleteItem", encode(itemArgs({unknown})), "can't delete " + unknown + "; "},
        {"unRestoreItem", encode(itemArgs({other})), "can't unrestore " + other + "; "},
        {"restoreItem", encode(itemArgs({m, unknown})), "can't restore " + unknown + "; "},
        {"unRestoreItem", encode(itemArgs({m})), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.operation);
        EXPECT_EQ(ask("Quarantine", row.operation, row.data).error(), row.error);
    }
    // The ordinary file was never quarantined, so asking to undo its restoration must leave it
    // alone. The restored file has gone back into quarantine and is no longer at its path.
    EXPECT_EQ(hx::test::readFile(other), "host");
    EXPECT_FALSE(hx::test::fileExists(m));
    EXPECT_EQ(hx::test::toHex(ask("Quarantine", "getItemsCount", encode(all)).result()), "0802");

    MsgArgsQuarantineItemInfo items;
    ASSERT_TRUE(items.ParseFromString(ask("Quarantine", "getItems", encode(all)).result()));
    ASSERT_EQ(items.items_size(), 2);
    for (const QuarantineInfo& item : items.items()) {
        EXPECT_EQ(item.discardinfo().flags(), 7u);
        EXPECT_FALSE(item.excluded());
        EXPECT_EQ(item.malwaretype(), item.originalpath() == s ? "20" : "100");
    }

    // Two complete keys and an incomplete one: two entries, no new item.
    MsgArgsQuarantineExcludes excludes;
    excludes.set_operation(EXCLUSIONS_ADD);
    for (const auto& [flags, hash] : std::vector<std::pair<uint32_t, std::string>>{
             {7, "00112233445566778899aabbccddeeff"}, {7, "ffeeddccbbaa99887766554433221100"}, {3, ""}}) {
        QuarantineItemDiscardInfo* key = excludes.add_items();
        key->set_flags(flags);
        key->set_size(10);
        key->set_crc32(1234);
        key->set_hash(hash);
    }
    // The count rises from 2 to 4 with the two complete keys, while the list of items stays at 2:
    // exclusions without a quarantined file are counted but not listed.
    EXPECT_EQ(ask("Quarantine", "setExcludes", encode(excludes)).error(), "");
    EXPECT_EQ(hx::test::toHex(ask("Quarantine", "getItemsCount", encode(all)).result()), "0804");
    ASSERT_TRUE(items.ParseFromString(ask("Quarantine", "getItems", encode(all)).result()));
    EXPECT_EQ(items.items_size(), 2);

    EXPECT_EQ(ask("Quarantine", "deleteItem", encode(itemArgs({s}))).error(), "");
    EXPECT_FALSE(hx::test::fileExists(store->generateZipPath(s)));
}

// Runs over an empty database, so the expected bytes are those of zero counts and an unbounded
// time span. Resetting the URL counters must give the same answer as before, and counting a single
// event type must work without any events.
TEST_F(StoreRoutesTest, ReportRoutesAnswerTheReportDatabase)
{
    EXPECT_EQ(hx::test::toHex(ask("Reports", "getStatCounters").result()), "08001000");
    EXPECT_EQ(ask("Reports", "resetEvents").error(), "");
    EXPECT_EQ(hx::test::toHex(ask("Reports", "getEvents", hx::test::fromHex("0800")).result()),
              "12110880808080f8ffffffff0110ffffffff07");
    EXPECT_EQ(hx::test::toHex(ask("Reports", "getUrlStatCounters", hx::test::fromHex("0800")).result()),
              "0a02080112110880808080f8ffffffff0110ffffffff07");
    EXPECT_EQ(ask("Reports", "resetUrlStatCounters").error(), "");
    EXPECT_EQ(hx::test::toHex(ask("Reports", "getUrlStatCounters", hx::test::fromHex("0800")).result()),
              "0a02080112110880808080f8ffffffff0110ffffffff07");
    MsgArgsReportParameters counts;
    counts.set_timespan(REPORT_TIMESPAN_ALL);
    counts.add_eventstypes("QUARANTINE");
    EXPECT_EQ(ask("Reports", "getEventsCount", encode(counts)).error(), "");
}


// The engine's side of signature updates: takes every subtype it is offered.
struct TakingUpdater : UpdateManager::SignatureUpdater {
    bool update(bool& updated, bool) override
    {
        updated = false;
        return true;
    }
    bool upgrade(const std::string&, std::vector<int>& ids) override
    {
        // The same three subtypes are reported as taken whatever file is offered, so the outcome
        // depends on the checks of the update manager alone.
        ids = {1, 5, 6};
        return true;
    }
    bool updateLastUpdatedDatetime() override { return true; }
};

class UpdateRoutesTest : public HandlersTest {
protected:
    void beforeServerStarts() override
    {
        ASSERT_EQ(::mkdir((dir / "tmp").c_str(), 0700), 0);
        storage = std::make_unique<Storage>("routes-test-key");
        UpdateManager::UpdateManager::Settings settings;
        settings.dataFolder = dir.path();
        settings.bspatch = "/usr/bin/bspatch";
        // A second update manager beside the base fixture's: this one has storage and an updater,
        // and it is the one the routes get. The updater is set before initialize.
        manager = std::make_unique<UpdateManager::UpdateManager>(*configuration, *storage, *secrets, settings);
        manager->setUpdater(&updater);
        ASSERT_TRUE(manager->initialize());
        Upgrade::UpgradeManager::Settings upgradeSettings;
        upgradeSettings.dataFolder = dir.path();
        upgradeManager = std::make_unique<Upgrade::UpgradeManager>(*configuration, upgradeSettings);
        // Written through the manager, since clients may not write this key. The address stays on
        // this machine, and the row for the upgrade engine expects the attempt to fail.
        configuration->setString(IConfigurationManager::PROFILE_DEFAULT, Configuration::upgrade_engine_url,
                                 "ftp://127.0.0.1/upgrade-engine", true, false);
        updateRoutes = manager.get();
        upgrades = upgradeManager.get();
    }

    void TearDown() override
    {
        HandlersTest::TearDown();
        manager.reset();
        upgradeManager.reset();
    }

    TakingUpdater updater;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<UpdateManager::UpdateManager> manager;
    std::unique_ptr<Upgrade::UpgradeManager> upgradeManager;
};

MsgArgsSignatureFilesInfo filesArgs(const std::vector<std::pair<std::string, bool>>& entries, const std::string& hash = {})
{
    MsgArgsSignatureFilesInfo args;
    for (const auto& [text, isPath] : entries) {
        auto* entry = args.add_infos();
        // An entry holds either a path or a name, never both. A name alone gives the service no
        // file to read, and the route must refuse it.
        if (isPath)
            entry->set_filepath(text);
        else
            entry->set_filename(text);
        entry->set_fileid(0x10000001);
        entry->set_filedate(139552416000000000);
        entry->set_filehash(hash);
        entry->set_isfull(true);
    }
    return args;
}

// The good file comes last in the table. The refused requests must leave the stored rows
// untouched, which the list afterwards shows: it differs from the seeds in a single entry.
TEST_F(UpdateRoutesTest, RoutesAnswerTheManagersResults)
{
    const std::string file = dir / "exeid_20250104_000000.sig";
    hx::test::writeFile(file, "signature content");
    Poco::MD5Engine md5;
    md5.update(std::string("signature content"));
    const std::string digest = Poco::DigestEngine::digestToHex(md5.digest());
    // The same digest in capitals. It stands for the same bytes, yet the route is expected to
    // accept lower case only.
    std::string upper = digest;
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    struct Case {
        const char* name;
        std::string service;
        std::string operation;
        std::optional<std::string> data;
        std::string error;
    };
    const Case cases[] = {
        {"no entries", "Update", "updateSigFiles", encode(MsgArgsSignatureFilesInfo()), "Failed update of signature files"},
        {"only a name", "Update", "updateSigFiles", encode(filesArgs({{"a.sig", false}}, digest)),
         "Failed update of signature files"},
        {"upper-case digest", "Update", "updateSigFiles", encode(filesArgs({{file, true}}, upper)),
         "Failed update of signature files"},
        {"a path ending in ..", "Update", "updateSigFiles", encode(filesArgs({{dir / "..", true}}, digest)),
         "Failed update of signature files"},
        {"update now", "Update", "updateNow", encode([] { MsgArgsUpdateNow a; a.set_force(false); return a; }()), ""},
        {"no script", "Upgrade", "upgradeProduct", std::nullopt, "Failed to upgrade product"},
        {"no script source", "Upgrade", "upgradeEngineUpdate", std::nullopt, "Failed to update upgrade engine"},
        {"a good file", "Update", "updateSigFiles", encode(filesArgs({{file, true}}, digest)), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ServiceAPIResponse response = ask(c.service, c.operation, c.data);
        EXPECT_EQ(response.error(), c.error);
    }

    // The list: the stored rows in order, by name, never by path.
    const ServiceAPIResponse listed = ask("Update", "currentFilesInfo");
    EXPECT_FALSE(listed.has_error()) << listed.error();
    MsgArgsSignatureFilesInfo infos;
    ASSERT_TRUE(infos.ParseFromString(listed.result()));
    // Still twelve rows: the accepted file has the id of a seeded row and takes its place instead
    // of adding one.
    ASSERT_EQ(infos.infos_size(), 12);
    // The replaced row went to the end; the seeds keep their order.
    EXPECT_EQ(infos.infos(0).fileid(), 0x10000005);
    EXPECT_EQ(infos.infos(0).filename(), "");
    EXPECT_EQ(infos.infos(0).filedate(), 122192928000000000);
    const auto& last = infos.infos(11);
    EXPECT_EQ(last.fileid(), 0x10000001);
    EXPECT_EQ(last.fileinfo_case(), MsgArgsSignatureFilesInfo::SignatureInfoEntry::kFilename);
    EXPECT_EQ(last.filename(), "exeid_20250104_000000.sig");
    EXPECT_FALSE(last.has_filepath());
    EXPECT_EQ(last.filedate(), 139552416000000000);
    EXPECT_EQ(last.filehash(), digest);
    EXPECT_TRUE(last.isfull());
    EXPECT_TRUE(last.updated());
}

TEST_F(HandlersTest, ClientsCannotChooseTheUpgradeScriptOrItsPublisher)
{
    // Either would let a client pick the code that root runs.
    for (const std::string key : {"upgrade.sign.public.key", "upgrade.engine.url"}) {
        EXPECT_EQ(ask("Configuration", "setString", encode(valueArgs<MsgArgsOptionString>(key, std::string("x")))).error(),
                  "internal error, cant set value" + key);
        // The error alone would not show whether the value had been stored anyway, so the
        // configuration is checked as well.
        EXPECT_NE(configuration->getString(P0, key, false), "x");
    }
}

// Without managers the routes fall into three groups: updating now is accepted, the file list is
// empty but valid, and installing files or upgrading answers an error.
TEST_F(HandlersTest, UpdateRoutesWithoutManagersAnswerAsUninitialised)
{
    MsgArgsUpdateNow now;
    now.set_force(true);
    EXPECT_FALSE(ask("Update", "updateNow", encode(now)).has_error());
    const std::string file = dir / "a.sig";
    hx::test::writeFile(file, "a");
    EXPECT_EQ(ask("Update", "updateSigFiles", encode(filesArgs({{file, true}}, "0cc175b9c0f1b6a831c399e269772661"))).error(),
              "Failed update of signature files");
    const ServiceAPIResponse listed = ask("Update", "currentFilesInfo");
    EXPECT_FALSE(listed.has_error());
    MsgArgsSignatureFilesInfo infos;
    ASSERT_TRUE(infos.ParseFromString(listed.result()));
    EXPECT_EQ(infos.infos_size(), 0);
    for (const char* operation : {"upgradeProduct", "upgradeEngineUpdate"})
        EXPECT_EQ(ask("Upgrade", operation).error(), "No UpgradeManager instance") << operation;
}

// The VPN routes over a facade whose worker answers are canned: what each answer becomes.
class VPNRoutesTest : public HandlersTest {
protected:
    // This and the two types below do nothing, so the facade can be built without starting a
    // daemon or touching routes and proxy settings.
    struct IdleSupervisor : VPN::DaemonSupervisor {
        void start() override {}
        void stop() override {}
        void restart() override {}
        bool isRunning() override { return false; }
    };
    struct NoRoutes : VPN::ProxyRouter {
        void sync() override {}
        bool applyRoute() override { return false; }
        void removeRoute() override {}
        bool applied() override { return false; }
        std::string getRoute() override { return {}; }
        std::string getIPSecInterface() override { return {}; }
    };
    struct NoProxy : VPN::ProxyControl {
        void restartFirewallManager() override {}
        void setProxyOutgoingAddress(const std::string&, bool) override {}
    };

    void beforeServerStarts() override
    {
        // The last argument takes the place of the worker process. It records each request, copies
        // the canned reply if there is one, and returns false to say that the worker cannot be
        // reached. It runs on a server thread, hence the lock.
        facade = std::make_unique<VPN::VPNManager>(
            VPN::VPNManager::Services{*configuration, *diagnostics, nullptr, nullptr},
            VPN::VPNCollaborators{*configuration, supervisor, router, proxy, [] { return nullptr; }, [] {},
                                  dir / "run"},
            [this](int32_t id, const VPN::Message& request, VPN::Message& reply) {
                std::lock_guard lock(mutex);
                requests.emplace_back(id, request);
                if (answer)
                    reply = *answer;
                return answer.has_value();
            });
        vpn = facade.get();
    }
    void TearDown() override
    {
        HandlersTest::TearDown();
        facade.reset();
    }

    IdleSupervisor supervisor;
    NoRoutes router;
    NoProxy proxy;
    std::unique_ptr<VPN::VPNManager> facade;
    std::mutex mutex;
    // nullopt: the worker cannot be reached.
    std::optional<VPN::Message> answer;
    std::vector<std::pair<int32_t, VPN::Message>> requests;
};

TEST_F(VPNRoutesTest, EachAnswerOfTheFacadeBecomesBytesOrAnError)
{
    MsgArgsVPNCountry germany;
    germany.set_country("de");
    struct Row {
        const char* operation;
        std::optional<std::string> data;
        std::optional<VPN::Message> answer;
        int32_t message;
        std::string bytes;
        std::string error;
    };
    using M = VPN::Message;
    // Absent and empty replies differ. An empty country list is a success and a missing one an
    // error, and empty pieces between commas are dropped, so ",,de,,fr," gives two countries. A
    // missing amount of used traffic counts as 0. For login, connect and disconnect an empty reply
    // means success. An error text is handed on for login and connect, while disconnect answers
    // CONNECTION_ERROR for the unexpected reply.
    const std::vector<Row> rows{
        {"getState", std::nullopt, M{{"realState", "1"}, {"userState", "2"}}, VPN::GetStateMessage, "0801", ""},
        {"getState", std::nullopt, M{{"realState", "4"}, {"userState", "0"}}, VPN::GetStateMessage, "08041000", ""},
        {"getState", std::nullopt, M{{"realState", "9"}, {"userState", "0"}}, VPN::GetStateMessage, "",
         "Failed to get VPN state"},
        {"getState", std::nullopt, std::nullopt, VPN::GetStateMessage, "", "Failed to get VPN state"},
        {"getCountries", std::nullopt, M{{"CountriesList", ",,de,,fr,"}}, VPN::GetCountriesMessage,
         "0a040a0264650a040a026672", ""},
        {"getCountries", std::nullopt, M{{"CountriesList", ""}}, VPN::GetCountriesMessage, "", ""},
        {"getCountries", std::nullopt, M{}, VPN::GetCountriesMessage, "", "Failed to get Countries list"},
        {"getTrafficStats", std::nullopt, M{{"limit", "100"}, {"trafficUsed", "85"}}, VPN::GetTrafficMessage,
         "08551064", ""},
        {"getTrafficStats", std::nullopt, M{{"limit", "100"}}, VPN::GetTrafficMessage, "08001064", ""},
        {"getTrafficStats", std::nullopt, std::nullopt, VPN::GetTrafficMessage, "", "Failed to get traffic stats"},
        {"login", std::nullopt, M{}, VPN::LoginMessage, "", ""},
        {"login", std::nullopt, M{{"error", "AUTHENTICATION_ERROR"}}, VPN::LoginMessage, "", "AUTHENTICATION_ERROR"},
        {"login", std::nullopt, std::nullopt, VPN::LoginMessage, "", "CONNECTION_ERROR"},
        {"connect", germany.SerializeAsString(), M{}, VPN::ConnectMessage, "", ""},
        {"connect", germany.SerializeAsString(), M{{"error", "CONNECTION_ERROR"}}, VPN::ConnectMessage, "",
         "CONNECTION_ERROR"},
        {"connect", germany.SerializeAsString(), std::nullopt, VPN::ConnectMessage, "", "CONNECTION_ERROR"},
        {"disconnect", std::nullopt, M{}, VPN::DisconnectMessage, "", ""},
        {"disconnect", std::nullopt, M{{"other", "x"}}, VPN::DisconnectMessage, "", "CONNECTION_ERROR"},
        {"disconnect", std::nullopt, std::nullopt, VPN::DisconnectMessage, "", "Failed to start VPN disconnect"},
        {"getCountry", std::nullopt, M{{"Country", "de"}}, VPN::GetCountryMessage, "0a026465", ""},
        {"getCountry", std::nullopt, M{}, VPN::GetCountryMessage, "", "Failed to get country"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.operation) + " " + row.bytes + row.error);
        {
            // The lock ends with this block, before the request is sent. The worker function takes
            // the same mutex on the server thread, and holding it during ask would keep the answer
            // from ever coming.
            std::lock_guard lock(mutex);
            answer = row.answer;
            requests.clear();
        }
        const ServiceAPIResponse response = ask("VPN", row.operation, row.data);
        EXPECT_EQ(response.error(), row.error);
        EXPECT_EQ(hx::test::toHex(response.result()), row.bytes);
        std::lock_guard lock(mutex);
        // Each call asks the worker exactly once, even if it cannot be reached: no route retries
        // by itself.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].first, row.message);
        if (row.message == VPN::ConnectMessage) {
            EXPECT_EQ(requests[0].second, (VPN::Message{{"country", "de"}}));
        }
    }
}

TEST_F(HandlersTest, VPNRoutesWithoutAFacadeAnswerTheirOwnErrors)
{
    hx::test::LogCapture api("HX_API");
    // The routes that start a connection answer the code a client already knows from a failed
    // attempt. The others name the missing instance.
    const std::vector<std::pair<std::string, std::string>> rows{
        {"getState", "No VPNManager instance"},    {"getCountries", "No VPNManager instance"},
        {"getTrafficStats", "No VPNManager instance"}, {"disconnect", "No VPNManager instance"},
        {"getCountry", "No VPNManager instance"},  {"login", "CONNECTION_ERROR"},
    };
    for (const auto& [operation, error] : rows) {
        const ServiceAPIResponse response = ask("VPN", operation);
        EXPECT_EQ(response.error(), error) << operation;
        EXPECT_TRUE(response.result().empty()) << operation;
    }
    MsgArgsVPNCountry any;
    // Empty but set, so the message is complete and the request gets as far as the handler.
    any.set_country("");
    EXPECT_EQ(ask("VPN", "connect", any.SerializeAsString()).error(), "CONNECTION_ERROR");
    EXPECT_TRUE(api.contains("ERROR No vpn instance allocated"));
    EXPECT_TRUE(api.contains("ERROR Disconnect request failure: No VPNManager instance"));
}

// Starting an update needs a free thread of the shared pool. If there is none, the exception must
// end in an error answer for this one request and must not take down the server thread that
// handled it.
TEST_F(UpdateRoutesTest, UpdateNowWithoutAFreeThreadFailsTheRequestOnly)
{
    // Occupy every thread of Poco's default pool until the request has been answered.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<size_t> finished{0};
    // Holds one pool thread until the shared future is ready, then counts itself. The count is the
    // last thing it touches.
    struct Blocker : Poco::Runnable {
        Blocker(std::shared_future<void> f, std::atomic<size_t>& d) : until(std::move(f)), done(d) {}
        void run() override
        {
            until.wait();
            ++done;
        }
        std::shared_future<void> until;
        std::atomic<size_t>& done;
    };
    std::vector<std::unique_ptr<Blocker>> blockers;
    auto& pool = Poco::ThreadPool::defaultPool();
    // Starts blockers until the pool has no thread left. The one that could not be started is
    // dropped and never enters the list, so the size of the list is the number of threads held.
    // The pool keeps references to the blockers; the list holds pointers so that they stay in
    // place while it grows.
    for (;;) {
        auto blocker = std::make_unique<Blocker>(released, finished);
        try {
            pool.start(*blocker);
        } catch (const Poco::NoThreadAvailableException&) {
            break;
        }
        blockers.push_back(std::move(blocker));
    }
    MsgArgsUpdateNow args;
    args.set_force(false);
    EXPECT_EQ(ask("Update", "updateNow", encode(args)).error(), "internal error, failed to get response msg.");
    release.set_value();
    // Waits until every blocker has counted itself. They refer to local variables of this test,
    // which must not go away before that.
    ASSERT_TRUE(hx::test::eventually([&] { return finished.load() == blockers.size(); }));
    // The worker lives on.
    EXPECT_FALSE(ask("Update", "updateNow", encode(args)).has_error());
    EXPECT_FALSE(ask("Update", "currentFilesInfo").has_error());
}

using Windows = std::vector<URLScheduler::Range>;

// A schedule record naming the given weekdays, in the given order.
MsgArgsSchedule scheduleOf(bool enable, const std::vector<std::pair<int, Windows>>& days)
{
    // Takes a list of pairs and not a map, so that a test can name weekdays out of order, or one
    // weekday twice, as a client may do.
    MsgArgsSchedule schedule;
    schedule.set_enable(enable);
    for (const auto& [day, windows] : days) {
        MsgArgsSchedule_BaseSchedule* entry = schedule.add_schedule();
        entry->set_dayofweek(static_cast<MsgArgsSchedule_eDayOfWeek>(day));
        for (const auto& [start, end] : windows) {
            MsgArgsSchedule_TimeRange* range = entry->add_range();
            range->set_start(start);
            range->set_end(end);
        }
    }
    return schedule;
}

// All seven weekdays in order, those not given without windows: the scheduler's own layout.
MsgArgsSchedule fullWeek(bool enable, const std::map<int, Windows>& windows)
{
    // Days run from 0 to 6, and a day not in the map still gets an entry, without windows. This is
    // the layout expected from the scheduler, so the records can be compared byte for byte.
    std::vector<std::pair<int, Windows>> days;
    for (int day = 0; day < 7; ++day) {
        const auto found = windows.find(day);
        days.emplace_back(day, found != windows.end() ? found->second : Windows{});
    }
    return scheduleOf(enable, days);
}

// Answers what it was last given and records every record handed to it.
struct RecordingScheduler : URLScheduler {
    using URLScheduler::URLScheduler;

    bool getSchedule(MsgArgsSchedule& schedule) const override
    {
        // A failure text makes reading throw, standing in for a scheduler whose lock cannot be
        // taken. setSchedule is not affected, so a handler that wrote without reading first would
        // be found out.
        if (!failure.empty()) {
            throw std::runtime_error(failure);
        }
        schedule = current;
        return true;
    }

    bool setSchedule(const MsgArgsSchedule& schedule) override
    {
        // Keeps each record and also makes it the current one, so the next request starts from
        // what the last one left.
        handed.push_back(schedule);
        current = schedule;
        return true;
    }

    MsgArgsSchedule current = fullWeek(false, {});
    std::vector<MsgArgsSchedule> handed;
    std::string failure;
};

class URLScheduleRoutesTest : public HandlersTest {
protected:
    void beforeServerStarts() override
    {
        fake = std::make_unique<RecordingScheduler>(*configuration);
        urlScheduler = fake.get();
    }

    std::unique_ptr<RecordingScheduler> fake;
};

// The route receives only some weekdays, but the scheduler must be handed the whole week. Each row
// continues from the state the previous one left, so rows cannot be moved or removed alone.
TEST_F(URLScheduleRoutesTest, ConfigureReplacesTheNamedWeekdaysOfTheCurrentSchedule)
{
    const Windows monday{{540, 1020}};
    struct Row {
        const char* what;
        std::string request;
        MsgArgsSchedule handed;  // also the state the next row starts from
    };
    // Monday's windows pass through the rows like this: set to {540, 1020}, kept when no entries
    // or other days are sent, emptied by an entry without windows, then {600, 660} from the later
    // of two entries. The enable flag follows the request each time. The last row shows that
    // reversed, repeated and negative windows are not corrected, while the days are put in order.
    const std::vector<Row> rows{
        {"one weekday", hx::test::fromHex("0801120a08011206089c0410fc07"), fullWeek(true, {{1, monday}})},
        {"no entries keep every window", hx::test::fromHex("0800"), fullWeek(false, {{1, monday}})},
        {"other weekdays keep theirs", scheduleOf(true, {{3, {{1, 2}}}}).SerializeAsString(),
         fullWeek(true, {{1, monday}, {3, {{1, 2}}}})},
        {"an entry without windows empties its day", hx::test::fromHex("080112020801"), fullWeek(true, {{3, {{1, 2}}}})},
        {"the later of two entries wins", hx::test::fromHex("0801120808011204083c1078120a0801120608d804109405"),
         fullWeek(true, {{1, {{600, 660}}}, {3, {{1, 2}}}})},
        {"windows are kept as sent", scheduleOf(false, {{6, {{900, 800}, {60, 120}, {60, 120}}}, {0, {{-5, 1 << 20}}}})
                                         .SerializeAsString(),
         fullWeek(false, {{0, {{-5, 1 << 20}}}, {1, {{600, 660}}}, {3, {{1, 2}}}, {6, {{900, 800}, {60, 120}, {60, 120}}}})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::size_t before = fake->handed.size();
        const ServiceAPIResponse response = ask("URLScheduler", "configureSchedule", row.request);
        EXPECT_FALSE(response.has_error()) << response.error();
        EXPECT_FALSE(response.has_result());
        // One request leads to exactly one write, also when it names several weekdays or none.
        ASSERT_EQ(fake->handed.size(), before + 1);
        EXPECT_EQ(hx::test::toHex(fake->handed.back().SerializeAsString()), hx::test::toHex(row.handed.SerializeAsString()));
    }
}

TEST_F(URLScheduleRoutesTest, ConfigureFailuresLeaveTheScheduleAlone)
{
    fake->current = fullWeek(true, {{1, {{540, 1020}}}});
    // A weekday outside the enumeration leaves the entry without its required field.
    ServiceAPIResponse response = ask("URLScheduler", "configureSchedule", hx::test::fromHex("080112020807"));
    EXPECT_EQ(response.error(), "internal error, failed to get response msg.");
    // From here on reading the current schedule throws. The text of the exception becomes the
    // error of the answer, and nothing may be handed to the scheduler, as a record built without
    // the current state would wipe the other weekdays.
    fake->failure = "cannot lock reader/writer lock";
    response = ask("URLScheduler", "configureSchedule", hx::test::fromHex("0801120a08011206089c0410fc07"));
    EXPECT_EQ(response.error(), "cannot lock reader/writer lock");
    EXPECT_FALSE(response.has_result());
    EXPECT_TRUE(fake->handed.empty());
}

TEST_F(URLScheduleRoutesTest, GetAnswersSevenWeekdaysWithTheirWindowsInStoredOrder)
{
    hx::test::LogCapture api("HX_API");
    EXPECT_EQ(hx::test::toHex(ask("URLScheduler", "getSchedule").result()),
              "080012020800120208011202080212020803120208041202080512020806");
    // Thursday's windows are stored unsorted and one of them is reversed. The answer must repeat
    // them exactly as they are.
    fake->current = fullWeek(true, {{1, {{540, 1020}}}, {4, {{900, 800}, {0, 1439}, {60, 120}}}});
    const ServiceAPIResponse response = ask("URLScheduler", "getSchedule");
    EXPECT_FALSE(response.has_error());
    EXPECT_EQ(hx::test::toHex(response.result()), hx::test::toHex(fake->current.SerializeAsString()));
    fake->failure = "cannot lock reader/writer lock";
    EXPECT_EQ(ask("URLScheduler", "getSchedule").error(), "cannot lock reader/writer lock");
    // Neither the answers nor the failure may leave a line in this log.
    EXPECT_TRUE(api.matching("").empty());
}

TEST_F(HandlersTest, ScheduleRoutesWithoutASchedulerAnswerAnError)
{
    EXPECT_EQ(ask("URLScheduler", "getSchedule").error(), "No URLScheduler instance");
    EXPECT_EQ(ask("URLScheduler", "configureSchedule", hx::test::fromHex("0800")).error(), "No URLScheduler instance");
}

class RealURLScheduleTest : public HandlersTest {
protected:
    void beforeServerStarts() override
    {
        // The real scheduler this time: the fake has no locking, so only this one can show whether
        // simultaneous requests lose changes.
        real = std::make_unique<URLScheduler>(*configuration);
        urlScheduler = real.get();
    }

    std::unique_ptr<URLScheduler> real;
};

// Changing one weekday means reading the week, replacing a day and writing the week back. If two
// such requests overlapped, the later write would bring back an old version of the other's day.
// Seven clients, each changing only its own weekday a hundred times, make that likely to show.
TEST_F(RealURLScheduleTest, ConcurrentChangesOfDifferentWeekdaysAreAllKept)
{
    constexpr int Requests = 100;
    std::vector<std::unique_ptr<hx::test::ApiTestClient>> clients;
    for (int day = 0; day < 7; ++day) {
        // The clients are connected on the test thread before any other thread starts, and each is
        // then used by one thread only.
        clients.push_back(connect("weekday-" + std::to_string(day)));
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int day = 0; day < 7; ++day) {
        threads.emplace_back([&, day] {
            hx::test::ApiTestClient& who = *clients[static_cast<size_t>(day)];
            for (int i = 0; i < Requests; ++i) {
                // Ids are worked out per thread: weekday 0 uses 1000 to 1099 and weekday 6 uses
                // 7000 to 7099. The threads send and receive directly because ask would share its
                // counter and its map of kept notifications between them.
                const int id = 1000 * (day + 1) + i;
                // The window tells which request wrote it: weekday 3 and i = 99 give {3099, 3100}.
                // A lost or outdated change is therefore visible in the final schedule.
                const std::string args = scheduleOf(true, {{day, {{day * 1000 + i, day * 1000 + i + 1}}}}).SerializeAsString();
                if (!who.send(requestBytes("URLScheduler", "configureSchedule", id, args))) {
                    ++failures;
                    return;
                }
                // Each thread waits for the answer before it sends the next change, so the changes
                // of one weekday stay in order and the last one must win.
                const std::optional<std::string> answer = who.receive(10s);
                ServiceAPIServerMsg msg;
                if (!answer || !msg.ParseFromString(*answer) || msg.response().id() != id ||
                    msg.response().has_error()) {
                    // Failures are counted and end only this thread; the test thread judges the
                    // total after joining.
                    ++failures;
                    return;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    std::map<int, Windows> last;
    for (int day = 0; day < 7; ++day) {
        // The last request has i = Requests - 1 = 99, so weekday 3 must end with {3099, 3100}.
        last[day] = {{day * 1000 + Requests - 1, day * 1000 + Requests}};
    }
    MsgArgsSchedule held;
    real->getSchedule(held);
    // The scheduler is compared first and the route after it, so a failure shows whether a change
    // was lost or only answered wrongly.
    EXPECT_EQ(hx::test::toHex(held.SerializeAsString()), hx::test::toHex(fullWeek(true, last).SerializeAsString()));
    EXPECT_EQ(hx::test::toHex(ask("URLScheduler", "getSchedule").result()), hx::test::toHex(held.SerializeAsString()));
}

} // namespace
} // namespace Tivor::ServiceAPI::Testing
