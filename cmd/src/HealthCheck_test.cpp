#include "hx/cmd/HealthCheck.h"

#include "hx/cmd/ArgsParse.h"
#include "hx/cmd/ToolUtils.h"

#include <hx/test/TestSupport.h>

#include <gtest/gtest.h>

#include <chrono>

namespace hx::cmd {
namespace {

using nlohmann::json;

json mem(int64_t virtualKb, int64_t reservedKb)
{
    return json{{"mem", {{"reserved", reservedKb}, {"virtual", virtualKb}}}};
}

TEST(HealthAlarm, FirstExceededFigureInKeyOrder)
{
    const json figures{{"hx_service", mem(500, 50)}, {"QivapiDaemon", mem(300, 30)}, {"EngineXEVDaemon", {{"mem", nullptr}}}};
    struct Case {
        std::string pname;
        int64_t maxvir;
        int64_t maxres;
        std::string output;
    };
    const Case cases[] = {
        {"", 0, 0, ""},
        {"", 0, 29, "Alarm\nQivapiDaemon reserved memory exceeds 29\n"},      // key order
        {"", 299, 1, "Alarm\nQivapiDaemon virtual memory exceeds 299\n"},     // virtual first
        {"", 500, 50, ""},                                                   // equal: no alarm
        {"", 300, 0, "Alarm\nhx_service virtual memory exceeds 300\n"},
        {"hx_service", 0, 30, "Alarm\nhx_service reserved memory exceeds 30\n"},
        {"hx_serv", 1, 1, ""},                                                // unknown name
        {"EngineXEVDaemon", 1, 1, ""},                                        // null figures
    };
    textOutput = true;
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        const bool ok = checkHealthAlarm(c.pname, c.maxvir, c.maxres, "none", [&] { return figures; });
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << c.pname << c.maxvir << c.maxres;
        EXPECT_EQ(ok, c.output.empty());
    }
    const json big{{"hx_service", mem(5000000000, 0)}};
    testing::internal::CaptureStdout();
    EXPECT_FALSE(checkHealthAlarm("", 4294967296, 0, "", [&] { return big; }));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Alarm\nhx_service virtual memory exceeds 4294967296\n");
    textOutput = false;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(checkHealthAlarm("", 4294967296, 0, "", [&] { return big; }));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\x1b[1m\x1b[31mAlarm\x1b[0;39m\x1b[0;39m\n\x1b[31mhx_service virtual memory exceeds 4294967296\x1b[0;39m\n");
}

class RestartTest : public ::testing::Test {
protected:
    void SetUp() override { saved = toolPrograms(); }
    void TearDown() override { toolPrograms() = saved; }
    ToolPrograms saved;
    hx::test::TempDir dir;
};

TEST_F(RestartTest, WaitsForANewProcess)
{
    if (getuid() != 0) {
        GTEST_SKIP() << "restart_service refuses other users";
    }
    // pgrep answers the pid kept in a file; the fake service writes a new one.
    const std::string pidFile = dir / "pid";
    hx::test::writeFile(pidFile, "100\n");
    hx::test::writeFile(dir / "pgrep", "#!/bin/sh\ncat " + pidFile + "\n", 0700);
    hx::test::writeFile(dir / "service", "#!/bin/sh\necho \"$1 $2\" > " + (dir / "called") + "\necho 200 > " + pidFile + "\n", 0700);
    hx::test::writeFile(dir / "idle", "#!/bin/sh\nexit 0\n", 0700);
    toolPrograms().pgrep = dir / "pgrep";
    toolPrograms().service = dir / "service";
    EXPECT_TRUE(restart_service("halvex", "hx_service", 2));
    EXPECT_EQ(hx::test::readFile(dir / "called"), "halvex restart\n");

    toolPrograms().service = dir / "idle";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(restart_service("halvex", "hx_service", 2));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(1900));
    EXPECT_LT(waited, std::chrono::seconds(20));
    EXPECT_FALSE(restart_service("", "hx_service", 2));
}

} // namespace
} // namespace hx::cmd
