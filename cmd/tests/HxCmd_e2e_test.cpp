// hx_cmd as a user runs it: a child process against hx_fake_service (the real broker over CURVE
// with scripted answers) on keys made by hx_api_keygen, its output compared byte for byte; and
// the facade's request objects in this process against the same fake.
#include "hx/cmd/CException.h"
#include "hx/cmd/CServiceAPI.h"

#include <hx/test/Installation.h>
#include <hx/test/TestSupport.h>
#include <service_api/service_api.pb.h>

#include <gtest/gtest.h>

#include <grp.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <ctime>
#include <sstream>
#include <cstdlib>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace Tivor::ServiceAPI;
using Clock = std::chrono::steady_clock;

// The key generator wants a group by name, so the effective group id is looked up; an id without
// an entry in the group database falls back to "root".
std::string ownGroup()
{
    const struct group* entry = getgrgid(getegid());
    return entry != nullptr ? entry->gr_name : "root";
}

// Serves both directions: it encodes the answers put into a script, and the requests a test
// expects to find in the fake's record.
template <typename Message>
std::string hexOf(const Message& message)
{
    return hx::test::toHex(message.SerializeAsString());
}

// Builds one answer object of a fake's script. The service's result message travels as hex inside
// the JSON, so neither key nor value needs JSON escaping.
std::string stringResult(const std::string& key, const std::string& value)
{
    MsgArgsOptionString result;
    result.set_profile(DEFAULT);
    result.set_key(key);
    result.set_value(value);
    return R"({"result_hex": ")" + hexOf(result) + R"("})";
}

std::string intResult(const std::string& key, uint64_t value)
{
    MsgArgsOptionInt result;
    result.set_profile(DEFAULT);
    result.set_key(key);
    result.set_value(value);
    return R"({"result_hex": ")" + hexOf(result) + R"("})";
}

std::string muidResult(const std::string& muid)
{
    MsgArgsMuid result;
    result.set_muid(muid);
    return R"({"result_hex": ")" + hexOf(result) + R"("})";
}

// The answers of --info in the order the tool asks.
struct InfoScript {
    // The defaults describe a service that answers everything; a test changes single fields before
    // it calls json().
    std::string name = "Halvex";
    // Times count ticks of 100 ns, ten million to the second. The first number is the tick value
    // that prints as 1970-01-01T00:00:00, and 1700000000 seconds on top of it print as
    // 2023-11-14T22:13:20.
    uint64_t installTime = 122192928000000000ULL + 1700000000ULL * 10000000ULL;
    // Zero stands for no update so far and is shown as "<not available>", not as a date.
    uint64_t lastUpdate = 0;
    // This is a whole answer object, not just an id, so a test can put {"silent": true} in its
    // place.
    std::string muidAnswer = muidResult("M-1");

    // Each route has its own list, and the fake hands the answers out in list order. The order
    // below must therefore follow the tool's requests: product.name and 18 more strings, two
    // integers and one MUID make the 22 requests of a run.
    std::string json() const
    {
        std::string strings = stringResult("product.name", name);
        const std::pair<const char*, const char*> rest[] = {
            {"product.id", "7"},          {"product.type", "T"},       {"product.custom.id", "C"},
            {"product.brand.id", "B"},    {"product.version", "1.2"},  {"product.build.version", "305"},
            {"product.language", "eng"}, {"product.country.id", "DE"},
            {"protection.av.available", "true"},           {"protection.av.enable", "false"},
            {"protection.url.malware.available", "true"},  {"protection.url.malware.enable", "true"},
            {"protection.url.filtering.available", "false"}, {"protection.url.filtering.enable", "false"},
            {"module.vpn.available", "true"},              {"module.vpn.enable", "false"},
            {"module.vd.available", "false"},              {"module.vd.enable", "true"}};
        for (const auto& [key, value] : rest) {
            strings += ", " + stringResult(key, value);
        }
        return R"({"routes": {"Configuration.getString": [)" + strings + R"(], "Configuration.getInt": [)" +
               intResult("product.install.datetime", installTime) + ", " +
               intResult("update.lastupdate.datetime", lastUpdate) + R"(], "SystemInfo.getMUID": [)" + muidAnswer +
               "]}}";
    }
};

// Starts hx_fake_service with the script on a free port; the endpoint it listens on, empty
// (after a test failure) when it never says.
std::string startFakeService(const hx::test::TempDir& dir, const std::string& keys, const std::string& script,
                             std::unique_ptr<hx::test::ChildProcess>& fake)
{
    // The script has to be on disk before the child starts, since the child gets only its path.
    hx::test::writeFile(dir / "script.json", script);
    // The star in the endpoint leaves the choice of port to the system, so parallel runs do not
    // collide; the real port is known only from the line the child prints. The process belongs to
    // the caller through the last parameter.
    fake = std::make_unique<hx::test::ChildProcess>(
        std::vector<std::string>{hx::test::programPath("hx_fake_service"), "--endpoint", "tcp://127.0.0.1:*", "--keys",
                                 keys, "--script", dir / "script.json", "--record", dir / "record.jsonl"});
    const auto deadline = Clock::now() + 20s;
    // Waits for a complete line, up to 20 seconds, so that a half-written port number is not taken
    // for the endpoint.
    while (fake->out().find('\n') == std::string::npos && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    const std::string listening = fake->out().substr(0, fake->out().find('\n'));
    EXPECT_EQ(listening.rfind("listening tcp://127.0.0.1:", 0), 0u) << fake->err();
    return listening.rfind("listening ", 0) == 0 ? listening.substr(10) : std::string();
}

// Each test gets its own data folder with fresh keys. startFake() puts a fake service on those
// keys and stores its endpoint, runCmd() runs the tool against that endpoint, and records()
// returns what the fake saw.
class HxCmdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hx::test::makeDataFolder(dir / "data");
        // The fake and the tool are both pointed at this one key folder, so the keys must exist
        // before either is started.
        const hx::test::ChildResult keygen = hx::test::runChild(
            {hx::test::programPath("hx_api_keygen"), dir / "data/etc/keys", "--group", ownGroup()});
        ASSERT_EQ(keygen.exitCode, 0) << keygen.err;
    }

    std::string startFake(const std::string& script)
    {
        endpoint = startFakeService(dir, dir / "data/etc/keys", script, fake);
        return endpoint;
    }

    // Built anew for each run, so a change of endpoint between two runs takes effect. The tool
    // learns its data folder and the service address from these two variables alone.
    hx::test::ChildOptions options() const
    {
        hx::test::ChildOptions result;
        result.env = {{"APP_DATAPATH", dir / "data"}, {"HX_SERVICE_API_ENDPOINT", endpoint}};
        return result;
    }

    // The argument list is taken by value because the program path is inserted in front of it.
    hx::test::ChildResult runCmd(std::vector<std::string> arguments, std::chrono::milliseconds timeout = 60s)
    {
        arguments.insert(arguments.begin(), hx::test::programPath("hx_cmd"));
        return hx::test::runChild(arguments, options(), timeout);
    }

    // Splits the fake's record into lines, one for each request. A missing file gives an empty
    // list, a final newline adds no empty entry, and a last line without a newline is kept: "a\nb"
    // gives "a" and "b".
    std::vector<std::string> records()
    {
        std::vector<std::string> lines;
        const std::string text = hx::test::fileExists(dir / "record.jsonl") ? hx::test::readFile(dir / "record.jsonl") : "";
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t end = text.find('\n', at);
            lines.push_back(text.substr(at, end - at));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return lines;
    }

    // Members are destroyed in reverse order, so the fake goes before the folder that holds its
    // script, keys and record.
    hx::test::TempDir dir;
    std::unique_ptr<hx::test::ChildProcess> fake;
    // Used by tests that start no fake; startFake() replaces it.
    std::string endpoint = "tcp://127.0.0.1:1";
};

