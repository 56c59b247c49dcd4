// The lines of squid.conf that the manager owns, edited on fixture files with the proxy's
// commands recorded instead of run.

#include "Tivor/URLInterceptManagers/SquidManager.h"

#include "Tivor/Base/Logger.h"
#include "Tivor/AutoDiag/AutoDiagnostics.h"
#include "Tivor/ChildsWatcher/ChildsWatcher.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/ProcessFake/FakeProcessRunner.h"

#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {

using Tivor::Configuration::ConfigurationManager;
using Tivor::Configuration::IConfigurationManager;
using Tivor::URLInterceptManagers::SquidManager;
using Argv = std::vector<std::vector<std::string>>;

// Stands in for the process lookup: it reports the asked pid itself and keeps the names it was
// asked for, so a test can tell how often the helpers were looked up.
class CountingWatcher : public Tivor::AbstractChildsWatcher {
public:
    int getChildPids(int pid, Tivor::PIDVec& out, const std::string& name) override
    {
        names.push_back(name);
        out.push_back(pid);
        return 0;
    }
    std::vector<std::string> names;
};

// Holds one transparent line for each protocol, a plain http_port line that port lookups must
// skip, and a white list equal to the default of make(). The missing final line feed shows whether
// the file was rewritten.
const std::string Template = "http_port 127.0.0.1:3128 transparent\n"
                             "https_port 127.0.0.1:3129 transparent ssl-bump\n"
                             "http_port 127.0.0.1:3130\n"
                             "acl whitelist dstdomain .tivor.example\n"
                             "http_access allow whitelist\n"
                             "http_access allow all";

// Each test builds its manager as a local through make(). The manager keeps references to these
// members, so they have to outlive it, and diagnostics comes after configuration because it is
// built from it.
class SquidManagerEdits : public ::testing::Test {
protected:
    SquidManagerEdits() : diagnostics(configuration, Tivor::Logger::instance()) {}

    // The list and the file are put in place first, because the constructor reads both. With the
    // default list and Template nothing differs, so construction leaves the file alone.
    std::unique_ptr<SquidManager> make(const std::string& text, std::vector<std::string> whiteList = {"tivor.example"},
                                       std::chrono::milliseconds pause = std::chrono::milliseconds(0))
    {
        configuration.setStringList(IConfigurationManager::PROFILE_DEFAULT,
                                    Tivor::Configuration::engine_url_product_white_list, whiteList, true, false);
        hx::test::writeFile(conf(), text, 0644);
        SquidManager::Settings settings;
        settings.program = "/opt/squid/sbin/squid";
        settings.configuration = conf();
        settings.pidFile = dir / "squid.pid";
        settings.environment = {"PATH=/usr/bin"};
        settings.startupGrace = std::chrono::milliseconds(0);
        settings.stopGrace = std::chrono::milliseconds(0);
        // With a pause of zero each edit's reread is over before the next edit comes, so none are
        // merged. The merging test passes a real pause.
        settings.reconfigurePause = pause;
        return std::make_unique<SquidManager>(configuration, diagnostics, watcher, runner, settings);
    }

    std::string conf() const { return dir / "squid.conf"; }
    std::string file() const { return hx::test::readFile(conf()); }
    // The two commands one successful reread runs, in order: the check of the file, then the
    // request to take it.
    Argv applied() const
    {
        return {{"/opt/squid/sbin/squid", "-f", conf(), "-k", "parse"},
                {"/opt/squid/sbin/squid", "-f", conf(), "-k", "reconfigure"}};
    }

    hx::test::TempDir dir;
    ConfigurationManager configuration{Tivor::SecretStore::instance()};
    Tivor::AutoDiagnostics diagnostics;
    CountingWatcher watcher;
    Tivor::Process::FakeProcessRunner runner;
    hx::test::LogCapture log{"squid"};
};

