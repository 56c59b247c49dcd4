// hx_techscan as a child process on a provisioned data folder, with the engine daemon on the
// folder's own ini and the stand-in engine. Analysis requests are counted in the daemon's log.

#include "DaemonFixture.h"
#include "hx/test/Installation.h"
#include "hx/test/TestSupport.h"

#include "service_api/service_api.pb.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace hx::test;
using namespace std::chrono_literals;

namespace {

// Gives the digest as hexadecimal text, the form in which the tool prints FILE_MD5.
std::string md5Of(const std::string& content)
{
    Poco::MD5Engine engine;
    engine.update(content);
    return Poco::DigestEngine::digestToHex(engine.digest());
}

// The record of that path in the Cache/dumpCache answer of a service on the folder.
const Tivor::ServiceAPI::MsgArgsQivProxyContent::Metadata* dumpedRecord(
    const std::string& answer, Tivor::ServiceAPI::MsgArgsQivProxyContent& content, const std::string& path)
{
    // The pointer returned at the end points into content, so the caller has to keep that message
    // alive as long as the record is used. No result, an unparsable message and an unlisted path
    // all give nullptr.
    const auto at = answer.find("result=");
    if (at == std::string::npos)
        return nullptr;
    // Seven is the length of "result=". For "result=0a0b\n" the newline is at 11, so 11 - 0 - 7
    // leaves four digits. Without a newline the length is huge and substr stops at the end of the
    // text.
    const std::string hex = answer.substr(at + 7, answer.find('\n', at) - at - 7);
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    if (!content.ParseFromString(bytes))
        return nullptr;
    for (const auto& item : content.items())
        if (item.filename() == path)
            return &item;
    return nullptr;
}

// The text searched for must not be empty, or the position would never move on.
size_t occurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

// Shared by SetUp and configureProfile, so a test that rewrites the configuration keeps the log
// levels.
const std::string LogLevels = "tech:0,qivtech:0,qivproxy:0";

// Each test gets its own installation and its own folder of files to scan. The tool runs as a new
// process per scan, so what one scan passes to the next goes through the data folder. Tests judge
// a scan by its output line, by the tool's log and by the number of analysis requests in the
// daemon's log.
class TechScanTest : public Tivor::QivapiTest::DaemonTest {
protected:
    void SetUp() override
    {
        DaemonTest::SetUp();
        installation.useStandInEngine();
        installation.configure(LogLevels);
    }

    // Not part of SetUp, so that a test can change the configuration first or do without an
    // engine.
    void startEngine()
    {
        launchDaemon(installation.daemonIni(), std::string(HX_QIVAPI_RUN_DIR) + "/qivapi.sock");
    }

    // The configuration with one more user value of a profile ("on_prefetch", ...), given as
    // the key's nested JSON object.
    void configureProfile(const std::string& profile, const std::string& nested)
    {
        // Writes the whole configuration anew, hence the repeated log levels. The three closing
        // braces end level, logger and default; the last one, after the nested object, ends the
        // document.
        writeConfiguration(installation.data(),
                           R"({"default": {"logger": {"level": {"user_value": ")" + LogLevels + R"("}}}, ")"
                               + profile + R"(": )" + nested + "}",
                           installation.conf());
    }

    // Takes the arguments by value because the program's path is put in front of them.
    ChildResult scan(std::vector<std::string> args)
    {
        args.insert(args.begin(), programPath("hx_techscan"));
        return runChild(args, installation.environment(), 60s);
    }

    // The one output line of a scan of one file that exits with 0.
    std::string scanLine(const std::vector<std::string>& args)
    {
        const ChildResult result = scan(args);
        // A wrong exit status is reported with the tool's log, but the line is still returned for
        // the caller's own checks.
        EXPECT_EQ(result.exitCode, 0) << result.err << toolLog();
        std::string out = result.out;
        if (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }

    std::string file(const std::string& name, const std::string& content, mode_t mode = 0644)
    {
        const std::string path = files / name;
        writeFile(path, content, mode);
        // writeFile ignores the outcome of its chmod, so the mode is set again here where a
        // failure shows up.
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    }

    // The log grows over the whole test, so the number is a running total and not that of the last
    // scan.
    size_t analyses() const
    {
        return occurrences(readDaemonLog(), "SERVER QIVAPI_ANTI_MALWARE_ANALYSIS");
    }
    std::string readDaemonLog() const
    {
        const std::string path = installation.path("log/qivapi-daemon.log");
        // No log file yet reads as empty, which lets a count of 0 be checked at any time.
        return fileExists(path) ? readFile(path) : std::string();
    }
    std::string toolLog() const
    {
        const std::string path = installation.path("log/hx_techscan.log");
        return fileExists(path) ? readFile(path) : std::string();
    }

    Installation installation;
    TempDir files;
};

