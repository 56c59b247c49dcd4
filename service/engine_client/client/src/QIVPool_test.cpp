// The pool against the real daemon with the stand-in engine, on a configuration
// and auto-diagnostics of its own; what reached the engine is read from the
// stand-in's transcript.
#include "Tivor/QIVAPI/QIVPool.h"

#include "EngineClientFixture.h"
#include "Tivor/Base/SecretStore.h"
#include "hx/test/Installation.h"
#include "hx/test/LogCapture.h"

#include <gtest/gtest.h>

#include <log4cplus/logger.h>

#include <atomic>
#include <chrono>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace Tivor;
using namespace Tivor::QIVAPI;
using Profile = Configuration::IConfigurationManager::CONFIG_PROFILE;

using Testing::linesOf;

size_t openDescriptors()
{
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                             std::filesystem::directory_iterator{}));
}

std::vector<std::string> options(const std::string& heuristics = "1", const std::string& cloud = "0")
{
    return {"Qivapi_SetConfigAnalysis(1,10,1)",  "Qivapi_SetConfigAnalysis(1,1,0)",
            "Qivapi_SetConfigAnalysis(1,8,0)",   "Qivapi_SetConfigAnalysis(1,5,30)",
            "Qivapi_SetConfigAnalysis(1,4,0)",   "Qivapi_SetConfigAnalysis(1,2," + heuristics + ")",
            "Qivapi_SetConfigAnalysis(1,13,1)",  "Qivapi_SetConfigAnalysis(1,11,1)",
            "Qivapi_SetConfigAnalysis(1,12," + cloud + ")"};
}

std::vector<uint8_t> fromHex(const std::string& hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

class PoolTest : public Testing::EngineClientTest {
protected:
    void SetUp() override
    {
        EngineClientTest::SetUp();
        log4cplus::Logger::getInstance("qivapi_daemon").setLogLevel(log4cplus::INFO_LOG_LEVEL);
    }

    void TearDown() override
    {
        ::unsetenv("HX_STANDIN_MAX_INSTANCES");
        EngineClientTest::TearDown();
    }

    void setPoolSizes(uint64_t size)
    {
        for (Profile p : {Profile::PROFILE_ON_DEMAND, Profile::PROFILE_ON_EXEC, Profile::PROFILE_ON_ACCESS,
                          Profile::PROFILE_ON_PREFETCH})
            configuration->setUInt64(p, "engine.pool.clids.size", size, false, false);
    }
};

TEST_F(PoolTest, InitializeSendsTheEngineSettingsAndConfiguresEveryInstance)
{
    startEngine();
    hx::test::LogCapture log("qivapi");
    std::remove(transcript.c_str());
    ASSERT_TRUE(makePool().initialize());

    std::vector<std::string> expected = {
        "Qivapi_SetConfigDebug(2,\"" + data + "log/\")", "Qivapi_SetConfigDebug(3,100)",
        "Qivapi_SetConfigDebug(4,1)", "Qivapi_SetConfigDebug(1,1)",
        "Qivapi_SetConfigSystem(5,\"" + data + "qivapi/\")", "Qivapi_SetConfigSystem(8,\"" + data + "qivapi/\")"};
    for (int i = 0; i < 30; ++i) {
        expected.push_back("Qivapi_InitializeAntiMalwareSystem(\"" + data + "qivapi/\",1)");
        for (const auto& line : options())
            expected.push_back(line);
    }
    expected.push_back("Qivapi_SetConfigSystem(3,66020000" + std::string(8, '0') + std::string(2 * 606, '0') + ")");
    EXPECT_EQ(takeTranscript(), expected);

    const auto lines = log.lines();
    const std::vector<std::string> inOrder = {"INFO Setting log level for qivapi_daemon : 1",
                                              "INFO Initializing the QIVPool: capacity(30)",
                                              "INFO Network connection configured", "DEBUG The QIVPool is initialized"};
    size_t at = 0;
    for (const auto& line : lines)
        if (at < inOrder.size() && line.find(inOrder[at]) != std::string::npos)
            ++at;
    EXPECT_EQ(at, inOrder.size()) << "missing: " << (at < inOrder.size() ? inOrder[at] : "");

    ModuleStatus status;
    ASSERT_TRUE(diagnostics->getModuleStatus("QIVAPIModule", status));
    EXPECT_TRUE(status.status);
}

TEST_F(PoolTest, ProxyRecordCarriesTheProxySettingsButNeverLogsThePassword)
{
    startEngine();
    ASSERT_TRUE(makePool().initialize());
    hx::test::LogCapture log("qivapi");
    struct Row {
        const char* name;
        std::string host;
        std::string user;
        std::string expectedHost;
        uint32_t isProtected;
    };
    const std::vector<Row> rows = {
        {"host and user", "proxy.lan", "u", "proxy.lan", 1},
        {"no user: no credentials", "proxy.lan", "", "proxy.lan", 0},
        {"long host is cut", std::string(250, 'h'), "u", std::string(199, 'h'), 1},
    };
    uint64_t transaction = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Profile def = Profile::PROFILE_DEFAULT;
        configuration->setBool(def, "proxy.enabled", true, false, false);
        configuration->setString(def, "proxy.host", row.host, false, false);
        configuration->setUInt64(def, "proxy.port", 3128, false, false);
        configuration->setString(def, "proxy.user", row.user, false, false);
        configuration->setString(def, "proxy.password", "p", false, false);
        std::remove(transcript.c_str());
        configuration->setUInt64(def, "proxy.transaction.id", transaction++, false, false);
        const auto lines = takeTranscript();
        ASSERT_EQ(lines.size(), 1u);
        const std::string prefix = "Qivapi_SetConfigSystem(3,";
        ASSERT_EQ(lines[0].rfind(prefix, 0), 0u);
        const auto record = fromHex(lines[0].substr(prefix.size()));
        ASSERT_EQ(record.size(), 614u);
        EXPECT_EQ(std::vector<uint8_t>(record.begin(), record.begin() + 8),
                  (std::vector<uint8_t>{0x66, 0x02, 0, 0, 1, 0, 0, 0}));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[8])), row.expectedHost);
        EXPECT_EQ(std::vector<uint8_t>(record.begin() + 208, record.begin() + 214),
                  (std::vector<uint8_t>{0x38, 0x0c, static_cast<uint8_t>(row.isProtected), 0, 0, 0}));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[214])), row.isProtected ? row.user : "");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[414])), row.isProtected ? "p" : "");
    }
    for (const auto& line : log.lines())
        EXPECT_EQ(line.find("\"p\""), std::string::npos) << line;
    EXPECT_EQ(log.count("proxy.password"), 0u);
}

