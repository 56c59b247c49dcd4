/*
 * Tests AutoDiagnostics from outside and through AutoDiagnosticsPeer, which swaps in a fake halt
 * command, a local web address and other timings. The fixture builds a new configuration and
 * object for each test, while the data folder is shared by the process. Work on the actor's thread
 * is observed through posted notifications, captured log lines and the file the fake command
 * writes. Since the actor takes commands in order, a logged marker command proves that the earlier
 * ones are done. Two tests run their real body in a child process, because they raise signals or
 * mount volumes.
 */
#include "Tivor/Notify/AdvancedObserver.h"
#include "Tivor/AutoDiag/AutoDiagnostics.h"
#include "AutoDiagnosticsPeer.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Base/Logger.h"
#include "Tivor/Notify/Notifications.h"
#include "Tivor/Base/SecretStore.h"

#include "hx/test/LocalHttpServer.h"
#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"

#include <Poco/Delegate.h>
#include <Poco/NotificationCenter.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace Tivor;
using Configuration::ConfigurationManager;
constexpr auto P0 = Configuration::IConfigurationManager::PROFILE_DEFAULT;
using namespace std::chrono_literals;

// One data and application folder for the whole process: the path helper resolves them once.
class Folders : public ::testing::Environment {
public:
    // Created on first use, so it is ready whichever of the environment and the tests asks first.
    static hx::test::TempDir& dir()
    {
        static hx::test::TempDir folder;
        return folder;
    }
    // Runs before the first test, so the variables are set before a fixture can make the path
    // helper look at them.
    void SetUp() override
    {
        hx::test::makeDataFolder(dir() / "data");
        hx::test::makeFolders(dir() / "app/share");
        ::setenv("APP_DATAPATH", (dir() / "data").c_str(), 1);
        ::setenv("APP_PATH", (dir() / "app").c_str(), 1);
        Logger::instance().initWithLogFile(dir() / "data/log/hx_service.log");
    }
};
// Registered during static initialization, before the tests run. GoogleTest takes ownership of the
// object.
const auto* const folders = ::testing::AddGlobalTestEnvironment(new Folders);

// Everything posted on the default notification centre while it lives.
class Posted {
public:
    Posted()
    {
        Poco::NotificationCenter::defaultCenter().addObserver(AdvancedObserver<Posted, NtfBase>(*this, &Posted::onNotification));
    }
    // Removal compares observers for equality, so one built again from the same object and method
    // finds the one added above. Without it the centre would call a dead object.
    ~Posted()
    {
        Poco::NotificationCenter::defaultCenter().removeObserver(AdvancedObserver<Posted, NtfBase>(*this, &Posted::onNotification));
    }

    // Called on the thread that posts, which may be the test's or the actor's. It takes over one
    // reference and keeps the notification alive in _seen.
    void onNotification(NtfBase* notification)
    {
        const Poco::AutoPtr<NtfBase> held(notification);
        std::lock_guard<std::mutex> lock(_mutex);
        _seen.push_back(held);
        // Runs inside the post, so the hook sees the state of the world at that moment. It runs
        // under _mutex and so must not call of(), waitFor() or onEach().
        if (_hook)
            _hook(*notification);
        _changed.notify_all();
    }

    // The notifications of one type posted so far.
    template <class T>
    std::vector<Poco::AutoPtr<T>> of()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        std::vector<Poco::AutoPtr<T>> found;
        for (auto& n : _seen) {
            // A derived type matches too, so of<NtfBase>() counts everything. The true makes the
            // new pointer take its own reference, as _seen keeps its one.
            if (auto* cast = dynamic_cast<T*>(n.get()))
                found.emplace_back(cast, true);
        }
        return found;
    }

    // Returns true once at least count notifications of the type have been seen, counting those
    // from before the call, and false after the timeout.
    template <class T>
    bool waitFor(size_t count, std::chrono::milliseconds timeout = 5s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (of<T>().size() < count) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::unique_lock<std::mutex> lock(_mutex);
            // A notification posted between the count and this wait is not signalled again, so the
            // wait is cut to 20 ms and the count repeated.
            _changed.wait_for(lock, 20ms);
        }
        return true;
    }

    // Replaces any earlier hook; an empty function switches it off.
    void onEach(std::function<void(NtfBase&)> hook)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _hook = std::move(hook);
    }

private:
    // Guards _seen and _hook, which the test and the posting threads share.
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<Poco::AutoPtr<NtfBase>> _seen;
    std::function<void(NtfBase&)> _hook;
};