TEST_F(SquidManagerEdits, TheWhiteListIsWrittenAtConstructionAndReappliedOnItsKeyAlone)
{
    // Two names that differ from the one in Template, so construction has to rewrite the line.
    auto manager = make(Template, {"a.example", "b.example"});
    EXPECT_EQ(file(), "http_port 127.0.0.1:3128 transparent\n"
                      "https_port 127.0.0.1:3129 transparent ssl-bump\n"
                      "http_port 127.0.0.1:3130\n"
                      "acl whitelist dstdomain .a.example .b.example\n"
                      "http_access allow whitelist\n"
                      "http_access allow all\n")
        << "the last line gains its line feed";
    EXPECT_TRUE(runner.argvs().empty()) << "construction does not ask the proxy to reread";
    EXPECT_TRUE(log.contains("INFO Configuring squid acl whitelist dstdomain: old: .tivor.example new: .a.example .b.example"));

    // The same list again changes nothing; another key is ignored.
    log.clear();
    configuration.setStringList(IConfigurationManager::PROFILE_DEFAULT,
                                Tivor::Configuration::engine_url_product_white_list, {"a.example", "b.example"}, true,
                                false);
    // Calling the handler directly sends a list equal to the line in the file down the path of the
    // key, whether or not the setter raised an event.
    manager->onConfigChanged(nullptr, Tivor::Configuration::engine_url_product_white_list);
    EXPECT_TRUE(log.contains("DEBUG white list not changed"));
    manager->onConfigChanged(nullptr, "proxy.host");
    EXPECT_TRUE(runner.argvs().empty());

    // No direct call here: the change has to arrive through the subscription the constructor made.
    // The log line is awaited because it comes after both commands.
    configuration.setStringList(IConfigurationManager::PROFILE_DEFAULT,
                                Tivor::Configuration::engine_url_product_white_list, {"c.example"}, true, false);
    EXPECT_TRUE(log.waitFor("INFO Squid reconfigured"));
    EXPECT_NE(file().find("\nacl whitelist dstdomain .c.example\n"), std::string::npos);
    EXPECT_EQ(runner.argvs(), applied());
    EXPECT_EQ(watcher.names, std::vector<std::string>{"acl_helper"}) << "helpers stay untrusted after a reread";
    // Both commands must run with the environment from the settings and with their output
    // discarded.
    for (const auto& call : runner.calls()) {
        EXPECT_EQ(call.command.environment, std::vector<std::string>{"PATH=/usr/bin"});
        EXPECT_EQ(call.command.out.kind, Tivor::Process::Redirect::Kind::Null);
        EXPECT_EQ(call.command.err.kind, Tivor::Process::Redirect::Kind::Null);
    }
}

