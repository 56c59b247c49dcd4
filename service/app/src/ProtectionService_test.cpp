// End-to-end runs of a real hx_service child in a data folder of the test's own.
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <Poco/RegularExpression.h>

#include <csignal>
#include <grp.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace hx::test;
using namespace std::chrono_literals;

// One value of the build's version file, which the installation carries.
std::string builtValue(const std::string& key)
{
    std::istringstream in(readFile(std::string(HX_BINARY_DIR) + "/share/hx_version.info"));
    // The match is anchored at the start of the line and includes the equals sign, so
    // "product.version" does not pick up "product.build.version=". For that key the value starts
    // at index 16, after 15 characters and the sign. A key that is not found gives an empty
    // string.
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return {};
}

// "--version" reads no configuration: the versions are the program's own, the rest built-in
// defaults.
const std::string VersionOutput =
    "product.version\t\t" + builtValue("product.version") + "\n"
    "product.build.version\t\t" + builtValue("product.build.version") + "\n"
    "product.id\t\t\t0\n"
    "product.type\t\t0\n"
    "product.custom.id\t\t0\n"
    "product.brand.id\t\t0\n"
    "product.language\t\teng\n";

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    std::string line;
    // A final newline adds no empty element, but empty lines in between are kept: "a\n\nb\n" gives
    // three elements.
    while (std::getline(in, line))
        result.push_back(line);
    return result;
}

mode_t fileMode(const std::string& path)
{
    struct stat st {};
    // A file that cannot be examined gives 0, which differs from the 0600 that the tests expect,
    // so a missing file fails the comparison.
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    // The mask drops the file type bits: 0100600 for a regular file becomes 0600.
    return st.st_mode & 07777;
}

// A JSON configuration document holding "logger.level" and, optionally, more keys of the
// default profile given as JSON members of "default".
std::string configJson(const std::string& loggerLevel, const std::string& moreDefaultMembers = "")
{
    // The two braces at the end of this piece close "level" and "logger"; "default" and the
    // document stay open for further members until the return adds the last two. The values are
    // inserted without escaping, so they must not hold quotes or backslashes.
    std::string json = R"({"default": {"logger": {"level": {"user_value": ")" + loggerLevel + R"("}})";
    if (!moreDefaultMembers.empty())
        json += ", " + moreDefaultMembers;
    return json + "}}";
}

// Each object is a complete, private installation folder, removed along with its TempDir member.
// The service and the tool both run as child processes against it, so a test sees their work only
// through files, output and exit status.
class DataFolder {
public:
    DataFolder()
    {
        makeDataFolder(_dir.path());
        makeCatalogDatabase(_dir.path());
    }

    std::string path(const std::string& relative) const { return _dir / relative; }
    std::string conf() const { return path("etc/hx_service.conf"); }
    std::string log() const { return path("log/hx_service.log"); }
    std::string crashList() const { return path("log/crash_list"); }

    // Writes an enciphered configuration file with the tool, as provisioning does.
    void writeConfig(const std::string& target, const std::string& json) const
    {
        const std::string plain = path("plain.json");
        writeFile(plain, json);
        const ChildResult result = runChild(
            {programPath("hx_conftool"), "--secrets", path("etc/hx_secrets.json"), "encrypt", plain, target});
        // ASSERT_TRUE leaves only this helper, not the calling test, and it compiles only because
        // the function returns void.
        ASSERT_TRUE(result.exited && result.exitCode == 0) << result.err;
    }

    std::string decrypt(const std::string& file) const
    {
        const ChildResult result =
            runChild({programPath("hx_conftool"), "--secrets", path("etc/hx_secrets.json"), "decrypt", file});
        // A function that returns a value cannot use ASSERT_TRUE, so a failed run is recorded and
        // whatever the tool printed is still returned.
        EXPECT_TRUE(result.exited && result.exitCode == 0) << file << ": " << result.err;
        return result.out;
    }

    // A port of its own: runs in parallel would otherwise find the product's port taken.
    ChildOptions environment() const
    {
        return {{{"APP_DATAPATH", _dir.path()}, {"HX_SERVICE_API_ENDPOINT", "tcp://127.0.0.1:*"}}, {"APP_PATH"}};
    }