// The members are destroyed in reverse order, so diagnostics goes before config, from which it
// still has to unsubscribe, and config goes before secrets.
class AutoDiagnosticsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        secrets = std::make_unique<SecretStore>(Folders::dir() / "data/etc/hx_secrets.json");
        config = std::make_unique<ConfigurationManager>(*secrets);
        // The configuration file lies in the test's own folder, so settings don't carry over from
        // one test to the next.
        config->setConfigPath(dir / "hx_service.conf");
        diagnostics = std::make_unique<AutoDiagnostics>(*config, Tivor::Logger::instance());
        // Never the real halt: a script that records its arguments.
        fake = dir / "fake-shutdown";
        // The script appends its arguments to a file named after itself, with ".record" added. A
        // halt thus leaves the line "-h now", and a second one would leave a second line.
        hx::test::writeFile(fake, "#!/bin/sh\necho \"$@\" >> \"$0.record\"\n", 0700);
        AutoDiagnosticsPeer::setShutdownCommand(*diagnostics, {fake, "-h", "now"});
        AutoDiagnosticsPeer::setReadyDelay(*diagnostics, 100);
        AutoDiagnosticsPeer::setConnectivityUrl(*diagnostics, server.url());
        // Asked from the actor's thread while the test changes the answer, hence the atomic flag.
        diagnostics->setActiveScanCheck([this] { return activeScan.load(); });
    }
    void TearDown() override
    {
        // Ends the actor before the members it uses are destroyed; harmless for a test that never
        // started it or already stopped it.
        diagnostics->stop();
    }

    // An empty string means the fake command has not run.
    std::string recorded() const
    {
        return hx::test::fileExists(fake + ".record") ? hx::test::readFile(fake + ".record") : std::string();
    }
    bool waitRecorded(const std::string& text, std::chrono::milliseconds timeout = 5s) const
    {
        return hx::test::waitForTextInFile(fake + ".record", text, timeout);
    }
    // Checks first that the fake command is in place. On a mismatch the helper returns before
    // start(), so no real halt can follow.
    void startWithFake()
    {
        ASSERT_EQ(AutoDiagnosticsPeer::shutdownCommand(*diagnostics), (std::vector<std::string>{fake, "-h", "now"}));
        diagnostics->start();
        ASSERT_TRUE(diagnostics->isRunning());
    }

    hx::test::TempDir dir;
    hx::test::LocalHttpServer server;
    std::unique_ptr<SecretStore> secrets;
    std::unique_ptr<ConfigurationManager> config;
    std::unique_ptr<AutoDiagnostics> diagnostics;
    std::string fake;
    // What the service's scan manager would answer.
    std::atomic<bool> activeScan{false};
};

struct Module {
    std::string message;
    ModuleStatusError code = 0;
    bool result = true;
    int calls = 0;
    bool fullStatus(ModuleStatus& status)
    {
        ++calls;
        status.status = true;
        status.message = message;
        status.error = code;
        return result;
    }
    // Leaves message and error alone, so a test can see what the record held before the call.
    bool onlyState(ModuleStatus& status)
    {
        ++calls;
        status.status = true;
        return result;
    }
};

// Registering a name twice keeps the first callback, and registering a null one leaves the name
// unknown. For an unknown name the caller's record is not touched.
TEST_F(AutoDiagnosticsTest, RegistryKeepsTheFirstRecordAndAnswersUnknownNames)
{
    // This callback returns false, yet the lookup must still succeed: the result tells whether the
    // module is known, not what its callback returned.
    Module first{"first", 0, false};
    Module second{"second", 0};
    diagnostics->registerModule("Squid", StatusCallback_t::make<Module, &Module::fullStatus>(&first));
    diagnostics->registerModule("Squid", StatusCallback_t::make<Module, &Module::fullStatus>(&second));
    diagnostics->registerModule("FPModule", nullptr);

    ModuleStatus status;
    EXPECT_TRUE(diagnostics->getModuleStatus("Squid", status)) << "true even when the callback says false";
    EXPECT_EQ(status.message, "first");
    EXPECT_EQ(second.calls, 0);

    ModuleStatus untouched;
    untouched.message = "keep";
    EXPECT_FALSE(diagnostics->getModuleStatus("FPModule", untouched));
    EXPECT_FALSE(diagnostics->getModuleStatus("VPNModule", untouched));
    EXPECT_EQ(untouched.message, "keep");
}

// The second module sets only its state, so text or a code left over from the first would show up
// in its record.
TEST_F(AutoDiagnosticsTest, EveryModuleGetsAFreshStatusRecord)
{
    std::map<std::string, ModuleStatus> statuses;
    diagnostics->getModulesStatus(statuses);
    EXPECT_TRUE(statuses.empty());

    Module full{"proxy restarted", 0x40000008};
    Module partial;
    diagnostics->registerModule("A_first", StatusCallback_t::make<Module, &Module::fullStatus>(&full));
    diagnostics->registerModule("B_second", StatusCallback_t::make<Module, &Module::onlyState>(&partial));
    diagnostics->getModulesStatus(statuses);
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses["A_first"].message, "proxy restarted");
    EXPECT_EQ(statuses["A_first"].error, 0x40000008);
    EXPECT_TRUE(statuses["B_second"].status);
    EXPECT_EQ(statuses["B_second"].message, "");
    // 0x40000000 is MODULE_STATUS_FAILURE, the default of a new ModuleStatus, which onlyState()
    // didn't change.
    EXPECT_EQ(statuses["B_second"].error, 0x40000000);
}

