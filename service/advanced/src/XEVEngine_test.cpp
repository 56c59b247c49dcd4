// The engine control over a recording function table: what it hands the engine library, in
// which order, and what it makes of the results.

#include "Tivor/Base/Logger.h"
#include "Tivor/Verdane/XEVEngine.h"
#include "XevTestSupport.h"

#include "hx/test/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace hx::test::advanced;
using Tivor::Verdane::XEVEngine;
using Tivor::Verdane::XEVEngineAPI;
namespace Keys = Tivor::Configuration;

namespace {

// The library as the table's functions see it: one process-wide recorder, because the
// entry points are plain C functions.
struct Recorder {
    // One line for each call in order of arrival, such as "CONFIG 5 dev-1". Tests compare whole
    // lines, so a change of format in a fake breaks their expectations.
    std::vector<std::string> calls;
    // Results to return by option number; an option without an entry succeeds with 0.
    std::map<int, XEV_ERROR> optionResults;
    XEV_ERROR startResult = 0;
    XEV_ERROR logResult = 0;
    XEV_ERROR fileResult = 0;
    // Creates minus releases: 1 while an instance lives, 0 after a proper stop, and negative after
    // a release too many.
    int engines = 0;
};

Recorder& recorder()
{
    static Recorder instance;
    return instance;
}

// The recorder's address serves as a handle that is not null. The fakes ignore the handle they
// get, so it is not used to reach the recorder.
XEV_ENGINE_HANDLE fakeCreate()
{
    recorder().calls.push_back("CREATE");
    ++recorder().engines;
    return reinterpret_cast<XEV_ENGINE_HANDLE>(&recorder());
}

XEV_ERROR fakeRelease(XEV_ENGINE_HANDLE)
{
    recorder().calls.push_back("RELEASE");
    --recorder().engines;
    return 0;
}

// Records null as "(null)", so it stays distinct from an empty value, which gives "CONFIG 7 " with
// nothing after the space. The call is recorded before its result is looked up, so a refused
// option appears in the list too.
XEV_ERROR fakeConfigure(XEV_ENGINE_HANDLE, int32_t option, const char* value)
{
    recorder().calls.push_back("CONFIG " + std::to_string(option) + " " + (value != nullptr ? value : "(null)"));
    const auto result = recorder().optionResults.find(option);
    return result != recorder().optionResults.end() ? result->second : 0;
}

XEV_ERROR fakeStart(XEV_ENGINE_HANDLE)
{
    recorder().calls.push_back("START");
    return recorder().startResult;
}

// The text is copied into the recorded line during the call, so the caller's buffer need not
// outlive it.
XEV_ERROR fakeLog(XEV_ENGINE_HANDLE, uint32_t code, uint32_t channel, char* text)
{
    recorder().calls.push_back("LOG " + std::to_string(code) + " " + std::to_string(channel) + " " + text);
    return recorder().logResult;
}

XEV_ERROR fakeSendFile(XEV_ENGINE_HANDLE, char* path)
{
    recorder().calls.push_back(std::string("FILE ") + path);
    return recorder().fileResult;
}

// Runs the engine on the fakes, with no library and no daemon. The recorder outlives each test, so
// SetUp has to empty it, or calls and forced results would leak into the next one.
class XEVEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetConfiguration();
        recorder() = Recorder();
        identity = std::make_shared<FixedIdentity>();
    }

    std::unique_ptr<XEVEngine> makeEngine()
    {
        // The functions are given by position: create, release, configure, start, log, send file.
        const XEVEngineAPI::FunctionTable table{fakeCreate, fakeRelease, fakeConfigure, fakeStart, fakeLog, fakeSendFile};
        return std::make_unique<XEVEngine>(std::make_unique<XEVEngineAPI>(table), configuration(), identity,
                                           Tivor::Logger::instance());
    }

    // The prefix has to end in a space where numbers could overlap: "CONFIG 1 " leaves out options
    // 10 and 11, while "CONFIG 1" would match them.
    static std::vector<std::string> calls(const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const auto& call : recorder().calls)
            if (call.rfind(prefix, 0) == 0)
                found.push_back(call);
        return found;
    }

    std::shared_ptr<FixedIdentity> identity;
};