TEST_F(PoolTest, GenerationsDecideWhereAReturnedObjectGoes)
{
    startEngine();
    QIVPool& p = makePool();
    ASSERT_TRUE(p.initialize());
    hx::test::LogCapture log("qivapi");

    QivapiObject* first = p.acquireQIV(QIVTYPE_FILE);
    QivapiObject* second = p.acquireQIV(QIVTYPE_FILE);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    p.deinitialize(false);
    EXPECT_EQ(p.acquireQIV(QIVTYPE_FILE), nullptr);
    p.releaseQIV(first, QIVTYPE_FILE);  // one session behind: back into its pool
    EXPECT_FALSE(log.contains("Freeling old QivapiObject"));

    ASSERT_TRUE(p.initialize());
    p.deinitialize(false);
    p.releaseQIV(second, QIVTYPE_FILE);  // two sessions behind
    EXPECT_TRUE(log.contains("INFO Freeling old QivapiObject with sessionID:0"));

    p.deinitialize(false);
    EXPECT_TRUE(log.contains("WARN The QIVPool was arleady deinitialized, skipping"));

    ModuleStatus status;
    ASSERT_TRUE(diagnostics->getModuleStatus("QIVAPIModule", status));
    EXPECT_FALSE(status.status);
    EXPECT_EQ(status.message, "Initializing of QIVAPI failed");
}

TEST_F(PoolTest, IdleObjectsAreUsedInTurnAndPrefetchReadsOnAccessOptions)
{
    configuration->setUInt64(Profile::PROFILE_ON_PREFETCH, "engine.pool.clids.size", 2, false, false);
    configuration->setBool(Profile::PROFILE_ON_ACCESS, "engine.fs.heuristics.enable", false, false, false);
    configuration->setBool(Profile::PROFILE_ON_PREFETCH, "engine.fs.heuristics.enable", true, false, false);
    startEngine();
    std::remove(transcript.c_str());
    QIVPool& p = makePool();
    ASSERT_TRUE(p.initialize());
    const auto lines = takeTranscript();
    // The prefetch objects are the last two made: heuristics as on_access says.
    const auto heuristics = options("0");
    ASSERT_GE(lines.size(), 2 * 10 + 1u);
    for (int object = 0; object < 2; ++object) {
        const auto first = lines.end() - 1 - (2 - object) * 10;
        EXPECT_EQ(std::vector<std::string>(first + 1, first + 10), heuristics);
    }

    // First in, first out: a returned object waits behind the other idle one.
    QivapiObject* a = p.acquireQIV(QIVTYPE_PREFETCH);
    p.releaseQIV(a, QIVTYPE_PREFETCH);
    QivapiObject* b = p.acquireQIV(QIVTYPE_PREFETCH);
    EXPECT_NE(a, b);
    QivapiObject* c = p.acquireQIV(QIVTYPE_PREFETCH);
    EXPECT_EQ(a, c);
    p.releaseQIV(b, QIVTYPE_PREFETCH);
    p.releaseQIV(c, QIVTYPE_PREFETCH);
}