TEST_F(AutoDiagnosticsTest, StatusEventIsLoggedAndPosted)
{
    Posted posted;
    hx::test::LogCapture log("auto_diag");
    diagnostics->postStatusEvent("Squid", ModuleStatus{false, "no proxy", 0x40000000});
    // The code is logged in decimal: 0x40000000 is 1073741824.
    EXPECT_TRUE(log.contains("INFO AutoDiagnostics : event from [ Squid ]  status [ 0 ] error_code [ 1073741824 ] : optional msg [ no proxy ]"));
    const auto events = posted.of<NtfModuleStatusEvent>();
    ASSERT_EQ(events.size(), 1u);
    const auto& info = events[0]->message.modulestatus();
    EXPECT_EQ(info.modulename(), "Squid");
    EXPECT_EQ(info.errormsg(), "no proxy");
    EXPECT_FALSE(info.state());
    EXPECT_EQ(info.statuscode(), 0x40000000);
}

// Each switch posts one event with its own name and the new value as text. Posting happens inside
// setBool(), so no waiting is needed.
TEST_F(AutoDiagnosticsTest, ProtectionSwitchesPostEnabledEvents)
{
    Posted posted;
    struct Case {
        const std::string& key;
        bool value;
        const char* name;
    };
    const Case cases[] = {
        {Configuration::protection_av_enable, false, "PROTECTION_AV"},
        {Configuration::protection_url_malware_enable, false, "PROTECTION_URL"},
        {Configuration::protection_url_filtering_enable, true, "FILTERING_URL"},
    };
    for (const Case& c : cases) {
        // Sets the opposite value first, so that the write under test is a real change. This may
        // post an event of its own, which is why the count is taken afterwards.
        config->setBool(P0, c.key, !c.value, false, false);
        const size_t before = posted.of<NtfEvent>().size();
        config->setBool(P0, c.key, c.value, false, false);
        const auto events = posted.of<NtfEvent>();
        ASSERT_EQ(events.size(), before + 1) << c.name;
        const auto& event = events.back();
        EXPECT_EQ(event->name, c.name);
        EXPECT_EQ(event->message.sampleid(), -1);
        ASSERT_EQ(event->message.properties_size(), 1) << c.name;
        EXPECT_EQ(event->message.properties(0).key(), 0x1E000000);
        EXPECT_EQ(event->message.properties(0).value(), c.value ? "true" : "false");
    }

    // A key that is not in the table posts nothing.
    const size_t before = posted.of<NtfBase>().size();
    config->setString(P0, Configuration::product_country_id, "ES", false, false);
    EXPECT_EQ(posted.of<NtfBase>().size(), before);
}

TEST_F(AutoDiagnosticsTest, LoggerLevelPostsTheGuiSideLoggers)
{
    Posted posted;
    // The handler is triggered by the key but reports the levels the Logger holds, so these are
    // set first. The expected values are read back from the Logger for the same reason.
    Logger::instance().setModulesLogLevel("hx_gui:1,ma_adapter_helper:4");
    config->setString(P0, Configuration::logger_level, "hx_gui:1,ma_adapter_helper:4", false, false);
    const auto states = posted.of<NtfLoggerModulesStateChanged>();
    ASSERT_EQ(states.size(), 1u);
    const auto& loggers = states[0]->message.loggers();
    ASSERT_EQ(loggers.size(), 2);
    EXPECT_EQ(loggers[0].loggermodule(), "hx_gui");
    EXPECT_EQ(loggers[0].loggerlevel(), Logger::instance().getModuleLogLevel("hx_gui"));
    EXPECT_EQ(loggers[1].loggermodule(), "ma_adapter_helper");
    EXPECT_EQ(loggers[1].loggerlevel(), Logger::instance().getModuleLogLevel("ma_adapter_helper"));
}

// Whoever hears of a brand change may open the resources at once, so the link must already point
// at the new file when the notification goes out.
TEST_F(AutoDiagnosticsTest, BrandChangeLinksResourcesBeforeTheNotification)
{
    Posted posted;
    const std::string link = Folders::dir() / "data/share/resources.dat";
    std::string linkAtNotification;
    // Reads the link while the notification is being delivered; looking after setUInt64() returned
    // would not show the order.
    posted.onEach([&](NtfBase& n) {
        if (dynamic_cast<NtfProductConfigurationChangedEvent*>(&n) != nullptr) {
            std::error_code error;
            linkAtNotification = std::filesystem::read_symlink(link, error).string();
        }
    });
    hx::test::makeFolders(Folders::dir() / "data/share");
    // An ordinary file stands where the link belongs, so the change has to replace it and not only
    // create a link.
    hx::test::writeFile(link, "an old regular file");
    config->setUInt64(P0, Configuration::product_brand_id, 7, false, false);
    // Brand 7 selects resources.7.dat. read_symlink() reads only the link, so the target need not
    // exist.
    EXPECT_EQ(linkAtNotification, Folders::dir() / "app/share/resources.7.dat");
    const auto changes = posted.of<NtfProductConfigurationChangedEvent>();
    ASSERT_EQ(changes.size(), 1u);
    ASSERT_EQ(changes[0]->message.configurationname_size(), 1);
    EXPECT_EQ(changes[0]->message.configurationname(0), "product.brand.id");

    // A language change is announced as well but leaves the link on brand 7.
    config->setString(P0, Configuration::product_language, "ger", false, false);
    ASSERT_EQ(posted.of<NtfProductConfigurationChangedEvent>().size(), 2u);
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), Folders::dir() / "app/share/resources.7.dat");
}

