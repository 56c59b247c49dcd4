// The configuration and diagnostic back-ends against hx_fake_service over a real client.
// Before any Qt header: the test support names a parameter "signals".
#include <hx/test/TestSupport.h>

#include "Configuration.h"
#include "DebugHandler.h"
#include "DiagnosticHandler.h"
#include "Quarantine.h"
#include "Reports.h"
#include "Scan.h"
#include "Scheduler.h"
#include "TaskConfig.h"
#include "UpdateHandler.h"
#include "VPNManager.h"

#include "EventWait.h"
#include "FakeService.h"
#include "LogCapture.h"
#include "ScriptAnswers.h"

#include <service_api/service_api.pb.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace Tivor::Gui;
using namespace Tivor::Gui::Testing;
using namespace Tivor::ServiceAPI;
using namespace std::chrono_literals;

// Lets a test compare a whole request byte for byte with a message built field by field, so an
// extra, missing or different field shows up as a different hex string.
std::string hexOf(const google::protobuf::MessageLite& message)
{
    return hx::test::toHex(message.SerializeAsString());
}

MsgArgsOptionString stringOption(const std::string& key, const std::string& value)
{
    MsgArgsOptionString option;
    option.set_profile(DEFAULT);
    option.set_key(key);
    option.set_value(value);
    return option;
}

// Serves in two roles: as the service's answer to a bool request and, through hexOf, as the exact
// request a write must send. The profile is set explicitly so that it takes part in that
// comparison.
MsgArgsOptionBool boolOption(const std::string& key, bool value)
{
    MsgArgsOptionBool option;
    option.set_profile(DEFAULT);
    option.set_key(key);
    option.set_value(value);
    return option;
}