    // Starts the service, waits until it runs, stops it with the signal and returns how it
    // ended. Runs whose levels keep the log silent cannot be watched through it; for them the
    // installed signal handlers show that the signal will reach the service's wait.
    ChildResult runUntilSignal(bool logsStart, int signal = SIGTERM,
                               const std::vector<std::string>& options = {}) const
    {
        // The switches below are added only where the caller has not passed them, so a list that
        // already has "-n" does not get it twice.
        std::vector<std::string> argv = {programPath("hx_service")};
        argv.insert(argv.end(), options.begin(), options.end());
        // The engine daemon's supervisor is tested on its own, in a private run folder; the web
        // proxy and the firewall rules in private namespaces.
        for (const char* option : {"-pd", "-n", "-f"})
            if (std::find(argv.begin(), argv.end(), option) == argv.end())
                argv.push_back(option);
        ChildProcess service(argv, environment());
        // The handlers are awaited before anything is sent, since a signal that arrives earlier
        // would take its default action and kill the child. The result would then show a signal
        // instead of an exit status.
        EXPECT_TRUE(waitForSignalsHandled(service.pid(), {SIGINT, SIGTERM})) << service.err();
        if (logsStart) {
            // Pass logsStart as true only when the levels let INFO lines of main through;
            // otherwise this wait fails the test although the service runs.
            EXPECT_TRUE(waitForTextInFile(log(), "starting up")) << service.err();
        }
        service.sendSignal(signal);
        // The time limit keeps a service that ignores the signal from hanging the test.
        return service.wait(10s);
    }

private:
    TempDir _dir;
};

TEST(ServiceOptions, ExitStatusAndOutputPerOption)
{
    // An empty stdoutHolds checks nothing. exactVersion compares the whole output instead, so that
    // an extra line would fail too.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> stdoutHolds;
        bool exactVersion;
    };
    const Case cases[] = {
        {{"--version"}, 0, {}, true},
        {{"-v"}, 0, {}, true},
        {{"--help"},
         0,
         {"usage: hx_service OPTIONS", "Halvex service",
          "-h, --help", "display help information on command line arguments",
          "-v, --version", "display current version information",
          "-X, --verbose", "extra output on console",
          "-n, --no-squid", "do not start squid proxy",
          "-s, --no-aclserver", "do not start ACLServer",
          "-f, --no-fwmanager", "do not start Firewall Manager",
          "-cm, --disable-cm", "disable Checkpoint Manager module",
          "-e, --no-vpn", "do not start VPN",
          "-pd, --no-qivapidaemon", "do not start Qivapi daemon for qivapi64"},
         false},
        {{"-h"}, 0, {"usage: hx_service OPTIONS"}, false},
        {{"--nonsense"}, 78, {}, false},
        {{"-q"}, 78, {}, false},
    };
    for (const auto& c : cases) {
        // An empty data folder: none of these may need secrets or a configuration.
        TempDir empty;
        std::vector<std::string> argv = {programPath("hx_service")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ChildResult result = runChild(argv, {{{"APP_DATAPATH", empty.path()}}, {"APP_PATH"}});
        const std::string what = c.args.front();
        ASSERT_TRUE(result.exited) << what;
        EXPECT_EQ(result.exitCode, c.status) << what << "\n" << result.err;
        if (c.exactVersion) {
            EXPECT_EQ(result.out, VersionOutput) << what;
        }
        for (const auto& text : c.stdoutHolds)
            EXPECT_NE(result.out.find(text), std::string::npos) << what << " lacks " << text << "\n" << result.out;
        // A refused command line must leave standard output empty and must end before a log file
        // is created.
        if (c.status == 78) {
            EXPECT_EQ(result.out, "") << what;
            EXPECT_FALSE(fileExists(empty / "log/hx_service.log")) << what;
        }
    }
}

TEST(ServiceOptions, VersionShowsBuiltInValuesNotTheConfiguration)
{
    // The pattern wants three groups of two digits and one of four, such as 01.02.03.0004. It also
    // guards the comparison below: if the version file lacked the key, both sides could be empty
    // and still agree.
    EXPECT_TRUE(Poco::RegularExpression("^[0-9]{2}\\.[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}$").match(builtValue("product.version")))
        << builtValue("product.version");
    EXPECT_FALSE(builtValue("product.build.version").empty());
    DataFolder data;
    // The configured 9.9.9 differs from the built-in value, so it would show up in the output if
    // the configuration were consulted.
    data.writeConfig(data.conf(), configJson("all:2", R"("product": {"version": {"user_value": "9.9.9"}})"));
    const ChildResult result = runChild({programPath("hx_service"), "--version"}, data.environment());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, VersionOutput);
}