// Covers the step function alone, without an actor. Growing goes from 3000 to 120000 and then
// doubles up to an hour: 1920000 * 2 = 3840000 is cut to 3600000. At the hour the timer repeats,
// so a further increase needs no new timer. Without increase the interval drops back to 3000 from
// anywhere.
TEST(AutoDiagnosticsPolling, BackOff)
{
    struct Case {
        uint32_t previous;
        bool increase;
        uint32_t interval;
        bool rearm;
        bool repeating;
        const char* log;
    };
    const Case cases[] = {
        {3000, true, 120000, true, false, "Setting default polling interval 120000"},
        {120000, true, 240000, true, false, "Setting polling interval to 240000"},
        {1920000, true, 3600000, true, true, "Setting polling interval to 3600000"},
        {3600000, true, 3600000, false, true, "Setting polling interval to 3600000"},
        {240000, false, 3000, true, false, "Setting minimal polling interval 3000"},
        {3600000, false, 3000, true, false, "Setting minimal polling interval 3000"},
        {3000, false, 3000, true, false, "Setting minimal polling interval 3000"},
    };
    for (const Case& c : cases) {
        const auto step = AutoDiagnostics::nextPolling(c.previous, c.increase);
        EXPECT_EQ(step.interval, c.interval) << c.previous << " " << c.increase;
        EXPECT_EQ(step.rearm, c.rearm) << c.previous << " " << c.increase;
        EXPECT_EQ(step.repeating, c.repeating) << c.previous << " " << c.increase;
        EXPECT_EQ(step.log, c.log);
    }
}

// An HTTP error status still proves that the network works, so only a failed exchange or an
// unusable address counts as offline.
TEST_F(AutoDiagnosticsTest, AnyAnswerMeansConnected)
{
    for (const int status : {200, 404, 500}) {
        server.answer(status, "x");
        EXPECT_EQ(diagnostics->tryConnection(server.url("/some/path")), AutoDiagnostics::CONNECTED) << status;
    }
    // The path of the given address is dropped: the request for /some/path arrives as HEAD / and
    // has no body to fetch.
    EXPECT_EQ(server.requests().back(), "HEAD /");
    server.stop();
    EXPECT_EQ(diagnostics->tryConnection(server.url()), AutoDiagnostics::OFFLINE);
    EXPECT_EQ(diagnostics->tryConnection("not a url at all"), AutoDiagnostics::OFFLINE);
}

TEST_F(AutoDiagnosticsTest, ConnectedThreeSecondsAfterStartThenOfflineMode)
{
    Posted posted;
    struct Raised {
        std::mutex mutex;
        std::vector<AutoDiagnostics::CONNECTION_STATUS> statuses;
        // Called on the actor's thread, so the list is locked here and where the test reads it.
        void on(const void*, AutoDiagnostics::CONNECTION_STATUS& status)
        {
            std::lock_guard<std::mutex> lock(mutex);
            statuses.push_back(status);
        }
    } raised;
    diagnostics->connectionStatusChanged += Poco::delegate(&raised, &Raised::on);
    server.answer(404, "not here");
    // No check has run yet, so the state is neither connected nor offline.
    EXPECT_EQ(diagnostics->getConnectionStatus(), AutoDiagnostics::UNKNOWN);
    const auto start = std::chrono::steady_clock::now();
    startWithFake();
    ASSERT_TRUE(posted.waitFor<NtfConnectionEvent>(1, 8s));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The first check is due after three seconds; the lower bound leaves 100 ms for timer
    // tolerance, the upper one allows for a slow machine.
    EXPECT_GE(elapsed, 2900ms);
    EXPECT_LT(elapsed, 5s);
    EXPECT_EQ(posted.of<NtfConnectionEvent>()[0]->message.networkstatus(), 1);
    EXPECT_TRUE(diagnostics->isConnected());

    // Stopped first, so that a check made after the command can't find a connection again.
    server.stop();
    diagnostics->startOfflineMode();
    ASSERT_TRUE(posted.waitFor<NtfConnectionEvent>(2, 1s));
    EXPECT_EQ(posted.of<NtfConnectionEvent>()[1]->message.networkstatus(), 2);
    EXPECT_EQ(diagnostics->getConnectionStatus(), AutoDiagnostics::OFFLINE);
    // Offline already: the command changes nothing. The actor takes commands in order, so once
    // it has logged the marker it has handled the second offline command.
    hx::test::LogCapture log("auto_diag");
    diagnostics->startOfflineMode();
    AutoDiagnosticsPeer::sendCommand(*diagnostics, "MARKER");
    ASSERT_TRUE(log.waitFor("command on command socket: MARKER"));
    EXPECT_EQ(posted.of<NtfConnectionEvent>().size(), 2u);
    // Stops the actor before the delegate is removed, so no event can still be on its way to the
    // local object.
    diagnostics->stop();
    diagnostics->connectionStatusChanged -= Poco::delegate(&raised, &Raised::on);
    std::lock_guard<std::mutex> lock(raised.mutex);
    EXPECT_EQ(raised.statuses, (std::vector<AutoDiagnostics::CONNECTION_STATUS>{AutoDiagnostics::CONNECTED, AutoDiagnostics::OFFLINE}));
}