// The first two reads are checked at both ends: the value the caller gets and the bytes the
// service recorded. The third checks only how a number turns into a date.
TEST(ConfigurationTest, ReadsSendKeyAndProfileAndReturnTheServicesValue)
{
    MsgArgsOptionListString list;
    list.set_key("k");
    // Unsorted items with an empty one in the middle show that the list keeps the service's order
    // and that an empty string is not dropped.
    for (const char* item : {"b", "", "a"}) {
        list.add_value(item);
    }
    // A tick is 100 ns counted from 15 October 1582, so 10000 ticks are 1 ms: the epoch plus one
    // millisecond expected at the end of the test.
    MsgArgsOptionInt ticks;
    ticks.set_key("t");
    ticks.set_value(10000);
    // The script is a comma-separated list of routes, each with its own answers. Service, client
    // and tested object are declared in this order so that they are destroyed in reverse, and the
    // raw client pointer stays valid for as long as the tested object holds it.
    FakeService service(route("Configuration.getString", resultAnswer(stringOption("product.language", "eng"))) + "," +
                        route("Configuration.getListString", resultAnswer(list)) + "," +
                        route("Configuration.getInt", resultAnswer(ticks)));
    auto client = service.connectClient();
    Configuration configuration(client.get());

    EXPECT_EQ(configuration.getString("product.language"), "eng");
    RecordedRequest request;
    ASSERT_TRUE(service.waitForRecord("Configuration.getString", request));
    // Protobuf bytes: 08 00 is field 1, the profile, with value 0; 12 10 is field 2 with length
    // 0x10, the 16 bytes of the key. The zero profile is written out, not omitted.
    EXPECT_EQ(request.dataHex, "08001210" + hx::test::toHex("product.language"));

    EXPECT_EQ(configuration.getVectorString("k", Configuration::PROFILE_ON_ACCESS), (QList<QString>{"b", "", "a"}));
    ASSERT_TRUE(service.waitForRecord("Configuration.getListString", request));
    // The profile argument travels as 2 (08 02), and the one-letter key follows with length 1 (12
    // 01).
    EXPECT_EQ(request.dataHex, "08021201" + hx::test::toHex("k"));

    const QDateTime epoch(QDate(1582, 10, 15), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(configuration.getDateTime("t").toUTC(), epoch.addMSecs(1));
}

// A refused read and a refused write both return the empty value of their type and emit one signal
// each, carrying the method, the key and the service's text.
TEST(ConfigurationTest, AnErrorAnswerGivesTheFallbackAndTheErrorSignal)
{
    FakeService service(route("Configuration.getString", errorAnswer("no such key")) + "," +
                        route("Configuration.setInt", errorAnswer("read only")));
    auto client = service.connectClient();
    Configuration configuration(client.get());
    QSignalSpy errors(&configuration, &Configuration::configurationRequestError);

    EXPECT_EQ(configuration.getString("x"), QString());
    // The 64-bit setter uses the route "Configuration.setInt", and a failed write returns 0, not
    // the 5 that was passed in.
    EXPECT_EQ(configuration.setUInt64("y", 5), 0u);
    ASSERT_EQ(errors.count(), 2);
    EXPECT_EQ(errors[0][0].value<Configuration::CONFIG_METHOD>(), Configuration::GET);
    EXPECT_EQ(errors[0][1].toString(), "x");
    // The text is carried as a std::string inside the QVariant, so it is taken out by that type
    // and not with toString().
    EXPECT_EQ(errors[0][2].value<std::string>(), "no such key");
    EXPECT_EQ(errors[1][0].value<Configuration::CONFIG_METHOD>(), Configuration::SET);
}

// Profile 9 is turned down before anything is sent, while 5 goes through. The refusal gives the
// fallback value without the error signal, unlike an error answer from the service.
TEST(ConfigurationTest, AProfileTheMessageCannotCarryIsRefusedWithoutARequest)
{
    FakeService service(route("Configuration.getString", resultAnswer(stringOption("a", "v"))));
    auto client = service.connectClient();
    Configuration configuration(client.get());
    QSignalSpy errors(&configuration, &Configuration::configurationRequestError);

    EXPECT_EQ(configuration.getString("bad", 9), QString());
    EXPECT_EQ(configuration.getString("good", 5), "v");
    RecordedRequest request;
    ASSERT_TRUE(service.waitForRecord("Configuration.getString", request));
    // The only read on the wire is the second one: profile 5 (08 05) and a key of 4 bytes (12 04).
    EXPECT_EQ(request.dataHex, "08051204" + hx::test::toHex("good"));
    EXPECT_EQ(service.records().size(), 2u); // the filter and "good"
    EXPECT_EQ(errors.count(), 0);
}

// Both routes stay silent, so each call here runs its full wait and this test is slow by design.
TEST(ConfigurationTest, UnansweredBoolRequestsFallBackAfterTheirWaits)
{
    FakeService service(route("Configuration.getBool", silentAnswer()) + "," +
                        route("Configuration.setBool", silentAnswer()));
    auto client = service.connectClient();
    Configuration configuration(client.get());

    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(configuration.getBool("k"));
    // The lower bound sits a little under ten seconds to allow for timer rounding; the upper one
    // leaves room for a slow machine while still catching a doubled wait.
    EXPECT_GE(clock.elapsed(), 9900);
    EXPECT_LT(clock.elapsed(), 15000);
    // Posted but unanswered: the write counts as not made.
    EXPECT_FALSE(configuration.setBool("k", true));
    // An unanswered write gives false when true was asked for, and true when false was asked for.
    // A caller therefore can't take the result of writing false as proof that the service
    // answered.
    EXPECT_TRUE(configuration.setBool("k", false));
}

// A default-constructed object has no client at all. Reads then give false or an empty list and
// the write of true gives false, with no service needed to run the test.
TEST(ConfigurationTest, WithoutAClientEveryCallGivesItsFallback)
{
    Configuration configuration;
    EXPECT_FALSE(configuration.getBool("k"));
    EXPECT_EQ(configuration.getVectorUInt64("k"), QList<quint64>());
    EXPECT_FALSE(configuration.setBool("k", true));
}

// Every item gets the state true, so a false state in a test's result can come only from the
// handler's fallback and not from the answer.
MsgArgsModuleStatus moduleStatus(std::initializer_list<std::pair<std::string, int>> modules)
{
    MsgArgsModuleStatus status;
    for (const auto& [name, code] : modules) {
        ModuleStatusInfo* item = status.add_items();
        item->set_modulename(name);
        item->set_state(true);
        item->set_statuscode(code);
    }
    return status;
}

// The handler accepts an answer only if it holds exactly one item and that item names the asked
// module. Otherwise the caller gets state false with code 0x40000000.
TEST(DiagnosticHandlerTest, ModuleStatusTakesOnlyTheOneAnswerForTheAskedModule)
{
    struct Case {
        const char* name;
        MsgArgsModuleStatus answer;
        bool state;
        int code;
    };
    // The last row names the right module twice and is still refused, so a match on the name alone
    // is not enough. The codes 0 and 1 in the refused rows differ from the fallback, which shows
    // that they are not passed on.
    const std::vector<Case> cases = {
        {"empty list", moduleStatus({}), false, 0x40000000},
        {"the module", moduleStatus({{"FPModule", 0x40000016}}), true, 0x40000016},
        {"another module", moduleStatus({{"QIVAPIModule", 0}}), false, 0x40000000},
        {"several items", moduleStatus({{"FPModule", 0}, {"FPModule", 1}}), false, 0x40000000},
    };
    // Each row gets its own service and client, so the request checked at the end of the loop
    // can't be left over from an earlier row.
    for (const Case& c : cases) {
        FakeService service(route("Diagnostic.getModuleStatus", resultAnswer(c.answer)));
        auto client = service.connectClient();
        DiagnosticHandler handler(client.get(), nullptr);
        const ModuleStatusInfo status = handler.getModuleStatus("FPModule");
        EXPECT_EQ(status.state(), c.state) << c.name;
        EXPECT_EQ(status.statuscode(), c.code) << c.name;
        RecordedRequest request;
        ASSERT_TRUE(service.waitForRecord("Diagnostic.getModuleStatus", request));
        // Field 1 (0a) holds the module name with its length, 8 bytes for "FPModule".
        EXPECT_EQ(request.dataHex, "0a08" + hx::test::toHex("FPModule")) << c.name;
    }
}

TEST(DiagnosticHandlerTest, FullDiskAccessIsAskedOnlyFromSystemVersionTenFifteen)
{
    MsgArgsBoolResult notGranted;
    notGranted.set_result(false);
    FakeService service(route("Diagnostic.checkFDAPermission", resultAnswer(notGranted)) + "," +
                        route("Diagnostic.getModuleStatus", resultAnswer(moduleStatus({{"FPModule", 0x40000016}}))));
    auto client = service.connectClient();
    // The version is injected as a function that fills two output arguments and returns true for
    // success, so the result does not depend on the machine that runs the test.
    const auto version = [](int major, int minor) {
        return [major, minor](int& outMajor, int& outMinor) {
            outMajor = major;
            outMinor = minor;
            return true;
        };
    };
    // Below 10.15 the answer is false even though the scripted service would report the permission
    // as missing.
    DiagnosticHandler old(client.get(), nullptr, version(10, 14));
    EXPECT_FALSE(old.isFDANeeded());
    EXPECT_FALSE(old.isKernelModuleFDANeeded());
    DiagnosticHandler debian(client.get(), nullptr, version(12, 0));
    EXPECT_TRUE(debian.isFDANeeded());
    EXPECT_TRUE(debian.isKernelModuleFDANeeded());
    std::size_t asked = 0;
    for (const RecordedRequest& record : service.records()) {
        // Each comparison adds 0 or 1. Two in total means one request for each question of the
        // second handler and none from the first.
        asked += record.route == "Diagnostic.checkFDAPermission" || record.route == "Diagnostic.getModuleStatus";
    }
    EXPECT_EQ(asked, 2u);
}

// The route holds two answers that are used up in order. The first call passes the undetermined
// status on as 3; the second meets the error and falls back to offline.
TEST(DiagnosticHandlerTest, NetworkStatusPassesTheUndeterminedValueAndFallsBackToOffline)
{
    MsgArgDiagnosticInfo undetermined;
    undetermined.set_networkstatus(NETWORK_STATUS_UNKNOWN);
    FakeService service(route("Diagnostic.getConnectionStatus", resultAnswer(undetermined) + "," + errorAnswer("x")));
    auto client = service.connectClient();
    DiagnosticHandler handler(client.get(), nullptr);
    EXPECT_EQ(handler.getNetworkStatus(), 3);
    EXPECT_EQ(handler.getNetworkStatus(), DiagnosticHandler::CONNECTION_OFFLINE);
}

// The order matters here: both URL protection settings must be switched off before the service is
// told to restart, so the test compares the full sequence and not just the presence of each
// request.
TEST(DiagnosticHandlerTest, SafeModeRestartSwitchesTheFiltersOffThenAsksForTheRestart)
{
    FakeService service(route("Configuration.setBool", resultAnswer(boolOption("k", false))) + "," +
                        route("Diagnostic.restartService", emptyAnswer()));
    auto client = service.connectClient();
    Configuration configuration(client.get());
    DiagnosticHandler handler(client.get(), &configuration);
    handler.restartService();

    RecordedRequest restart;
    // The restart is the last request, so once it is recorded the two writes before it are in the
    // list as well.
    ASSERT_TRUE(service.waitForRecord("Diagnostic.restartService", restart));
    std::vector<std::string> order;
    for (const RecordedRequest& record : service.records()) {
        // The notification filter request also shows up in the records but is not part of the
        // sequence under test, so it is left out.
        if (record.route != "Notification.setNtfFilter") {
            order.push_back(record.route + " " + record.dataHex);
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{
                         "Configuration.setBool " + hexOf(boolOption("protection.url.malware.enable", false)),
                         "Configuration.setBool " + hexOf(boolOption("protection.url.filtering.enable", false)),
                         "Diagnostic.restartService ",
                     }));
}

// The route never answers, so a call that waited for its reply would run into the time limit. The
// request must still reach the service, which the last line checks.
TEST(DebugHandlerTest, TheCrashRequestReturnsWithoutWaiting)
{
    FakeService service(route("Debug.unexpectedServiceCrash", silentAnswer()));
    auto client = service.connectClient();
    DebugHandler handler(client.get());
    QElapsedTimer clock;
    clock.start();
    handler.causeServiceCrash();
    EXPECT_LT(clock.elapsed(), 1000);
    RecordedRequest request;
    EXPECT_TRUE(service.waitForRecord("Debug.unexpectedServiceCrash", request));
}

} // namespace