TEST_F(PoolTest, TypesOutsideTheTableAreRefused)
{
    startEngine();
    QIVPool& p = makePool();
    ASSERT_TRUE(p.initialize());
    hx::test::LogCapture log("qivapi");
    EXPECT_EQ(p.acquireQIV(static_cast<QIVType>(4)), nullptr);
    EXPECT_TRUE(log.contains("ERROR Cannot detect scan type 4"));
    p.releaseQIV(new QivapiObject, static_cast<QIVType>(-1));
    EXPECT_TRUE(log.contains("ERROR Cannot detect scan type -1"));
}

TEST_F(PoolTest, EngineRestartGivesWorkingInstancesAndLeaksNoDescriptors)
{
    startEngine();
    QIVPool& p = makePool();
    const size_t before = openDescriptors();
    ASSERT_TRUE(p.initialize());
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        ::kill(daemonPid, SIGKILL);
        ASSERT_TRUE(waitExit(std::chrono::seconds(5)).has_value());
        startEngine();
        p.deinitialize(false);
        ASSERT_TRUE(p.initialize());
        QivapiObject* object = p.acquireQIV(QIVTYPE_FILE);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(Qivapi_IsValidClid(object->clid), 0u);
        p.releaseQIV(object, QIVTYPE_FILE);
    }
    EXPECT_LE(openDescriptors(), before + 30);
}

// A borrower that finds the pool down for an engine restart may wait for it: the wait ends as
// soon as the pool is initialized again, and at its limit when the pool stays down.
TEST_F(PoolTest, AWaitForTheRestartedPoolEndsWhenItIsBackOrAtItsLimit)
{
    setPoolSizes(1);
    startEngine();
    QIVPool& p = makePool();
    EXPECT_FALSE(p.waitInitialized(std::chrono::milliseconds(20)));
    ASSERT_TRUE(p.initialize());
    EXPECT_TRUE(p.waitInitialized(std::chrono::milliseconds(0)));
    p.deinitialize(false);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(p.waitInitialized(std::chrono::milliseconds(50)));
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(50));
    std::atomic<int> back{-1};
    std::thread waiter([&] { back = p.waitInitialized(std::chrono::seconds(60)) ? 1 : 0; });
    ASSERT_TRUE(p.initialize());
    waiter.join();
    EXPECT_EQ(back.load(), 1);
    QivapiObject* object = p.acquireQIV(QIVTYPE_FILE);
    ASSERT_NE(object, nullptr);
    p.releaseQIV(object, QIVTYPE_FILE);
}

TEST_F(PoolTest, AnalysisSettingChangeReconfiguresAtTheNextActivation)
{
    setPoolSizes(1);
    startEngine();
    QIVPool& p = makePool();
    ASSERT_TRUE(p.initialize());
    hx::test::LogCapture log("qivapi");

    configuration->setBool(Profile::PROFILE_ON_ACCESS, "engine.fs.heuristics.enable", false, false, false);
    EXPECT_EQ(log.count("INFO Qivapi Configuration has changed. Invalidating Objects."), 1u);
    std::remove(transcript.c_str());
    QivapiObject* object = p.acquireQIV(QIVTYPE_FILE);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(log.contains("DEBUG Configuration has changed, reconfigure clid "));
    EXPECT_EQ(takeTranscript(), options("0"));
    p.releaseQIV(object, QIVTYPE_FILE);

    // The cloud option follows the connection status alone.
    configuration->setBool(Profile::PROFILE_ON_ACCESS, "engine.tech.ruvela.enable", true, false, false);
    p.releaseQIV(p.acquireQIV(QIVTYPE_FILE), QIVTYPE_FILE);
    std::remove(transcript.c_str());
    diagnostics->updateConnectionStatus(AutoDiagnostics::CONNECTED, {});
    p.releaseQIV(p.acquireQIV(QIVTYPE_FILE), QIVTYPE_FILE);
    EXPECT_EQ(takeTranscript(), std::vector<std::string>{"Qivapi_SetConfigAnalysis(1,12,1)"});
    diagnostics->updateConnectionStatus(AutoDiagnostics::OFFLINE, {});
    p.releaseQIV(p.acquireQIV(QIVTYPE_FILE), QIVTYPE_FILE);
    EXPECT_EQ(takeTranscript(), std::vector<std::string>{"Qivapi_SetConfigAnalysis(1,12,0)"});
}