// The delegate calls startOfflineMode() on the actor's own thread, where sendCommand() must carry
// it out at once. Sending it under the mutex could block against a stop() that is waiting for this
// very thread.
TEST_F(AutoDiagnosticsTest, CommandFromADelegateOnTheActorThread)
{
    // A subscriber that reports a failed request as soon as it hears "connected".
    struct Subscriber {
        AutoDiagnostics* diagnostics;
        std::mutex mutex;
        std::vector<AutoDiagnostics::CONNECTION_STATUS> statuses;
        void on(const void*, AutoDiagnostics::CONNECTION_STATUS& status)
        {
            {
                // Released before startOfflineMode() below, because that raises the event again
                // and enters this function a second time on the same thread. Holding the lock
                // would block it for good.
                std::lock_guard<std::mutex> lock(mutex);
                statuses.push_back(status);
            }
            if (status == AutoDiagnostics::CONNECTED)
                diagnostics->startOfflineMode();
        }
    } subscriber{diagnostics.get(), {}, {}};
    diagnostics->connectionStatusChanged += Poco::delegate(&subscriber, &Subscriber::on);
    // Shortens the wait: an interval of 3000 ms becomes 30 ms.
    AutoDiagnosticsPeer::setConnectionTimerDivisor(*diagnostics, 100);
    startWithFake();
    // Waits for at most three seconds, 300 times 10 ms.
    for (int i = 0; i < 300 && diagnostics->getConnectionStatus() != AutoDiagnostics::OFFLINE; ++i)
        std::this_thread::sleep_for(10ms);
    const auto start = std::chrono::steady_clock::now();
    diagnostics->stop();
    // A deadlock between stop() and the delegate would show here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    diagnostics->connectionStatusChanged -= Poco::delegate(&subscriber, &Subscriber::on);
    std::lock_guard<std::mutex> lock(subscriber.mutex);
    // The server keeps answering, so later checks may add more states; only the first two are
    // certain.
    ASSERT_GE(subscriber.statuses.size(), 2u);
    EXPECT_EQ(subscriber.statuses[0], AutoDiagnostics::CONNECTED);
    EXPECT_EQ(subscriber.statuses[1], AutoDiagnostics::OFFLINE);
}

// With nothing listening, each failed check must lengthen the interval until it reaches an hour.
TEST_F(AutoDiagnosticsTest, OfflineFromTheStartBacksOffToHourly)
{
    server.stop();
    hx::test::LogCapture log("auto_diag");
    // Makes the back-off quick enough to watch: 3000 / 10000 is 0, which workerRun() raises to 1
    // ms.
    AutoDiagnosticsPeer::setConnectionTimerDivisor(*diagnostics, 10000);
    startWithFake();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!log.contains("Setting polling interval to 3600000") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    diagnostics->stop();
    std::vector<std::string> intervals;
    for (const auto& line : log.lines()) {
        if (line.find("polling interval") != std::string::npos)
            intervals.push_back(line);
    }
    ASSERT_GE(intervals.size(), 6u);
    const std::vector<std::string> expected = {
        "DEBUG Setting default polling interval 120000", "DEBUG Setting polling interval to 240000",
        "DEBUG Setting polling interval to 480000",      "DEBUG Setting polling interval to 960000",
        "DEBUG Setting polling interval to 1920000",     "DEBUG Setting polling interval to 3600000",
    };
    // The timer goes on until stop(), so more lines may follow the sixth. Only the climb itself is
    // compared.
    EXPECT_EQ(std::vector<std::string>(intervals.begin(), intervals.begin() + 6), expected);
    EXPECT_EQ(diagnostics->getConnectionStatus(), AutoDiagnostics::OFFLINE);
}

TEST_F(AutoDiagnosticsTest, StartTwiceStopIdleUnknownCommand)
{
    hx::test::LogCapture log("auto_diag");
    // Stopping before any start must not end a thread, as there is none.
    diagnostics->stop();
    EXPECT_FALSE(log.contains("stopped workerRun thread"));
    startWithFake();
    diagnostics->start();
    // start() logs before it tests whether it is running, so both calls appear. The single worker
    // that ends further down shows that only one was started.
    EXPECT_EQ(log.count("Starting Auto-Diagnostic"), 2u);
    AutoDiagnosticsPeer::sendCommand(*diagnostics, "NO_SUCH_COMMAND");
    diagnostics->forceShutdown();
    // The halt was sent after the unknown command, so seeing it proves that the unknown one
    // neither ended the loop nor blocked it.
    ASSERT_TRUE(waitRecorded("-h now\n"));
    EXPECT_TRUE(log.contains("DEBUG command on command socket: NO_SUCH_COMMAND"));
    diagnostics->stop();
    EXPECT_EQ(log.count("DEBUG stopped workerRun thread"), 1u);
    EXPECT_FALSE(diagnostics->isRunning());
    // Commands while stopped are dropped; start again works.
    diagnostics->requestShutdown();
    startWithFake();
    diagnostics->stop();
}