// A value that is not what its directive takes would add lines of its own (another helper,
// "http_access allow all"): it is refused whole, the lines and the file stay as they were.
TEST_F(SquidManagerEdits, ValuesThatWouldAddDirectivesAreRefusedAndChangeNothing)
{
    // Holds a line for each of the three edits tested below, and its white list matches the
    // default, so the file must still equal this text after construction.
    const std::string text = Template + "\ntcp_outgoing_address 10.0.0.1\ndebug_options ALL,1\n";
    auto manager = make(text);
    ASSERT_EQ(file(), text);

    // One refused edit for each row: a label for failures, the edit, which must return false, and
    // the error it must log. The row with a NUL passes the length 11 so that the zero byte and the
    // x behind it are part of the string.
    struct Row {
        const char* what;
        std::function<bool()> edit;
        const char* logged;
    };
    // A change of the list's key applies it at once; the direct call is the constructor's road.
    const std::vector<Row> rows{
        {"white-list entry with blanks",
         [&] {
             // The first entry is a good one. It must not reach the file either, since a list with
             // one bad entry is refused whole.
             configuration.setStringList(IConfigurationManager::PROFILE_DEFAULT,
                                         Tivor::Configuration::engine_url_product_white_list,
                                         {"a.example", "x.example http_access allow all"}, true, false);
             return manager->setProductWhiteList(true);
         },
         "ERROR Refusing white-list domain: x.example http_access allow all"},
        {"white-list entry with a line break",
         [&] {
             // The good first part and the bad second part are separate entries by the time the
             // manager reads the list, so the message names the second alone.
             configuration.setStringList(IConfigurationManager::PROFILE_DEFAULT,
                                         Tivor::Configuration::engine_url_product_white_list,
                                         {"a.example\nhttp_access allow all"}, true, false);
             return manager->setProductWhiteList(true);
         },
         // The list keeps each line as an entry of its own.
         "ERROR Refusing white-list domain: http_access allow all"},
        {"outgoing address with a directive",
         [&] { return manager->setOutgoingAddress("127.0.0.2\nhttp_access allow all", true); },
         "ERROR Refusing outgoing address"},
        {"outgoing host name", [&] { return manager->setOutgoingAddress("proxy.example", true); },
         "ERROR Refusing outgoing address"},
        {"outgoing address with a NUL", [&] { return manager->setOutgoingAddress(std::string("127.0.0.2\0x", 11), true); },
         "ERROR Refusing outgoing address"},
        {"debug options with a line break", [&] { return manager->setDebugOptions("ALL,1\nhttp_access allow all"); },
         "ERROR Refusing debug options"},
        {"debug options with a quote", [&] { return manager->setDebugOptions("ALL,\"1\""); },
         "ERROR Refusing debug options"},
    };
    for (const Row& row : rows) {
        // Cleared for each row, so the expected error cannot come from an earlier one.
        log.clear();
        EXPECT_FALSE(row.edit()) << row.what;
        EXPECT_TRUE(log.contains(row.logged)) << row.what << "\n" << ::testing::PrintToString(log.lines());
        EXPECT_EQ(file(), text) << row.what;
        // A later accepted edit writes the lines as they were, so nothing refused stayed in memory.
        EXPECT_TRUE(manager->setOutgoingAddress("10.0.0.1", false));
        EXPECT_EQ(file(), text) << row.what;
    }
    // No row got as far as a command, and the accepted edits in the loop asked for no reread.
    EXPECT_TRUE(runner.argvs().empty());
}

TEST_F(SquidManagerEdits, PortsAreTheFirstAllDigitTokenOfTheTransparentLine)
{
    struct Row {
        const char* text;
        int http; // -1: the lookup throws
        int https;
    };
    // Row two skips the line that is not transparent. In row three a leading blank and the word
    // "trans" rule out the first two lines, which leaves 9. In row four the colon separates like a
    // blank and gives 80, while "localhost:x" has no number, so the https lookup throws.
    const std::vector<Row> rows{
        {"http_port 127.0.0.1:3128 transparent\nhttps_port 3129 transparent\n", 3128, 3129},
        {"http_port 127.0.0.1:3130\nhttp_port 127.0.0.1:3128 transparent\n", 3128, -1},
        {" http_port 3128 transparent\nhttp_port 1 trans\nhttp_port 9 transparent\n", 9, -1},
        {"http_port:80 transparent\nhttps_port localhost:x transparent\n", 80, -1},
        {"https_porttransparent\n", -1, -1},
        {"", -1, -1},
    };
    for (const Row& row : rows) {
        // The manager of the previous row is gone by now, so the same file can be written anew.
        // These texts have no white-list line, so construction logs an error and leaves them as
        // they are.
        auto manager = make(row.text);
        if (row.http < 0)
            EXPECT_THROW(
                {
                    try {
                        manager->getHttpPort();
                    } catch (const std::runtime_error& e) {
                        EXPECT_STREQ(e.what(), "Failed to retrieve http port");
                        // Thrown on so that the surrounding check still sees the exception after
                        // its text has been compared.
                        throw;
                    }
                },
                std::runtime_error)
                << row.text;
        else
            EXPECT_EQ(manager->getHttpPort(), row.http) << row.text;
        if (row.https < 0)
            EXPECT_THROW(manager->getHttpsPort(), std::runtime_error) << row.text;
        else
            EXPECT_EQ(manager->getHttpsPort(), row.https) << row.text;
    }
}