namespace {

// Constructing the object is enough to trigger the refresh; the test calls nothing else before it
// reads the counts. Each count comes from a different part of the three scripted answers.
TEST(ReportsTest, ARefreshAsksItsFourCountsInOrder)
{
    MsgArgsEventsCount urls;
    EventsCount* entry = urls.add_eventscount();
    entry->set_eventtype("url");
    entry->set_count(9);
    auto* malicious = entry->add_categoryeventscount();
    malicious->set_category("MaliciousUrl");
    malicious->set_eventscount(4);
    MsgArgsStatCounters stats;
    stats.set_totalscanned(100);
    stats.set_totaldetected(2);
    MsgArgsQuarantineCount count;
    count.set_num(3);
    FakeService service(route("Reports.getEventsCount", resultAnswer(urls)) + "," +
                        route("Reports.getStatCounters", resultAnswer(stats)) + "," +
                        route("Quarantine.getItemsCount", resultAnswer(count)));
    auto client = service.connectClient();
    // The count callback below captures this object by reference, so it is declared before the
    // reports and outlives them.
    Quarantine quarantine(client.get());
    Reports reports(
        client.get(), [] { return true; }, [&quarantine] { return quarantine.getItemsCount(2); });
    EXPECT_EQ(reports.blockedUrlCount(), 9);
    EXPECT_EQ(reports.maliciousCount(), 4);
    // The answer carries only the "MaliciousUrl" category, so a category that is absent counts as
    // 0.
    EXPECT_EQ(reports.phishFraudCount(), 0);
    EXPECT_EQ(reports.filesScannedCount(), 100);
    EXPECT_EQ(reports.threatsCount(), 2);
    EXPECT_EQ(reports.inQuarantineCount(), 3);

    std::vector<std::string> asked;
    for (const RecordedRequest& record : service.records()) {
        if (record.route != "Notification.setNtfFilter") {
            asked.push_back(record.route + " " + record.dataHex);
        }
    }
    // The quarantine count is asked twice when it changed: the second answer is kept.
    EXPECT_EQ(asked, (std::vector<std::string>{
                         "Reports.getEventsCount 08001203" + hx::test::toHex("url"),
                         "Reports.getStatCounters ",
                         "Reports.getEventsCount 08031204" + hx::test::toHex("file") + "1207" +
                             hx::test::toHex("process"),
                         "Quarantine.getItemsCount 0802",
                         "Quarantine.getItemsCount 0802",
                     }));
}

// The mapping works on category strings. "30" belongs to no bucket and gives -1, which a caller
// must check before using the result as an index, while an empty string and "104" count as others.
TEST(ReportsTest, DiagramBucketsFollowTheCategoryTable)
{
    const std::vector<std::pair<std::string, int>> cases = {
        {"101", Reports::VIRUS_AMOUNT}, {"110", Reports::VIRUS_AMOUNT},  {"20", Reports::SUSPICIOUS_AMOUNT},
        {"112", Reports::PUPS_AMOUNT},  {"200", Reports::PUPS_AMOUNT},   {"30", -1},
        {"", Reports::OTHERS_AMOUNT},   {"104", Reports::OTHERS_AMOUNT},
    };
    for (const auto& [category, bucket] : cases) {
        EXPECT_EQ(Reports::diagramBucket(category), bucket) << category;
    }
}

// The third argument is the scan id and the fourth the limit. An id of -1 means no particular scan
// and must not be sent as a value.
TEST(ReportsTest, EventsAreAskedWithTheirLimitAndOnlyARealScanId)
{
    MsgArgsReport report;
    // Setting begin to 0 creates the range in the message, so the answer is well-formed but has no
    // events, and both calls return an empty result.
    report.mutable_range()->set_begin(0);
    FakeService service(route("Reports.getEvents", resultAnswer(report)));
    auto client = service.connectClient();
    Reports reports(client.get(), {}, {});
    EXPECT_TRUE(reports.getEvents({"file"}, 0, -1, 0).empty());
    EXPECT_TRUE(reports.getEvents({"file"}, 0, 7, 10).empty());
    std::vector<std::string> asked;
    for (const RecordedRequest& record : service.records()) {
        if (record.route == "Reports.getEvents") {
            asked.push_back(record.dataHex);
        }
    }
    // Both requests start with 08 00 and the type "file" in field 2. The first goes straight on to
    // field 4 (20 00), the limit 0. The second has field 3 (18 07), the scan id, before the limit
    // 10 (20 0a).
    EXPECT_EQ(asked, (std::vector<std::string>{"08001204" + hx::test::toHex("file") + "2000",
                                               "08001204" + hx::test::toHex("file") + "1807200a"}));
}

} // namespace