// The halt has two stages: the idle delay ends with the announcement, and the ready delay that
// follows it ends with the command.
TEST_F(AutoDiagnosticsTest, IdleShutDownAnnouncesThenHalts)
{
    Posted posted;
    // With zero seconds the idle stage ends almost at once and leaves only the ready delay to
    // watch.
    config->setUInt64(P0, Configuration::shutdown_delay_seconds, 0, false, false);
    startWithFake();
    diagnostics->requestShutdown();
    ASSERT_TRUE(posted.waitFor<NtfShutdownProcess>(1));
    EXPECT_EQ(posted.of<NtfShutdownProcess>()[0]->message.info(), "SHUTDOWN_EXPECTED");
    EXPECT_EQ(recorded(), "") << "the halt waits for the ready delay";
    ASSERT_TRUE(waitRecorded("-h now\n"));
}

// A cancel in the second stage must stop the ready timer and also forget the request, so that a
// later scan end starts nothing.
TEST_F(AutoDiagnosticsTest, CancelAfterTheAnnouncementPreventsTheHalt)
{
    Posted posted;
    hx::test::LogCapture log("auto_diag");
    // Gives the cancel time to arrive between the announcement and the halt.
    AutoDiagnosticsPeer::setReadyDelay(*diagnostics, 300);
    config->setUInt64(P0, Configuration::shutdown_delay_seconds, 0, false, false);
    startWithFake();
    diagnostics->requestShutdown();
    ASSERT_TRUE(posted.waitFor<NtfShutdownProcess>(1));
    diagnostics->cancelShutdown();
    // The halt runs on the actor's thread too: once the cancel is handled it can no longer come.
    ASSERT_TRUE(log.waitFor("INFO Cancel shutdownReadyTimer #"));
    EXPECT_EQ(recorded(), "");
    // A later scan end does not announce again: it would have started an idle timer before
    // the actor took the marker.
    diagnostics->onScanNotification(new NtfScanStateChanged(1, "scan", static_cast<ServiceAPI::ScanState>(3)));
    AutoDiagnosticsPeer::sendCommand(*diagnostics, "MARKER");
    ASSERT_TRUE(log.waitFor("command on command socket: MARKER"));
    // The one start belongs to the original request; the scan end after the cancel added none.
    EXPECT_EQ(log.count("Started shutdownIdleTimer"), 1u);
    EXPECT_EQ(posted.of<NtfShutdownProcess>().size(), 1u);
}

// A cancel in the first stage must prevent even the announcement.
TEST_F(AutoDiagnosticsTest, CancelDuringTheIdleDelayEndsIt)
{
    Posted posted;
    hx::test::LogCapture log("auto_diag");
    // One second leaves room to cancel while the idle timer is still pending.
    config->setUInt64(P0, Configuration::shutdown_delay_seconds, 1, false, false);
    startWithFake();
    diagnostics->requestShutdown();
    ASSERT_TRUE(log.waitFor("INFO Started shutdownIdleTimer #"));
    diagnostics->cancelShutdown();
    // The idle timer fires on the actor's thread: once the cancel is handled it cannot fire.
    ASSERT_TRUE(log.waitFor("INFO Cancel shutdownReadyTimer #"));
    EXPECT_TRUE(posted.of<NtfShutdownProcess>().empty());
    EXPECT_EQ(recorded(), "");
}