TEST_F(SquidManagerEdits, SetPortReplacesEveryOccurrenceOfTheOldPortInItsLineAndReapplies)
{
    // The old port stands twice in the first line, as the port and within the name, and both
    // change. The second line has the same number but is not transparent, so it stays.
    auto manager = make("http_port 127.0.0.1:3128 transparent name=p3128\nhttp_port 127.0.0.1:3128\n");
    EXPECT_TRUE(manager->setHttpPort(4000));
    EXPECT_EQ(file(), "http_port 127.0.0.1:4000 transparent name=p4000\nhttp_port 127.0.0.1:3128\n");
    EXPECT_TRUE(log.contains("INFO Configuring squid http_port: port_old:3128 port_new:4000"));
    EXPECT_EQ(runner.argvs(), applied());
    EXPECT_EQ(manager->getHttpPort(), 4000);

    // There is no https line to edit: the call returns false before any write, and the count of
    // commands stays at the two from the first edit.
    EXPECT_FALSE(manager->setHttpsPort(4001));
    EXPECT_TRUE(log.contains("ERROR Failed to set new port:4001 for target:https_port"));
    EXPECT_EQ(runner.argvs().size(), 2u);
}

TEST_F(SquidManagerEdits, TheOutgoingAddressLineIsReplacedAppendedOrOnlyTheFirstRemoved)
{
    // Three lines name the keyword, but the one with the leading blank does not begin with it, so
    // lookups pass over it and it survives each step below.
    auto manager = make("a\ntcp_outgoing_address 10.0.0.1\n tcp_outgoing_address 10.0.0.9\ntcp_outgoing_address 10.0.0.2\n");
    EXPECT_TRUE(manager->setOutgoingAddress("", false));
    EXPECT_EQ(file(), "a\n tcp_outgoing_address 10.0.0.9\ntcp_outgoing_address 10.0.0.2\n") << "the first only";
    EXPECT_TRUE(manager->setOutgoingAddress("::1", false));
    EXPECT_EQ(file(), "a\n tcp_outgoing_address 10.0.0.9\ntcp_outgoing_address ::1\n")
        << "a leading blank makes a line not begin with the keyword";
    // The first call removes the ::1 line; the second finds none and just logs that.
    EXPECT_TRUE(manager->setOutgoingAddress("", false));
    EXPECT_TRUE(manager->setOutgoingAddress("", false));
    EXPECT_TRUE(log.contains("TRACE Tried disabling tcp_outgoing_address, but it's already disabled"));
    // No line begins with the keyword any more, so the new one is appended at the end.
    EXPECT_TRUE(manager->setOutgoingAddress("127.0.0.2", false));
    EXPECT_EQ(file(), "a\n tcp_outgoing_address 10.0.0.9\ntcp_outgoing_address 127.0.0.2\n");
    EXPECT_TRUE(runner.argvs().empty());

    // The proxy's refusal does not undo the edit: the next good reread applies it.
    runner.answer = [](const Tivor::Process::Command&) {
        Tivor::Process::Result result;
        result.exited = true;
        result.status = 1;
        return result;
    };
    // The edit returns true although the parse command fails: the line was accepted and written,
    // and the failure shows in the log.
    EXPECT_TRUE(manager->setOutgoingAddress("127.0.0.3", true));
    EXPECT_TRUE(log.contains("ERROR Squid reconfiguration failed, config file is invalid"));
    EXPECT_NE(file().find("tcp_outgoing_address 127.0.0.3\n"), std::string::npos);
    // With no pause this request runs at once instead of joining another, so it returns the real
    // result of the reread.
    EXPECT_EQ(manager->reconfigure(conf()), SquidManager::InvalidConfiguration);

    int calls = 0;
    runner.answer = [&](const Tivor::Process::Command&) {
        Tivor::Process::Result result;
        result.exited = true;
        // The first command, the parse, succeeds and the second, the reconfigure, fails. That
        // separates LaunchFailed from the invalid file tested above.
        result.status = calls++ == 0 ? 0 : 1;
        return result;
    };
    EXPECT_EQ(manager->reconfigure(conf()), SquidManager::LaunchFailed);
    EXPECT_TRUE(log.contains("ERROR Squid failed to reconfigurate"));
}