TEST_F(TechScanTest, CleanFileIsCachedAcrossRuns)
{
    startEngine();
    const std::string content = "nothing to see";
    const std::string path = file("clean.bin", content);
    // Stops short of PERFORMED_ACTION, which appears only when the engine has run. INFECTED is
    // missing because the tool prints just the properties the sample holds.
    const std::string verdict = " TYPE=file RECOMMENDED_ACTION=0 MALWARE_TYPE=0 MALWARE_SUBTYPE=0 MALWARE_IS_STORED=false "
                                "MALWARE_TECHNOLOGY_ID=0 ANALYZED_WITH_RUVELA=false FILE_MD5="
                                + md5Of(content) + " FILE_ID=0";
    EXPECT_EQ(scanLine({path}), path + " cache=miss engine=true" + verdict + " PERFORMED_ACTION=0");
    EXPECT_EQ(analyses(), 1u);

    // A new process that reads cache.bin.
    EXPECT_EQ(scanLine({path}), path + " cache=hit engine=skipped" + verdict);
    // Still one request: the second run was answered from the cache.
    EXPECT_EQ(analyses(), 1u);

    // Moves the modification time ten seconds ahead. The content stays the same, yet the cached
    // record no longer applies and the file is analyzed again.
    const utimbuf later{::time(nullptr) + 10, ::time(nullptr) + 10};
    ASSERT_EQ(::utime(path.c_str(), &later), 0);
    EXPECT_EQ(scanLine({path}), path + " cache=miss engine=true" + verdict + " PERFORMED_ACTION=0");
    EXPECT_EQ(analyses(), 2u);
}

TEST_F(TechScanTest, MarkerFileIsADetection)
{
    startEngine();
    const std::string content = "HX-TEST-MALWARE";
    const std::string path = file("marked.bin", content);
    // Differs from a clean verdict in the action, the type and the three detection properties that
    // are present only here.
    const std::string verdict = " TYPE=file RECOMMENDED_ACTION=2 INFECTED=1 MALWARE_ID=0 DETECTION_ID=7 MALWARE_TYPE=100 "
                                "MALWARE_SUBTYPE=0 MALWARE_IS_STORED=false MALWARE_TECHNOLOGY_ID=0 "
                                "ANALYZED_WITH_RUVELA=false FILE_MD5="
                                + md5Of(content) + " FILE_ID=0";
    EXPECT_EQ(scanLine({path}), path + " cache=miss engine=true" + verdict + " PERFORMED_ACTION=0");
    EXPECT_NE(toolLog().find("Scan result for (" + path
                             + "): recommended_action(QIVAPI_DISINFECT) detType:(0) category:(100) PerformedAction:(0) "
                               "cache_type:(0) cache_updated:(1)"),
              std::string::npos)
        << toolLog();
    // The detection comes back from the cache with the same properties, without another request to
    // the engine.
    EXPECT_EQ(scanLine({path}), path + " cache=hit engine=skipped" + verdict);
    EXPECT_NE(toolLog().find("CacheLookup(): recommended action(2) "), std::string::npos);
    EXPECT_EQ(analyses(), 1u);
}

TEST_F(TechScanTest, ConnectedCloudRescan)
{
    startEngine();
    const std::string online = file("online.bin", "HX-TEST-CLOUD");
    const std::string line = scanLine({"--connected", online});
    // One scan makes two requests: the first finds malware without ruvela and is aborted, the
    // second is the rescan with it.
    EXPECT_EQ(analyses(), 2u);
    EXPECT_NE(line.find(" ANALYZED_WITH_RUVELA=true"), std::string::npos) << line;
    EXPECT_NE(line.find(" MALWARE_TECHNOLOGY_ID=200"), std::string::npos) << line;
    const std::string log = toolLog();
    EXPECT_NE(log.find("Aborting analysis: malware was detected without ruvela."), std::string::npos);
    EXPECT_NE(log.find("Starting rescan with Ruvela enable."), std::string::npos);
    EXPECT_NE(log.find("cache_type:(1) cache_updated:(1)"), std::string::npos);

    // The service on the same folder reads the cache file the tool left.
    {
        std::unique_ptr<ChildProcess> service = installation.startWithApi();
        ASSERT_TRUE(service);
        const ChildResult dumped = installation.probe({"call", "Cache", "dumpCache"});
        // Stopped as soon as the answer is in, before the checks, so that a failed assertion does
        // not leave it running.
        stopService(service);
        // Has to outlive record, which points into it.
        Tivor::ServiceAPI::MsgArgsQivProxyContent content;
        const auto* record = dumpedRecord(dumped.out, content, online);
        ASSERT_NE(record, nullptr) << dumped.out << dumped.err;
        EXPECT_EQ(record->type(), 1);
        EXPECT_TRUE(record->hasttl());
    }

    const std::string offline = file("offline.bin", "HX-TEST-CLOUD");
    const std::string offlineLine = scanLine({offline});
    // One more than before: without --connected there is no rescan. The same content under another
    // path is not answered from the cache.
    EXPECT_EQ(analyses(), 3u);
    // The space after the 1 keeps longer numbers such as 100 from matching.
    EXPECT_NE(offlineLine.find(" MALWARE_TECHNOLOGY_ID=1 "), std::string::npos) << offlineLine;
}