// Pins the complete call list of a start, then shows that a second initialize succeeds without a
// second instance and that a stop ends with the release.
TEST_F(XEVEngineTest, StartsInTheFixedOrder)
{
    auto engine = makeEngine();
    ASSERT_TRUE(engine->initialize());
    const std::string data = dataFolder();
    const std::vector<std::string> configuration = {
        "CREATE",
        "CONFIG 2 " + data + "xev/",
        "CONFIG 3 00112233-4455-6677-8899-aabbccddeeff",
        "CONFIG 4 acc-7",
        "CONFIG 5 dev-1",
        "CONFIG 6 0",
        "CONFIG 7 ",
        "CONFIG 8 (null)",
        "CONFIG 9 (null)",
        "CONFIG 10 (null)",
        "CONFIG 11 hxtest",
        "CONFIG 1 (null)",
        "START",
    };
    // A reference to the live list, so the checks on it come before the later calls that add to
    // it.
    const auto& all = recorder().calls;
    ASSERT_EQ(all.size(), configuration.size() + 2);
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(configuration.size())), configuration);
    const std::string tail = ";<date>;0.1.0.13;acc-7;00112233-4455-6677-8899-aabbccddeeff;hxtest;Linux_6.1.0-test;;"
                             "Linux_x86_64;";
    // The date is the field after the second semicolon and changes with each run, so it is
    // replaced by "<date>" before comparing.
    EXPECT_EQ(withoutDate(all[configuration.size()], 2), "LOG 1639 3 0;Starting Verdane Agent" + tail);
    EXPECT_EQ(withoutDate(all[configuration.size() + 1], 2), "LOG 1639 3 0;Running" + tail);
    EXPECT_TRUE(engine->isInitialized());

    // A second initialize creates no second instance.
    EXPECT_TRUE(engine->initialize());
    EXPECT_EQ(recorder().engines, 1);
    EXPECT_TRUE(engine->deinitialize());
    EXPECT_EQ(recorder().calls.back(), "RELEASE");
    EXPECT_EQ(recorder().engines, 0);
}

// Shows how the proxy and trace settings become options 8, 9, 10 and 1. All four are sent in each
// case, with null where a value does not apply.
TEST_F(XEVEngineTest, OptionMapConditions)
{
    struct Case {
        const char* name;
        bool enabled;
        const char* host;
        uint64_t port;
        const char* user;
        const char* password;
        bool trace;
        std::vector<std::string> expected;  // options 8, 9, 10 and 1
    };
    const std::string log = dataFolder() + "log";
    // With the proxy off, its stored values are ignored. With it on, user and password count only
    // as a pair, so "u" without a password gives null for both. Host and port are joined
    // unchecked: an empty host and port 0 give ":0".
    const Case cases[] = {
        {"proxy off", false, "proxy.lan", 3128, "u", "pw", false,
         {"CONFIG 8 (null)", "CONFIG 9 (null)", "CONFIG 10 (null)", "CONFIG 1 (null)"}},
        {"proxy complete", true, "proxy.lan", 3128, "u", "pw", false,
         {"CONFIG 8 proxy.lan:3128", "CONFIG 9 u", "CONFIG 10 pw", "CONFIG 1 (null)"}},
        {"user without password", true, "proxy.lan", 3128, "u", "", false,
         {"CONFIG 8 proxy.lan:3128", "CONFIG 9 (null)", "CONFIG 10 (null)", "CONFIG 1 (null)"}},
        {"password without user", true, "proxy.lan", 3128, "", "pw", false,
         {"CONFIG 8 proxy.lan:3128", "CONFIG 9 (null)", "CONFIG 10 (null)", "CONFIG 1 (null)"}},
        {"host empty and port 0", true, "", 0, "", "", false,
         {"CONFIG 8 :0", "CONFIG 9 (null)", "CONFIG 10 (null)", "CONFIG 1 (null)"}},
        {"engine log at trace", false, "", 0, "", "", true,
         {"CONFIG 8 (null)", "CONFIG 9 (null)", "CONFIG 10 (null)", "CONFIG 1 " + log}},
    };
    for (const Case& c : cases) {
        // Settings and recorder start afresh for each case, since values left from the case before
        // would change the options.
        resetConfiguration();
        recorder() = Recorder();
        setFlag(Keys::proxy_enabled, c.enabled);
        setText(Keys::proxy_host, c.host);
        setNumber(Keys::proxy_port, c.port);
        setText(Keys::proxy_user, c.user);
        setText(Keys::proxy_password, c.password);
        setEngineTrace(c.trace);
        auto engine = makeEngine();
        ASSERT_TRUE(engine->initialize()) << c.name;
        std::vector<std::string> got;
        for (const auto& call : calls("CONFIG ")) {
            // Skips the seven characters of "CONFIG "; stoi then stops at the next space, so
            // "CONFIG 10 pw" gives 10.
            const int id = std::stoi(call.substr(7));
            if (id >= 8 && id <= 10)
                got.push_back(call);
        }
        // Option 1 is outside the range kept above and is added by itself. at(0) throws if it was
        // not sent, where an index would be undefined.
        got.push_back(calls("CONFIG 1 ").at(0));
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_EQ(calls("CONFIG ").back(), c.expected.back()) << c.name << ": the debug log comes last";
        engine->deinitialize();
    }
}