// Edits one right after the other: the first rereads the file at once; those that come while
// it is under way or within the pause after it return at once, and one more reread after the
// pause takes them all.
TEST_F(SquidManagerEdits, EditsInQuickSuccessionAreTakenByOneMoreReread)
{
    // Long enough to tell waiting from not waiting. The first reread returns after about one
    // second, the quiet time runs to about two, and the second reread is announced at about three.
    constexpr auto Pause = std::chrono::milliseconds(1000);
    auto manager = make(Template, {"tivor.example"}, Pause);
    // Counts the requests sent to the proxy, that is, when a reread begins.
    const auto rereads = [&] {
        size_t count = 0;
        for (const auto& argv : runner.argvs())
            count += argv.back() == "reconfigure" ? 1 : 0;
        return count;
    };
    // Counts the finished rereads: this line is logged after the pause that follows the command.
    const auto announced = [&] {
        size_t count = 0;
        for (const std::string& line : log.lines())
            count += line.find("INFO Squid reconfigured") != std::string::npos ? 1 : 0;
        return count;
    };
    // One more edit from another thread while the first reread is under way.
    std::thread during;
    // Limits the extra edit to the first reread. Assigning to a thread object that has not been
    // joined yet would end the program.
    bool started = false;
    runner.answer = [&](const Tivor::Process::Command& command) {
        // The edit needs the manager's mutex, which is held while this command runs, so it gets
        // its own thread and completes once the command has returned.
        if (command.argv.back() == "reconfigure" && !std::exchange(started, true))
            during = std::thread([&] { EXPECT_TRUE(manager->setDebugOptions("ALL,1")); });
        Tivor::Process::Result result;
        result.exited = true;
        result.status = 0;
        return result;
    };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(manager->setOutgoingAddress("127.0.0.2", true));
    // The first edit runs the reread itself and sleeps through the pause within it.
    EXPECT_GE(std::chrono::steady_clock::now() - start, Pause) << "the first edit waits for its reread";
    const auto later = std::chrono::steady_clock::now();
    EXPECT_TRUE(manager->setOutgoingAddress("127.0.0.3", true));
    EXPECT_TRUE(manager->setOutgoingAddress("127.0.0.4", true));
    EXPECT_LT(std::chrono::steady_clock::now() - later, Pause) << "a later edit waited out the pause";
    // Makes sure the edit from the other thread has been written and has joined before the counts
    // are compared.
    during.join();
    EXPECT_EQ(rereads(), 1u);
    // The second reread runs on the manager's own thread after the quiet time, so the test has to
    // wait for it.
    ASSERT_TRUE(hx::test::eventually([&] { return announced() == 2; }, std::chrono::seconds(10)));
    EXPECT_EQ(rereads(), 2u);
    // Four edits' worth of work came down to two pairs of commands; the joined edits did not even
    // run a parse of their own.
    EXPECT_EQ(runner.argvs(), (Argv{applied()[0], applied()[1], applied()[0], applied()[1]}));
    // The last address wins, and the option set from the other thread is in the same file, so the
    // one later reread covers all the joined edits.
    EXPECT_NE(file().find("tcp_outgoing_address 127.0.0.4\n"), std::string::npos);
    EXPECT_NE(file().find("debug_options ALL,1\n"), std::string::npos);
}

TEST_F(SquidManagerEdits, DebugOptionsReplaceEveryLineNamingThem)
{
    // The keyword counts anywhere in a line, so the commented line goes too, and one new line
    // takes the place of both.
    auto manager = make("# debug_options ALL,9\nx\ndebug_options ALL,1 33,2\n");
    EXPECT_TRUE(manager->setDebugOptions("ALL,1 28,3"));
    EXPECT_EQ(file(), "x\ndebug_options ALL,1 28,3\n");
    EXPECT_TRUE(manager->setDebugOptions(""));
    EXPECT_EQ(file(), "x\n");
    // Two edits with two commands each: clearing the options is applied like setting them.
    EXPECT_EQ(runner.argvs().size(), 4u);
}