// The parameter is the number of the signal that stops the service.
class ServiceSignal : public ::testing::TestWithParam<int> {};

TEST_P(ServiceSignal, StopsCleanlyAndRemovesTheCrashList)
{
    DataFolder data;
    // Later entries override earlier ones, so this silences every module except main. The format
    // check below relies on it, as it accepts only lines of main.
    data.writeConfig(data.conf(), configJson("all:6,main:2"));
    writeFile(data.crashList(), "1700000000\n");

    // The crash list exists before the start, so its absence afterwards is the work of this run.
    const ChildResult result = data.runUntilSignal(true, GetParam(), {"-X", "-n", "-s", "-f", "-cm", "-e", "-pd"});
    ASSERT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_FALSE(fileExists(data.crashList()));

    const std::vector<std::string> log = lines(readFile(data.log()));
    // The pattern is anchored at both ends and takes in the time, the thread field, a level padded
    // to five characters, the module padded to ten and the source position. One stray line from
    // another module fails the test.
    const Poco::RegularExpression format(
        R"(^\d\d/\d\d/\d\d \d\d:\d\d:\d\d:\d\d\d \(\S+\s*\) (INFO |WARN |ERROR|FATAL) \[      main\] .* \(ProtectionService\.cpp:\d+\)$)");
    for (const auto& line : log)
        EXPECT_TRUE(format.match(line)) << line;

    auto message = [](const std::string& line) {
        // 13 is the length of the searched text: ten characters of module name, two brackets and a
        // space. The message then runs up to the last " (", so parentheses inside the message do
        // not cut it short.
        const auto start = line.find("[      main] ") + 13;
        return line.substr(start, line.rfind(" (") - start);
    };
    // The indexes below need this many lines: 0 to 9 for the banner up to "starting up", 10 to 16
    // for the seven versions, and one for "shutting down". ASSERT stops the test before a shorter
    // log is read out of bounds.
    ASSERT_GE(log.size(), 18u) << readFile(data.log());
    EXPECT_EQ(message(log[0]), std::string(75, '='));
    EXPECT_EQ(message(log[9]), "starting up");
    // The first two entries end in tabs because this configuration sets no versions and the logged
    // values are empty. The comparison is exact, so the number of tabs matters.
    const std::vector<std::string> version = {
        "product.version\t\t", "product.build.version\t\t", "product.id\t\t\t0", "product.type\t\t\t0",
        "product.custom.id\t\t0", "product.brand.id\t\t0", "product.language\t\teng"};
    for (size_t i = 0; i < version.size(); ++i)
        EXPECT_EQ(message(log[10 + i]), version[i]);
    EXPECT_EQ(message(log.back()), "shutting down");
    // -X (verbose) brings INFO and DEBUG lines to the console as well.
    EXPECT_NE(result.out.find("INFO  [      main] starting up\n"), std::string::npos) << result.out;
}

std::string signalName(const ::testing::TestParamInfo<int>& param)
{
    // GoogleTest needs names that are unique and made of letters, digits or underscores, so the
    // signal number is turned into a word.
    return param.param == SIGTERM ? "SIGTERM" : "SIGINT";
}

INSTANTIATE_TEST_SUITE_P(Signals, ServiceSignal, ::testing::Values(SIGTERM, SIGINT), signalName);

