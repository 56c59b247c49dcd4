// The service's frame driven in-process, with the module hooks replaced, to see how failures
// of a stretch end the run.
#include "Tivor/App/ProtectionService.h"

#include "Tivor/Base/Logger.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <Poco/Exception.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace hx::test;

// One data folder for the whole binary: the process resolves its data folder once.
class DataFolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The folder must exist before the variable names it, and the object must outlive every
        // test, because the temporary folder belongs to it.
        _dir = std::make_unique<TempDir>();
        makeDataFolder(_dir->path());
        ::setenv("APP_DATAPATH", _dir->path().c_str(), 1);
    }
    void TearDown() override { _dir.reset(); }

    // Dereferences _dir, so it may be called only between the environment's SetUp and TearDown, a
    // span that covers every test body.
    static std::string path(const std::string& relative) { return _dir->path() + "/" + relative; }

private:
    static std::unique_ptr<TempDir> _dir;
};

std::unique_ptr<TempDir> DataFolderEnvironment::_dir;

// Registration happens during static initialisation, before the tests run. GoogleTest takes
// ownership of the object and deletes it, so it must not be freed here.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new DataFolderEnvironment);

enum class Failure { None, StartThrowsStd, StartThrowsOther, StartReportsFailure, StopThrows };

// Each replaced hook records its call before it fails, so calls shows the order of the hooks even
// when a run is cut short by an exception.
class FramedService : public Tivor::ProtectionService {
public:
    explicit FramedService(Failure failure) : _failure(failure) {}

    std::vector<std::string> calls;

protected:
    int startModules() override
    {
        // The levels a configuration would give, so that the frame's lines can be seen.
        Tivor::Logger::instance().setModulesLogLevel("main:2");
        calls.push_back("start");
        if (_failure == Failure::StartThrowsStd)
            throw std::runtime_error("module failed to start");
        // An int does not derive from std::exception, so there is no what() text that could be
        // logged for it.
        if (_failure == Failure::StartThrowsOther)
            throw 42;
        // StopThrows returns 0 here just as None does, so its run gets past the start and fails
        // only in stopModules().
        return _failure == Failure::StartReportsFailure ? ExitFailure : 0;
    }

    void stopModules() override
    {
        calls.push_back("stop");
        if (_failure == Failure::StopThrows)
            throw Poco::IllegalStateException("module failed to stop");
    }

private:
    Failure _failure;
};

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A termination request already waits, so a run that reaches the wait ends at once.
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGTERM);
        // Blocking has to come before raise(): a blocked SIGTERM stays pending, while an unblocked
        // one would by default end the test program.
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        ::raise(SIGTERM);
        writeFile(DataFolderEnvironment::path("log/crash_list"), "1700000000\n");
        // Emptied so that log() shows the lines of one run and not those of an earlier test.
        writeFile(DataFolderEnvironment::path("log/hx_service.log"), "");
    }

    void TearDown() override
    {
        // Takes a request that no run consumed, so that it cannot leak into the next test.
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGTERM);
        sigset_t pending;
        sigpending(&pending);
        // With nothing pending, sigwait() would block for good, which is the case after a run has
        // consumed the request itself.
        if (sigismember(&pending, SIGTERM)) {
            int signal = 0;
            sigwait(&signals, &signal);
        }
    }

    static int run(FramedService& service)
    {
        std::string name = "hx_service";
        // argv ends with a null pointer that argc does not count. The name is a local string
        // because argv needs writable characters.
        std::vector<char*> argv = {name.data(), nullptr};
        return service.run(1, argv.data());
    }

    static std::string log() { return readFile(DataFolderEnvironment::path("log/hx_service.log")); }
    static bool crashListKept() { return fileExists(DataFolderEnvironment::path("log/crash_list")); }
};

TEST_F(FrameTest, CleanRunRemovesTheCrashList)
{
    FramedService service(Failure::None);
    EXPECT_EQ(run(service), 0);
    EXPECT_EQ(service.calls, (std::vector<std::string>{"start", "stop"}));
    EXPECT_FALSE(crashListKept());
    EXPECT_EQ(log().find("Fatal error"), std::string::npos);
}

TEST_F(FrameTest, FailedStartEndsWith70AndStillStopsTheModules)
{
    struct Case {
        Failure failure;
        const char* logged;
    };
    const Case cases[] = {
        {Failure::StartThrowsStd, "Fatal error: caught unhandled exception - what() = module failed to start"},
        {Failure::StartThrowsOther, "Fatal error: caught unhandled exception ("},
    };
    for (const auto& c : cases) {
        // The fixture has already raised SIGTERM once, but a pending standard signal does not
        // queue, so the first pass still leaves one request. The TearDown below takes it, and the
        // second pass starts afresh.
        SetUp();
        FramedService service(c.failure);
        EXPECT_EQ(run(service), Tivor::ProtectionService::ExitFailure);
        EXPECT_EQ(service.calls, (std::vector<std::string>{"start", "stop"}));
        EXPECT_TRUE(crashListKept());
        EXPECT_NE(log().find(c.logged), std::string::npos) << log();
        TearDown();
    }
}

TEST_F(FrameTest, StartUpReportingFailureEndsWith70)
{
    FramedService service(Failure::StartReportsFailure);
    EXPECT_EQ(run(service), Tivor::ProtectionService::ExitFailure);
    EXPECT_TRUE(crashListKept());
}

TEST_F(FrameTest, FailedShutDownEndsWith70AndKeepsTheCrashList)
{
    FramedService service(Failure::StopThrows);
    EXPECT_EQ(run(service), Tivor::ProtectionService::ExitFailure);
    // A single "stop" shows that the throwing hook is not called a second time.
    EXPECT_EQ(service.calls, (std::vector<std::string>{"start", "stop"}));
    EXPECT_TRUE(crashListKept());
    // Poco's what() gives only the exception's name, "Illegal state". The expected text also holds
    // the message, so the frame has to log the display text of a Poco exception.
    EXPECT_NE(log().find("Fatal error: caught unhandled exception - what() = Illegal state: module failed to stop"),
              std::string::npos)
        << log();
}

} // namespace