TEST_F(HxCmdTest, UsageAndBanner)
{
    const hx::test::ChildResult usage = runCmd({});
    EXPECT_EQ(usage.exitCode, 0);
    // Seven padded lines of 99 bytes, the 11 bytes of the hx_cmd line and two closing newlines:
    // 693 + 11 + 2 = 706.
    EXPECT_EQ(usage.out.size(), 706u);
    // Fills a line up to 98 columns before the newline. The text must not be longer than 98,
    // because the subtraction is unsigned.
    const auto padded = [](const std::string& text) { return text + std::string(98 - text.size(), ' ') + "\n"; };
    const std::string expected = padded("") + padded("Usage:") + padded("") + "    hx_cmd\n" + padded("") +
                                 padded("        --info         Shows product information.") +
                                 padded("        --json         Output in JSON format") + padded("") + "\n\n";
    EXPECT_EQ(usage.out, expected);

    struct Case {
        std::vector<std::string> arguments;
        std::string out;
    };
    // An unknown option is no error: it brings the banner and exit code 0. The escape sequences
    // switch bold on and off, and --text leaves out just these, while --json alone prints nothing
    // at all.
    const Case cases[] = {
        {{"--json"}, ""},
        {{"--text", "--xyz"}, "\nHalvex command-line tool (Linux - v1.0.0-305-g57a72f1)\n\n\n\n"},
        {{"--xyz"}, "\x1b[1m\nHalvex command-line tool (Linux - v1.0.0-305-g57a72f1)\n\x1b[0;39m\n\n\n"},
    };
    for (const Case& c : cases) {
        const hx::test::ChildResult run = runCmd(c.arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
    }
}

TEST_F(HxCmdTest, WithoutAServiceOrKeys)
{
    // A port that was free a moment ago has nobody listening, so the connection attempt cannot
    // succeed.
    endpoint = "tcp://127.0.0.1:" + std::to_string(hx::test::freeLoopbackPort());
    auto start = Clock::now();
    hx::test::ChildResult run = runCmd({"--info", "--json"});
    auto took = Clock::now() - start;
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(run.out, "Service connection timeout\n");
    // The lower bound shows that the tool keeps waiting for a service and does not give up at the
    // first refused connection; the upper bound leaves room for a slow machine.
    EXPECT_GE(took, 9500ms);
    EXPECT_LT(took, 30s);

    // The endpoint is still dead in this second run. That the message now names the key file, and
    // comes within 5 seconds, shows that the key is read before the wait for a connection begins.
    unlink((dir / "data/etc/keys/hx_cmd.key_secret").c_str());
    start = Clock::now();
    run = runCmd({"--info", "--json"});
    took = Clock::now() - start;
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(run.out, "Cannot read service API key " + (dir / "data/etc/keys/hx_cmd.key_secret") +
                           ": No such file or directory (data folder " + dir / "data" +
                           "; set APP_DATAPATH to use another)\n");
    EXPECT_LT(took, 5s);
}

TEST_F(HxCmdTest, InfoIsOneSortedObjectFromTwentyTwoRequests)
{
    InfoScript script;
    // A two-byte UTF-8 letter and a quote: the letter must reach the output unchanged, the quote
    // escaped. The letter l after \xa4 is no hex digit, so it ends the escape; a hex digit there
    // would be read as part of it.
    script.name = "H\xc3\xa4l\"vex";
    startFake(script.json());
    const hx::test::ChildResult run = runCmd({"--info", "--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The members come out in alphabetical order, not in the order of the requests, and the
    // protection states stay the strings the service sent, not JSON booleans.
    EXPECT_EQ(run.out, "{\n"
                       "  \"BrandID\": \"B\",\n"
                       "  \"CountryID\": \"DE\",\n"
                       "  \"CustomID\": \"C\",\n"
                       "  \"InstallDate\": \"2023-11-14T22:13:20\",\n"
                       "  \"LastUpdate\": \"<not available>\",\n"
                       "  \"MUID\": \"M-1\",\n"
                       "  \"ProductBuild\": \"305\",\n"
                       "  \"ProductID\": \"7\",\n"
                       "  \"ProductLanguage\": \"eng\",\n"
                       "  \"ProductName\": \"H\xc3\xa4l\\\"vex\",\n"
                       "  \"ProductType\": \"T\",\n"
                       "  \"ProductVersion\": \"1.2\",\n"
                       "  \"Protections\": {\n"
                       "    \"AV\": {\n      \"available\": \"true\",\n      \"enabled\": \"false\"\n    },\n"
                       "    \"URL-Filtering\": {\n      \"available\": \"false\",\n      \"enabled\": \"false\"\n    },\n"
                       "    \"VD\": {\n      \"available\": \"false\",\n      \"enabled\": \"true\"\n    },\n"
                       "    \"VPN\": {\n      \"available\": \"true\",\n      \"enabled\": \"false\"\n    },\n"
                       "    \"WEB-Protection\": {\n      \"available\": \"true\",\n      \"enabled\": \"true\"\n    }\n"
                       "  }\n"
                       "}\n");
    const std::vector<std::string> lines = records();
    // The loop below indexes the lines by request id, so a wrong count has to end the test here.
    ASSERT_EQ(lines.size(), 22u);
    // The last entry stands for all later requests: ids 0 to 6 are strings, 7 and 8 integers, 9
    // the MUID, and 10 to 21 strings again through the min() below.
    const char* routes[] = {"getString", "getString", "getString", "getString", "getString", "getString",
                            "getString", "getInt",    "getInt",    "getMUID",   "getString"};
    for (int id = 0; id < 22; ++id) {
        const std::string& line = lines[static_cast<std::size_t>(id)];
        // Ids start at 0 and grow by one with each request. The comma in the pattern keeps id 1
        // from matching 10.
        EXPECT_NE(line.find("\"id\":" + std::to_string(id) + ","), std::string::npos) << line;
        EXPECT_NE(line.find("\"operation\":\"" + std::string(routes[std::min(id, 10)]) + "\""), std::string::npos) << line;
        EXPECT_NE(line.find("\"client\":\"kw-client-api-"), std::string::npos) << line;
    }
    // In protobuf wire form 0800 is field 1 with value 0, the DEFAULT profile, and 120c opens
    // field 2 with 12 bytes, the length of "product.name". The closing quote shows that nothing
    // follows the key.
    EXPECT_NE(lines[0].find("\"service\":\"Configuration\",\"operation\":\"getString\",\"id\":0,\"data\":\"0800120c" +
                            hx::test::toHex("product.name") + "\""),
              std::string::npos)
        << lines[0];
    // The same layout with a longer key: hex 18 is 24, the length of "product.install.datetime".
    EXPECT_NE(lines[7].find("\"data\":\"08001218" + hx::test::toHex("product.install.datetime") + "\""),
              std::string::npos)
        << lines[7];
    // The MUID request carries no arguments, so its data is empty.
    EXPECT_NE(lines[9].find("\"service\":\"SystemInfo\",\"operation\":\"getMUID\",\"id\":9,\"data\":\"\""),
              std::string::npos)
        << lines[9];
    EXPECT_NE(lines[21].find(hx::test::toHex("module.vd.enable")), std::string::npos) << lines[21];
}

TEST_F(HxCmdTest, InfoDatesAndFailures)
{
    InfoScript epoch;
    // The tick value of the epoch itself is a real time, so it must print as a date; only 0 counts
    // as missing.
    epoch.lastUpdate = 122192928000000000ULL;
    startFake(epoch.json());
    hx::test::ChildResult run = runCmd({"--info", "--json", "--text"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("\"LastUpdate\": \"1970-01-01T00:00:00\""), std::string::npos) << run.out;
    // The first fake has to go before the next one starts. Assigning to the pointer would create
    // the new child while the old one still ran, with both using the same record file.
    fake.reset();

    startFake(R"({"routes": {"Configuration.getString": [{"error": "internal error: key does not exist"}]}})");
    run = runCmd({"--info", "--json"});
    EXPECT_EQ(run.exitCode, 255);
    // The first request already fails, so no part of the report is printed, just the line naming
    // the call with its arguments and the general failure line. The service's own error text does
    // not appear.
    EXPECT_EQ(run.out, "ERROR calling Configuration.getString('DEFAULT','product.name')\nEXCEPTION!\n");
    fake.reset();

    // An answer that does not decode fails at once, with the error line of its request.
    startFake(R"({"routes": {"Configuration.getString": [{"result_hex": "ff"}]}})");
    // The lone byte ff is a protobuf tag that announces a further byte and has none, so it cannot
    // be decoded. The clock starts once the fake is up, and 20 seconds is well below the wait for
    // an answer that never comes.
    const auto start = Clock::now();
    run = runCmd({"--info", "--json"});
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(run.out, "ERROR calling Configuration.getString('DEFAULT','product.name')\nEXCEPTION!\n");
    EXPECT_LT(Clock::now() - start, 20s);
}

TEST_F(HxCmdTest, ASilentServiceEndsTheRunAfterTheResponseWait)
{
    InfoScript silent;
    // The nine requests before this one are answered, so the connection works and only the tenth
    // stays open.
    silent.muidAnswer = R"({"silent": true})";
    startFake(silent.json());
    const auto start = Clock::now();
    // The limit is above the 80 seconds checked below, so a slow run fails on its measured time
    // and is not cut off first.
    const hx::test::ChildResult run = runCmd({"--info", "--json"}, 90s);
    const auto took = Clock::now() - start;
    EXPECT_EQ(run.exitCode, 255);
    // Unlike an error answer, a missing answer prints no line naming the request.
    EXPECT_EQ(run.out, "EXCEPTION!\n");
    EXPECT_GE(took, 29s);
    EXPECT_LT(took, 80s);
}

// The facade in this process: one data folder for the whole suite, since the data path is
// read once per process.
class FacadeTest : public ::testing::Test {
protected:
    // Makes the folder and keys once and exports the path before any test builds a CServiceAPI,
    // because a later change of the variable would no longer be noticed in this process.
    static void SetUpTestSuite()
    {
        data = new hx::test::TempDir();
        hx::test::makeDataFolder(*data / "data");
        const hx::test::ChildResult keygen = hx::test::runChild(
            {hx::test::programPath("hx_api_keygen"), *data / "data/etc/keys", "--group", ownGroup()});
        ASSERT_EQ(keygen.exitCode, 0) << keygen.err;
        setenv("APP_DATAPATH", (*data / "data").c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        delete data;
        data = nullptr;
    }

    // Has to run before the test creates the CServiceAPI meant to reach this fake, as the endpoint
    // is handed over through the environment. Script and record lie in the test's own folder,
    // while the keys are shared by the suite.
    void start(const std::string& script)
    {
        const std::string endpoint = startFakeService(dir, *data / "data/etc/keys", script, fake);
        ASSERT_FALSE(endpoint.empty());
        setenv("HX_SERVICE_API_ENDPOINT", endpoint.c_str(), 1);
    }

    // Reads the file afresh on each call, so it includes the requests made since the last look.
    std::string record() { return hx::test::readFile(dir / "record.jsonl"); }

    static hx::test::TempDir* data;
    hx::test::TempDir dir;
    std::unique_ptr<hx::test::ChildProcess> fake;
};

hx::test::TempDir* FacadeTest::data = nullptr;

TEST_F(FacadeTest, ErrorsOfTheRequestObjects)
{
    // One fake covers each way a request can end: an error, an answer without content, a good
    // result and no answer at all. The two getEvents calls below both meet the single scripted
    // error.
    start(R"({"routes": {"Configuration.getInt": [{"error": "x"}], "Configuration.getString": [{}],
              "Configuration.setInt": [{"delay_ms": 0, "result_hex": ")" +
          hexOf([] {
              MsgArgsOptionInt echoed;
              echoed.set_key("k");
              echoed.set_value(122192928000000000ULL);
              return echoed;
          }()) +
          R"("}], "Reports.getEvents": [{"error": "none"}], "SystemInfo.getMUID": [{"silent": true}]}})");
    hx::cmd::CServiceAPI api;
    // The facade itself writes the error line to standard output while it throws, so the output is
    // captured to check both.
    testing::internal::CaptureStdout();
    try {
        api.getInt(0, "product.version");
        ADD_FAILURE() << "no exception";
    } catch (const hx::cmd::CApiException& e) {
        // The exception carries the service's own text, while the printed line names the call.
        // Profile 0 appears there as 'DEFAULT'.
        EXPECT_EQ(e.message, "x");
        EXPECT_EQ(e.requestName, "Configuration.getInt");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR calling Configuration.getInt('DEFAULT','product.version')\n");

    // An answer with neither field is an empty result.
    EXPECT_EQ(api.getString(0, "product.name"), "");

    // A timestamp is sent as an ordinary integer setting. Unix second 0 becomes 122192928000000000
    // ticks, seen in the record as the varint after tag 18 (field 3), and the call returns 0 for
    // the scripted echo of that value.
    EXPECT_EQ(api.setTimestamp(0, "k", 0), 0);
    EXPECT_NE(record().find(hx::test::toHex("k") + "18" + "8080859ca1ba87d901\""), std::string::npos) << record();

    try {
        // The id list is empty and the script has no route for this request, yet the exception
        // still names it. The call uses up id 3, after 0 to 2 for the three calls before it, which
        // is why the getEvents checks expect 4 and 5.
        api.getMalwareName({});
        ADD_FAILURE() << "no exception";
    } catch (const hx::cmd::CApiException& e) {
        EXPECT_EQ(e.message, "Can't perform the request");
        EXPECT_EQ(e.requestName, "Qivapi.getMalwareName");
    }

    // Period names are case-sensitive: "DAY" is sent as 3, while "day" is not recognised and goes
    // out as 0. Both calls throw because the fake answers with an error, not because of the name.
    for (const char* period : {"day", "DAY"}) {
        EXPECT_THROW(api.getEvents(std::string(period)), hx::cmd::CApiException);
    }
    const std::string events = record();
    EXPECT_NE(events.find("\"operation\":\"getEvents\",\"id\":4,\"data\":\"0800\""), std::string::npos) << events;
    EXPECT_NE(events.find("\"operation\":\"getEvents\",\"id\":5,\"data\":\"0803\""), std::string::npos) << events;

    // The service dies while a request waits for its answer (a stopping fake would answer it).
    std::thread stopper([&] {
        // The request must have reached the fake before the kill; otherwise the test would show a
        // failed send and not a broken wait. The silent route keeps the request open until then.
        ASSERT_TRUE(hx::test::waitForTextInFile(dir / "record.jsonl", "\"operation\":\"getMUID\"", 20s));
        // SIGKILL cannot be caught, so the process gets no chance to send a last answer.
        fake->sendSignal(SIGKILL);
    });
    try {
        api.getMUID();
        ADD_FAILURE() << "no exception";
    } catch (const hx::cmd::CApiException& e) {
        EXPECT_EQ(e.message, "Not connected to ServiceAPI");
        EXPECT_EQ(e.requestName, "SystemInfo.getMUID");
    }
    // The thread uses the fake and the folder, so it must end before the fixture is torn down.
    stopper.join();
}

// The JSON forms of the results the tool's commands never ask for: every field of the result
// message comes through, under names that arguments take back where a wrapper takes JSON.
TEST_F(FacadeTest, JsonFormsOfTheResults)
{
    using nlohmann::json;
    using Call = std::function<json(hx::cmd::CServiceAPI&)>;
    // One row for each result type: the route the fake answers, the encoded message it returns,
    // the facade call that asks for it, and the JSON that call must give.
    struct Case {
        std::string route;
        std::string resultHex;
        Call call;
        json expected;
    };
    // Runs a builder at once and keeps only the hex text, so each message can be filled in beside
    // the JSON expected from it.
    const auto hex = [](const auto& make) { return hexOf(make()); };
    MsgScanConfig scan;
    scan.add_scanpaths("/home");
    scan.add_excludedpaths("/home/x");
    scan.set_scantype(SCAN_TYPE_CUSTOM);
    scan.set_scanname("mine");
    // Enum values appear as numbers, here 2 for SCAN_TYPE_CUSTOM. The same object is expected
    // again as the ScanOptions of the scheduler task.
    const json scanJson{{"ScanPaths", {"/home"}}, {"ExcludedPaths", {"/home/x"}}, {"ScanType", 2}, {"ScanName", "mine"}};
    // The message nests the schedule and the options in two parts. The expected JSON puts their
    // fields side by side with the task id, and only the scan options stay an object of their own.
    MsgArgsSchedulerTaskConfig task;
    task.set_taskid(4);
    task.mutable_schedulerconfig()->set_taskname("nightly");
    task.mutable_schedulerconfig()->set_enabled(true);
    task.mutable_schedulerconfig()->set_frequency(static_cast<SchedulerTaskFrequency>(1));
    task.mutable_schedulerconfig()->set_day(3);
    task.mutable_schedulerconfig()->set_timespan(7200000000);
    task.mutable_taskoptions()->set_tasktype(static_cast<SchedulerTaskType>(0));
    *task.mutable_taskoptions()->mutable_scanoptions() = scan;

    // The explicit json::array calls matter: nlohmann turns a braced list of pairs whose first
    // part is a string into an object, so they mark where a list of objects is meant.
    const Case cases[] = {
        {"Scan.config", hex([&] {
             MsgArgsScanConfig config;
             *config.mutable_configuration() = scan;
             return config;
         }),
         [](auto& api) { return api.getScanConfig(1); }, scanJson},
        {"Reports.getEvents", hex([] {
             // The result is the bare list of events; the range of the report is left out. Dates
             // stay in ticks, and a property's number becomes a member name, 17 turning into "17".
             MsgArgsReport report;
             report.mutable_range()->set_begin(0);
             NtfEvent* event = report.add_events();
             event->set_id(5);
             event->set_date(122192928000000000);
             event->set_name("Detection");
             event->set_sampleid(5);
             auto* property = event->add_properties();
             property->set_key(17);
             property->set_value("/tmp/eicar");
             return report;
         }),
         [](auto& api) { return api.getEvents(); },
         json::array({{{"Id", 5}, {"Date", 122192928000000000}, {"Name", "Detection"}, {"SampleId", 5},
                       {"Properties", {{"17", "/tmp/eicar"}}}}})},
        {"Reports.getUrlStatCounters", hex([] {
             // Two levels of lists: each record keeps its date as the plain number it was sent as,
             // and its categories become the Statistics array.
             URLStatistics statistics;
             statistics.mutable_range()->set_begin(0);
             URLRecord* record = statistics.add_records();
             record->set_date(20261217);
             URLCategory* category = record->add_statistics();
             category->set_category(9);
             category->set_allowed(2);
             category->set_denied(1);
             return statistics;
         }),
         [](auto& api) { return api.getUrlStatCounters("DAY"); },
         json::array({{{"Date", 20261217}, {"Statistics", {{{"Category", 9}, {"Allowed", 2}, {"Denied", 1}}}}}})},
        {"Reports.getStatCounters", hex([] {
             MsgArgsStatCounters counters;
             counters.set_totalscanned(40);
             counters.set_totaldetected(2);
             return counters;
         }),
         [](auto& api) { return api.getStatCounters(); }, json{{"TotalScanned", 40}, {"TotalDetected", 2}}},
        {"Reports.getEventsCount", hex([] {
             MsgArgsEventsCount counts;
             EventsCount* count = counts.add_eventscount();
             count->set_eventtype("AV");
             count->set_count(3);
             return counts;
         }),
         [](auto& api) { return api.getEventsCount("WEEK"); }, json::array({{{"EventType", "AV"}, {"Count", 3}}})},
        {"Quarantine.getItems", hex([] {
             // The figures from the nested discard info (size, CRC and hash) move up into the item
             // itself, and the flags that say which are present do not appear. The argument check
             // after the loop has to restore those flags.
             MsgArgsQuarantineItemInfo info;
             QuarantineInfo* item = info.add_items();
             item->set_filename("q1");
             item->set_entrydate(11);
             item->set_originalpath("/tmp/x");
             item->set_malwaretype("T");
             item->set_malwaresubtype("S");
             item->set_malwareid("M");
             item->set_detectionid("D");
             item->set_recommendedaction("R");
             item->set_excluded(true);
             item->mutable_discardinfo()->set_flags(DISCARD_INFO_ALL);
             item->mutable_discardinfo()->set_size(68);
             item->mutable_discardinfo()->set_crc32(77);
             item->mutable_discardinfo()->set_hash("44d8");
             item->set_quarantineid(12);
             return info;
         }),
         [](auto& api) { return api.getQuarantineItems("QUARANTINED"); },
         json::array({{{"Filename", "q1"}, {"EntryDate", 11}, {"OriginalPath", "/tmp/x"}, {"MalwareType", "T"},
                       {"MalwareSubType", "S"}, {"MalwareId", "M"}, {"DetectionId", "D"}, {"RecommendedAction", "R"},
                       {"Excluded", true}, {"Size", 68}, {"Crc32", 77}, {"Hash", "44d8"}, {"QuarantineId", 12}}})},
        {"Update.currentFilesInfo", hex([] {
             // The JSON member names differ from the message fields: filename comes out as
             // "filepath" and filedate as "filedatetime".
             MsgArgsSignatureFilesInfo files;
             auto* info = files.add_infos();
             info->set_filename("main.sig");
             info->set_fileid(2);
             info->set_filedate(33);
             info->set_filehash("ab");
             info->set_isfull(true);
             return files;
         }),
         [](auto& api) { return api.currentFilesInfo(); },
         json::array({{{"filepath", "main.sig"}, {"fileid", 2}, {"filedatetime", 33}, {"filehash", "ab"},
                       {"isfull", true}}})},
        {"Cache.dumpCache", hex([] {
             // Six values reach the JSON, with MalwareId lifted out of the nested detection info.
             // The sequence number, volume id, time-to-live values and flags set here are not part
             // of the expected result.
             MsgArgsQivProxyContent content;
             content.set_sequencenumber(1);
             auto* item = content.add_items();
             item->set_type(1);
             item->set_volumeid(0);
             item->set_mtime(55);
             item->set_fsize(66);
             item->set_filename("/bin/x");
             item->set_ttl(0);
             item->set_creationtime(0);
             item->set_updatetime(0);
             item->set_hasttl(false);
             item->set_incomplete(false);
             auto* detection = item->mutable_detinfo();
             detection->set_code(0);
             detection->set_category(0);
             detection->set_detectiontype(0);
             detection->set_recomendedaction(0);
             detection->set_malwareid(99);
             detection->set_ruvelaanalyzed(false);
             detection->set_isstored(false);
             item->set_sigsversion(8);
             return content;
         }),
         [](auto& api) { return api.dumpCache(); },
         json::array({{{"Filename", "/bin/x"}, {"Type", 1}, {"Fsize", 66}, {"Mtime", 55}, {"MalwareId", 99},
                       {"SigsVersion", 8}}})},
        {"Diagnostic.getModuleStatus", hex([] {
             MsgArgsModuleStatus status;
             ModuleStatusInfo* item = status.add_items();
             item->set_state(true);
             item->set_modulename("scan");
             item->set_errormsg("none");
             item->set_statuscode(0);
             return status;
         }),
         [](auto& api) { return api.getModuleStatus("scan"); },
         json::array({{{"ModuleName", "scan"}, {"State", true}, {"StatusCode", 0}, {"ErrorMsg", "none"}}})},
        {"Scheduler.listTasks", hex([] {
             // Task ids come back as plain numbers in an array, without an object around each.
             MsgArgsTaskIdList ids;
             ids.add_taskid(4);
             ids.add_taskid(9);
             return ids;
         }),
         [](auto& api) { return api.listTasks(); }, json::array({4, 9})},
        {"Scheduler.taskConfig", hexOf(task), [](auto& api) { return api.getTaskConfig(4); },
         json{{"TaskID", 4}, {"TaskName", "nightly"}, {"Enabled", true}, {"Frequency", 1}, {"Day", 3},
              {"Timespan", 7200000000}, {"TaskType", 0}, {"ScanOptions", scanJson}}},
        {"Qivapi.getMalwareName", hex([] {
             MalwareInfo info;
             auto* item = info.add_items();
             item->set_detectionid(7);
             item->set_malwarename("Test.File");
             return info;
         }),
         [](auto& api) { return api.getMalwareName({7}); },
         json::array({{{"DetectionId", 7}, {"MalwareName", "Test.File"}}})},
    };
    // Turns the table into the fake's script, with a list of one answer for each route.
    json routes = json::object();
    for (const Case& c : cases) {
        routes[c.route] = json::array({{{"result_hex", c.resultHex}}});
    }
    // Two routes are needed only by the argument checks at the end: one reuses the quarantine
    // answer, the other gets an empty object, which counts as an empty result.
    routes["Quarantine.getItemInfo"] = routes["Quarantine.getItems"];
    routes["Update.updateSigFiles"] = json::array({json::object()});
    start(json{{"routes", routes}}.dump());

    hx::cmd::CServiceAPI api;
    // Each row makes one request, so the 12 rows use ids 0 to 11. The checks after the loop count
    // on from there.
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(api), c.expected) << c.route;
    }

    // What a result gives, an argument takes back: a quarantine item names its file by its
    // figures, each with its flag; a signature file goes back under its own members.
    const json items = api.getQuarantineItems("");
    // The item comes from a second getQuarantineItems call, for which the fake gives its single
    // scripted answer again. That call has id 12, so this one has 13, the number of rows plus one.
    api.getQuarantineItemInfo("q1", items.at(0));
    MsgArgsQuarantineItem named;
    named.add_filename("q1");
    // All three figures are present in the item, so the flag value for all of them is expected.
    // The comparison covers the full request bytes, so a missing flag or an extra field would fail
    // it.
    named.mutable_discardinfo()->set_flags(DISCARD_INFO_ALL);
    named.mutable_discardinfo()->set_size(68);
    named.mutable_discardinfo()->set_crc32(77);
    named.mutable_discardinfo()->set_hash("44d8");
    EXPECT_NE(record().find("\"operation\":\"getItemInfo\",\"id\":" + std::to_string(std::size(cases) + 1) +
                            ",\"data\":\"" + hexOf(named) + "\""),
              std::string::npos)
        << record();
    api.updateSigFiles(json::array({{{"filepath", "/tmp/main.sig"}, {"fileid", 2}, {"filedatetime", 33},
                                     {"filehash", "ab"}, {"isfull", true}}}));
    // On the way back "filepath" fills the message's filepath field, although in the result above
    // the same member came from filename.
    MsgArgsSignatureFilesInfo files;
    auto* file = files.add_infos();
    file->set_filepath("/tmp/main.sig");
    file->set_fileid(2);
    file->set_filedate(33);
    file->set_filehash("ab");
    file->set_isfull(true);
    // The third request after the table, hence the number of rows plus two.
    EXPECT_NE(record().find("\"operation\":\"updateSigFiles\",\"id\":" + std::to_string(std::size(cases) + 2) +
                            ",\"data\":\"" + hexOf(files) + "\""),
              std::string::npos)
        << record();
}

} // namespace

namespace {

TEST(HealthE2e, OtherUsersAreRefused)
{
    // Only root may change to another user, so the test is skipped otherwise.
    if (getuid() != 0) {
        GTEST_SKIP() << "needs root to drop to another user";
    }
    // Runs the tool under user and group 65534 with the supplementary groups dropped, so no group
    // of the caller remains. No service is started, as the refusal comes before any figure is
    // collected.
    const hx::test::ChildResult run = hx::test::runChild({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                                          "--clear-groups", hx::test::programPath("hx_cmd"), "--health",
                                                          "--text", "--json"},
                                                         {}, 60s);
    EXPECT_EQ(run.exitCode, 255) << run.err;
    // The heading is already out when the user check fails, and the refusal goes to standard
    // output too.
    EXPECT_EQ(run.out, "Health information\n\nThis command must run as root\n");
}

// In a private PID namespace, copies of sleep named like the product's processes stand in for
// them; the script prints what hx_cmd reports next to what pmap says of the same processes.
TEST(HealthE2e, FiguresAndAlarmOfRunningProcesses)
{
    if (getuid() != 0) {
        GTEST_SKIP() << "needs root for a PID namespace";
    }
    hx::test::TempDir dir;
    // The kernel names a process after its executable file, and pgrep -x compares that name
    // exactly, so a copy of sleep under the product's name is found like the real process.
    for (const char* name : {"hx_service", "QivapiDaemon"}) {
        hx::test::writeFile(dir / name, hx::test::readFile("/bin/sleep"), 0755);
    }
    // A freshly forked child still carries the shell's name until it runs its program, so the
    // script polls pgrep, 400 times 0.05 seconds or about 20 seconds, before it measures. The exit
    // code of the alarm run is saved straight away, since the next command would overwrite it. The
    // script ends with kill, so its own status also shows that both processes were still there.
    hx::test::writeFile(dir / "run.sh", R"(#!/bin/sh
d=$1
cmd=$2
"$d/hx_service" 600 &
a=$!
"$d/QivapiDaemon" 600 &
b=$!
n=0
until /usr/bin/pgrep -x hx_service >/dev/null && /usr/bin/pgrep -x QivapiDaemon >/dev/null; do
  n=$((n + 1)); [ $n -lt 400 ] || exit 3; sleep 0.05
done
"$cmd" --health --json --text > "$d/report"
/usr/bin/pmap -x $a | tail -n 1 > "$d/pmap_service"
/usr/bin/pmap -x $b | tail -n 1 > "$d/pmap_qivapi"
"$cmd" --health --alarm --maxres 1 --pname hx_service --onAlarm none --json --text > "$d/alarm"
echo $? > "$d/alarm_status"
"$cmd" --health --alarm --maxres 1 --pname hx_service --json --text > "$d/alarm_report"
kill $a $b
)",
                        0755);
    // The fork option is needed because only children of unshare enter the new PID namespace. The
    // fresh /proc goes with it: pgrep and pmap read that, and with the outer one they would see
    // the processes of the host.
    const hx::test::ChildResult run = hx::test::runChild(
        {"/usr/bin/unshare", "-p", "-f", "--mount-proc", "/bin/sh", dir / "run.sh", dir.path(),
         hx::test::programPath("hx_cmd")},
        {}, 120s);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    // Reads pmap's own closing line to get the expected figures. "total kB 2212 884 104" gives
    // virtual 2212 and reserved 884; the remaining column is ignored.
    const auto totals = [&](const std::string& file) {
        std::istringstream line(hx::test::readFile(dir / file));
        std::string total, kb;
        int64_t mapped = -1, resident = -1;
        line >> total >> kb >> mapped >> resident;
        return nlohmann::json{{"reserved", resident}, {"virtual", mapped}};
    };
    const std::string report = hx::test::readFile(dir / "report");
    const std::string heading = "Health information\n\n";
    ASSERT_EQ(report.rfind(heading, 0), 0u) << report;
    const nlohmann::json health = nlohmann::json::parse(report.substr(heading.size()));
    // Parsing and printing again must give the same text, which fixes the two-space indentation,
    // the sorted members and the single newline at the end.
    EXPECT_EQ(health.dump(2) + "\n", report.substr(heading.size()));
    // Nothing of this name was started in the namespace, so the memory is null and a reason
    // explains it.
    EXPECT_EQ(health.at("EngineXEVDaemon"),
              (nlohmann::json{{"mem", nullptr}, {"reason", "not running (it runs only while the product is managed)"}}));
    EXPECT_EQ(health.at("hx_service").at("mem"), totals("pmap_service"));
    EXPECT_EQ(health.at("QivapiDaemon").at("mem"), totals("pmap_qivapi"));
    EXPECT_EQ(health.at("hx_service").at("unit"), "KiB");

    // A limit of 1 is passed by any running process. With --onAlarm none the output stops after
    // the alarm line, and an alarm alone leaves the exit code at 0.
    EXPECT_EQ(hx::test::readFile(dir / "alarm"), "Alarm\nhx_service reserved memory exceeds 1\n");
    EXPECT_EQ(hx::test::readFile(dir / "alarm_status"), "0\n");
    const std::string full = hx::test::readFile(dir / "alarm_report");
    // Without --onAlarm the full health report follows the alarm after an empty line.
    const std::string head = "Alarm\nhx_service reserved memory exceeds 1\n\nHealth information\n\n{";
    EXPECT_EQ(full.rfind(head, 0), 0u) << full;
}

} // namespace