TEST(ServiceLogLevels, LoggerLevelSettingDecidesWhatTheFileHolds)
{
    struct Case {
        const char* setting;
        bool info;   // "starting up" is there
        bool debug;  // the DEBUG line of the crash-list removal is there
    };
    // The first two rows hold the same entries in the opposite order: with "all:6" last, main is
    // silenced as well. A lower number lets more through, so main:1 adds the DEBUG line that
    // main:2 holds back. An entry with a second colon lets nothing of main through.
    const Case cases[] = {
        {"all:6,main:2", true, false},
        {"main:2,all:6", false, false},
        {"main:1:4", false, false},
        {"all:6,main:1", true, true},
    };
    for (const auto& c : cases) {
        DataFolder data;
        // With its keys the API starts: what the log holds is then only what the levels let in.
        const struct group* own = ::getgrgid(::getegid());
        // The keys are given to the group of the test process, so that no other group is needed to
        // run it. getgrgid() returns null for a group without an entry, and "root" then stands in.
        const ChildResult keys = runChild(
            {programPath("hx_api_keygen"), data.path("etc/keys"), "--group", own != nullptr ? own->gr_name : "root"});
        ASSERT_EQ(keys.exitCode, 0) << keys.err;
        data.writeConfig(data.conf(), configJson(c.setting));
        // The expected INFO result also decides whether to wait for the log line, because the
        // silent settings would never write it.
        const ChildResult result = data.runUntilSignal(c.info);
        EXPECT_EQ(result.exitCode, 0) << c.setting << " signal " << result.signal << "\n" << result.err;
        // A silent run may leave no log file at all, which counts the same as an empty one.
        const std::string log = fileExists(data.log()) ? readFile(data.log()) : "";
        EXPECT_EQ(log.find("starting up") != std::string::npos, c.info) << c.setting << "\n" << log;
        EXPECT_EQ(log.find("Removing crash_list on graceful exit") != std::string::npos, c.debug) << c.setting;
        // Without -X the console shows warnings and worse only.
        EXPECT_EQ(result.out.find("starting up"), std::string::npos) << c.setting;
        if (!c.info) {
            EXPECT_EQ(log, "") << c.setting;
        }
    }
}

TEST(ServiceConfiguration, FirstRunWritesAnEncipheredFileAndTheSecondABackup)
{
    DataFolder data;
    // No configuration has been written yet, so the service starts from its defaults. The log is
    // not watched because those levels may keep it silent.
    ChildResult result = data.runUntilSignal(false);
    EXPECT_EQ(result.exitCode, 0) << "signal " << result.signal << "\n" << result.err;
    ASSERT_TRUE(fileExists(data.conf()));
    // The file can hold secrets such as the proxy password, so only its owner may read it.
    EXPECT_EQ(fileMode(data.conf()), 0600);
    const std::string stored = readFile(data.conf());
    // Enciphered: no JSON text in it (a single '{' byte may well be).
    EXPECT_NE(stored.substr(0, 1), "{");
    EXPECT_EQ(stored.find("\"default\""), std::string::npos);
    EXPECT_EQ(stored.find("user_value"), std::string::npos);
    // The counterpart of the checks above: deciphering gives JSON again, so the stored bytes are a
    // real configuration and not just unreadable data.
    EXPECT_EQ(data.decrypt(data.conf()).substr(0, 1), "{");
    // On the first run there was no earlier file to back up; the backup is expected only after the
    // second.
    EXPECT_FALSE(fileExists(data.conf() + ".backup"));

    result = data.runUntilSignal(false);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(fileExists(data.conf() + ".backup"));
}

TEST(ServiceConfiguration, FallsBackToBackupAndInstallationCopy)
{
    struct Case {
        const char* name;
        const char* mainFile;  // nullptr: absent
        const char* source;    // suffix of the file that holds the values
    };
    const Case cases[] = {
        {"empty main file", "", ".backup"},
        {"garbage main file", "garbage, not a configuration", ".backup"},
        {"only the installation copy", nullptr, ".install"},
    };
    for (const auto& c : cases) {
        DataFolder data;
        if (c.mainFile != nullptr)
            writeFile(data.conf(), c.mainFile);
        // This is the only file with usable values, so finding them in the other files later
        // proves that they were copied from here.
        data.writeConfig(data.conf() + c.source, configJson("all:6,main:2"));

        // Waiting for "starting up" is part of the test, as the line is logged only if the levels
        // of the fall-back file were read.
        const ChildResult result = data.runUntilSignal(true);
        EXPECT_EQ(result.exitCode, 0) << c.name;
        // The level setting of the fall-back is in force...
        EXPECT_TRUE(waitForTextInFile(data.log(), "starting up", 0ms)) << c.name;
        // ...and both files were rewritten from it.
        for (const char* suffix : {"", ".backup"})
            EXPECT_NE(data.decrypt(data.conf() + suffix).find("all:6,main:2"), std::string::npos) << c.name << suffix;
    }
}