namespace {

// Only the path and the detection id vary between tests. The id is text here although names are
// looked up by number, which lets a test pass in an id that is not a number.
QuarantineInfo quarantineItem(const std::string& path, const std::string& detection)
{
    QuarantineInfo item;
    item.set_filename("q-" + detection);
    item.set_entrydate(1);
    item.set_originalpath(path);
    item.set_malwaretype("100");
    item.set_malwaresubtype("110");
    item.set_malwareid("1");
    item.set_detectionid(detection);
    item.set_recommendedaction("1");
    item.set_excluded(false);
    // Writing the zero through the mutable accessor creates the nested message, so it is present
    // in the answer even though its only value is 0.
    item.mutable_discardinfo()->set_flags(0);
    item.set_quarantineid(5);
    return item;
}

// The scripted answer to a name request, pairing each numeric detection id with its name. An empty
// name is allowed and is used to test the fallback text.
MalwareInfo names(const std::vector<std::pair<uint32_t, std::string>>& entries)
{
    MalwareInfo info;
    for (const auto& [id, name] : entries) {
        auto* entry = info.add_items();
        entry->set_detectionid(id);
        entry->set_malwarename(name);
    }
    return info;
}

// Returns the payloads sent to one route in the order they arrived. An empty result means that the
// route was never asked.
std::vector<std::string> dataOf(const FakeService& service, const std::string& route)
{
    std::vector<std::string> data;
    for (const RecordedRequest& record : service.records()) {
        if (record.route == route) {
            data.push_back(record.dataHex);
        }
    }
    return data;
}

// Follows three reads in a row. Each read returns its own items, while the name table grows across
// reads: ids 7 and 9 from the first are still there after the second adds 11.
TEST(QuarantineTest, ItemsComeInOrderWithTheirNamesAskedOnceEachAndEarlierNamesKept)
{
    MsgArgsQuarantineItemInfo first;
    *first.add_items() = quarantineItem("/home/u/a", "7");
    *first.add_items() = quarantineItem("/home/u/b", "9");
    *first.add_items() = quarantineItem("/home/u/c", "7");
    MsgArgsQuarantineItemInfo second;
    *second.add_items() = quarantineItem("/home/u/d", "11");
    MsgArgsQuarantineItemInfo empty;
    FakeService service(route("Quarantine.getItems",
                              resultAnswer(first) + "," + resultAnswer(second) + "," + resultAnswer(empty)) +
                        "," +
                        route("Qivapi.getMalwareName",
                              resultAnswer(names({{7, "Test.Eicar"}, {9, ""}})) + "," +
                                  resultAnswer(names({{11, "Other"}}))));
    auto client = service.connectClient();
    Quarantine quarantine(client.get());

    const QVector<QuarantineInfo> items = quarantine.getItems(2);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[1].originalpath(), "/home/u/b");
    // Id 9 came back with an empty name, which is stored as "unknown" so that the table has an
    // entry for each id that was asked.
    EXPECT_EQ(quarantine.getMalwareNames(), (MalwareNameTable{{7, "Test.Eicar"}, {9, "unknown"}}));
    EXPECT_EQ(quarantine.getItems(0).size(), 1);
    EXPECT_EQ(quarantine.getMalwareNames(), (MalwareNameTable{{7, "Test.Eicar"}, {9, "unknown"}, {11, "Other"}}));
    // An empty quarantine asks for no names.
    EXPECT_TRUE(quarantine.getItems(1).empty());
    EXPECT_EQ(dataOf(service, "Quarantine.getItems"), (std::vector<std::string>{"0802", "0800", "0801"}));
    // Ids are a repeated field 1, one 08 tag each. The first read had detections 7, 9 and 7, and
    // the repeated 7 is sent once: 08 07 08 09. The second asks only for 11 (08 0b), and the empty
    // third read adds no request.
    EXPECT_EQ(dataOf(service, "Qivapi.getMalwareName"), (std::vector<std::string>{"08070809", "080b"}));
}

// An id that is not a number is looked up as 0. When the second name request gets no reply, both
// asked ids are set to "unknown", replacing the names learned from the first, so names are kept
// only for ids that are not asked again.
TEST(QuarantineTest, AnUnansweredNameRequestMakesEveryAskedNameUnknown)
{
    MsgArgsQuarantineItemInfo items;
    *items.add_items() = quarantineItem("/home/u/a", "7");
    *items.add_items() = quarantineItem("/home/u/b", "not a number");
    FakeService service(route("Quarantine.getItems", resultAnswer(items)) + "," +
                        route("Qivapi.getMalwareName",
                              resultAnswer(names({{7, "Test.Eicar"}, {0, "Zero"}})) + "," + silentAnswer()));
    auto client = service.connectClient();
    Quarantine quarantine(client.get());
    quarantine.getItems(0);
    EXPECT_EQ(quarantine.getMalwareNames(), (MalwareNameTable{{0, "Zero"}, {7, "Test.Eicar"}}));
    quarantine.getItems(0);
    EXPECT_EQ(quarantine.getMalwareNames(), (MalwareNameTable{{0, "unknown"}, {7, "unknown"}}));
}

// The path identifies the item in all three operations, so they must send identical bytes. An
// error answer gives false and an empty answer gives true.
TEST(QuarantineTest, ItemOperationsSendTheOriginalPathAndFailOnTheServicesError)
{
    FakeService service(route("Quarantine.deleteItem", errorAnswer("no such item")) + "," +
                        route("Quarantine.restoreItem", emptyAnswer()) + "," +
                        route("Quarantine.unRestoreItem", emptyAnswer()));
    auto client = service.connectClient();
    const Quarantine quarantine(client.get());
    const QString path = QString::fromUtf8("/home/u/é b");
    EXPECT_FALSE(quarantine.deleteItem(path));
    EXPECT_TRUE(quarantine.restoreItem(path));
    EXPECT_TRUE(quarantine.unRestoreItem(path));
    // Field 1 (0a), then the length in bytes, then the path. The é takes two bytes in UTF-8, so
    // this path of 11 characters has length 12 (0c). Writing the length as a single byte works for
    // paths under 128 bytes.
    const std::string data = "0a" + hx::test::toHex(std::string(1, char(path.toStdString().size()))) +
                             hx::test::toHex(path.toStdString());
    for (const char* operation : {"Quarantine.deleteItem", "Quarantine.restoreItem", "Quarantine.unRestoreItem"}) {
        EXPECT_EQ(dataOf(service, operation), std::vector<std::string>{data}) << operation;
    }
}

