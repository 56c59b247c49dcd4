/*
 * Checks the clean-up before a boot without starting a real program. A plan laid over a temporary
 * folder yields the commands and the pid file paths, a fake runner records each command it is
 * handed, and real files and a link show what gets removed. The kill patterns are tried separately
 * with the C library's regex functions, since the fake runner applies none of them to a command
 * line.
 */
#include "Cleanup.h"

#include "Tivor/ProcessFake/FakeProcessRunner.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <regex.h>
#include <unistd.h>

namespace {

using Tivor::Boot::CleanupPlan;

// The application folder is a fixed path, so the expected patterns can be written out as literals.
// The other paths lie in the temporary folder because the tests create and remove real files
// there.
CleanupPlan planIn(const hx::test::TempDir& dir)
{
    CleanupPlan plan;
    plan.appFolder = "/opt/hx.app/";
    plan.dataFolder = dir / "data/";
    plan.engineRunFolder = dir / "run/qivapi";
    plan.squidConfig = dir / "data/etc/squid.conf";
    plan.squidPid = dir / "data/run/squid.pid";
    return plan;
}

// As pkill -f matches: an extended regular expression searched in the command line.
bool matches(const std::string& pattern, const std::string& commandLine)
{
    regex_t compiled;
    // A pattern that does not compile counts as no match. The rows that expect a match would then
    // fail, so a broken pattern cannot pass unnoticed.
    if (::regcomp(&compiled, pattern.c_str(), REG_EXTENDED | REG_NOSUB) != 0)
        return false;
    const bool found = ::regexec(&compiled, commandLine.c_str(), 0, nullptr, 0) == 0;
    ::regfree(&compiled);
    return found;
}

TEST(Cleanup, RunsTheFirewallAndDaemonCommandsByPathAndRemovesThePidFiles)
{
    hx::test::TempDir dir;
    const CleanupPlan plan = planIn(dir);
    for (const std::string& path : plan.pidFiles()) {
        // Cuts the file name off: ".../data/run/squid.pid" leaves ".../data/run", which must exist
        // before the file can be written.
        hx::test::makeFolders(path.substr(0, path.rfind('/')));
        hx::test::writeFile(path, "123\n");
    }
    Tivor::Process::FakeProcessRunner runner;

    Tivor::Boot::cleanupBeforeBoot(plan, runner);

    const std::string data = dir / "data/";
    // Compared as a whole, so order and number count too. The squid pattern has no "^" because the
    // program's path stands before " -f".
    const std::vector<std::vector<std::string>> expected = {
        {"/usr/sbin/nft", "delete", "table", "inet", "hx_firewall"},
        {"/usr/bin/pkill", "-f", "^/opt/hx\\.app/qivapi/daemon/QivapiDaemon( |$)"},
        {"/usr/bin/pkill", "-f", "^/opt/hx\\.app/xev/EngineXEVDaemon( |$)"},
        {"/usr/bin/pkill", "-f", "^/opt/hx\\.app/bin/Tunneld( |$)"},
        {"/usr/bin/pkill", "-f", " -f " + Tivor::Boot::regexEscaped(data + "etc/squid.conf") + "( |$)"},
    };
    EXPECT_EQ(runner.argvs(), expected);
    for (const auto& call : runner.calls()) {
        EXPECT_EQ(call.command.out.kind, Tivor::Process::Redirect::Kind::Null);
        EXPECT_EQ(call.command.err.kind, Tivor::Process::Redirect::Kind::Null);
    }
    for (const std::string& path : plan.pidFiles())
        EXPECT_FALSE(hx::test::fileExists(path)) << path;
}

TEST(Cleanup, FailuresAreIgnoredAndALinkAtAPidFileGoesWithoutItsTarget)
{
    hx::test::TempDir dir;
    const CleanupPlan plan = planIn(dir);
    hx::test::makeFolders(dir / "data/run");
    hx::test::writeFile(dir / "precious", "keep");
    ASSERT_EQ(::symlink((dir / "precious").c_str(), plan.squidPid.c_str()), 0);
    Tivor::Process::FakeProcessRunner runner;
    // Every command is answered as one that could not even be started.
    runner.answer = [](const Tivor::Process::Command&) {
        Tivor::Process::Result result;
        result.startError = "cannot start";
        return result;
    };

    Tivor::Boot::cleanupBeforeBoot(plan, runner);

    EXPECT_EQ(runner.argvs().size(), 5u) << "a failing step stops none of the next";
    struct stat status {};
    // lstat looks at the link itself. With stat, a link left behind after its target was deleted
    // would also look gone.
    EXPECT_NE(::lstat(plan.squidPid.c_str(), &status), 0);
    EXPECT_EQ(hx::test::readFile(dir / "precious"), "keep");
}

TEST(Cleanup, PatternsMatchOnlyTheirOwnProgram)
{
    hx::test::TempDir dir;
    const auto commands = planIn(dir).commands();
    // Command 0 is the nft call, so 1 is the first pkill and 4 the last; element 2 is the pattern
    // after "-f".
    const std::string engine = commands[1][2];
    const std::string squid = commands[4][2];
    const std::string config = dir / "data/etc/squid.conf";
    struct Row {
        std::string pattern;
        std::string commandLine;
        bool match;
    };
    // "DaemonOld" fails at "( |$)", "hxXapp" at the escaped dot, and the shell's command line at
    // "^".
    const Row rows[] = {
        {engine, "/opt/hx.app/qivapi/daemon/QivapiDaemon", true},
        {engine, "/opt/hx.app/qivapi/daemon/QivapiDaemon -c /x.ini", true},
        {engine, "/opt/hx.app/qivapi/daemon/QivapiDaemonOld", false},
        {engine, "/opt/hxXapp/qivapi/daemon/QivapiDaemon", false},
        {engine, "/bin/sh -c /opt/hx.app/qivapi/daemon/QivapiDaemon", false},
        {squid, "/usr/sbin/squid -f " + config + " -N", true},
        {squid, "/usr/sbin/squid -f " + config, true},
        {squid, "/usr/sbin/squid -f /etc/squid/squid.conf", false},
        {squid, "/usr/sbin/squid -f " + config + ".old", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(matches(row.pattern, row.commandLine), row.match) << row.pattern << " ~ " << row.commandLine;
}

} // namespace