TEST_F(SquidManagerEdits, AFileThatCannotBeWrittenFailsTheEditAndTheOldOneStays)
{
    auto manager = make(Template);
    const std::string before = file();
    // Nobody may replace it: the folder itself is gone.
    hx::test::TempDir other;
    SquidManager::Settings settings;
    settings.program = "/opt/squid/sbin/squid";
    settings.configuration = other / "missing/squid.conf";
    settings.reconfigurePause = std::chrono::milliseconds(0);
    // Its file cannot be opened, so it starts with no lines and finds no white-list line to edit.
    // It shares the runner with the first manager, so a command from either would show.
    SquidManager orphan(configuration, diagnostics, watcher, runner, settings);
    EXPECT_TRUE(log.contains("ERROR Failed to set whitelist: .tivor.example for target:acl whitelist dstdomain"));
    // The write fails before the proxy is asked, which is why no command is recorded although a
    // reread was wanted.
    EXPECT_EQ(orphan.reconfigure(true), -1);
    EXPECT_TRUE(log.contains("ERROR Caught exception, waht:"));
    EXPECT_TRUE(runner.argvs().empty());
    EXPECT_EQ(file(), before);
}

// Without a start there is no watchdog to join and no pid to shut down, so stop() can be called
// again and again. The status still reads as a failed start.
TEST_F(SquidManagerEdits, StopOfAManagerThatNeverStartedRunsNothing)
{
    auto manager = make(Template);
    EXPECT_TRUE(manager->stop());
    EXPECT_TRUE(manager->stop());
    EXPECT_TRUE(runner.argvs().empty());
    Tivor::ModuleStatus status;
    EXPECT_TRUE(manager->getStatus(status));
    EXPECT_FALSE(status.status);
    EXPECT_EQ(status.message, "Failed to start Squid");
}

// The proxy user is checked first; no proxy is started without it.
TEST_F(SquidManagerEdits, AStartWithoutTheProxyUserOrAValidFileLaunchesNothing)
{
    auto manager = make(Template);
    runner.answer = [](const Tivor::Process::Command& command) {
        Tivor::Process::Result result;
        result.exited = true;
        // The user lookup alone fails; the other commands would succeed, so anything beyond the
        // lookup would show up among the recorded commands.
        result.status = command.argv[0] == "/usr/bin/id" ? 1 : 0;
        return result;
    };
    manager->start();
    EXPECT_TRUE(log.waitFor("ERROR Stop trying to launch SquidDaemon (3 unsuccessful attempts)"));
    // One attempt by start() and three by the watchdog.
    EXPECT_EQ(log.count("ERROR Unable to find (SquidProxy) user for squid"), 4u);
    for (const auto& argv : runner.argvs())
        EXPECT_EQ(argv, (std::vector<std::string>{"/usr/bin/id", "-u", "SquidProxy"}));
    // The watchdog has given up and cleared the running flag, so stop() just joins it.
    EXPECT_TRUE(manager->stop());

    log.clear();
    runner.answer = [](const Tivor::Process::Command& command) {
        Tivor::Process::Result result;
        result.exited = true;
        // Now the user is found and the parse fails, which takes the launch one step further.
        result.status = command.argv.back() == "parse" ? 1 : 0;
        return result;
    };
    // A manager that gave up can be started again and gets the full number of attempts anew.
    manager->start();
    EXPECT_TRUE(log.waitFor("ERROR Stop trying to launch SquidDaemon (3 unsuccessful attempts)"));
    EXPECT_EQ(log.count("ERROR Squid config file is invalid or corrupted"), 4u);
    // This text is logged right before the spawn, so a count of zero shows that no attempt got
    // that far.
    EXPECT_EQ(log.count("Starting squid at"), 0u);
    // Ends the manager without a stop() call; its destructor joins the watchdog that gave up.
    manager.reset();
}

} // namespace
