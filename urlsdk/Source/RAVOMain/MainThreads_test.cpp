// The service manager thread against the test centre: ravoprobe children
// stay open long enough for background passes, and the centre's request log
// shows what the passes asked. Each row takes one or two 5 s ticks.

#include "Main.h"
#include "ProbeSupport.h"
#include "CentreSuite.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <string>
#include <vector>

namespace RAVOSDK {
namespace {

using nlohmann::json;

class ServiceManagerTest : public drx::test::CentreSuite {
protected:
    void SetUp() override { MarkRequests(); }

    static json Fixture(const std::string& settings)
    {
        return {{"records", {{"example.com", {{"ids", {3}}, {"key", "example.com"}, {"ttl", 3600}, {"revision", 5}}}}},
                {"sync_point", "S1"},
                {"delta", {{"S1", {{"sync_point", "S2"}, {"entries", json::array({json::array({"example.com", 0})})}}}}},
                {"x_settings", settings}};
    }
    std::string Conn() const
    {
        return "LicenseKey=K;ServerAddress=127.0.0.1;RozIzuZeroLatencyMode=0;ProxyAccess=0;Port=" +
               std::to_string(s_centre->port()) + ";TempDir=" + m_dir.path() + "/";
    }
    // The op codes the centre saw since the row began, with the sync point
    // an op 25 carried.
    std::vector<std::string> Ops()
    {
        std::vector<std::string> ops;
        for (const json& request : RequestsSinceMark())
            for (const auto& op : request.value("ops", json::array())) {
                int code = op.value("code", 0);
                if (code == 22 || code == 24)
                    ops.push_back(std::to_string(code));
                else if (code == 25)
                    ops.push_back("25:" + op.value("sync_point", std::string()));
            }
        return ops;
    }

    // How many of the ops asked for a delta.
    static std::ptrdiff_t Deltas(const std::vector<std::string>& ops)
    {
        return std::count_if(ops.begin(), ops.end(), [](const std::string& op) { return op.rfind("25:", 0) == 0; });
    }

    // Longer than the probe runner's own limit: the rows wait for ticks.
    static drx::test::ProbeResult Probe(const std::vector<std::string>& args, const std::string& traceSocket = "")
    {
        std::vector<std::string> argv{RAVOPROBE_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        hx::test::ChildOptions options;
        options.emptyEnv = true;
        if (!traceSocket.empty())
            options.env.push_back({"WIRN_TRACE_SOCKET_NAME", traceSocket});
        hx::test::ChildResult child = hx::test::runChild(argv, options, std::chrono::seconds(60));
        return {child.exited ? child.exitCode : -1, child.out, child.err};
    }

    // The probe with its trace, which is read while the child runs so that none is dropped.
    drx::test::ProbeResult TracedProbe(const std::vector<std::string>& args, std::vector<std::string>& texts)
    {
        drx::test::TraceCollector trace(m_dir / "trace");
        std::atomic<bool> done{false};
        std::thread reader([&] {
            while (!done)
                if (std::optional<std::string> d = trace.receive(200))
                    texts.push_back(drx::test::datagramText(*d));
        });
        drx::test::ProbeResult r = Probe(args, trace.path());
        done = true;
        reader.join();
        for (const std::string& d : trace.drain())
            texts.push_back(drx::test::datagramText(d));
        return r;
    }

    hx::test::TempDir m_dir;
};

TEST_F(ServiceManagerTest, PassSyncsTheCacheAndTheDeltaDropsTheRecord)
{
    s_centre->setFixture(Fixture(""));
    // The pause spans the first pass after the resolver is set.
    drx::test::ProbeResult r =
        Probe({"classify", "--pause-ms", "9000", Conn(), "http://www.example.com/", "http://www.example.com/"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The first pass may run beside the first classification; the sync
    // point comes before the delta, and the record the delta named is asked
    // for again afterwards.
    std::vector<std::string> ops = Ops();
    auto at = [&](const std::string& op) { return std::find(ops.begin(), ops.end(), op) - ops.begin(); };
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "24"), 1) << ::testing::PrintToString(ops);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "25:S1"), 1) << ::testing::PrintToString(ops);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "22"), 2) << ::testing::PrintToString(ops);
    EXPECT_LT(at("24"), at("25:S1"));
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.back(), "22") << r.err;
}

TEST_F(ServiceManagerTest, SleepModeSkipsPassesWithoutClassification)
{
    // A zero sync interval makes every pass ask for the delta; in sleep mode
    // only the first pass (the flag starts set) does, since nothing is
    // classified afterwards.
    struct Row {
        const char* settings;
        bool sleeping;
    } rows[] = {{"X-ShortSyncInterval: 0\r\n", false}, {"X-ShortSyncInterval: 0\r\nX-EnableSleepMode: 1\r\n", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.settings);
        MarkRequests();
        s_centre->setFixture(Fixture(row.settings));
        drx::test::ProbeResult r = Probe({"create", "--wait", "12", Conn()});
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> ops = Ops();
        auto deltas = Deltas(ops);
        if (row.sleeping)
            EXPECT_EQ(deltas, 1) << ::testing::PrintToString(ops);
        else
            EXPECT_GE(deltas, 2) << ::testing::PrintToString(ops);
    }
}