namespace {

// The service's record of one client's requests: "<id> <Service>.<operation>" per dispatched
// request of that client, in the order of the log, with the HX_API lines logged in between.
std::vector<std::string> dispatchedFor(const std::string& log, const std::string& client)
{
    const std::string dispatching = "DEBUG [    server] Dispatching request(";
    const std::string api = "[    HX_API] ";
    std::vector<std::string> seen;
    std::istringstream lines(log);
    std::string line;
    // Tells whether the latest dispatch line belonged to the client. HX_API lines name no client,
    // so they are credited to the request dispatched last before them.
    bool ours = false;
    while (std::getline(lines, line)) {
        const std::size_t at = line.find(dispatching);
        if (at != std::string::npos) {
            // The client name stands between " from " (6 characters) and the next " (". The whole
            // name is compared, so a pid that merely starts with the same digits does not match.
            const std::size_t from = line.find(" from ", at);
            ours = from != std::string::npos && line.compare(from + 6, line.find(" (", from) - from - 6, client) == 0;
            if (ours) {
                const std::string request = line.substr(at + dispatching.size(), from - at - dispatching.size());
                // Drops the closing bracket after the id: "7) Configuration.getInt" becomes "7
                // Configuration.getInt".
                seen.push_back(request.substr(0, request.find(')')) + request.substr(request.find(')') + 1));
            }
        } else if (ours && line.find(api) != std::string::npos) {
            // Appends the text after the HX_API tag up to the last " (" on the line. An entry to
            // append to exists, because the flag is set only together with a push.
            seen.back() += " | " + line.substr(line.find(api) + api.size(), line.rfind(" (") - line.find(api) - api.size());
        }
    }
    return seen;
}

// The real service on a provisioned installation: its first start takes the installation copy,
// provisioning's install time included. A client raises every module to DEBUG at run time, so
// the service's log shows each of the tool's requests.
TEST(RealService, InfoFromAProvisionedInstallation)
{
    hx::test::Installation installation;
    std::unique_ptr<hx::test::ChildProcess> service = installation.startWithApi();
    ASSERT_TRUE(service);
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    // The day is taken in UTC, the zone in which the check below also reads the tool's
    // InstallDate.
    gmtime_r(&now, &today);
    char day[16] = {};
    std::strftime(day, sizeof day, "%Y-%m-%d", &today);

    MsgArgsLogLevels debug;
    debug.set_logconfigurationstring("all:1");
    // Has to come before the tool runs, because the dispatch lines counted at the end are logged
    // at DEBUG level.
    const hx::test::ChildResult raised =
        installation.probe({"call", "Logger", "setModulesLogLevel", "--data", hexOf(debug)});
    ASSERT_EQ(raised.out, "id=1\n") << raised.err;

    // Started as a process object and not through runChild, because its pid is needed: the client
    // name in the service's log ends with it.
    hx::test::ChildProcess cmd({hx::test::programPath("hx_cmd"), "--info", "--json"}, installation.environment());
    const std::string client = "kw-client-api-" + std::to_string(cmd.pid());
    const hx::test::ChildResult run = cmd.wait(60s);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    // With exceptions turned off, bad JSON gives a discarded value, so the failure can show the
    // tool's real output.
    const nlohmann::json info = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(info.is_discarded()) << run.out;
    EXPECT_EQ(info.value("ProductName", ""), "Halvex");
    EXPECT_EQ(info.value("ProductLanguage", ""), "eng");
    // Provisioned moments ago; a run across midnight may see yesterday.
    const std::string installed = info.value("InstallDate", "");
    EXPECT_NE(installed, "<not available>");
    // Either the date is today's or the time lies within 600 seconds of now. An install at 23:59
    // checked at 00:02 fails the first test and passes the second with 180 seconds; timegm reads
    // the parts as UTC.
    EXPECT_TRUE(installed.rfind(day, 0) == 0 || std::abs(now - [&] {
                    std::tm parts{};
                    strptime(installed.c_str(), "%Y-%m-%dT%H:%M:%S", &parts);
                    return timegm(&parts);
                }()) < 600)
        << installed;
    EXPECT_EQ(info["Protections"]["AV"], (nlohmann::json{{"available", "true"}, {"enabled", "true"}}));
    // The service is stopped before its log is read, so the log no longer grows during the check.
    hx::test::stopService(service);

    std::vector<std::string> expected;
    for (int id = 0; id < 22; ++id) {
        // The same sequence the fake was scripted for: integers at 7 and 8, the MUID at 9 and
        // strings everywhere else.
        const char* route = id == 9 ? "SystemInfo.getMUID"
                            : id == 7 || id == 8 ? "Configuration.getInt"
                                                 : "Configuration.getString";
        expected.push_back(std::to_string(id) + " " + route);
    }
    const std::vector<std::string> seen = dispatchedFor(installation.log(), client);
    ASSERT_EQ(seen.size(), expected.size()) << installation.log();
    for (std::size_t id = 0; id < seen.size(); ++id) {
        // Compares id and route only; the part after the bar holds what the service logged while
        // it handled the request.
        EXPECT_EQ(seen[id].substr(0, seen[id].find(" | ")), expected[id]);
    }
    // One entry is checked in full, to show that profile and key arrive at the service as the tool
    // sent them.
    EXPECT_EQ(seen[7], "7 Configuration.getInt | Configuration.getInt(0, product.install.datetime)");
}

} // namespace

