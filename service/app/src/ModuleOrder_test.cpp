// The service's modules brought up and down in their fixed order: real hx_service children
// on data folders that the provisioning script lays down.
#include "hx/test/Installation.h"

#include <gtest/gtest.h>

#include <Poco/JSON/Object.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <sstream>

namespace {

using namespace hx::test;
using namespace std::chrono_literals;

// The engine daemon's supervisor has tests of its own, which run it in a private run folder;
// these runs use the in-process engine pool. The web proxy and the firewall rules are tested in
// private namespaces: here they would bind the host's ports and change its packet filter.
std::vector<std::string> withoutDaemon(std::vector<std::string> arguments = {})
{
    // An option is added only if the caller has not given it, so the case that passes "-pd" itself
    // ends up with "-pd", "-n", "-f" and not with "-pd" twice.
    for (const char* option : {"-pd", "-n", "-f"})
        if (std::find(arguments.begin(), arguments.end(), option) == arguments.end())
            arguments.push_back(option);
    return arguments;
}

// True when every text occurs in the log, each after the one before it.
::testing::AssertionResult inOrder(const std::string& log, const std::vector<std::string>& texts)
{
    // The offset moves behind each match, so a text listed twice must occur twice. Lines between
    // the matches are ignored. Each call starts at the top of the log again.
    size_t at = 0;
    for (const auto& text : texts) {
        const size_t found = log.find(text, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "\"" << text << "\" missing after offset " << at << " in\n" << log;
        at = found + text.size();
    }
    return ::testing::AssertionSuccess();
}

// Walks from the profile down the path and returns null as soon as a part is missing. The object
// returned is shared with the document and not a copy, so setting a value on it changes the
// document that is stored later. Callers that use the result directly rely on the key being there.
Poco::JSON::Object::Ptr keyObject(const Poco::JSON::Object::Ptr& json, const std::string& profile,
                                  const std::vector<std::string>& path)
{
    Poco::JSON::Object::Ptr object = json->getObject(profile);
    for (const auto& part : path) {
        if (object.isNull())
            return object;
        object = object->getObject(part);
    }
    return object;
}

// One complete run, checked by its log: the start order, the stop order, and then the state left
// behind in the configuration. The stop order is not simply the start order reversed, so both are
// spelled out.
TEST(ModuleOrder, NormalRunStartsAndStopsEveryModuleInOrder)
{
    Installation installation;
    installation.configure("all:1");
    const ChildResult result = installation.run(withoutDaemon());
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string log = installation.log();

    // Sets the order in which modules are initialized and started. Moving a module in the service
    // means moving its lines here.
    EXPECT_TRUE(inOrder(log, {
        "Initializing Product Behavior Manager.",
        "Initializing update manager.", "Internal storage successfully connected",
        "Connecting to the DB", "------------DB statistics-------------",
        "Record limit for process audit is set to 99999", "TaskManager has been initialized successfully",
        "Creating SolvarSDK connection.",
        "Initializing the QIVPool: capacity(30)",
        "Start Internet Auto-Diagnostic.",
        "Initializing Security Token Service", "starting STS thread",
        "Initializing VPNManager", "Starting VPNManager",
        "Initializing upgrade manager.", "Starting upgrade microtask timer",
        "Initializing qivapi proxy", "Started QIVProxy monitoring",
        "Initializing Scan Manager", "Started scan manager monitoring",
        "Initializing Scheduler", "------------Scheduled tasks-------------",
        "Initializing Quarantine Manager.", "Starting Auto-Validation",
        "Verdane module is not enabled.",
        "Starting URL interception.", "Starting ACL Server",
        "Starting File and Process interception.", "Worker fsps_kevent initialized",
    }));
    // The task managers have to end in the order 2, 1, 0, 5, and before the scan manager is
    // stopped.
    EXPECT_TRUE(inOrder(log, {
        "Stopping all modules",
        "Stopping ServiceAPIServer",
        "Stopping file/process interception.", "FileProcessActionInput background worker stopped",
        "Stopping URL interception.", "Stopping ACL Server",
        "Stopping QIVProxy", "QIVProxy is deinitialized",
        "Stopping interception controller", "TaskManager:(2) has been deinitialized successfully",
        "TaskManager:(1) has been deinitialized successfully", "TaskManager:(0) has been deinitialized successfully",
        "TaskManager:(5) has been deinitialized successfully",
        "Stopping ScanManager", "Destroying Scan manager", "Ended scan manager monitoring",
        "Stopping ActionDecisionManager",
        "Stopping Scheduler", "Scheduler terminated", "stopped workerRun thread",
        "Stopping Security Token Service", "terminating STS thread",
        "Stopping VPNManager", "Terminating VPNManager thread",
        "Stopping UpgradeManager",
        "Stopping URLInterception", "Stopping SolvarSDK",
        "Stopping AutoDiagnostics",
        "Stopping UpdateManager", "Disconnecting from the internal storage",
        "Stopping ReportManager", "Disconnecting from the DB",
        "Deinitialize QivPool",
        "Stopping XevdManager",
        "Stopping QuarantineManager", "Disconnecting Quarantine Manager DB",
        "Stopping SysComponentGuard", "All modules have stopped",
    }));
    // The guard logs nothing of its own, and it is the last module stopped. On this machine
    // (a distribution of neither protected family) it stays empty.
    const size_t stopping = log.find("Stopping SysComponentGuard");
    ASSERT_NE(stopping, std::string::npos);
    // The first occurrence and the last one, checked on the next line, are the same place, so the
    // guard's name appears exactly once in the whole log.
    EXPECT_EQ(log.find("SysComponentGuard"), stopping + std::strlen("Stopping ")) << log;
    EXPECT_EQ(log.rfind("SysComponentGuard"), stopping + std::strlen("Stopping ")) << log;
    const size_t lineEnd = log.find('\n', stopping);
    const size_t allStopped = log.find("All modules have stopped", stopping);
    ASSERT_NE(allStopped, std::string::npos);
    // The first line break after the guard's own line must be the one that ends "All modules have
    // stopped". That makes the two lines neighbours.
    EXPECT_EQ(log.find('\n', lineEnd + 1), log.find('\n', allStopped)) << "a line between the guard's stop and the end";
    // An orderly run leaves no crash record; the runs that end with 70 do.
    EXPECT_FALSE(fileExists(installation.path("log/crash_list")));

    // The shipped rules read no key, and the product name follows the catalog.
    EXPECT_NE(log.find("PBM update trigger keys:  ("), std::string::npos) << log;
    const auto json = installation.configuration();
    EXPECT_EQ(keyObject(json, "default", {"product", "name"})->getValue<std::string>("user_value"), "Halvex");
    // The key is expected to exist and to be false once the run is over.
    EXPECT_FALSE(keyObject(json, "default", {"product", "first", "postinstall", "startup"})->getValue<bool>("user_value"));
}

// A missing catalog is fatal: the service gives up during start with exit code 70 and a crash
// record, and does not go through the orderly stop.
TEST(ModuleOrder, WithoutTheCatalogDatabaseTheServiceEndsWith70)
{
    Installation installation;
    installation.configure("all:4");
    // Removed after the installation has been configured, and the result is checked, since a file
    // that was never there would make the test prove nothing.
    ASSERT_EQ(::unlink(installation.path("etc/xml_catalog.db").c_str()), 0);
    const ChildResult result = installation.run(withoutDaemon(), {}, true);
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.exitCode, 70);
    EXPECT_TRUE(fileExists(installation.path("log/crash_list")));
    const std::string log = installation.log();
    EXPECT_TRUE(inOrder(log, {"XML Catalog DB is not available", "PBM XML is not available",
                              "Product Behavior Manager was not initialized"}));
    // The service fails before the ordinary stop sequence is reached, so its first line must be
    // absent.
    EXPECT_EQ(log.find("Stopping all modules"), std::string::npos);
}

// Two runs on the same data folder. The first finds the rule's condition true and locks a key; the
// second finds it false and must release the lock that the first run saved.
TEST(ModuleOrder, RulesLockAndRestoreAcrossRuns)
{
    Installation installation;
    // With protection.av.enable false, the rule sets the malware key to false; otherwise it
    // restores that key.
    installation.addCatalog(2, "<pbm><rules><if left=\"protection.av.enable\" op=\"equal\" right=\"false\"><body><set "
                               "name=\"protection.url.malware.enable\" value=\"false\"/></body><else><restore "
                               "name=\"protection.url.malware.enable\"/></else></if></rules></pbm>");
    installation.configure("all:1", R"("protection": {"av": {"enable": {"user_value": false}}})");
    ChildResult result = installation.run(withoutDaemon());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The key on the left of the condition is listed as a trigger. With the shipped rules, which
    // read no key, this list is empty.
    EXPECT_NE(installation.log().find("PBM update trigger keys: protection.av.enable, "), std::string::npos);
    auto json = installation.configuration();
    auto malware = keyObject(json, "default", {"protection", "url", "malware", "enable"});
    ASSERT_FALSE(malware.isNull());
    // A rule's value is kept apart from the user's: it goes into locked_value, and locked tells
    // that it applies.
    EXPECT_TRUE(malware->getValue<bool>("locked"));
    EXPECT_FALSE(malware->getValue<bool>("locked_value"));

    // Changes the document read after the first run, so the lock saved there is carried into the
    // second run along with the new value.
    keyObject(json, "default", {"protection", "av", "enable"})->set("user_value", true);
    installation.storeConfiguration(json);
    result = installation.run(withoutDaemon());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    json = installation.configuration();
    EXPECT_FALSE(keyObject(json, "default", {"protection", "url", "malware", "enable"})->getValue<bool>("locked"));
}

// One run of the service with its switches, its configuration and what the log must and must not
// show. The name becomes the end of the test's name, so it has to be unique and made of letters,
// digits or underscores.
struct SwitchCase {
    const char* name;
    std::vector<std::string> arguments;
    // JSON text placed among the members of the configuration; empty when the case needs nothing
    // beyond the defaults.
    const char* members;
    // Must occur in this order, while the texts in absent may not occur anywhere in the log.
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

class ModuleSwitches : public ::testing::TestWithParam<SwitchCase> {};

// Runs each case to its end and expects exit code 0 from all of them, safe mode included: a module
// that is switched off or skipped is not a failure.
TEST_P(ModuleSwitches, StepsFollowTheSwitches)
{
    const SwitchCase& c = GetParam();
    Installation installation;
    installation.configure("all:1", c.members);
    const ChildResult result = installation.run(withoutDaemon(c.arguments));
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string log = installation.log();
    EXPECT_TRUE(inOrder(log, c.present));
    for (const auto& text : c.absent)
        EXPECT_EQ(log.find(text), std::string::npos) << text;
    // Compares the case's own arguments, before withoutDaemon() adds to them, so this part runs
    // for the NoCheckpoints case. The stored record must still be the one which that case wrote:
    // with checkpoints off it is neither cleared nor extended.
    if (c.arguments == std::vector<std::string>{"-cm"}) {
        const auto storage = keyObject(installation.configuration(), "default", {"diagnostic", "checkpoint", "storage"});
        ASSERT_FALSE(storage.isNull());
        EXPECT_EQ(storage->getValue<std::string>("user_value"), "[4294967297]");
    }
}

// The stop step of a module can be logged although the module never ran: without the VPN,
// "Stopping VPNManager" is still expected while its start and thread lines must be missing. For
// the managed case the start and the stop of the daemon are both required.
INSTANTIATE_TEST_SUITE_P(
    Runs, ModuleSwitches,
    ::testing::Values(
        SwitchCase{"NoVpn", {"-e"}, "", {"VPNManager is not allocated", "Stopping VPNManager"},
                   {"Initializing VPNManager", "Starting VPNManager", "Terminating VPNManager thread"}},
        SwitchCase{"InProcessEngine", {"-pd"}, "",
                   {"Initializing the QIVPool: capacity(30)", "Deinitialize QivPool", "Deinitializing the QIVPool"},
                   {"Stopping QivdManager", "QivdManager::setFileProcessInput (stub)"}},
        SwitchCase{"Managed", {}, R"("product": {"managed": {"user_value": true}})",
                   {"Start XevdManager", "Starting XEVDaemon at (", "XEVDaemon started with PID ",
                    "Stopping XevdManager", "XEVDaemon stopped"},
                   {"Verdane module is not enabled."}},
        // Three strikes put the URL feature in safe mode: it is neither initialized nor started.
        SwitchCase{"SafeMode", {},
                   R"("interception": {"network": {"enable": {"user_value": true}}}, "diagnostic": {"checkpoint": )"
                   R"({"storage": {"user_value": "[4295032833,8590000129,12884967425]"}}})",
                   {"Launching safe mode", "Skip initializing url interception, safe mode enabled",
                    "Starting File and Process interception."},
                   {"Starting URL interception.", "Creating SolvarSDK connection."}},
        // Without checkpoints an open record is left alone, and safe mode is still asked about.
        SwitchCase{"NoCheckpoints", {"-cm"},
                   R"("interception": {"network": {"enable": {"user_value": true}}}, "diagnostic": {"checkpoint": )"
                   R"({"storage": {"user_value": "[4294967297]"}}})",
                   {"CheckpointManager doesn't have strike", "All modules have stopped"},
                   {"Found crash."}}),
    [](const ::testing::TestParamInfo<SwitchCase>& param) { return std::string(param.param.name); });

// A value of LANG and what the first start has to make of it: the log line, the language stored
// and the state of the first-start flag afterwards.
struct LanguageCase {
    const char* name;
    const char* lang;
    const char* logLine;
    const char* language;
    // False when a language was found, as the run then clears the flag. It stays true when the
    // locale could not be matched.
    bool flagAfter;
};

class FirstStartLanguage : public ::testing::TestWithParam<LanguageCase> {};

// Starts with the first-start flag set, as the language is taken from the locale in that state,
// and reads both keys back from the saved configuration.
TEST_P(FirstStartLanguage, ComesFromTheSystemLocale)
{
    const LanguageCase& c = GetParam();
    Installation installation;
    installation.configure("all:2", R"("product": {"first": {"startup": {"initialization": {"user_value": true}}}})");
    const ChildResult result = installation.run(withoutDaemon(), {{"LANG", c.lang}});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(installation.log().find(c.logLine), std::string::npos) << installation.log();
    const auto json = installation.configuration();
    EXPECT_EQ(keyObject(json, "default", {"product", "first", "startup", "initialization"})->getValue<bool>("user_value"),
              c.flagAfter);
    const auto language = keyObject(json, "default", {"product", "language"});
    // A language key that is absent counts as "eng", so the case without a match passes whether or
    // not the default was written out.
    EXPECT_EQ(language.isNull() ? std::string("eng") : language->getValue<std::string>("user_value"), c.language);
}

// Portuguese keeps its region, pt_BR becoming por-BR, while de_DE becomes plain ger. For zh_CN
// there is no match, so eng stays and the flag remains set.
INSTANTIATE_TEST_SUITE_P(
    Locales, FirstStartLanguage,
    ::testing::Values(
        LanguageCase{"Portuguese", "pt_BR.UTF-8", "Setting product_language retrieved from system locale por-BR",
                     "por-BR", false},
        LanguageCase{"German", "de_DE.UTF-8", "Setting product_language retrieved from system locale ger", "ger",
                     false},
        LanguageCase{"Unknown", "zh_CN.UTF-8",
                     "Failed to retrieve product_language from system locale. Use default eng value.", "eng", true}),
    [](const ::testing::TestParamInfo<LanguageCase>& param) { return std::string(param.param.name); });

} // namespace

namespace {

// Counts the threads of a process by the name the kernel keeps for each in /proc. That name holds
// at most 15 characters, so a longer one would never match.
int threadsNamed(pid_t pid, const std::string& name)
{
    int found = 0;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    // With the error code given, a process that is already gone yields an empty walk and the count
    // 0, not an exception.
    for (const auto& entry : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream comm(entry.path() / "comm");
        std::string text;
        // A thread may end between the listing and the read; the read then fails and the thread is
        // not counted. getline drops the line break, so the names compare exactly.
        if (std::getline(comm, text) && text == name)
            ++found;
    }
    return found;
}

// Checks the worker threads of a live service by name and number, then the order in which their
// task managers end, and last the mode of the log file.
TEST(InterceptionController, StartsTheTaskWorkersAndStopsThemInOrder)
{
    Installation installation;
    installation.configure("all:1");
    std::unique_ptr<ChildProcess> service = installation.startWithApi();
    ASSERT_TRUE(service);
    const std::map<std::string, int> expected{
        {"FileWorker", 15}, {"ProcessWorker", 8}, {"URLWorker", 4}, {"PrefetchWorker", 1}};
    // Declared outside the polling lambda so that the last counts survive it: if the wait runs
    // out, the comparison below prints what was actually found.
    std::map<std::string, int> workers;
    EXPECT_TRUE(eventually([&] {
        // Writes every expected name on each round, so no count of an earlier round is left over
        // when the maps are compared.
        for (const auto& [name, count] : expected)
            workers[name] = threadsNamed(service->pid(), name);
        return workers == expected;
    }));
    EXPECT_EQ(workers, expected);
    stopService(service);

    // Read after the service has stopped, since the lines of the shutdown are wanted too.
    const std::string log = installation.log();
    size_t initialized = 0;
    for (size_t at = log.find("TaskManager has been initialized successfully"); at != std::string::npos;
         at = log.find("TaskManager has been initialized successfully", at + 1))
        ++initialized;
    // One for each kind of worker expected above, and one for each of the numbers 2, 1, 0 and 5
    // that are shut down below.
    EXPECT_EQ(initialized, 4u);
    EXPECT_NE(log.find("Record limit for process audit is set to 99999"), std::string::npos);
    EXPECT_TRUE(inOrder(log, {"Stopping interception controller", "TaskManager:(2) has been deinitialized successfully",
                              "TaskManager:(1) has been deinitialized successfully",
                              "TaskManager:(0) has been deinitialized successfully",
                              "TaskManager:(5) has been deinitialized successfully"}));
    struct stat status {};
    ASSERT_EQ(::stat(installation.path("log/hx_service.log").c_str(), &status), 0);
    // The mask removes the file type and keeps the permission and special bits: the owner may read
    // and write, and nobody else has access.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

// The first pair, "2:2", is well formed and the second, "x:1", is not. The service must refuse the
// value as a whole and end with 70, not run with the part it could read.
TEST(InterceptionController, MalformedPoolConfigurationEndsTheServiceWith70)
{
    Installation installation;
    installation.configure("all:1");
    installation.setUserValue("on_access", "engine.pool.configuration", "2:2,x:1");

    const ChildResult result = installation.run(withoutDaemon(), {}, true);
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.exitCode, 70);
    EXPECT_NE(installation.log().find("Fatal error: caught unhandled exception"), std::string::npos)
        << installation.log();
    EXPECT_TRUE(fileExists(installation.path("log/crash_list")));
}

// One service per data folder: a second one on it ends at once with 75, says why on stderr and
// in the log, and leaves the running one and its files as they were.
TEST(OneServicePerDataFolder, ASecondServiceEndsWith75AndTheFirstRunsOnUnharmed)
{
    Installation installation;
    installation.configure("all:1");
    std::unique_ptr<ChildProcess> first = installation.startWithApi();
    ASSERT_TRUE(first);
    struct stat before {};
    // Taken once the first service is up, so that any later write to the configuration is the
    // doing of the second start or of the running service.
    ASSERT_EQ(::stat(installation.conf().c_str(), &before), 0);
    // Planted while the first service runs. The second start must neither add to this file nor
    // clear it, which the comparison further down shows.
    writeFile(installation.path("log/crash_list"), "1700000000\n");

    // Put together by hand, because this process has to run against the same data folder while the
    // first service is still alive there.
    std::vector<std::string> argv = {programPath("hx_service")};
    for (const auto& option : Installation::quietSwitches())
        argv.push_back(option);
    ChildOptions options = installation.environment();
    const ChildResult second = runChild(argv, options, 30s);
    ASSERT_TRUE(second.exited) << second.err;
    EXPECT_EQ(second.exitCode, 75);
    // The whole of stderr is compared, so the one line must be all that the second service prints
    // there.
    EXPECT_EQ(second.err, "Another hx_service is running on " + installation.data() + "\n");
    const std::string log = installation.log();
    const std::size_t line = log.find("] Another hx_service is running on " + installation.data());
    ASSERT_NE(line, std::string::npos) << log;
    // Looks backwards from the message for the nearest error mark. This check must hold for the
    // next one to mean anything, as "not found" is the largest offset and would pass as greater.
    EXPECT_NE(log.rfind("ERROR [", line), std::string::npos);
    // The mark lies behind the last line break before the message, which puts both on the same
    // line.
    EXPECT_GT(log.rfind("ERROR [", line), log.rfind('\n', line));

    struct stat after {};
    ASSERT_EQ(::stat(installation.conf().c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    // Seconds and nanoseconds are both compared, so even a rewrite with the same content shows,
    // also within the same second.
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(readFile(installation.path("log/crash_list")), "1700000000\n");
    // The first service must still answer calls, which a check of its files alone would not show.
    const ChildResult answer = installation.probe({"call", "SystemInfo", "getMUID"});
    EXPECT_EQ(answer.exitCode, 0) << answer.out << answer.err;
    stopService(first);

    // Once it ended, the folder is free again.
    first = installation.startWithApi();
    ASSERT_TRUE(first);
    stopService(first);
}

// No client can reach a service whose API port is taken: its log says so, and does not claim
// the server started.
TEST(ServiceStart, AnApiPortTakenByAnotherProgramIsLoggedAsTheReasonNoClientIsServed)
{
    Installation installation;
    installation.configure("all:1");
    // Holds the port for the whole run of the service; closed earlier, the port would be free
    // again and the server could start.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The port in the address is still 0, so the system picks a free one and the test cannot clash
    // with a port that is in use on the host.
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    // Overwrites the address with the one actually bound, which is how the chosen port becomes
    // known.
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string taken = "tcp://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    const ChildResult result = installation.run(withoutDaemon(), {{"HX_SERVICE_API_ENDPOINT", taken}});
    ::close(holder);
    // A service without its API still runs and ends normally; the failure shows in the log and not
    // in the exit code.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string log = installation.log();
    // The end of the text is the system's own message for an address in use, so the log gives the
    // cause along with the endpoint.
    EXPECT_NE(log.find("The service API is not served on " + taken + ": Cant bind frontend socket: Address already in use"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("IPC Server started."), std::string::npos);
}

} // namespace
