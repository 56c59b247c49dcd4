// The decision manager inside a real hx_service on a provisioned data folder.

#include "hx/test/Installation.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <thread>

namespace {

std::vector<std::string> admErrors(const std::string& log)
{
    // The file layout right-aligns the logger's name in 10 characters.
    std::vector<std::string> found;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find("ERROR [       ADM] ") != std::string::npos)
            found.push_back(line);
    return found;
}

// "id=<n>" and a line feed, nothing else.
bool isIdOnly(const std::string& out)
{
    if (out.rfind("id=", 0) != 0 || out.size() < 5 || out.back() != '\n')
        return false;
    return out.find_first_not_of("0123456789", 3) == out.size() - 1;
}

bool waitForLog(const hx::test::Installation& installation, const std::string& text)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (installation.log().find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// With the shipped tree the manager starts silently; with a catalog that is not a tree it
// says so once and the service runs on. Either way a question nobody asked is refused in the
// log while the client hears success, and SIGTERM ends the service cleanly.
TEST(DecisionsInService, StartsWithOrWithoutATree)
{
    for (const bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "catalog 1 not xml" : "shipped tree");
        hx::test::Installation installation;
        if (broken)
            installation.addCatalog(1, "not xml");
        std::unique_ptr<hx::test::ChildProcess> service = installation.startWithApi();
        ASSERT_TRUE(service);
        const hx::test::ChildResult answer = installation.probe(
            {"call", "ActionDecisionManager", "askUserResponse", "--data", "082a12074558434c554445"});
        ASSERT_TRUE(answer.exited && answer.exitCode == 0) << answer.err;
        EXPECT_TRUE(isIdOnly(answer.out)) << answer.out;
        ASSERT_TRUE(waitForLog(installation, "Invalid context received 42"));
        service->sendSignal(SIGTERM);
        const hx::test::ChildResult ended = service->wait(std::chrono::seconds(30));
        EXPECT_TRUE(ended.exited && ended.exitCode == 0) << ended.err;

        std::vector<std::string> expected;
        for (const std::string& line : admErrors(installation.log()))
            if (line.find("Invalid context received 42") == std::string::npos)
                expected.push_back(line);
        if (broken) {
            ASSERT_EQ(expected.size(), 1u) << testing::PrintToString(expected);
            EXPECT_NE(expected[0].find("Failed to build decision tree"), std::string::npos);
        } else {
            EXPECT_TRUE(expected.empty()) << testing::PrintToString(expected);
        }
    }
}

} // namespace