namespace {

// The restart action in private PID and mount namespaces: a fake service tool, bound over the
// system's, replaces the dummy hx_service with a new process. The dummy holds the data folder's
// lock as the real service does, which is how the health check knows this installation's service.
TEST(HealthE2e, AlarmRestartsTheService)
{
    // Both the namespaces and the bind mount need root.
    if (getuid() != 0) {
        GTEST_SKIP() << "needs root for namespaces";
    }
    hx::test::TempDir dir;
    hx::test::makeFolders(dir / "data/run");
    // A copy of the interpreter under the service's name, so the health check finds it by name.
    hx::test::writeFile(dir / "hx_service", hx::test::readFile("/usr/bin/python3"), 0755);
    // The lock is tied to the open file and lasts until the process ends. The exclusive request
    // blocks, so a restarted dummy waits for the old one to let go, and the sleep of 600 seconds
    // outlasts the 240 allowed for the whole test.
    hx::test::writeFile(dir / "dummy.py",
                        "import fcntl, sys, time\n"
                        "lock = open(sys.argv[1], 'w')\n"
                        "fcntl.flock(lock, fcntl.LOCK_EX)\n"
                        "time.sleep(600)\n",
                        0644);
    const std::string start = "\"$d/hx_service\" \"$d/dummy.py\" \"$d/data/run/hx_service.lock\" &\n";
    // Accepts exactly "halvex restart" and fails otherwise, so the tool's arguments are checked as
    // well. It stops the dummy recorded in the pid file, starts another and records the new pid.
    // The folder is written into the script because the tool passes no path.
    hx::test::writeFile(dir / "service", "#!/bin/sh\n[ \"$1 $2\" = \"halvex restart\" ] || exit 1\nd=" + dir.path() +
                                             "\nkill \"$(cat \"$d/pid\")\"\n" + start + "echo $! > \"$d/pid\"\n",
                        0755);
    // The named delimiter is needed because the script contains a closing bracket followed by a
    // quote, which would end a plain raw string. The bind mount stays inside the private mount
    // namespace, so the system's own service tool is untouched. The script waits for both the lock
    // and the process name, since the health check depends on the two. The last kill reads the pid
    // file again and so hits the restarted dummy; if that were gone, the script would fail.
    hx::test::writeFile(dir / "run.sh", R"sh(#!/bin/sh
d=$1
mount --bind "$d/service" /usr/sbin/service || exit 4
"$d/hx_service" "$d/dummy.py" "$d/data/run/hx_service.lock" &
echo $! > "$d/pid"
n=0
until grep -q FLOCK /proc/locks && /usr/bin/pgrep -x hx_service >/dev/null; do
  n=$((n + 1)); [ $n -lt 400 ] || exit 3; sleep 0.05
done
APP_DATAPATH="$d/data/" "$2" --health --alarm --maxres 1 --pname hx_service --onAlarm RESTART_SERVICE --json --text > "$d/out"
echo $? > "$d/status"
kill "$(cat "$d/pid")"
)sh",
                        0755);
    // The longer limit covers the wait for the dummy and the restart itself.
    const hx::test::ChildResult run = hx::test::runChild({"/usr/bin/unshare", "-p", "-f", "--mount-proc", "/bin/sh",
                                                          dir / "run.sh", dir.path(), hx::test::programPath("hx_cmd")},
                                                         {}, 240s);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // After a restart the output ends with the success line; no health report follows.
    EXPECT_EQ(hx::test::readFile(dir / "out"),
              "Alarm\nhx_service reserved memory exceeds 1\nhalvex service restarted successfully\n");
    EXPECT_EQ(hx::test::readFile(dir / "status"), "0\n");
}

} // namespace