TEST_F(XEVEngineTest, PasswordNeverLogged)
{
    setFlag(Keys::proxy_enabled, true);
    setText(Keys::proxy_user, "u");
    setText(Keys::proxy_password, "s3cret");
    // Refusing the password option forces the error message that normally prints the refused
    // value, the likeliest place for the password to leak.
    recorder().optionResults[10] = 0xC0000010u;
    hx::test::LogCapture log("verdane");
    auto engine = makeEngine();
    EXPECT_FALSE(engine->initialize());
    EXPECT_EQ(recorder().calls.back(), "RELEASE");
    EXPECT_TRUE(log.contains("ERROR Failed to set xev config option ENGINE_PROXY_CREDENTIALS_PASSWORD with value "));
    // The user name may be traced. Finding it also proves that trace lines are captured, so the
    // search below has something to look through.
    EXPECT_TRUE(log.contains("TRACE   ENGINE_PROXY_CREDENTIALS_USERNAME    u"));
    for (const auto& line : log.lines())
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

TEST_F(XEVEngineTest, ReconfigurationTable)
{
    // Maps each watched key to the entries sent again when it changes. The numbers are keys of the
    // configuration map, not option numbers: logger.level names entry 20, whose option id is 1.
    const std::map<std::string, std::vector<int>> expected = {
        {"product.id", {6}},
        {"product.version", {7}},
        {"product.managed.device.id", {5}},
        {"product.license.zazodizoz.id", {4}},
        {"proxy.transaction.id", {8, 9, 10}},
        {"logger.level", {20}},
    };
    EXPECT_EQ(XEVEngine::reconfigurationTable(), expected);
    auto engine = makeEngine();
    const auto map = engine->initXEVConfigurationMap();
    // Eleven entries: keys 2 to 11 and key 20. Being the highest, 20 matches the order in which
    // option 1 is set last.
    ASSERT_EQ(map.size(), 11u);
    EXPECT_EQ(map.at(20).id, 1);
    // The folder in entry 2 ends in a slash and the log folder in entry 20 does not.
    EXPECT_EQ(map.at(2).value().back(), '/');
    EXPECT_NE(map.at(20).value().back(), '/');
}

// Takes one engine through the four combinations of valid or invalid settings and running or
// stopped engine. The checks follow the setters without any wait, so the engine has to react
// before a setter returns.
TEST_F(XEVEngineTest, ConfigurationChanges)
{
    auto engine = makeEngine();
    ASSERT_TRUE(engine->initialize());

    // Valid and initialized: the watched key's options only, no restart.
    recorder().calls.clear();
    setText(Keys::product_version, "2.0");
    // One change sends options 8, 9 and 10 together, because the proxy settings are watched
    // through this number alone.
    setNumber(Keys::proxy_transaction_id, 5);
    setText(Keys::logger_level, "all:2");
    setText(Keys::product_license_zazodizoz_id, "acc-8");
    // This key has no entry in the reconfiguration table, and the settings stay valid, so it adds
    // no call.
    setFlag(Keys::module_vd_enable, true);
    EXPECT_EQ(recorder().calls, (std::vector<std::string>{"CONFIG 7 2.0", "CONFIG 8 (null)", "CONFIG 9 (null)",
                                                            "CONFIG 10 (null)", "CONFIG 1 (null)", "CONFIG 4 acc-8"}));

    // The first failure ends a pass; what was set stays set.
    recorder().calls.clear();
    // Option 9 is refused, so the pass sends 8, then 9, and stops before 10. The engine keeps
    // running, as the stop further down shows.
    recorder().optionResults[9] = 0xC0000010u;
    setNumber(Keys::proxy_transaction_id, 6);
    EXPECT_EQ(recorder().calls, (std::vector<std::string>{"CONFIG 8 (null)", "CONFIG 9 (null)"}));
    // Left in place, the refusal of option 9 would also make the full start at the end fail.
    recorder().optionResults.clear();

    // No longer valid but initialized: the engine is released.
    recorder().calls.clear();
    // An empty device id makes the settings invalid, so the engine is stopped instead of being
    // sent an empty option 5.
    setText(Keys::product_managed_device_id, "");
    EXPECT_FALSE(engine->isInitialized());
    ASSERT_EQ(recorder().calls.size(), 2u);
    EXPECT_NE(recorder().calls[0].find(";Stopping Verdane Agent;"), std::string::npos);
    EXPECT_EQ(recorder().calls[1], "RELEASE");

    // Neither valid nor initialized: nothing.
    recorder().calls.clear();
    // The version is a watched key, but without a running engine there is nothing to send it to.
    setText(Keys::product_version, "3.0");
    EXPECT_TRUE(recorder().calls.empty());

    // Valid again and not initialized: a whole start.
    setText(Keys::product_managed_device_id, "dev-2");
    // The setter alone brought the engine back; the test makes no call to initialize here.
    EXPECT_TRUE(engine->isInitialized());
    EXPECT_EQ(recorder().calls.front(), "CREATE");
    EXPECT_EQ(calls("CONFIG 5 "), (std::vector<std::string>{"CONFIG 5 dev-2"}));
    engine->deinitialize();
}

// Breaks one requirement at a time, so each message must carry a single (1), in the place of the
// requirement that failed. No call may reach the library.
TEST_F(XEVEngineTest, InvalidConfigurationCreatesNothing)
{
    struct Case {
        const char* key;
        std::string message;
    };
    const Case cases[] = {
        {"module.vd.enable", "verdane disabled:(1) no device id:(0) no client id:(0) no muid:(0)"},
        {"product.managed.device.id", "verdane disabled:(0) no device id:(1) no client id:(0) no muid:(0)"},
        {"product.license.zazodizoz.id", "verdane disabled:(0) no device id:(0) no client id:(1) no muid:(0)"},
        {"muid", "verdane disabled:(0) no device id:(0) no client id:(0) no muid:(1)"},
    };
    for (const Case& c : cases) {
        resetConfiguration();
        recorder() = Recorder();
        // A new identity for each case, because the last case changes its muid.
        identity = std::make_shared<FixedIdentity>();
        // "muid" is a label of this test and not a settings key: that value comes from the
        // identity, so it needs its own branch.
        if (std::string(c.key) == "module.vd.enable")
            setFlag(c.key, false);
        else if (std::string(c.key) == "muid")
            identity->muid = "00000000000000000000000000000000";
        else
            setText(c.key, "");
        hx::test::LogCapture log("verdane");
        auto engine = makeEngine();
        EXPECT_FALSE(engine->initialize()) << c.key;
        EXPECT_TRUE(log.contains("ERROR Cannot initialize engine due to invalid configuration: " + c.message)) << c.key;
        EXPECT_TRUE(log.contains("INFO Requiured XEVEngine config not availble. Skipping.")) << c.key;
        EXPECT_TRUE(recorder().calls.empty()) << c.key;
    }
}

// An installation gives type 0 and an upgrade type 2. With both flags set there is one event, of
// type 0, and both flags are cleared.
TEST_F(XEVEngineTest, AppEvents)
{
    struct Case {
        bool installation;
        bool upgrade;
        const char* type;  // nullptr: no event
    };
    for (const Case& c : {Case{false, false, nullptr}, Case{true, false, "0"}, Case{false, true, "2"},
                          Case{true, true, "0"}}) {
        resetConfiguration();
        recorder() = Recorder();
        setFlag(Keys::module_vd_product_first_installation, c.installation);
        setFlag(Keys::module_vd_product_upgrade, c.upgrade);
        auto engine = makeEngine();
        ASSERT_TRUE(engine->initialize());
        const auto events = calls("LOG 1639 3 29;");
        if (c.type == nullptr) {
            EXPECT_TRUE(events.empty());
        } else {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].substr(0, 14), "LOG 1639 3 29;");
            // Drops the eleven characters of "LOG 1639 3 ", so the line starts with "29;" and its
            // sixteen semicolons separate seventeen fields.
            const std::string line = events[0].substr(11);
            EXPECT_EQ(std::count(line.begin(), line.end(), ';'), 16);
            // The semicolon in front ties the type to a whole field, so a longer value ending in
            // the same digit would not match.
            EXPECT_NE(line.find(std::string(";") + c.type + ";0;;0.1.0.13;acc-7;"), std::string::npos) << line;
            // The two empty fields after the platform are the address list and the list with MAC
            // addresses, as no interface is set here.
            EXPECT_TRUE(line.ends_with(";Linux_x86_64;;;1;1;0.0.0.000")) << line;
        }
        EXPECT_FALSE(flag(Keys::module_vd_product_first_installation));
        EXPECT_FALSE(flag(Keys::module_vd_product_upgrade));
        engine->deinitialize();
    }
}