// No announcement and no idle delay come before a forced halt, so the command has to appear
// promptly.
TEST_F(AutoDiagnosticsTest, ForceShutdownHaltsAtOnce)
{
    startWithFake();
    const auto start = std::chrono::steady_clock::now();
    diagnostics->forceShutdown();
    ASSERT_TRUE(waitRecorded("-h now\n"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST_F(AutoDiagnosticsTest, PausedScanHoldsTheIdleTimerUntilItEnds)
{
    Posted posted;
    hx::test::LogCapture log("auto_diag");
    config->setUInt64(P0, Configuration::shutdown_delay_seconds, 0, false, false);
    // Set before the request, so that the idle check finds a scan and holds back the timer.
    activeScan = true;
    startWithFake();
    diagnostics->requestShutdown();
    // The idle check comes before any timer: once it has answered, no timer can have started.
    ASSERT_TRUE(log.waitFor("DEBUG Scans are not finished yet"));
    EXPECT_FALSE(log.contains("Started shutdownIdleTimer"));
    EXPECT_TRUE(posted.of<NtfShutdownProcess>().empty());

    // A scan that is started again resets; its end begins the idle delay.
    diagnostics->onScanNotification(new NtfScanStateChanged(1, "scan", static_cast<ServiceAPI::ScanState>(1)));
    // Cleared before the end of the scan is reported, since the check is asked again when the
    // actor handles that report.
    activeScan = false;
    diagnostics->onScanNotification(new NtfScanStateChanged(1, "scan", static_cast<ServiceAPI::ScanState>(4)));
    // No second request is made: the first one stays pending, and the end of the scan carries it
    // on.
    ASSERT_TRUE(posted.waitFor<NtfShutdownProcess>(1));
    EXPECT_TRUE(log.contains("INFO Started shutdownIdleTimer #"));
    EXPECT_TRUE(log.contains(", for sec: 0"));
    EXPECT_TRUE(log.contains("INFO Cancel shutdownIdleTimer #"));
    ASSERT_TRUE(waitRecorded("-h now\n"));
}

TEST_F(AutoDiagnosticsTest, HugeDelayDoesNotWrapToAShortOne)
{
    Posted posted;
    config->setUInt64(P0, Configuration::shutdown_delay_seconds, 4294968, false, false); // * 1000 wraps 32 bits to 704
    startWithFake();
    diagnostics->requestShutdown();
    // Longer than the 704 ms a wrapped delay would take, so a wrong product would have announced
    // by now.
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(posted.of<NtfShutdownProcess>().empty());
}

// An exit status other than 0 and a program that can't be started both give -1.
TEST_F(AutoDiagnosticsTest, KernelModuleCommand)
{
    hx::test::LogCapture log("auto_diag");
    AutoDiagnosticsPeer::setKernelModuleCommand(*diagnostics, {"/bin/true"});
    EXPECT_EQ(diagnostics->loadKernelModule(), 0);
    AutoDiagnosticsPeer::setKernelModuleCommand(*diagnostics, {"/bin/false"});
    EXPECT_EQ(diagnostics->loadKernelModule(), -1);
    AutoDiagnosticsPeer::setKernelModuleCommand(*diagnostics, {dir / "missing-program"});
    EXPECT_EQ(diagnostics->loadKernelModule(), -1);
    // Two failures and one success: the success logs no error.
    EXPECT_EQ(log.count("ERROR Failed to load   halvex  kernel module "), 2u);
}

// The expected answer depends on who runs the test: root has the permission and other users don't.
TEST_F(AutoDiagnosticsTest, FullDiskAccessFollowsCapabilities)
{
    hx::test::LogCapture log("auto_diag");
    const bool granted = diagnostics->checkFullDiskAccess();
    EXPECT_EQ(granted, ::geteuid() == 0);
    EXPECT_TRUE(log.contains(granted ? "INFO Hx_service Full Disk Access permission is granted."
                                     : "INFO Hx_service Full Disk Access permission is not granted."));
}

// The old entry 99 must disappear although no list was set yet, and the order of the reported ids
// is kept.
TEST_F(AutoDiagnosticsTest, PidList)
{
    std::vector<int> pids{99};
    diagnostics->getPIDsList(pids);
    EXPECT_TRUE(pids.empty());
    diagnostics->onChildsChanged({3, 1, 2});
    diagnostics->getPIDsList(pids);
    EXPECT_EQ(pids, (std::vector<int>{3, 1, 2}));
}

// The file is rebuilt from the configuration, one key and value to a line, with the versions read
// the same way here.
TEST_F(AutoDiagnosticsTest, InfoFileHoldsTheVersions)
{
    updateInfoBackupFile(*config);
    EXPECT_EQ(hx::test::readFile(Folders::dir() / "data/etc/hx_service.info"),
              "product.version=" + config->getString(P0, Configuration::product_version, false) + "\nproduct.build.version="
                  + config->getString(P0, Configuration::product_build_version, false) + "\n");
}

// The new text must arrive as a new file put in the place of the old name, not be written into
// whatever stands there.
TEST_F(AutoDiagnosticsTest, InfoFileIsReplacedWholeAndNeverWrittenThroughALink)
{
    const std::string info = Folders::dir() / "data/etc/hx_service.info";
    const std::string expected = "product.version=" + config->getString(P0, Configuration::product_version, false) +
                                 "\nproduct.build.version=" +
                                 config->getString(P0, Configuration::product_build_version, false) + "\n";

    // A reader that opened the old file keeps reading the old file, whole.
    hx::test::writeFile(info, "an older file\n", 0644);
    // The open descriptor stays with the old file. If the update wrote in place, the read below
    // would show new or cut text.
    const int reader = ::open(info.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    updateInfoBackupFile(*config);
    // Filled with zeros, so the 14 bytes read are also a terminated string for the comparison.
    char old[64] = {};
    EXPECT_EQ(::pread(reader, old, sizeof old, 0), static_cast<ssize_t>(std::strlen("an older file\n")));
    EXPECT_STREQ(old, "an older file\n");
    ::close(reader);
    EXPECT_EQ(hx::test::readFile(info), expected);

    // A link in its place is replaced, and what it pointed at stays untouched.
    const std::string victim = Folders::dir() / "victim";
    hx::test::writeFile(victim, "not the service's\n", 0600);
    // Swaps the file for a link to another file; an update that followed the link would overwrite
    // that one.
    ASSERT_EQ(::unlink(info.c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), info.c_str()), 0);
    updateInfoBackupFile(*config);
    EXPECT_EQ(hx::test::readFile(victim), "not the service's\n");
    struct stat st {};
    // lstat() looks at the name itself, where stat() would follow a link and report its target as
    // a regular file.
    ASSERT_EQ(::lstat(info.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(hx::test::readFile(info), expected);
    // No temporary file may stay behind. The dot at the end of the prefix keeps hx_service.info
    // itself out of the check, and rfind() from position 0 matches only at the start of the name.
    for (const auto& entry : std::filesystem::directory_iterator(Folders::dir() / "data/etc"))
        EXPECT_EQ(entry.path().filename().string().rfind("hx_service.info.", 0), std::string::npos) << entry.path();
}

// Present in the child's environment only, where it selects the real body of the test instead of
// another child.
constexpr const char* RestartChildVariable = "HX_RESTART_TEST_CHILD";

// The request arrives as a signal to the whole process, so it is raised in a child, away from the
// other tests.
TEST_F(AutoDiagnosticsTest, RestartAsksTheServiceToTerminate)
{
    if (std::getenv(RestartChildVariable) == nullptr) {
        // Run in a copy of this binary that waits for the termination request.
        const auto result = hx::test::runChild(
            {std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=AutoDiagnosticsTest.RestartAsksTheServiceToTerminate"},
            hx::test::ChildOptions{{{RestartChildVariable, "1"}}, {}}, 30s);
        EXPECT_TRUE(result.exited) << result.out << result.err;
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        // A filter that matches no test also exits with 0, so the output must show that one test
        // really ran and passed.
        EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
        return;
    }
    // Any thread of the process may take the signal; the handler only notes it.
    static std::atomic<int> received{0};
    struct sigaction action {};
    // The lambda captures nothing, as a signal handler must be a plain function; that is why
    // received is static.
    action.sa_handler = [](int signal) { received = signal; };
    sigemptyset(&action.sa_mask);
    // Both signals get the handler before the request is made, since their default action would
    // end the child.
    ASSERT_EQ(::sigaction(SIGINT, &action, nullptr), 0);
    ASSERT_EQ(::sigaction(SIGTERM, &action, nullptr), 0);
    hx::test::LogCapture log("auto_diag");
    diagnostics->restartService();
    // Delivery may take a moment, so it waits for up to five seconds.
    for (int i = 0; i < 500 && received == 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(received == SIGINT || received == SIGTERM) << received;
    EXPECT_TRUE(log.contains("DEBUG Request restarting service..."));
}

constexpr const char* VolumeChildVariable = "HX_VOLUME_TEST_IN_NAMESPACE";

// Mounts and unmounts a small tmpfs and expects one event for each, with the same mount point and
// device. It needs the right to create a mount namespace and to mount.
TEST_F(AutoDiagnosticsTest, VolumeEventsReachTheFilesystemEvent)
{
    if (std::getenv(VolumeChildVariable) == nullptr) {
        // Mounts happen only in a private mount namespace of a second copy of this binary.
        const auto result = hx::test::runChild(
            {"/usr/bin/unshare", "--mount", std::filesystem::read_symlink("/proc/self/exe").string(),
             "--gtest_filter=AutoDiagnosticsTest.VolumeEventsReachTheFilesystemEvent"},
            hx::test::ChildOptions{{{VolumeChildVariable, "1"}}, {}}, 30s);
        EXPECT_TRUE(result.exited) << result.out << result.err;
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
        return;
    }
    struct Volumes {
        std::mutex mutex;
        std::vector<FS_EventResult> events;
        // Runs on the actor's thread, while count() is called from the test's thread; both take
        // the lock.
        void on(const void*, const FS_EventResult& event)
        {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back(event);
        }
        size_t count()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return events.size();
        }
    } volumes;
    // Subscribed before the start, so no event can be raised unheard.
    diagnostics->filesystemChanged += Poco::delegate(&volumes, &Volumes::on);
    const std::string mountPoint = dir / "volume";
    hx::test::makeFolders(mountPoint);
    startWithFake();
    ASSERT_EQ(::mount("hxvolume", mountPoint.c_str(), "tmpfs", 0, "size=1m"), 0);
    // Waits until the mount has been reported before unmounting. If both happened between two
    // looks at the mount table, neither might be noticed.
    for (int i = 0; i < 300 && volumes.count() < 1; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(::umount(mountPoint.c_str()), 0);
    for (int i = 0; i < 300 && volumes.count() < 2; ++i)
        std::this_thread::sleep_for(10ms);
    // Once the actor has ended nothing adds events any more, so the list is read below without the
    // lock.
    diagnostics->stop();
    diagnostics->filesystemChanged -= Poco::delegate(&volumes, &Volumes::on);
    ASSERT_EQ(volumes.count(), 2u);
    EXPECT_EQ(volumes.events[0].type, FS_EventResult::ADD);
    EXPECT_EQ(volumes.events[0].volume, mountPoint);
    EXPECT_EQ(volumes.events[1].type, FS_EventResult::REMOVE);
    EXPECT_EQ(volumes.events[1].volume, mountPoint);
    // The removal must name the device that was added, so that a subscriber can match the two.
    EXPECT_EQ(volumes.events[0].device, volumes.events[1].device);
}

} // namespace
