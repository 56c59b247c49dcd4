#include "hx/test/Installation.h"
#include "hx/test/TestSupport.h"

#include "service_api/service_api.pb.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

using namespace hx::test;
using namespace std::chrono_literals;

// A real service scans a tree through the Scan routes; its ids come from the report database.
TEST(ScanEndToEnd, StartedScanRunsToItsEndAndLeavesTheList)
{
    Installation installation;
    installation.configure("all:2");
    TempDir tree;
    for (int i = 0; i < 5; ++i) {
        writeFile(tree / ("f" + std::to_string(i)), "data");
    }
    std::unique_ptr<ChildProcess> service = installation.startWithApi();
    ASSERT_TRUE(service);

    Tivor::ServiceAPI::MsgArgsScanConfig start;
    start.mutable_configuration()->add_scanpaths(tree.path());
    start.mutable_configuration()->set_scantype(Tivor::ServiceAPI::SCAN_TYPE_CUSTOM);
    ChildResult result = installation.probe({"call", "Scan", "start", "--data", toHex(start.SerializeAsString())});
    EXPECT_NE(result.out.find("result=0801\n"), std::string::npos) << result.out << result.err;
    ASSERT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"), "Job deleted, jobs remaining: 0", 60s));

    result = installation.probe({"call", "Scan", "list"});
    EXPECT_NE(result.out.find("result=\n"), std::string::npos) << result.out << result.err;
    result = installation.probe({"call", "Scan", "state", "--data", "0801"});
    EXPECT_NE(result.out.find("result=0800\n"), std::string::npos) << result.out << result.err;
    result = installation.probe({"call", "Scan", "config", "--data", "0801"});
    EXPECT_NE(result.out.find("error=Scan does not exist"), std::string::npos) << result.out << result.err;

    stopService(service);
    const std::string log = installation.log();
    for (const char* line : {"Started scan #1", "Notifying progress (scan #1): 5 out of 5",
                             "Notifying state changed for scan #1 , state: 3", "Ended scan manager monitoring"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
}

} // namespace