// With a null client each call returns its failure value at once: 0, false or an empty container.
TEST(QuarantineTest, WithoutAServiceEveryCallFailsWithoutARequest)
{
    Quarantine quarantine(nullptr);
    EXPECT_EQ(quarantine.getItemsCount(0), 0);
    EXPECT_TRUE(quarantine.getItems(0).empty());
    EXPECT_FALSE(quarantine.deleteItem("/a"));
    EXPECT_FALSE(quarantine.restoreItem("/a"));
    EXPECT_FALSE(quarantine.unRestoreItem("/a"));
    EXPECT_TRUE(quarantine.getMalwareNames().isEmpty());
}

} // namespace

namespace {

// The numbers are captured by value, so the returned function can be stored by the object under
// test after this call has ended.
OSVersionReader posingAs(int major, int minor)
{
    return [major, minor](int& outMajor, int& outMinor) {
        outMajor = major;
        outMinor = minor;
        return true;
    };
}

// Keeps only the routes that begin with "VPN." or "STS.": rfind with position 0 can match nowhere
// but at the start. Other traffic on the connection, such as the notification filter, drops out.
std::vector<std::string> vpnRoutes(const FakeService& service)
{
    std::vector<std::string> routes;
    for (const RecordedRequest& record : service.records()) {
        if (record.route.rfind("VPN.", 0) == 0 || record.route.rfind("STS.", 0) == 0) {
            routes.push_back(record.route);
        }
    }
    return routes;
}

// Takes the used bytes first and the limit second, the reverse of VPNManager::updateTrafficStats,
// which takes the limit first. Both are 64-bit integers, so the compiler won't catch a swap.
MsgArgsVPNTrafficStats traffic(int64_t used, int64_t limit)
{
    MsgArgsVPNTrafficStats stats;
    stats.set_trafficbytes(used);
    stats.set_limitbytes(limit);
    return stats;
}

MsgArgsSTSRequestResult stsCode(uint64_t code)
{
    MsgArgsSTSRequestResult result;
    result.set_resultcode(code);
    return result;
}

// A common script for the VPN tests. Most routes have one answer that serves repeated requests;
// "STS.login" has three that are used up in order, and "VPN.disconnect" fails so that the failure
// path can be tested.
std::string vpnScript()
{
    MsgArgsVPNState state;
    state.set_realstate(VPNManager::VPN_STATE_DISCONNECTED);
    MsgArgsVPNCountriesList countries;
    countries.add_country()->set_country("de");
    countries.add_country()->set_country("us");
    MsgArgsVPNCountry country;
    country.set_country("de");
    return route("VPN.getState", resultAnswer(state)) + "," + route("VPN.getCountries", resultAnswer(countries)) + "," +
           route("VPN.getTrafficStats", resultAnswer(traffic(5242880, 1073741824))) + "," +
           route("VPN.getCountry", resultAnswer(country)) + "," + route("VPN.connect", emptyAnswer()) + "," +
           route("VPN.disconnect", errorAnswer("not connected")) + "," + route("VPN.login", emptyAnswer()) + "," +
           route("STS.login", resultAnswer(stsCode(3)) + "," + resultAnswer(stsCode(4)) + "," + silentAnswer()) +
           "," + route("STS.loginWithCredentials", resultAnswer(stsCode(0)));
}

// Construction alone sends the three requests, in this order, and their answers are ready to read
// right after it.
TEST(VPNManagerTest, OnASupportedAvailableSystemItAsksStateCountriesAndTrafficAtConstruction)
{
    FakeService service(vpnScript());
    auto client = service.connectClient();
    VPNManager vpn(client.get(), posingAs(12, 0), [] { return true; });
    EXPECT_TRUE(vpn.isSupported());
    EXPECT_EQ(vpnRoutes(service), (std::vector<std::string>{"VPN.getState", "VPN.getCountries", "VPN.getTrafficStats"}));
    EXPECT_EQ(vpn.realState(), VPNManager::VPN_STATE_DISCONNECTED);
    EXPECT_EQ(vpn.countries(), (QStringList{"de", "us"}));
    // Bytes are shown in mebibytes: 5242880 / 1048576 = 5 and 1073741824 / 1048576 = 1024.
    EXPECT_EQ(vpn.trafficMiB(), 5);
    EXPECT_EQ(vpn.limitMiB(), 1024);

    QSignalSpy country(&vpn, &VPNManager::countryChanged);
    EXPECT_EQ(vpn.getCountry(), "de");
    EXPECT_EQ(country.count(), 1);
    QSignalSpy changing(&vpn, &VPNManager::connectionChanging);
    EXPECT_TRUE(vpn.connect("any"));
    EXPECT_FALSE(vpn.disconnect());
    // A successful connect emits the signal once, with true. The refused disconnect emits nothing,
    // so the count stays at 1.
    ASSERT_EQ(changing.count(), 1);
    EXPECT_TRUE(changing.at(0).at(0).toBool());
    RecordedRequest request;
    ASSERT_TRUE(service.waitForRecord("VPN.connect", request));
    EXPECT_EQ(request.dataHex, "0a03" + hx::test::toHex("any"));
}

// Two gates, the system version and the availability callback, are each closed in turn with the
// other open. Either one is enough to stop state and traffic requests and to hold back the error
// signal.
TEST(VPNManagerTest, ClosedGatesStopStateTrafficAndErrorsButNotTheCommands)
{
    struct Row {
        const char* what;
        OSVersionReader os;
        bool available;
    };
    const Row rows[] = {{"system too old", posingAs(10, 12), true}, {"not available", posingAs(12, 0), false}};
    for (const Row& row : rows) {
        FakeService service(vpnScript());
        auto client = service.connectClient();
        // The callback refers to the row, which lives in the array outside the loop body and so
        // outlives the manager.
        VPNManager vpn(client.get(), row.os, [&row] { return row.available; });
        QSignalSpy errors(&vpn, &VPNManager::error);
        vpn.getState();
        vpn.updateTrafficStats();
        vpn.vpnError(VPNManager::VPN_CONNECTION_FAILED);
        EXPECT_EQ(errors.count(), 0) << row.what;
        vpn.getCountry();
        vpn.connect("de");
        vpn.login("secret");
        // The country list is still asked for at construction. The explicit getState and
        // updateTrafficStats calls leave no trace, while the country, connect and login calls go
        // through.
        EXPECT_EQ(vpnRoutes(service), (std::vector<std::string>{"VPN.getCountries", "VPN.getCountry", "VPN.connect",
                                                                "STS.loginWithCredentials"}))
            << row.what;
    }
}

// Every state report is signalled, even a repeated one, but the connected signal and the refresh
// happen only when the connection itself changes.
TEST(VPNManagerTest, StatesMirrorTheServiceAndAConnectionChangeRefreshesCountriesAndTraffic)
{
    FakeService service(vpnScript());
    auto client = service.connectClient();
    VPNManager vpn(client.get(), posingAs(12, 0), [] { return true; });
    QSignalSpy realState(&vpn, &VPNManager::realStateChanged);
    QSignalSpy connected(&vpn, &VPNManager::connectedChanged);
    vpn.updateState(VPNManager::VPN_STATE_CONNECTED);
    vpn.updateState(VPNManager::VPN_STATE_CONNECTED);
    EXPECT_EQ(realState.count(), 2);
    EXPECT_EQ(connected.count(), 1);
    EXPECT_TRUE(vpn.isConnected());
    // The first three requests come from construction. The two CONNECTED reports add one refresh
    // between them, not two.
    EXPECT_EQ(vpnRoutes(service), (std::vector<std::string>{"VPN.getState", "VPN.getCountries", "VPN.getTrafficStats",
                                                            "VPN.getCountries", "VPN.getTrafficStats"}));
    vpn.vpnDiconnected();
    EXPECT_EQ(vpn.realState(), VPNManager::VPN_STATE_DISCONNECTED);
    EXPECT_FALSE(vpn.isConnected());
    // While a connection is being set up, a disconnect notice must not reset the state, so
    // CONNECTING survives it.
    vpn.updateState(VPNManager::VPN_STATE_CONNECTING);
    vpn.vpnDiconnected();
    EXPECT_EQ(vpn.realState(), VPNManager::VPN_STATE_CONNECTING);
    // Two CONNECTED reports, the first disconnect notice, the CONNECTING report and the second
    // notice make five. The last one is signalled although the state did not change.
    EXPECT_EQ(realState.count(), 5);
}

// The null client shows that the figures are worked out locally. The limit is the first argument
// and the used bytes the second.
TEST(VPNManagerTest, TrafficIsCountedInWholeMebibytesAndANoLimitKeepsTheUsage)
{
    VPNManager vpn(nullptr, posingAs(12, 0), [] { return true; });
    QSignalSpy changed(&vpn, &VPNManager::trafficChanged);
    vpn.updateTrafficStats(1073741824, 5242880);
    EXPECT_EQ(vpn.trafficMiB(), 5);
    EXPECT_EQ(vpn.limitMiB(), 1024);
    EXPECT_TRUE(vpn.property("hasLimit").toBool());
    // A limit of -1 means none. The 99 MiB passed along with it is ignored and the earlier 5 MiB
    // stay.
    vpn.updateTrafficStats(-1, 99 * 1048576LL);
    EXPECT_EQ(vpn.trafficMiB(), 5);
    EXPECT_EQ(vpn.limitMiB(), -1);
    // The property is unsigned, so -1 reads as the largest unsigned long. Whether there is a limit
    // has to be taken from hasLimit and not from the number.
    EXPECT_EQ(vpn.property("limits").value<unsigned long>(), static_cast<unsigned long>(-1));
    EXPECT_FALSE(vpn.property("hasLimit").toBool());
    // One byte short of a mebibyte rounds down to 0.
    vpn.updateTrafficStats(1073741824, 1048575);
    EXPECT_EQ(vpn.trafficMiB(), 0);
    EXPECT_TRUE(vpn.property("hasLimit").toBool());
    // A limit under one mebibyte is still a limit; 0 bytes is none.
    vpn.updateTrafficStats(1000, 0);
    // The limit of 1000 bytes also shows as 0 MiB, so hasLimit must be decided from the bytes
    // before the division.
    EXPECT_EQ(vpn.limitMiB(), 0);
    EXPECT_TRUE(vpn.property("hasLimit").toBool());
    vpn.updateTrafficStats(0, 0);
    EXPECT_FALSE(vpn.property("hasLimit").toBool());
    // Each of the five updates emits the signal once, including the one that keeps the old usage.
    EXPECT_EQ(changed.count(), 5);
}

// Covers the two ways a login can end. A bad result code or a missing answer ends it at once with
// an error; an accepted one stays in progress until a later state report closes it.
TEST(VPNManagerTest, ALoginEndsInSuccessOnAStateOrInTheErrorItsCodeNames)
{
    FakeService service(vpnScript());
    auto client = service.connectClient();
    VPNManager vpn(client.get(), posingAs(12, 0), [] { return true; });
    QSignalSpy errors(&vpn, &VPNManager::error);
    QSignalSpy success(&vpn, &VPNManager::vpnLoginSuccess);
    // STS.login answers 3, then 4, then never.
    const VPNManager::VPNError expected[] = {VPNManager::VPN_PASSWORD_REQUESTED, VPNManager::VPN_LOGIN_FAILED,
                                             VPNManager::VPN_LOGIN_FAILED};
    for (const VPNManager::VPNError error : expected) {
        EXPECT_FALSE(vpn.login());
        EXPECT_FALSE(vpn.loginInProgress());
        ASSERT_FALSE(errors.isEmpty());
        // The newest error is taken off the list, so the emptiness check in the next round can't
        // pass on an old one.
        EXPECT_EQ(errors.takeLast().at(0).value<VPNManager::VPNError>(), error);
    }
    // The password reaches the request but never the log.
    {
        LogCapture log;
        EXPECT_TRUE(vpn.login("s3cr3t-word"));
        // Without at least one logged line the loop below would pass without checking anything.
        EXPECT_FALSE(log.lines().isEmpty());
        for (const QString& line : log.lines()) {
            EXPECT_FALSE(line.contains("s3cr3t")) << line.toStdString();
        }
    }
    RecordedRequest request;
    ASSERT_TRUE(service.waitForRecord("STS.loginWithCredentials", request));
    // Field 1 (0a) with length 0x0b, the 11 bytes of the password.
    EXPECT_EQ(request.dataHex, "0a0b" + hx::test::toHex("s3cr3t-word"));
    EXPECT_TRUE(vpn.loginInProgress());
    // A report that the login is still running must not end it; the next report, of any finished
    // state such as DISCONNECTED, does and emits the success signal.
    vpn.updateState(VPNManager::VPN_STATE_LOGIN_IN_PROGRESS);
    EXPECT_TRUE(vpn.loginInProgress());
    vpn.updateState(VPNManager::VPN_STATE_DISCONNECTED);
    EXPECT_FALSE(vpn.loginInProgress());
    EXPECT_EQ(success.count(), 1);

    // A completed sign-in is followed by the "VPN.login" request, while a failed one is reported
    // as an error instead.
    vpn.onStsLoginCompleted(true);
    EXPECT_TRUE(service.waitForRecord("VPN.login", request));
    vpn.onStsLoginCompleted(false);
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_EQ(errors.takeLast().at(0).value<VPNManager::VPNError>(), VPNManager::VPN_LOGIN_FAILED);
}

// The country signal follows an answer and not the call, so without a client nothing is emitted
// and the result is empty.
TEST(VPNManagerTest, WithTheServiceGoneTheCountryIsEmptyAndNothingIsSignalled)
{
    VPNManager vpn(nullptr, posingAs(12, 0), [] { return true; });
    QSignalSpy country(&vpn, &VPNManager::countryChanged);
    EXPECT_EQ(vpn.getCountry(), QString());
    EXPECT_FALSE(vpn.connect("de"));
    EXPECT_EQ(country.count(), 0);
}

} // namespace