TEST_F(TechScanTest, PrefetchIsFilteredByDefault)
{
    startEngine();
    // This content is a detection when it is scanned, so a line without an engine result shows
    // that the filter stepped in first.
    const std::string path = file("prefetched.bin", "HX-TEST-MALWARE");
    const std::string line = scanLine({"--profile", "5", path});
    // rfind with position 0 tests for a prefix, so the properties that follow do not matter.
    EXPECT_EQ(line.rfind(path + " cache=miss engine=false", 0), 0u) << line;
    EXPECT_NE(toolLog().find("Skipping file scan for: " + path), std::string::npos);
    EXPECT_EQ(analyses(), 0u);
}

TEST_F(TechScanTest, PrefetchFilterByExecuteBit)
{
    // Written before the daemon and the tool start, as the tool loads its settings once per run.
    configureProfile("on_prefetch",
                     R"({"interception": {"file": {"analyze": {"filter": {"execution": {"attr": {"enable": )"
                     R"({"user_value": true}}}}}}}})");
    startEngine();
    const std::string executable = file("run.sh", "#!/bin/sh\n", 0755);
    const std::string plain = file("data.txt", "text", 0644);
    // Mode 0755 passes the filter and 0644 does not; both scans use the same profile.
    EXPECT_EQ(scanLine({"--profile", "5", executable}).rfind(executable + " cache=miss engine=true", 0), 0u);
    EXPECT_EQ(scanLine({"--profile", "5", plain}).rfind(plain + " cache=miss engine=false", 0), 0u);
}

TEST_F(TechScanTest, PathTooLongForTheItemRecordIsRefused)
{
    startEngine();
    // Too long for the usual calls: the folders and the file are made one level at a time.
    const auto previous = std::filesystem::current_path();
    // Working from inside each folder keeps every call to a short relative name, since Linux
    // refuses path arguments of more than 4096 bytes.
    ASSERT_EQ(::chdir(files.path().c_str()), 0);
    std::string path = files.path();
    const std::string level(200, 'd');
    // Each level adds 201 characters, and the loop stops once the path has 3998 or more. It then
    // has at most 4198, which leaves the file name between 1 and 201 characters, within the usual
    // limit of 255.
    while (path.size() + 1 + level.size() + 2 <= 4200) {
        ASSERT_EQ(::mkdir(level.c_str(), 0755), 0);
        ASSERT_EQ(::chdir(level.c_str()), 0);
        path += "/" + level;
    }
    const std::string name(4200 - path.size() - 1, 'f');
    writeFile(name, "HX-TEST-MALWARE");
    path += "/" + name;
    // Goes back before the scan, so the tool and the clean-up do not run from inside the deep
    // folder.
    std::filesystem::current_path(previous);
    ASSERT_EQ(path.size(), 4200u);

    const std::string line = scanLine({path});
    EXPECT_EQ(line.rfind(path + " cache=miss engine=false", 0), 0u) << line.substr(line.size() - 100);
    EXPECT_NE(toolLog().find("Failed to open file: " + path), std::string::npos);
    // The daemon never received a request to open the item, so the refusal came from the tool's
    // side.
    EXPECT_EQ(readDaemonLog().find("SERVER QIVAPI_OPEN_ITEM"), std::string::npos);
}

TEST_F(TechScanTest, WithoutEngineOrArguments)
{
    // The engine is deliberately not started here, so a valid command line gets as far as the
    // engine check and ends with 1.
    const std::string path = file("clean.bin", "clean");
    const ChildResult noEngine = scan({path});
    EXPECT_EQ(noEngine.exitCode, 1);
    EXPECT_NE(noEngine.err.find("engine not available"), std::string::npos) << noEngine.err;

    // No file, a missing value, a value that is not a number and an unknown option. These are
    // refused while the arguments are parsed, so the result is 2 and not the 1 of a missing
    // engine. The first entry names its type so that the type of the list can be deduced.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{}, {"--profile"}, {"--profile", "x", path}, {"--fast", path}}) {
        const ChildResult result = scan(bad);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find("usage: hx_techscan"), std::string::npos);
    }
}

} // namespace