TEST(ServiceSecrets, UnusableSecretsFileStopsTheStart)
{
    // mode matters only where remove is false; in the "missing" row it goes unused.
    struct Case {
        const char* name;
        bool remove;
        mode_t mode;
    };
    const Case cases[] = {{"missing", true, 0600}, {"open to others", false, 0644}};
    for (const auto& c : cases) {
        DataFolder data;
        // The configuration has to be enciphered first, because the tool needs the same secrets
        // file that is about to be removed or opened up.
        data.writeConfig(data.conf(), configJson("all:2"));
        const std::string before = readFile(data.conf());
        writeFile(data.crashList(), "1700000000\n");
        const std::string secrets = data.path("etc/hx_secrets.json");
        if (c.remove)
            ::unlink(secrets.c_str());
        else
            ::chmod(secrets.c_str(), c.mode);

        // The service is expected to end by itself, so it is run to its end without a signal.
        const ChildResult result = runChild({programPath("hx_service")}, data.environment());
        ASSERT_TRUE(result.exited) << c.name;
        EXPECT_EQ(result.exitCode, 70) << c.name;
        EXPECT_NE(result.err.find("Cannot read secrets file " + secrets), std::string::npos) << c.name << result.err;
        // A start that cannot decipher the configuration must not replace it with defaults, or the
        // stored settings would be lost. The identical bytes and the absent backup show that
        // nothing was saved.
        EXPECT_EQ(readFile(data.conf()), before) << c.name;
        EXPECT_FALSE(fileExists(data.conf() + ".backup")) << c.name;
        // The crash list goes only on a clean exit, so a failed start has to leave it in place.
        EXPECT_TRUE(fileExists(data.crashList())) << c.name;
    }
}

TEST(ServiceSecrets, ProxyPasswordNeverReachesTheLog)
{
    DataFolder data;
    // Level 0 for all modules is the most talkative setting, which gives the password every chance
    // to appear.
    data.writeConfig(data.conf(), configJson("all:0", R"("proxy": {"password": {"user_value": "s3cret"}})"));
    const ChildResult result = data.runUntilSignal(true);
    EXPECT_EQ(result.exitCode, 0);
    const std::string log = readFile(data.log());
    // Without this check the test would also pass if the config module had logged nothing. The
    // name is padded to ten characters, hence the four spaces.
    EXPECT_NE(log.find("[    config]"), std::string::npos) << "config logger did not log at TRACE";
    EXPECT_EQ(log.find("s3cret"), std::string::npos);
    EXPECT_EQ(result.out.find("s3cret"), std::string::npos);
    // The value itself was kept.
    EXPECT_NE(data.decrypt(data.conf()).find("s3cret"), std::string::npos);
}

} // namespace

// ------------------------------------------------------------------ service core modules