namespace {

// The expected message is compared as a whole. The two empty lists must leave their fields out,
// and the paths must keep their order.
TEST(ScanTest, StartSendsThePathsAsUtf8InOrderAndOnlyTheGivenLists)
{
    MsgArgsScanId id;
    id.set_scanid(12);
    FakeService service(route("Scan.start", resultAnswer(id)));
    auto client = service.connectClient();
    Scan scan(client.get());
    const QString home = QString::fromUtf8("/home/é");
    EXPECT_EQ(scan.start({home, "/tmp"}, {}, {}, Scan::SCAN_TYPE_CUSTOM), 12);
    RecordedRequest request;
    ASSERT_TRUE(service.waitForRecord("Scan.start", request));
    MsgArgsScanConfig expected;
    expected.mutable_configuration()->add_scanpaths(home.toStdString());
    expected.mutable_configuration()->add_scanpaths("/tmp");
    expected.mutable_configuration()->set_scantype(SCAN_TYPE_CUSTOM);
    EXPECT_EQ(request.dataHex, hexOf(expected));
}

// One scan object meets an empty list, no answer and two error answers. The caller sees only plain
// failure values, so the log is where the reason can be found.
TEST(ScanTest, WaitedOperationsGiveTheirFailureValuesAndSayWhy)
{
    MsgArgsScanState unknown;
    unknown.set_state(SCAN_STATE_NOT_STARTED);
    FakeService service(route("Scan.state", resultAnswer(unknown)) + "," +
                        route("Scan.list", resultAnswer(MsgArgsScanIdList()) + "," + silentAnswer()) + "," +
                        route("Scan.updateConfig", errorAnswer("Can't update config")) + "," +
                        route("Scan.pause", errorAnswer("Scan does not exist")));
    auto client = service.connectClient();
    Scan scan(client.get());
    LogCapture log;
    EXPECT_EQ(scan.state(-1), Scan::SCAN_STATE_NOT_STARTED);
    EXPECT_TRUE(scan.list().isEmpty());
    EXPECT_TRUE(scan.list().isEmpty());
    EXPECT_FALSE(scan.setPendingShutdown(3, true));
    scan.pause(7);
    // This matches a whole line, so nothing follows the colon when the service stays silent. With
    // an error answer the service's own text is logged, as the next check shows.
    EXPECT_TRUE(log.lines().contains("Failed to read response for get list id with error: ")) << log.lines().join("|").toStdString();
    EXPECT_TRUE(log.lines().contains("Can't update config"));
    // This line appears even though the service answers the pause with an error, so it is no proof
    // that the scan has stopped.
    EXPECT_TRUE(log.lines().contains(QString::fromUtf8("Scan №7 paused.")));
    RecordedRequest request;
    ASSERT_TRUE(service.waitForRecord("Scan.updateConfig", request));
    // Only the scan id and the shutdown flag are sent, so the update carries no paths or other
    // settings.
    MsgArgsScanConfig shutdown;
    shutdown.set_scanid(3);
    shutdown.mutable_configuration()->set_pendingshutdown(true);
    EXPECT_EQ(request.dataHex, hexOf(shutdown));
    ASSERT_TRUE(service.waitForRecord("Scan.pause", request));
    EXPECT_EQ(request.dataHex, "0807");
}

// The client must outlive the service for this case, so it is declared outside the inner block,
// whose end destroys the service.
TEST(ScanTest, WithTheServiceGoneStartGivesMinusOneWithTheClientsText)
{
    std::unique_ptr<ServiceAPIClient> client;
    {
        FakeService service("");
        client = service.connectClient();
    }
    Scan scan(client.get());
    LogCapture log;
    EXPECT_EQ(scan.start({"/"}, {}, {}, Scan::SCAN_TYPE_FULL), -1);
    bool said = false;
    for (const QString& line : log.lines()) {
        // The fixed text is 35 characters long including its last space, so a longer line means
        // that the client's own error text follows it.
        said = said || (line.startsWith("Failed to read scan id with error: ") && line.size() > 35);
    }
    EXPECT_TRUE(said) << log.lines().join("|").toStdString();
}

} // namespace