// When the log call fails, the start fails too and the instance is released, but the installation
// flag stays set, so the event is not lost.
TEST_F(XEVEngineTest, UndeliveredEventKeepsTheFlags)
{
    setFlag(Keys::module_vd_product_first_installation, true);
    recorder().logResult = 0xC0000100u;
    auto engine = makeEngine();
    EXPECT_FALSE(engine->initialize());
    EXPECT_TRUE(flag(Keys::module_vd_product_first_installation));
    EXPECT_EQ(recorder().calls.back(), "RELEASE");
    EXPECT_EQ(recorder().engines, 0);
}

// Fails a start at two points after the instance was created: at an option and at the start call.
// Both must end in a release with no instance left.
TEST_F(XEVEngineTest, FailuresReleaseTheInstance)
{
    struct Case {
        const char* name;
        // 0 means that no option is refused.
        int failOption;
        XEV_ERROR start;
        const char* message;
    };
    const Case cases[] = {
        {"option", 5, 0, "ERROR Failed to set xev config option ENGINE_DEVICE_ID with value dev-1"},
        {"start", 0, 0xC0000101u, "ERROR Failed to start XEVEngine. Error code: c0000101"},
    };
    for (const Case& c : cases) {
        resetConfiguration();
        recorder() = Recorder();
        if (c.failOption != 0)
            recorder().optionResults[c.failOption] = 0xC0000106u;
        recorder().startResult = c.start;
        hx::test::LogCapture log("verdane");
        auto engine = makeEngine();
        EXPECT_FALSE(engine->initialize()) << c.name;
        EXPECT_TRUE(log.contains(c.message)) << c.name;
        EXPECT_EQ(recorder().calls.back(), "RELEASE") << c.name;
        EXPECT_EQ(recorder().engines, 0) << c.name;
        // A refused option must prevent the start call; in the other case START is the call that
        // fails.
        if (c.failOption != 0) {
            EXPECT_TRUE(calls("START").empty()) << c.name;
        }
        EXPECT_FALSE(engine->isInitialized());
    }
}