TEST_F(ServiceManagerTest, FailedTldDownloadIsTriedAgainEachTickWhileTheSyncGoesOn)
{
    const std::string served = s_centre->filesDir() + "/tld.1";
    ::unlink(served.c_str());
    s_centre->setFixture(Fixture("X-ShortSyncInterval: 0\r\nX-RozIzu-MozillaTLDEnabled: 1\r\n"
                                 "X-RozIzu-MozillaURLList: http://127.0.0.1:" +
                                 std::to_string(s_centre->port()) + "/files/tld\r\n"));
    std::vector<std::string> texts;
    // The list appears between the second and the third pass (at about 0, 5
    // and 10 s), served gzip'ed as the centre's files are.
    std::thread server([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(7500));
        gzFile out = gzopen((served + ".part").c_str(), "wb");
        std::string list = "com\nnet\norg\n";
        gzwrite(out, list.data(), static_cast<unsigned>(list.size()));
        gzclose(out);
        ::rename((served + ".part").c_str(), served.c_str());
    });
    auto start = std::chrono::steady_clock::now();
    drx::test::ProbeResult r = TracedProbe({"create", "--wait", "14", Conn()}, texts);
    auto elapsed = std::chrono::steady_clock::now() - start;
    server.join();
    EXPECT_EQ(r.status, 0) << r.err;

    int failures = 0;
    int failuresAfterInstall = 0;
    bool installed = false;
    for (const std::string& text : texts) {
        if (text.find("CMain::ServiceManagerThread() - failed to download TLD") != std::string::npos)
            ++(installed ? failuresAfterInstall : failures);
        if (text.find("CRozIzuTldServiceProvider::ProcessContent() - ") != std::string::npos)
            installed = true;
    }
    std::vector<std::string> ops = Ops();
    auto deltas = Deltas(ops);
    // Every failing pass traced once and still synced the cache.
    EXPECT_GE(failures, 2);
    EXPECT_GE(deltas, failures + 1) << ::testing::PrintToString(ops);
    EXPECT_TRUE(installed);
    EXPECT_EQ(failuresAfterInstall, 0);
    // The close does not wait for a retry.
    EXPECT_LT(elapsed, std::chrono::seconds(14 + 5));
    ::unlink(served.c_str());
}

// The statistics reports the centre saw since the row began.
std::vector<json> Reports(const std::vector<json>& requests)
{
    std::vector<json> reports;
    for (const json& request : requests)
        for (const auto& op : request.value("ops", json::array()))
            if (op.value("code", 0) == 64)
                reports.push_back(op);
    return reports;
}

int64_t CounterIn(const json& report, const std::string& name)
{
    for (const auto& counter : report.value("counters", json::array()))
        if (counter.at(0) == name)
            return counter.at(1).get<int64_t>();
    return -1;
}

// A zero report interval makes every tick of the reporting thread due while
// something is unreported.
const char* const kReportEveryTick = "X-ReportCountersEnabled: 1\r\nX-ReportCountersIntervalMin: 0\r\n";

TEST_F(ServiceManagerTest, AReportAfterAClassificationCarriesItsCounters)
{
    // No delta drops the record, so the second classification is the cache's.
    json fixture = Fixture(kReportEveryTick);
    fixture.erase("delta");
    s_centre->setFixture(fixture);
    // The first report may meet the first classification half done; the
    // second classification falls between ticks, so the report after it
    // sees both finished.
    drx::test::ProbeResult r = Probe({"classify", "--pause-ms", "6000", "--wait", "6", Conn(), "http://www.example.com/",
                                      "http://www.example.com/"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<json> reports = Reports(RequestsSinceMark());
    ASSERT_FALSE(reports.empty());
    const json& last = reports.back();
    EXPECT_EQ(last.value("identity", std::string()), kVersionText);
    EXPECT_EQ(last.value("interval_min", -1), 0);
    EXPECT_EQ(CounterIn(last, "RozIzuTotalClassifyUrlRequests"), 2) << last.dump();
    EXPECT_EQ(CounterIn(last, "RozIzuTotalClassifyUrlCenterRequests"), 1) << last.dump();
    EXPECT_EQ(CounterIn(last, "RozIzuTotalClassifyUrlCurrRequests"), 0) << last.dump();
    EXPECT_EQ(CounterIn(last, "RozIzuCacheSize"), 1) << last.dump();
    EXPECT_EQ(CounterIn(last, "RozIzuCacheTotalHits"), 1) << last.dump();
    // The report names what the exported getters know, in registration order.
    ASSERT_GE(last.value("counters", json::array()).size(), 2u);
    EXPECT_EQ(last["counters"][0][0], "RozIzuTotalClassifyUrlRequests");
}

TEST_F(ServiceManagerTest, ATakenReportIsNotRepeatedAndARefusedOneIsTriedAgain)
{
    // Nothing is classified in these rows: the first report is due because
    // the flag starts set, and only a report the centre took clears it.
    struct Row {
        const char* name;
        bool refused;
    } rows[] = {{"taken", false}, {"refused", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MarkRequests();
        json fixture = Fixture(std::string(kReportEveryTick) + "X-ShortSyncInterval: 0\r\n");
        if (row.refused)
            fixture["op_status_by_code"] = {{"64", 513}};
        s_centre->setFixture(fixture);
        drx::test::ProbeResult r = Probe({"create", "--wait", "12", Conn()});
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<json> requests = RequestsSinceMark();
        std::vector<json> reports = Reports(requests);
        // The service manager's deltas go out on the same ticks, and prove
        // that the later ticks ran.
        std::vector<std::string> ops = Ops();
        auto deltas = Deltas(ops);
        ASSERT_GE(deltas, 2) << ::testing::PrintToString(ops);
        if (row.refused)
            EXPECT_GE(reports.size(), 2u);
        else
            EXPECT_EQ(reports.size(), 1u);
    }
}

} // namespace
} // namespace RAVOSDK