namespace {

// 23:45 is 85500 seconds, or 85500000000 microseconds. Single digits are accepted, so "7:5" is 7 h
// 5 min, or 25500 seconds. Out-of-range times such as "24:00" and "10:75" become 0, the same value
// as midnight, and the conversion still returns true.
TEST(TaskConfigTest, TimesOfDayTravelAsMicrosecondsAfterMidnight)
{
    const std::pair<QString, int64_t> rows[] = {
        {"10:00", 36000000000LL}, {"23:45", 85500000000LL}, {"00:00", 0}, {"24:00", 0}, {"10:75", 0}, {"7:5", 25500000000LL},
    };
    for (const auto& [time, timespan] : rows) {
        TaskConfig task;
        task.setTime(time);
        MsgArgsSchedulerTaskConfig message;
        EXPECT_TRUE(task.toAPIMsg(&message));
        EXPECT_EQ(message.schedulerconfig().timespan(), timespan) << time.toStdString();
    }
    MsgArgsSchedulerTaskConfig stored;
    TaskConfig task;
    task.setTime("10:00");
    task.toAPIMsg(&stored);
    TaskConfig read;
    EXPECT_TRUE(read.fromAPIMsg(&stored));
    EXPECT_EQ(read.time(), "10:00");
}

// Checks the conversion both ways: first against a message built by hand, then by reading it into
// an object that already holds other paths and options.
TEST(TaskConfigTest, AScanTaskMakesTheWholeMessageAndReadsBackIntoAnEmptiedObject)
{
    TaskConfig task;
    task.setId(4);
    task.setName(QString::fromUtf8("Wöchentlich"));
    task.setEnabled(true);
    task.setFrequency(FREQUENCY_WEEKLY);
    task.setDay(6);
    task.setType(SCAN_TYPE_CUSTOM);
    task.setTime("23:45");
    task.setScanpathes({"/home", "/srv"});
    task.setExclusions({"/home/big"});
    task.setExtensions({"iso"});
    task.setOptions({{"scan_compresed_file", false}, {"detect_virus", true}});
    MsgArgsSchedulerTaskConfig message;
    task.toAPIMsg(&message);

    MsgArgsSchedulerTaskConfig expected;
    expected.set_taskid(4);
    SchedulerTaskConfig* schedule = expected.mutable_schedulerconfig();
    schedule->set_taskname("Wöchentlich");
    schedule->set_enabled(true);
    schedule->set_frequency(FREQUENCY_WEEKLY);
    schedule->set_day(6);
    schedule->set_timespan(85500000000LL);
    expected.mutable_taskoptions()->set_tasktype(SCHEDULER_SCAN);
    MsgScanConfig* scan = expected.mutable_taskoptions()->mutable_scanoptions();
    scan->set_scantype(SCAN_TYPE_CUSTOM);
    scan->add_scanpaths("/home");
    scan->add_scanpaths("/srv");
    scan->add_excludedpaths("/home/big");
    scan->add_excludedextensions("iso");
    // The options are expected in key order, "detect_virus" first, although the task was given
    // them the other way round.
    for (const auto& [key, value] : {std::pair{"detect_virus", true}, std::pair{"scan_compresed_file", false}}) {
        MsgArgsOptionBool* option = scan->add_option();
        option->set_key(key);
        option->set_value(value);
    }
    EXPECT_EQ(hexOf(message), hexOf(expected));

    TaskConfig read;
    // These old values must be gone after the read. Lists that were appended to instead of
    // replaced would still hold "/old".
    read.setScanpathes({"/old"});
    read.setOptions({{"detect_PUPs", true}});
    EXPECT_TRUE(read.fromAPIMsg(&message));
    EXPECT_EQ(read.name(), task.name());
    EXPECT_EQ(read.day(), 6);
    EXPECT_EQ(read.scanpathes(), task.scanpathes());
    EXPECT_EQ(read.options(), task.options());

    // A notification task replaces only the general fields.
    MsgArgsSchedulerTaskConfig notification = expected;
    notification.mutable_taskoptions()->set_tasktype(SCHEDULER_NTF);
    notification.mutable_schedulerconfig()->set_taskname("reminder");
    // The result is false because this is not a scan task, yet the name has already been taken
    // over. A caller that gets false must not assume that the object is unchanged.
    EXPECT_FALSE(read.fromAPIMsg(&notification));
    EXPECT_EQ(read.name(), "reminder");
    EXPECT_EQ(read.scanpathes(), task.scanpathes());
}

// Runs a task through its whole life. The service holds no real tasks: each route gives its
// scripted answer whatever id is sent.
TEST(SchedulerTest, TasksAreAddedReadUpdatedAndDeletedThroughTheService)
{
    TaskConfig stored;
    stored.setId(9);
    stored.setName("nightly");
    stored.setTime("02:30");
    stored.setScanpathes({"/"});
    MsgArgsSchedulerTaskConfig storedMessage;
    stored.toAPIMsg(&storedMessage);
    MsgArgsTaskId created;
    created.set_taskid(9);
    MsgArgsTaskIdList ids;
    ids.add_taskid(9);
    ids.add_taskid(3);
    FakeService service(route("Scheduler.addTask", resultAnswer(created)) + "," +
                        route("Scheduler.taskConfig", resultAnswer(storedMessage)) + "," +
                        route("Scheduler.updateTaskConfig", errorAnswer("Can't update config")) + "," +
                        route("Scheduler.deleteTask", emptyAnswer()) + "," +
                        route("Scheduler.listTasks", resultAnswer(ids) + "," + silentAnswer()));
    auto client = service.connectClient();
    Scheduler scheduler(client.get());
    TaskConfig fresh;
    fresh.setScanpathes({"/"});
    EXPECT_EQ(scheduler.addTask(&fresh), 9);
    // The new id is only returned. The task object keeps its id of 0, so the caller has to store
    // the 9 itself before updating the task.
    EXPECT_EQ(fresh.id(), 0);
    TaskConfig read;
    EXPECT_TRUE(scheduler.getConfig(9, &read));
    EXPECT_EQ(read.name(), "nightly");
    EXPECT_EQ(read.time(), "02:30");
    LogCapture log;
    read.setId(77);
    // A refused update gives -1 and logs the service's text.
    EXPECT_EQ(scheduler.updateTask(&read), -1);
    EXPECT_TRUE(log.lines().contains("Can't update config"));
    EXPECT_TRUE(scheduler.deleteTask(9));
    // Ids come in the service's order, unsorted. The second call gets no answer and gives an empty
    // list, which looks the same as having no tasks.
    EXPECT_EQ(scheduler.list(), (QList<int>{9, 3}));
    EXPECT_TRUE(scheduler.list().isEmpty());
    RecordedRequest request;
    ASSERT_TRUE(service.waitForRecord("Scheduler.taskConfig", request));
    EXPECT_EQ(request.dataHex, "0809");
}

} // namespace

namespace {

// As with the crash request, the silent route would hold up a call that waited. The payload 08 00
// is field 1 sent explicitly with the value 0.
TEST(UpdateHandlerTest, UpdateNowAsksWithoutWaiting)
{
    FakeService service(route("Update.updateNow", silentAnswer()));
    auto client = service.connectClient();
    UpdateHandler handler(client.get());
    QElapsedTimer clock;
    clock.start();
    handler.updateNow();
    EXPECT_LT(clock.elapsed(), 1000);
    RecordedRequest request;
    ASSERT_TRUE(service.waitForRecord("Update.updateNow", request));
    EXPECT_EQ(request.dataHex, "0800");
}

} // namespace
