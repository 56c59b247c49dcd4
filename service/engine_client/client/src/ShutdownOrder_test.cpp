// The engine client's singletons end well whatever order a process made them in, and a process
// that leaves the verdict cache's worker running still exits cleanly.
#include "Tivor/Process/Environment.h"
#include "Tivor/Process/ProcessRunner.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>

namespace {

TEST(ShutdownOrder, TheProcessEndsCleanlyWhateverItMadeFirst)
{
    for (const char* mode : {"pool-first", "proxy-running"}) {
        SCOPED_TRACE(mode);
        hx::test::TempDir data;
        ASSERT_EQ(::mkdir((data / "etc").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((data / "log").c_str(), 0700), 0);
        Tivor::Process::Command command;
        command.argv = {HX_EXIT_PROBE, mode};
        command.environment = Tivor::Process::currentEnvironment();
        command.environment.push_back("APP_DATAPATH=" + data.path());
        command.out = Tivor::Process::Redirect::capture();
        command.err = Tivor::Process::Redirect::capture();
        const Tivor::Process::Result result =
            Tivor::Process::run(command, std::chrono::steady_clock::now() + std::chrono::seconds(60));
        EXPECT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("Assertion"), std::string::npos) << result.err;
    }
}

} // namespace