// Formats the lines on an engine that was not started, since building them needs the settings and
// the identity but no instance.
TEST_F(XEVEngineTest, EventLinesWithInterfaces)
{
    struct Case {
        // The first list holds "address,MAC" entries and the second plain addresses.
        Tivor::Util::SystemInfo::stringListPair interfaces;
        std::string addresses;
        std::string withMac;
    };
    // Addresses are joined with commas. Entries with a MAC contain a comma already and are joined
    // with "#". An empty list gives an empty string and not "{}". The lists may differ in length:
    // the last case has three addresses but two MAC entries.
    const Case cases[] = {
        {{{}, {}}, "", ""},
        {{{"10.0.0.2,aa:bb:cc:dd:ee:ff"}, {"10.0.0.2"}}, "{10.0.0.2}", "{10.0.0.2,aa:bb:cc:dd:ee:ff}"},
        {{{"10.0.0.2,aa:bb:cc:dd:ee:ff", "10.0.1.2,11:22:33:44:55:66"}, {"10.0.0.2", "10.0.1.2", "fe80::1"}},
         "{10.0.0.2,10.0.1.2,fe80::1}",
         "{10.0.0.2,aa:bb:cc:dd:ee:ff#10.0.1.2,11:22:33:44:55:66}"},
    };
    for (const Case& c : cases) {
        identity->interfaces = c.interfaces;
        auto engine = makeEngine();
        EXPECT_EQ(engine->formatNetworkInterfaces(), std::make_pair(c.addresses, c.withMac));
        const std::string status = engine->statusLine("Running");
        EXPECT_TRUE(status.ends_with(";Linux_x86_64;" + c.addresses)) << status;
        // The count stays at ten with several addresses, because the list is one field and has no
        // semicolon inside.
        EXPECT_EQ(std::count(status.begin(), status.end(), ';'), 10);
        const std::string app = engine->appEventLine(XEVEngine::APP_EVENT_UPGRADE);
        EXPECT_TRUE(app.ends_with(";Linux_x86_64;" + c.addresses + ";" + c.withMac + ";1;1;0.0.0.000")) << app;
        EXPECT_EQ(std::count(app.begin(), app.end(), ';'), 16);
    }
}