TEST_F(PoolTest, EngineThatRefusesInstancesLeavesThePoolUninitialized)
{
    ::setenv("HX_STANDIN_MAX_INSTANCES", "20", 1);
    startEngine();
    hx::test::LogCapture log("qivapi");
    QIVPool& p = makePool();
    EXPECT_FALSE(p.initialize());
    EXPECT_TRUE(log.contains("ERROR Failed to acquire CLID(attempts:3)"));
    EXPECT_TRUE(log.contains("ERROR Failed to initialize QIVPool because QivapiDaemon is in ERROR status."));
    EXPECT_EQ(p.acquireQIV(QIVTYPE_ON_DEMAND), nullptr);
    EXPECT_FALSE(p.isInitialized());
}

TEST_F(PoolTest, BorrowersNeverHangWhileGenerationsChange)
{
    setPoolSizes(2);
    startEngine();
    QIVPool& p = makePool();
    ASSERT_TRUE(p.initialize());
    std::atomic<bool> hung{false};
    std::atomic<int> nulls{0};
    std::vector<std::thread> borrowers;
    for (int t = 0; t < 8; ++t) {
        borrowers.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                const auto start = std::chrono::steady_clock::now();
                QivapiObject* object = p.acquireQIV(QIVTYPE_ON_DEMAND);
                if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5))
                    hung = true;
                if (object == nullptr)
                    ++nulls;
                p.releaseQIV(object, QIVTYPE_ON_DEMAND);
            }
        });
    }
    std::thread cycler([&] {
        for (int i = 0; i < 10; ++i) {
            p.deinitialize(false);
            p.initialize();
        }
    });
    cycler.join();
    for (auto& t : borrowers)
        t.join();
    EXPECT_FALSE(hung);
    EXPECT_TRUE(p.isInitialized());
}

// hx_service -pd on a provisioned installation: the pool, the library and the
// routes that reach the engine, with and without a daemon.
class ServiceWithEngine : public QivapiTest::DaemonTest {
protected:
    std::string call(const std::string& service, const std::string& operation, const std::string& hex = "")
    {
        std::vector<std::string> arguments = {"call", service, operation};
        if (!hex.empty()) {
            arguments.push_back("--data");
            arguments.push_back(hex);
        }
        return installation.probe(arguments).out;
    }

    hx::test::Installation installation;
};

const char* const ModuleQuery = "0a0c5149564150494d6f64756c65";  // ModuleName "QIVAPIModule"

TEST_F(ServiceWithEngine, RoutesReachTheEngine)
{
    installation.useStandInEngine();
    launchDaemon(installation.daemonIni(), std::string(HX_QIVAPI_RUN_DIR) + "/qivapi.sock");
    const auto service = installation.startWithApi();
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(call("SystemInfo", "getMUID"),
              "id=1\nresult=0a24" "30303131323233332d343435352d363637372d383839392d616162626363646465656666\n");
    const std::string status = call("Diagnostic", "getModuleStatus", ModuleQuery);
    EXPECT_NE(status.find("0801120c5149564150494d6f64756c65"), std::string::npos) << status;
    EXPECT_EQ(call("Qivapi", "getMalwareName", "08070808"),
              "id=1\nresult=0a130807120f48582e546573742e4d616c776172650a0408081200\n");
}

TEST_F(ServiceWithEngine, WithoutADaemonTheRoutesSaySo)
{
    installation.useStandInEngine();
    const auto service = installation.startWithApi();
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(call("Diagnostic", "getModuleStatus", ModuleQuery),
              "id=1\nresult=0a350800120c5149564150494d6f64756c651a1d496e697469616c697a696e67206f6620514956415049"
              "206661696c6564208080808004\n");
    EXPECT_EQ(call("Qivapi", "getMalwareName", "08070808"), "id=1\nerror=Cannot acquire Qivapi instance.\n");
    std::string zeros;
    for (int i = 0; i < 32; ++i)
        zeros += "30";
    EXPECT_EQ(call("SystemInfo", "getMUID"), "id=1\nresult=0a20" + zeros + "\n");
}

} // namespace
