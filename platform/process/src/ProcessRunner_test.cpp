/*
 * Checks that a failed start comes back inside the Result instead of as an exception, and that
 * code written against the ProcessRunner interface works with the system runner and the fake
 * alike. The same systemName call goes through both, so its return value shows what the runner
 * answered.
 */
#include "Tivor/Process/ProcessRunner.h"

#include "Tivor/ProcessFake/FakeProcessRunner.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Tivor::Process::Clock;
using Tivor::Process::Command;
using Tivor::Process::FakeProcessRunner;
using Tivor::Process::ProcessRunner;
using Tivor::Process::Redirect;
using Tivor::Process::Result;
using Tivor::Process::SystemProcessRunner;

// A module that drives an outside program knows only the interface.
std::string systemName(ProcessRunner& runner)
{
    Command command;
    command.argv = {"/bin/uname", "-s"};
    command.out = Redirect::capture();
    const Result result = runner.run(command, Clock::now() + 10s);
    return result.succeeded() ? result.out : "failed: " + result.startError;
}

TEST(ProcessRunner, RunReportsAStartFailureInTheResult)
{
    Command command;
    command.argv = {"/nonexistent/program"};
    // spawn throws SpawnError here; run() catches it and leaves the other fields at their
    // defaults.
    const Result result = Tivor::Process::run(command);
    EXPECT_EQ(result.startError, "cannot start /nonexistent/program: No such file or directory");
    EXPECT_FALSE(result.exited);
    EXPECT_FALSE(result.succeeded());
}

TEST(ProcessRunner, SystemRunnerRunsTheProgram)
{
    SystemProcessRunner runner;
    // The captured output keeps the newline that uname prints.
    EXPECT_EQ(systemName(runner), "Linux\n");
}

TEST(ProcessRunner, FakeRecordsAndAnswers)
{
    FakeProcessRunner runner;
    // The default answer is a clean exit without output, so this is an empty success and not
    // "failed: ".
    EXPECT_EQ(systemName(runner), "");
    runner.answer = [](const Command& command) {
        Result result;
        result.exited = true;
        result.status = 0;
        // The last argument is "-s", hence "-s answered" below.
        result.out = command.argv.back() + " answered\n";
        return result;
    };
    EXPECT_EQ(systemName(runner), "-s answered\n");
    // The single initializer sets startError; exited is not set, so succeeded() is false.
    runner.answer = [](const Command&) { return Result{"cannot start: fake"}; };
    EXPECT_EQ(systemName(runner), "failed: cannot start: fake");

    const auto calls = runner.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].command.out.kind, Redirect::Kind::Capture);
    // systemName asked for ten seconds from its call, so the recorded deadline still lies ahead.
    EXPECT_GT(calls[2].deadline, Clock::now());
    // The call answered with a start failure is recorded like the other two.
    EXPECT_EQ(runner.argvs(), (std::vector<std::vector<std::string>>(3, {"/bin/uname", "-s"})));
}

} // namespace