// Checks the code for each level. Levels outside 0 to 3, such as 9 and -1, map to code 0, and the
// line is still sent.
TEST_F(XEVEngineTest, LevelsAndLogCodes)
{
    const std::pair<int, uint32_t> cases[] = {{0, 1638}, {1, 1639}, {2, 1641}, {3, 2457}, {9, 0}, {-1, 0}};
    auto engine = makeEngine();
    ASSERT_TRUE(engine->initialize());
    for (const auto& [level, code] : cases) {
        EXPECT_EQ(XEVEngine::logCode(static_cast<XEVEngine::XEV_LOGGER_LEVEL>(level)), code) << level;
        // Removes the calls of the start or of the level before, so that exactly one LOG line is
        // expected.
        recorder().calls.clear();
        EXPECT_TRUE(engine->log("1;x", static_cast<XEVEngine::XEV_LOGGER_LEVEL>(level)));
        EXPECT_EQ(recorder().calls, std::vector<std::string>{"LOG " + std::to_string(code) + " 3 1;x"});
    }
    recorder().logResult = 0xC0000100u;
    EXPECT_FALSE(engine->log("1;x", XEVEngine::XEV_LOG_LEVEL_0));
    // The log result is still an error here, so success shows that sending a file depends on its
    // own result.
    EXPECT_TRUE(engine->sendFile("/tmp/a"));
    // Unlike the 0xC0000000 codes this value has its top bit clear, yet it must count as a
    // failure: success is not judged by the sign bit.
    recorder().fileResult = 0x40000000u;
    EXPECT_FALSE(engine->sendFile("/tmp/a"));
    engine->deinitialize();
}

// Creating an engine makes no library call. Without an instance, log and sendFile fail with a
// message, while deinitialize succeeds because there is nothing to stop.
TEST_F(XEVEngineTest, NothingReachesTheLibraryWithoutAnInstance)
{
    hx::test::LogCapture log("verdane");
    auto engine = makeEngine();
    EXPECT_FALSE(engine->log("1;x", XEVEngine::XEV_LOG_LEVEL_1));
    EXPECT_FALSE(engine->sendFile("/tmp/a"));
    EXPECT_TRUE(engine->deinitialize());
    EXPECT_TRUE(recorder().calls.empty());
    EXPECT_TRUE(log.contains("ERROR XEVEngine was not initialized. Skipping sending log."));
    EXPECT_TRUE(log.contains("ERROR XEVEngine was not initialized. Skipping sending file."));
}

} // namespace