namespace {

std::string checkpointConfig(const std::string& storage, bool urlFeature)
{
    // The entries for main and checkpoint_manager come after "all:6" and so override it. The
    // feature switch is a bare JSON boolean, while storage is a string whose text is itself an
    // array, so it goes in quotes.
    return configJson("all:6,main:2,checkpoint_manager:0",
                      R"("interception": {"network": {"enable": {"user_value": )" + std::string(urlFeature ? "true" : "false")
                          + R"(}}}, "diagnostic": {"checkpoint": {"storage": {"user_value": ")" + storage + R"("}}})");
}

// The value of one key of the default profile in a deciphered configuration file, as written.
std::string storedUserValue(const std::string& json, const std::string& section)
{
    // A plain text search instead of a JSON parser: it takes the first place where the section
    // occurs and the next "user_value" after it. The section must therefore be unique enough and
    // must have a value of its own, or that of a later key is returned.
    const auto at = json.find(section);
    if (at == std::string::npos)
        return "<absent>";
    const auto value = json.find("\"user_value\"", at);
    const auto colon = json.find(':', value);
    const auto start = json.find_first_not_of(" \n\t", colon + 1);
    // A string keeps its quotes, so "[]" comes back as four characters including them. It ends at
    // the next quote, so escaped quotes are not supported. Other values run up to a comma or
    // brace, and the trim below removes the whitespace before it.
    const auto end = json[start] == '"' ? json.find('"', start + 1) + 1 : json.find_first_of(",}", start);
    std::string text = json.substr(start, end - start);
    text.erase(text.find_last_not_of(" \n\t") + 1);
    return text;
}

TEST(ServiceCore, InfoFileHoldsTheDefaultVersions)
{
    DataFolder data;
    data.writeConfig(data.conf(), configJson("all:6,main:2"));
    const ChildResult result = data.runUntilSignal(true);
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Both values are empty because the configuration sets no versions; the file does not take
    // them from the build's version file.
    EXPECT_EQ(readFile(data.path("etc/hx_service.info")), "product.version=\nproduct.build.version=\n");
    EXPECT_NE(readFile(data.log()).find("Start Internet Auto-Diagnostic."), std::string::npos);
}

TEST(ServiceCore, StartUpRemovesLeftoverSavesAndKeepsTheLogAndInfoFileItsOwn)
{
    DataFolder data;
    data.writeConfig(data.conf(), configJson("all:6,main:2"));
    // The names are those of the configuration file and its backup, each followed by a dot and six
    // characters, so both kinds of leftover are covered.
    const std::vector<std::string> leftovers = {"etc/hx_service.conf.k3Jd9Q", "etc/hx_service.conf.backup.0aZ7yB"};
    for (const std::string& name : leftovers)
        writeFile(data.path(name), "half a save");
    // A link where the information file goes must not lead the service to another file.
    const std::string victim = data.path("victim");
    writeFile(victim, "somebody else's\n", 0644);
    ASSERT_EQ(::symlink(victim.c_str(), data.path("etc/hx_service.info").c_str()), 0);
    // The child inherits this mask. With 022 a file created with ordinary permissions would be
    // readable by others, so the 0600 found on the log below must be set by the service itself.
    const mode_t previous = ::umask(022);

    const ChildResult result = data.runUntilSignal(true);
    ::umask(previous);
    // The mask is restored before this line, as a failing ASSERT returns at once and would leave
    // it changed for later tests.
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.exitCode, 0) << result.err;
    for (const std::string& name : leftovers)
        EXPECT_FALSE(fileExists(data.path(name))) << name;
    // The leftovers were removed and not taken over: the configuration still holds the values
    // written at the start.
    EXPECT_NE(data.decrypt(data.conf()).find("all:6,main:2"), std::string::npos);
    EXPECT_EQ(fileMode(data.log()), 0600);
    EXPECT_EQ(readFile(victim), "somebody else's\n");
    struct stat st {};
    // lstat() looks at the entry itself. stat() would follow a link and report the victim's
    // regular file, so the check would pass even with the link still there.
    ASSERT_EQ(::lstat(data.path("etc/hx_service.info").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(readFile(data.path("etc/hx_service.info")), "product.version=\nproduct.build.version=\n");
}

// One row per run: the stored records and the switch go in, and a log line and two stored values
// are expected out. storageAfter includes the JSON quotes because storedUserValue() keeps them.
struct CheckpointRun {
    const char* name;
    const char* storage;
    bool urlFeature;
    const char* logLine;
    const char* storageAfter;
    const char* statusAfter;
};

class ServiceCheckpoints : public ::testing::TestWithParam<CheckpointRun> {};

TEST_P(ServiceCheckpoints, StrikesSafeModeAndCleanStop)
{
    const CheckpointRun& run = GetParam();
    DataFolder data;
    data.writeConfig(data.conf(), checkpointConfig(run.storage, run.urlFeature));
    // The run ends before the file is deciphered, so the checks below see what the stop has
    // written.
    const ChildResult result = data.runUntilSignal(true);
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(readFile(data.log()).find(run.logLine), std::string::npos) << readFile(data.log());

    const std::string json = data.decrypt(data.conf());
    // The quotes belong to the search text, so that only a complete key matches and not a longer
    // name that contains the word.
    EXPECT_EQ(storedUserValue(json, R"("storage")"), run.storageAfter) << json;
    EXPECT_EQ(storedUserValue(json, R"("safemode")"), run.statusAfter) << json;
}

// A single record stays below the limit of 3, and the clean stop empties the storage. Three
// records reach the limit: safe mode is stored as true and the records survive the stop. With the
// feature off the record is ignored, yet the storage is still emptied.
INSTANTIATE_TEST_SUITE_P(
    Runs, ServiceCheckpoints,
    ::testing::Values(
        CheckpointRun{"OneCrash", "[4294967297]", true, "Found crash. limit:(3) SolvarSDK:(1)", "\"[]\"", "false"},
        CheckpointRun{"SafeMode", "[4295032833,8590000129,12884967425]", true, "Launching safe mode",
                      "\"[4295032833,8590000129,12884967425]\"", "true"},
        CheckpointRun{"FeatureOff", "[4294967297]", false,
                      "Ignoring a record(0) for the module(SolvarSDK) because the feature is disabled", "\"[]\"", "false"}),
    [](const ::testing::TestParamInfo<CheckpointRun>& param) { return std::string(param.param.name); });

} // namespace
