// The engine scan technology through the process's real pool and verdict cache, the real
// client library and a real daemon with the stand-in engine. What reached the engine is
// counted in the daemon's debug log.

#include "Tivor/Base/LogRepeatLimiter.h"
#include "Tivor/QIVTech/QIVTech.h"

#include "DaemonFixture.h"
#include "Tivor/AutoDiag/AutoDiagnostics.h"
#include "Tivor/Intercept/Collaborators.h"
#include "Tivor/QIVAPI/QIVPool.h"
#include "EngineTechnologies.h"
#include "Tivor/QIVCache/QIVProxy.h"
#include "Tivor/Quarantine/QuarantineManager.h"
#include "Tivor/Notify/Notifications.h"
#include "Tivor/Sample/Sample.h"
#include "Tivor/Util/Platform.h"
#include "RecordingNeighbours.h"
#include "TechTesting.h"

#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>
#include <Poco/NObserver.h>
#include <Poco/NotificationCenter.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include <filesystem>
#include <fstream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tivor {

// Hands reports to a technology as the library does during an analysis, then runs its
// classification and detection handling, without an engine.
class QIVTechPeer {
public:
    static uint32_t report(QIVTech& tech, const std::string& text, std::vector<QIVAPI_MALWARE> records,
                           uint8_t digest = 0xab)
    {
        QIVAPI_INFO_MALWARE info{};
        info.NumMalware = static_cast<uint32_t>(records.size());
        info.Malware = records.empty() ? nullptr : records.data();
        info.Path = text.empty() ? nullptr : text.c_str();
        info.PathLength = static_cast<uint32_t>(text.size() + 1);
        info.MD5[0] = digest;
        return QIVTech::antiMalwareCallbackAnalyze(nullptr, nullptr, QIVAPI_ANTIMALWARE_FUNCTIONALITY, &info, &tech);
    }
    static std::vector<std::string> notAnalysed(QIVTech& tech)
    {
        QIVAPISampleContainer classified;
        QIVAPISampleContainer unclassified;
        tech.classifying(classified, unclassified);
        std::vector<std::string> lines;
        for (const QIVTech::NotAnalysed& member : tech.notAnalysedMembers(unclassified))
            lines.push_back(member.path + " (" + member.reason + ")");
        return lines;
    }
    // The not-analysed events of the reports so far, as analyze() posts them.
    static void postNotAnalysed(QIVTech& tech)
    {
        QIVAPISampleContainer classified;
        QIVAPISampleContainer unclassified;
        tech.classifying(classified, unclassified);
        for (const QIVTech::NotAnalysed& member : tech.notAnalysedMembers(unclassified))
            tech.postNotAnalysedNotification(member);
    }
    static void fillMalwareInfo(Sample& sample, const QIVAPI_MALWARE& record)
    {
        QIVTech::fillSampleMalwareInfo(&sample, record);
    }
    static QIVAPI_MALWARE process(QIVTech& tech)
    {
        QIVAPISampleContainer classified;
        QIVAPISampleContainer unclassified;
        tech.classifying(classified, unclassified);
        QIVAPI_MALWARE result{};
        if (!classified.empty())
            tech.processMalwares(&classified, &result);
        return result;
    }
};

namespace {

using Testing::fileSample;

size_t occurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

std::string md5Of(const std::string& content)
{
    Poco::MD5Engine engine;
    engine.update(content);
    return Poco::DigestEngine::digestToHex(engine.digest());
}

// The event notifications posted while it lives: name and properties of each.
class EventObserver {
public:
    struct Event {
        std::string name;
        std::map<int32_t, std::string> properties;
    };

    EventObserver() { Poco::NotificationCenter::defaultCenter().addObserver(_observer); }
    ~EventObserver() { Poco::NotificationCenter::defaultCenter().removeObserver(_observer); }

    std::vector<Event> events;

private:
    void onNotification(const Poco::AutoPtr<Poco::Notification>& notification)
    {
        const auto* event = dynamic_cast<const NtfEvent*>(notification.get());
        if (event == nullptr)
            return;
        Event seen{event->name, {}};
        for (const auto& property : event->message.properties())
            seen.properties[property.key()] = property.value();
        events.push_back(seen);
    }

    Poco::NObserver<EventObserver, Poco::Notification> _observer{*this, &EventObserver::onNotification};
};

class QIVTechTest : public QivapiTest::DaemonTest {
protected:
    void SetUp() override
    {
        DaemonTest::SetUp();
        // Each case sees its own first clean result line.
        Tivor::LogRepeatLimiter::startAllAfresh();
        transcript = dir + "/transcript";
        ::setenv("HX_STANDIN_TRANSCRIPT", transcript.c_str(), 1);
        startDaemon();
        QivapiClient_SetDaemonConfig(iniPath.c_str());
        const std::string data = ::getenv("APP_DATAPATH");
        std::filesystem::create_directories(data + "/qivapi");
        ASSERT_TRUE(Testing::EngineTechnologies::pool().initialize());
        setConnected(false);
    }

    void TearDown() override
    {
        Testing::EngineTechnologies::pool().deinitialize(false);
        ::unsetenv("HX_STANDIN_TRANSCRIPT");
        DaemonTest::TearDown();
    }

    static void setConnected(bool connected)
    {
        Testing::EngineTechnologies::diagnostics().updateConnectionStatus(
            connected ? AutoDiagnostics::CONNECTED : AutoDiagnostics::OFFLINE, {});
    }

    static QIVTechConfig config() { return Testing::detectingConfig(); }

    QIVTechContext context()
    {
        return QIVTechContext{Testing::EngineTechnologies::verdictCache(), Testing::EngineTechnologies::pool(),
                              Testing::EngineTechnologies::diagnostics(), quarantine, neighbours};
    }

    std::string file(const std::string& name, const std::string& content, mode_t mode = 0644)
    {
        const std::string path = files / name;
        hx::test::writeFile(path, content, mode);
        return path;
    }

    // A file of the given length that stores only the marker at its start.
    std::string sparse(const std::string& name, uint64_t length)
    {
        const std::string path = file(name, "HX-TEST-MALWARE");
        EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(length)), 0) << path;
        return path;
    }

    size_t analyses() const { return occurrences(log(), "SERVER QIVAPI_ANTI_MALWARE_ANALYSIS"); }

    // One analysis as the state machine runs it, with a file sample of profile 2.
    bool analyze(Sample& sample, QIVTechConfig c, QIVAPI::QIVType type = QIVAPI::QIVTYPE_FILE)
    {
        sample.setQIVConfig(c);
        QIVTech tech(&sample, &c, type, context());
        const bool analysed = tech.analyze();
        tech.updateStatCounter();
        return analysed;
    }

    static metadata cached(const std::string& path, cache_type_t type = 0)
    {
        metadata m;
        const cache_lookup_t found = Testing::EngineTechnologies::verdictCache().lookup(path.c_str(), type, &m);
        if ((found & CACHE_RESULT) == 0)
            m.fileId = -2;
        return m;
    }

    // The engine calls since the last take, in order, and only the archive option and analyses.
    std::vector<std::string> takeArchiveCalls()
    {
        std::vector<std::string> calls;
        std::ifstream in(transcript);
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("Qivapi_SetConfigAnalysis(1,4,") || line == "Qivapi_AntiMalwareAnalysis()")
                calls.push_back(line);
        std::remove(transcript.c_str());
        return calls;
    }

    std::string transcript;
    hx::test::TempDir files;
    Testing::RecordingTechNeighbours neighbours;
    Testing::RecordingQuarantine quarantine;
};

TEST_F(QIVTechTest, CleanFileIsAnalysedAndCached)
{
    const std::string path = file("clean.bin", "nothing to see");
    Sample sample = fileSample(path);
    hx::test::LogCapture qivtech("qivtech");
    EXPECT_TRUE(analyze(sample, config()));
    EXPECT_EQ(analyses(), 1u);
    EXPECT_FALSE(sample.contains(Sample::INFECTED));
    EXPECT_EQ(sample.get(Sample::RECOMMENDED_ACTION), "0");
    EXPECT_EQ(sample.get(Sample::PERFORMED_ACTION), "0");
    EXPECT_EQ(sample.get(Sample::FILE_MD5), md5Of("nothing to see"));
    EXPECT_TRUE(qivtech.contains("INFO Scan result for (" + path
                                 + "): recommended_action(QIVAPI_NO_ACTION) detType:(0) category:(0) "
                                   "PerformedAction:(0) cache_type:(0) cache_updated:(1)"));
    const metadata m = cached(path);
    EXPECT_NE(m.fileId, -2) << "not cached";
    EXPECT_EQ(m.recomendedAction, 0u);
    EXPECT_FALSE(m.archivesAnalyzed);
    EXPECT_EQ(neighbours.counters(), (std::vector<std::string>{"0+1"}));

    // The record says whether the engine entered archives for it.
    const std::string zipped = file("clean.zip", "nothing inside");
    Sample entered = fileSample(zipped);
    QIVTechConfig withArchives = config();
    withArchives.analyzeArchives = true;
    EXPECT_TRUE(analyze(entered, withArchives, QIVAPI::QIVTYPE_ON_DEMAND));
    EXPECT_TRUE(cached(zipped).archivesAnalyzed);
}

TEST_F(QIVTechTest, DetectionWritesTheVerdictAndIsCached)
{
    const std::string path = file("marked.bin", "prefix HX-TEST-MALWARE suffix");
    Sample sample = fileSample(path);
    hx::test::LogCapture qivtech("qivtech");
    EXPECT_TRUE(analyze(sample, config()));
    EXPECT_EQ(sample.get(Sample::INFECTED), "1");
    EXPECT_EQ(sample.get(Sample::RECOMMENDED_ACTION), "2");
    EXPECT_EQ(sample.get(Sample::DETECTION_ID), "7");
    EXPECT_EQ(sample.get(Sample::MALWARE_ID), "0");
    EXPECT_EQ(sample.get(Sample::MALWARE_TYPE), "100");
    EXPECT_EQ(sample.get(Sample::MALWARE_SUBTYPE), "0");
    EXPECT_EQ(sample.get(Sample::MALWARE_IS_STORED), "false");
    EXPECT_EQ(sample.get(Sample::MALWARE_TECHNOLOGY_ID), "0");
    EXPECT_EQ(sample.get(Sample::ANALYZED_WITH_RUVELA), "false");
    EXPECT_EQ(sample.get(Sample::PERFORMED_ACTION), "0");
    EXPECT_EQ(sample.get(Sample::FILE_MD5), md5Of("prefix HX-TEST-MALWARE suffix"));
    EXPECT_TRUE(qivtech.contains("INFO Scan result for (" + path
                                 + "): recommended_action(QIVAPI_DISINFECT) detType:(0) category:(100) "
                                   "PerformedAction:(0) cache_type:(0) cache_updated:(1)"));
    EXPECT_EQ(cached(path).recomendedAction, 2u);
    EXPECT_EQ(neighbours.counters(), (std::vector<std::string>{"0+1", "1+1"}));
    // The quarantine acts only on the file analysed: its identity and whole content.
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    ASSERT_TRUE(sample.analysed.known);
    EXPECT_EQ(sample.analysed.inode, static_cast<uint64_t>(info.st_ino));
    EXPECT_EQ(sample.analysed.device, static_cast<uint64_t>(info.st_dev));
    EXPECT_EQ(sample.analysed.size, static_cast<uint64_t>(info.st_size));
    EXPECT_EQ(sample.analysed.changeNanoseconds, info.st_ctim.tv_nsec);
    EXPECT_EQ(sample.analysed.md5, md5Of("prefix HX-TEST-MALWARE suffix"));
}

// A quarantined item is analysed from its archive's content, not from a file at its path:
// a detected item stays detected and nothing is kept by its "quarantine://" path.
TEST_F(QIVTechTest, AQuarantinedItemIsAnalysedFromItsArchive)
{
    struct Row {
        const char* content;
        bool infected;
    };
    for (const Row& row : {Row{"prefix HX-TEST-MALWARE suffix", true}, Row{"nothing to see", false}}) {
        SCOPED_TRACE(row.content);
        const std::string original = files / "gone/m.txt";
        const std::string path = Sample::QuarantinePrefix + original;
        quarantine.knowsItem = true;
        quarantine.itemContent = row.content;
        Sample sample = fileSample(path);
        sample.set(Sample::TYPE, Sample::TypeQuarantine);
        EXPECT_TRUE(analyze(sample, config()));
        EXPECT_EQ(sample.contains(Sample::INFECTED), row.infected);
        if (row.infected) {
            EXPECT_EQ(sample.get(Sample::INFECTED), "1");
        }
        EXPECT_EQ(cached(path).fileId, -2) << "a verdict kept by the quarantine path";
        EXPECT_FALSE(sample.analysed.known);
    }
    EXPECT_EQ(analyses(), 2u);
}

TEST_F(QIVTechTest, SwitchedOffDetectionTakesTheCleanRoad)
{
    const std::string path = file("marked.bin", "HX-TEST-MALWARE");
    Sample sample = fileSample(path);
    QIVTechConfig c = config();
    c.detectVirus = false;
    hx::test::LogCapture qivtech("qivtech");
    EXPECT_TRUE(analyze(sample, c));
    EXPECT_TRUE(qivtech.contains("INFO Skipping malware classifying because of QIVConfig, detection type:(101)"));
    EXPECT_FALSE(sample.contains(Sample::INFECTED));
    EXPECT_EQ(sample.get(Sample::MALWARE_TYPE), "0");
    EXPECT_EQ(neighbours.counters(), (std::vector<std::string>{"0+1"}));
}

TEST_F(QIVTechTest, ConnectedDetectionWithoutCloudIsScannedAgainWithIt)
{
    setConnected(true);
    const std::string path = file("cloud.bin", "HX-TEST-MALWARE");
    Sample sample = fileSample(path);
    hx::test::LogCapture qivtech("qivtech");
    EXPECT_TRUE(analyze(sample, config()));
    EXPECT_EQ(analyses(), 2u);
    EXPECT_TRUE(qivtech.contains("ERROR Aborting analysis: malware was detected without ruvela."));
    EXPECT_TRUE(qivtech.contains("INFO Starting rescan with Ruvela enable."));
    EXPECT_TRUE(qivtech.contains("cache_type:(1) cache_updated:(1)"));
    EXPECT_EQ(cached(path, 1).recomendedAction, 2u);
}

TEST_F(QIVTechTest, CloudVerdictNeedsTheCloudOption)
{
    struct Row {
        bool connected;
        size_t analyses;
        const char* technology;
        const char* ruvela;
    };
    const Row rows[] = {{true, 2, "200", "true"}, {false, 1, "1", "false"}};
    size_t before = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.connected ? "connected" : "offline");
        setConnected(row.connected);
        const std::string path = file(std::string(row.connected ? "on" : "off") + "line.bin", "HX-TEST-CLOUD");
        Sample sample = fileSample(path);
        EXPECT_TRUE(analyze(sample, config()));
        EXPECT_EQ(analyses() - before, row.analyses);
        before = analyses();
        EXPECT_EQ(sample.get(Sample::MALWARE_TECHNOLOGY_ID), row.technology);
        EXPECT_EQ(sample.get(Sample::ANALYZED_WITH_RUVELA), row.ruvela);
        EXPECT_EQ(sample.get(Sample::INFECTED), "1");
    }
}

TEST_F(QIVTechTest, ClassificationByMarker)
{
    struct Row {
        const char* marker;
        bool detectPup;
        const char* infected;  // null: absent
        const char* category;
        const char* log;
    };
    const Row rows[] = {
        {"HX-TEST-PUP", true, "1", "100", "recommended_action(QIVAPI_DISINFECT) detType:(112) category:(100)"},
        {"HX-TEST-PUP", false, nullptr, "0",
         "INFO Skipping malware classifying because of QIVConfig, detection type:(112). QIVConfig: detectVirus(1) "
         "detectSpyware(1) detectPup(0)"},
        {"HX-TEST-SUSPECT", true, "1", "20", "detType:(0) category:(20)"},
        {"HX-TEST-GOODWARE", true, nullptr, "0",
         "WARN Skipping QIVSample classifying because of undefined pair of detection_type(0) and category(30)"},
        {"HX-TEST-UNCLASSIFIED", true, nullptr, "10", "INFO Detected unclassified samples, number:1"},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.marker) + (row.detectPup ? "" : " without pup"));
        const std::string path = file("marker" + std::to_string(n++) + ".bin", row.marker);
        Sample sample = fileSample(path);
        QIVTechConfig c = config();
        c.detectPup = row.detectPup;
        hx::test::LogCapture qivtech("qivtech");
        EXPECT_TRUE(analyze(sample, c));
        EXPECT_EQ(sample.contains(Sample::INFECTED), row.infected != nullptr);
        EXPECT_EQ(sample.get(Sample::MALWARE_TYPE), row.category);
        EXPECT_TRUE(qivtech.contains(row.log));
    }
}

TEST_F(QIVTechTest, ArchiveMembersBecomeEvents)
{
    const std::string content = "an archive HX-TEST-ARCHIVE";
    const std::string path = file("archive.zip", content);
    Sample sample = fileSample(path);
    EventObserver observer;
    EXPECT_TRUE(analyze(sample, config()));
    EXPECT_EQ(sample.get(Sample::TYPE), "archive");
    EXPECT_EQ(sample.get(Sample::INFECTED), "2");
    EXPECT_EQ(sample.get(Sample::PERFORMED_ACTION), "1");
    ASSERT_EQ(observer.events.size(), 2u);
    const char* members[] = {":a.exe", ":b.exe"};
    for (size_t i = 0; i < 2; ++i) {
        const auto& event = observer.events[i];
        EXPECT_EQ(event.name, "archive");
        auto property = [&](Sample::SampleKey key) {
            const auto found = event.properties.find(key);
            return found == event.properties.end() ? std::string("<absent>") : found->second;
        };
        EXPECT_EQ(property(Sample::FILENAME), path + members[i]);
        EXPECT_EQ(property(Sample::FILEPATH), path + members[i]);
        EXPECT_EQ(property(Sample::QUAR_REASON), "1");
        EXPECT_EQ(property(Sample::QUAR_ELEMENT_TYPE), "2");
        EXPECT_EQ(property(Sample::QUAR_ELEMENT_SIZE), std::to_string(content.size()));
        EXPECT_EQ(property(Sample::INFECTED), "1");
        EXPECT_EQ(property(Sample::FILE_MD5), md5Of(content));
        EXPECT_EQ(property(Sample::QUAR_DISCARD_INFO),
                  QuarantineManager::encodeDiscardInfo(
                      {7, content.size(), QuarantineManager::crc32(path, content.size()), md5Of(content), path}));
    }
    EXPECT_EQ(neighbours.counters(), (std::vector<std::string>{"0+1", "1+2"}));
    // Found through its members: known by identity, not by a member's digest.
    ASSERT_TRUE(sample.analysed.known);
    EXPECT_EQ(sample.analysed.size, content.size());
    EXPECT_EQ(sample.analysed.md5, "");
}

// With every item reported, a clean archive's members are reported after it, each with its own
// digest: the sample and its cached verdict keep the file's.
TEST_F(QIVTechTest, ACleanArchiveIsKnownByItsOwnDigest)
{
    struct Row {
        const char* name;
        std::string content;
        bool heldOpen;
    };
    const Row rows[] = {
        {"a plain file", "nothing to see here", false},
        {"an archive named by its path", "two members HX-TEST-CLEAN-ARCHIVE", false},
        {"an archive held open", "two members held HX-TEST-CLEAN-ARCHIVE", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = file(std::string(row.name) + ".bin", row.content);
        Sample sample = fileSample(path);
        if (row.heldOpen)
            sample.opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_TRUE(analyze(sample, config()));
        EXPECT_FALSE(sample.contains(Sample::INFECTED));
        EXPECT_EQ(sample.get(Sample::FILE_MD5), md5Of(row.content));
        const metadata m = cached(path);
        ASSERT_NE(m.fileId, -2) << "not cached";
        EXPECT_EQ(m.md5, md5Of(row.content));
    }
}

TEST_F(QIVTechTest, ASamplesArchiveChoiceHoldsForItsAnalysisOnly)
{
    // The pool's objects carry the engine type's archive option (off here); a sample asking for
    // archives sets it around its own analysis, and the next sample finds the object as it was.
    const std::string path = file("plain.bin", "nothing to see");
    takeArchiveCalls();
    struct Row {
        bool archives;
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        {true,
         {"Qivapi_SetConfigAnalysis(1,4,1)", "Qivapi_AntiMalwareAnalysis()", "Qivapi_SetConfigAnalysis(1,4,0)"}},
        {false, {"Qivapi_AntiMalwareAnalysis()"}},
        {true,
         {"Qivapi_SetConfigAnalysis(1,4,1)", "Qivapi_AntiMalwareAnalysis()", "Qivapi_SetConfigAnalysis(1,4,0)"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.archives ? "archives" : "no archives");
        Sample sample = fileSample(path);
        QIVTechConfig c = config();
        c.analyzeArchives = row.archives;
        c.useCache = false;
        EXPECT_TRUE(analyze(sample, c, QIVAPI::QIVTYPE_ON_DEMAND));
        EXPECT_EQ(takeArchiveCalls(), row.calls);
    }
}

TEST_F(QIVTechTest, RewrittenDuringTheAnalysis)
{
    struct Row {
        const char* content;
        const char* cacheUpdated;
    };
    // A clean verdict about content that is gone is not kept; a detection is.
    const Row rows[] = {{"HX-TEST-SLOW", "cache_updated:(0)"}, {"HX-TEST-SLOW HX-TEST-MALWARE", "cache_updated:(1)"}};
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.content);
        const std::string path = file("slow" + std::to_string(n) + ".bin", row.content);
        const size_t requests = analyses();
        std::thread writer([&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (analyses() == requests && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            hx::test::writeFile(path, std::string(row.content) + " and more");
        });
        Sample sample = fileSample(path);
        hx::test::LogCapture qivtech("qivtech");
        EXPECT_TRUE(analyze(sample, config()));
        writer.join();
        EXPECT_TRUE(qivtech.contains(row.cacheUpdated));
        // What changed while it was read has no identity to act on.
        EXPECT_FALSE(sample.analysed.known);
        ++n;
    }
}

// With the descriptor of the held open, the engine reads the opened file itself, whatever the
// path names by then (a rename race) or whether it names anything (a mount only the opener
// sees).
TEST_F(QIVTechTest, TheOpenedFileIsWhatIsAnalysed)
{
    struct Row {
        const char* name;
        std::string path;    // what the sample names
        std::string opened;  // what the kernel side held open
    };
    const std::string test = file("test.bin", "HX-TEST-MALWARE");
    const std::string clean = file("clean.bin", "clean");
    const Row rows[] = {
        {"the path names the opened file", test, test},
        {"the path names another file", clean, test},
        {"the path names nothing", files / "gone.bin", test},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t requests = analyses();
        Sample sample = fileSample(row.path);
        sample.opened = ::open(row.opened.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(sample.opened, 0);
        QIVTechConfig c = config();
        sample.setQIVConfig(c);
        QIVTech tech(&sample, &c, QIVAPI::QIVTYPE_FILE, context());
        EXPECT_TRUE(tech.analyze());
        EXPECT_EQ(tech.failure(), TechFailure::none);
        EXPECT_EQ(analyses(), requests + 1);
        EXPECT_EQ(sample.get(Sample::INFECTED), "1") << "the opened file holds the test string";
        EXPECT_EQ(sample.get(Sample::FILENAME), row.path);
        EXPECT_FALSE(sample.unsettled);
    }
}

// An opened file that changes while it is read (another process writes it, as a service writes
// its log) is read again: once it holds still for a whole read, that verdict stands and is
// kept; one written to all through its reads is judged on the last one, and nothing keeps a
// clean verdict about it.
TEST_F(QIVTechTest, AnOpenedFileChangingWhileReadIsReadAgain)
{
    struct Row {
        const char* name;
        const char* content;
        bool throughout;  // written to until the analysis ends, else rewritten once
        size_t reads;
        bool infected;
    };
    const Row rows[] = {
        {"rewritten once", "HX-TEST-SLOW", false, 2, false},
        {"rewritten once into the test string", "HX-TEST-SLOW", false, 2, true},
        {"appended to throughout", "HX-TEST-SLOW", true, 3, false},
        {"appended to throughout, holding the test string", "HX-TEST-SLOW HX-TEST-MALWARE", true, 3, true},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = file("changing" + std::to_string(n++) + ".bin", row.content);
        Sample sample = fileSample(path);
        sample.opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(sample.opened, 0);
        const size_t requests = analyses();
        std::atomic<bool> analysed{false};
        std::thread writer([&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (analyses() == requests && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (!row.throughout) {
                hx::test::writeFile(path, std::string(row.content) + (row.infected ? " HX-TEST-MALWARE" : " more"));
                return;
            }
            while (!analysed && std::chrono::steady_clock::now() < deadline) {
                std::ofstream(path, std::ios::app) << "line\n";
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        hx::test::LogCapture qivtech("qivtech");
        QIVTechConfig c = config();
        sample.setQIVConfig(c);
        QIVTech tech(&sample, &c, QIVAPI::QIVTYPE_FILE, context());
        EXPECT_TRUE(tech.analyze());
        analysed = true;
        writer.join();
        EXPECT_EQ(tech.failure(), TechFailure::none);
        EXPECT_EQ(analyses() - requests, row.reads);
        EXPECT_EQ(sample.get(Sample::INFECTED) == "1", row.infected) << sample.get(Sample::INFECTED);
        EXPECT_EQ(sample.unsettled, row.throughout);
        // What was still changing has no identity to act on.
        EXPECT_EQ(sample.analysed.known, !row.throughout);
        if (!row.infected) {
            EXPECT_TRUE(qivtech.contains(row.throughout ? "cache_updated:(0)" : "cache_updated:(1)"));
            EXPECT_EQ(cached(path).fileId == -2, row.throughout);
        }
    }
}

TEST_F(QIVTechTest, OfflineDetectionIsOneAnalysis)
{
    const std::string path = file("offline.bin", "HX-TEST-MALWARE");
    Sample sample = fileSample(path);
    EXPECT_TRUE(analyze(sample, config()));
    EXPECT_EQ(analyses(), 1u);
}

TEST_F(QIVTechTest, PingSampleIsNeitherClassifiedNorCached)
{
    const std::string path = file("ping.bin", "HX-TEST-MALWARE");
    Sample sample = fileSample(path);
    sample.probe = 1;
    hx::test::LogCapture qivtech("qivtech");
    EXPECT_TRUE(analyze(sample, config()));
    EXPECT_TRUE(qivtech.contains("WARN It's ping sample. Caching is skipped for (" + path + ")"));
    EXPECT_FALSE(sample.contains(Sample::INFECTED));
    EXPECT_EQ(cached(path).fileId, -2);
}

TEST_F(QIVTechTest, DisinfectOpensForWritingAndSkipsTheCache)
{
    const std::string path = file("disinfect.bin", "HX-TEST-MALWARE");
    Sample sample = fileSample(path);
    QIVTechConfig c = config();
    c.disinfect = true;
    hx::test::LogCapture qivtech("qivtech");
    EXPECT_TRUE(analyze(sample, c));
    EXPECT_TRUE(qivtech.contains("TRACE Skip update cache for disinfect action"));
    EXPECT_TRUE(qivtech.contains(".ItemData.InfoFile.Mode=r+b"));
    EXPECT_TRUE(qivtech.contains("cache_updated:(0)"));
    EXPECT_EQ(cached(path).fileId, -2);
}

TEST_F(QIVTechTest, RefusalsReachNoEngine)
{
    // Excluded by the quarantine's list: no engine call at all.
    const std::string excluded = file("excluded.bin", "HX-TEST-MALWARE");
    Sample filtered = fileSample(excluded);
    ASSERT_TRUE(quarantine.add(&filtered, true, false));
    hx::test::LogCapture qivtech("qivtech");
    EXPECT_FALSE(analyze(filtered, config()));
    EXPECT_TRUE(qivtech.contains("TRACE Skipping file scan for: " + excluded));

    // Gone before the analysis.
    Sample missing = fileSample(files / "missing.bin");
    EXPECT_FALSE(analyze(missing, config()));
    EXPECT_TRUE(qivtech.contains("TRACE Analysis failed because stat for file("));
    EXPECT_EQ(analyses(), 0u);
    EXPECT_EQ(log().find("SERVER QIVAPI_OPEN_ITEM"), std::string::npos);
    // Both still count as files analysed.
    EXPECT_EQ(neighbours.counters(), (std::vector<std::string>{"0+1", "0+1"}));
}

struct FailureRow {
    const char* name;
    std::string path;
    TechFailure failure;
    // Whether the engine was asked to open the item.
    bool opened;
    // The size limit of the sample's road, and the reason a report names.
    uint64_t largest = 0;
    const char* reason = nullptr;
};

// Why an analysis failed, as the file road needs to know it: the file unreadable to the engine
// or no regular file any more under its path (refused, a FIFO or device never handed to the
// engine), the engine's own answer that it could not analyse the file (refused), excluded (let
// through unread), or the engine gone (fallback).
TEST_F(QIVTechTest, AFailureSaysWhy)
{
    const std::string excluded = file("excluded.bin", "HX-TEST-MALWARE");
    Sample excludedSample = fileSample(excluded);
    ASSERT_TRUE(quarantine.add(&excludedSample, true, false));
    const std::string fifo = files / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Longer than the engine's item record can name.
    std::string deep = files.path();
    int folder = ::open(deep.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    while (deep.size() < 4200) {
        const std::string part(200, 'd');
        deep += "/" + part;
        ASSERT_EQ(::mkdirat(folder, part.c_str(), 0700), 0);
        const int inner = ::openat(folder, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = inner;
        ASSERT_GE(folder, 0);
    }
    const int longFile = ::openat(folder, "long.bin", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(longFile, 0);
    ASSERT_EQ(::write(longFile, "HX-TEST-MALWARE", 15), 15);
    ::close(longFile);
    ::close(folder);
    const FailureRow rows[] = {
        {"excluded", excluded, TechFailure::skipped, false},
        {"missing", files / "missing.bin", TechFailure::unreadable, false},
        {"fifo", fifo, TechFailure::unreadable, false},
        {"device", "/dev/null", TechFailure::unreadable, false},
        {"path too long for the item", deep + "/long.bin", TechFailure::unreadable, false},
        {"clean", file("clean.bin", "clean"), TechFailure::none, true},
        // The engine answers that it could not analyse the file: the file is at fault.
        {"the engine cannot parse it", file("malformed.bin", "HX-TEST-MALFORMED"), TechFailure::unreadable, true},
        // Above its road's size limit a file is refused before the engine sees it, sparse or not;
        // at the limit it is analysed.
        {"sparse, above the limit", sparse("huge.bin", 1ull << 40), TechFailure::unreadable, false, 1u << 20,
         "too large"},
        {"stored, above the limit", file("large.bin", std::string((1u << 20) + 1, 'a')), TechFailure::unreadable,
         false, 1u << 20, "too large"},
        {"at the limit", file("limit.bin", std::string(1u << 20, 'a')), TechFailure::none, true, 1u << 20},
        {"sparse, no limit", sparse("unlimited.bin", 1ull << 20), TechFailure::none, true, 0},
        // The stand-in engine dies on this content: the engine is gone, not the file at fault.
        {"engine gone", file("abort.bin", "HX-TEST-ABORT"), TechFailure::unavailable, true},
    };
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t opensBefore = occurrences(log(), "SERVER QIVAPI_OPEN_ITEM");
        Sample sample = fileSample(row.path);
        QIVTechConfig c = config();
        c.largestFile = row.largest;
        sample.setQIVConfig(c);
        QIVTech tech(&sample, &c, QIVAPI::QIVTYPE_FILE, context());
        EXPECT_EQ(tech.analyze(), row.failure == TechFailure::none);
        EXPECT_EQ(tech.failure(), row.failure);
        EXPECT_EQ(occurrences(log(), "SERVER QIVAPI_OPEN_ITEM") > opensBefore, row.opened);
        EXPECT_EQ(tech.failureReason() != nullptr ? std::string(tech.failureReason()) : std::string(),
                  row.reason != nullptr ? std::string(row.reason) : std::string());
    }
}

// An engine that goes away with a held open's file in it may have been killed by that very file:
// the open is refused with why, and nothing keeps the answer, so the next open is analysed by the
// engine that comes back.
TEST_F(QIVTechTest, TheHeldFileInTheEngineWhenItDiesIsRefused)
{
    const std::string path = file("abort.bin", "HX-TEST-ABORT");
    Sample sample = fileSample(path);
    sample.opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(sample.opened, 0);
    QIVTechConfig c = config();
    sample.setQIVConfig(c);
    QIVTech tech(&sample, &c, QIVAPI::QIVTYPE_FILE, context());
    EXPECT_FALSE(tech.analyze());
    EXPECT_EQ(tech.failure(), TechFailure::unreadable);
    ASSERT_NE(tech.failureReason(), nullptr);
    EXPECT_EQ(std::string(tech.failureReason()), "the engine stopped while analysing it");
    EXPECT_EQ(cached(path).fileId, -2);
    ::close(sample.opened);
}

TEST(QIVTechFailures, ResultsOfTheClientAreTheEngineOutOfReach)
{
    EXPECT_EQ(QIVTech::failureOf(0), TechFailure::none);
    EXPECT_EQ(QIVTech::failureOf(QIVAPI_CLIENT_NOT_CONNECTED), TechFailure::unavailable);
    EXPECT_EQ(QIVTech::failureOf(QIVAPI_E_NO_SUCH_OBJECT), TechFailure::unavailable);
    EXPECT_EQ(QIVTech::failureOf(ZET_E_FAIL), TechFailure::unreadable);
    EXPECT_EQ(QIVTech::failureOf(ZET_E_INVALID_PARAMETER), TechFailure::unreadable);
    EXPECT_EQ(QIVTech::failureOf(QIVAPI_EXCEPTION_OCCURRED), TechFailure::unreadable);
}

TEST_F(QIVTechTest, AggregationPrefersTheLastDisinfection)
{
    QIVAPI_MALWARE records[3] = {};
    records[0].RecommendedAction = 3;
    records[1].RecommendedAction = 2;
    records[1].DetectionId = 11;
    records[2].RecommendedAction = 2;
    records[2].DetectionId = 12;
    QIVAPI_INFO_MALWARE report{};
    report.NumMalware = 3;
    report.Malware = records;
    EXPECT_EQ(QIVTech::aggregateQIVSamples(&report).DetectionId, 12u);
    records[1].RecommendedAction = records[2].RecommendedAction = 5;
    EXPECT_EQ(QIVTech::aggregateQIVSamples(&report).RecommendedAction, 3u);

    EXPECT_EQ(QIVTech::Qivapi2ProductPerformedAction(1), 1);
    hx::test::LogCapture qivtech("qivtech");
    EXPECT_EQ(QIVTech::Qivapi2ProductPerformedAction(7), 0);
    EXPECT_TRUE(qivtech.contains("ERROR Failed to convert QIVAPI PerformedAction(7) to Product PerformedAction"));
    EXPECT_EQ(QIVTech::actionName(8), nullptr);
    EXPECT_STREQ(QIVTech::actionName(11), "QIVAPI_DELETE_NO_SHOW");
}

TEST_F(QIVTechTest, ProcessPathOfTheResponsibleProcess)
{
    Sample sample;
    sample.pid = static_cast<int32_t>(::getpid());
    QIVTech::fillProcessPath(&sample);
    EXPECT_EQ(sample.get(Sample::KEY_PROCESS_NAME), Util::Platform::getProcessPath(::getpid()));
    EXPECT_FALSE(sample.get(Sample::KEY_PROCESS_NAME).empty());

    Sample execution;
    execution.set(Sample::TYPE, Sample::TypeProcess);
    hx::test::LogCapture qivtech("qivtech");
    QIVTech::fillProcessPath(&execution);
    EXPECT_TRUE(qivtech.contains("ERROR PPID is not set"));
    EXPECT_FALSE(execution.contains(Sample::KEY_PROCESS_NAME));
    execution.set(Sample::PPID, std::to_string(::getpid()));
    QIVTech::fillProcessPath(&execution);
    EXPECT_EQ(execution.get(Sample::KEY_PROCESS_NAME), sample.get(Sample::KEY_PROCESS_NAME));
}

QIVAPI_MALWARE virus(uint32_t performed)
{
    QIVAPI_MALWARE record{};
    record.RecommendedAction = 2;
    record.DetectionId = 7;
    record.MalwareType = 100;
    record.ActionPerformed = performed;
    return record;
}

// The reports are turned into events without any neighbour being asked.
QIVTechContext absentContext()
{
    return QIVTechContext{Testing::EngineTechnologies::verdictCache(), Testing::EngineTechnologies::pool(),
                          Testing::EngineTechnologies::diagnostics(), Intercept::absentQuarantine(),
                          Intercept::absentTechNeighbours()};
}

TEST(QIVTechReports, ArchiveWithoutPerformedActionPostsNoEvent)
{
    hx::test::TempDir dir;
    hx::test::writeFile(dir / "a.zip", "archive");
    Sample sample = fileSample(dir / "a.zip");
    QIVTechConfig c = Testing::detectingConfig();
    QIVTech tech(&sample, &c, QIVAPI::QIVTYPE_FILE, absentContext());
    EXPECT_EQ(QIVTechPeer::report(tech, dir / "a.zip:a.exe", {virus(0)}), 0u);
    EXPECT_EQ(QIVTechPeer::report(tech, dir / "a.zip:b.exe", {virus(0)}), 0u);
    EventObserver observer;
    QIVTechPeer::process(tech);
    EXPECT_TRUE(observer.events.empty());
    EXPECT_EQ(sample.get(Sample::TYPE), "archive");
    EXPECT_EQ(sample.get(Sample::INFECTED), "2");
    EXPECT_EQ(sample.get(Sample::PERFORMED_ACTION), "0");
}

// The reports of /data/mail.zip: a member not opened, one too large, an encrypted one, a container
// the depth limit kept out, a clean one and a detection that carries the not-opened flags.
void reportMembersOfEveryKind(QIVTech& tech)
{
    QIVAPI_MALWARE notOpened{};
    notOpened.Flags = 0x101;
    QIVAPI_MALWARE tooLarge{};
    tooLarge.Flags = 0x100;
    QIVAPI_MALWARE encrypted{};
    encrypted.Flags = 0x102;
    QIVAPI_MALWARE tooDeep{};
    tooDeep.Flags = 0x103;
    QIVAPI_MALWARE detected{};
    detected.Flags = 0x101;
    detected.MalwareType = 100;
    detected.MalwareSubType = 1;
    QIVTechPeer::report(tech, "[dir/secret.doc]", {notOpened});
    QIVTechPeer::report(tech, "/data/mail.zip[inner.zip][big.bin]", {tooLarge});
    QIVTechPeer::report(tech, "/data/mail.zip[locked.zip][plan.txt]", {encrypted});
    QIVTechPeer::report(tech, "/data/mail.zip[nest.zip][level.zip]", {tooDeep});
    QIVTechPeer::report(tech, "/data/mail.zip[clean.txt]", {QIVAPI_MALWARE{}});
    QIVTechPeer::report(tech, "/data/mail.zip[x.com]", {detected});
}

// Members the engine reports as not opened or too large are named under the file, with why;
// a clean member and a detection are not among them.
TEST(QIVTechReports, MembersNotAnalysedAreNamedWithTheReason)
{
    Sample sample = fileSample("/data/mail.zip");
    QIVTechConfig c = Testing::detectingConfig();
    QIVTech tech(&sample, &c, QIVAPI::QIVTYPE_ON_DEMAND, absentContext());
    reportMembersOfEveryKind(tech);
    EXPECT_EQ(QIVTechPeer::notAnalysed(tech),
              (std::vector<std::string>{"/data/mail.zip/dir/secret.doc (not opened)",
                                        "/data/mail.zip/inner.zip/big.bin (too large)",
                                        "/data/mail.zip/locked.zip/plan.txt (encrypted)",
                                        "/data/mail.zip/nest.zip/level.zip (too deep)"}));
}

// One detection inside the file: the sample stays the file to act on, relabelled an archive,
// and names the member as a path under it, however deep the member lies.
TEST(QIVTechReports, ADetectedMemberIsNamedUnderItsContainer)
{
    struct Row {
        const char* levels;
        const char* member;
    };
    const Row rows[] = {
        {"[dir/eicar.com]", "/data/a.zip/dir/eicar.com"},
        {"[middle.zip][inner.zip][dir/eicar.com]", "/data/a.zip/middle.zip/inner.zip/dir/eicar.com"},
        {"[part [1]]", "/data/a.zip/part [1]"},
        // Another form of text names the member as the engine gave it.
        {":b.exe", "/data/a.zip:b.exe"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.levels);
        Sample sample = fileSample("/data/a.zip");
        QIVTechConfig c = Testing::detectingConfig();
        QIVTech tech(&sample, &c, QIVAPI::QIVTYPE_ON_DEMAND, absentContext());
        QIVTechPeer::report(tech, std::string("/data/a.zip") + row.levels, {virus(0)});
        QIVTechPeer::process(tech);
        EXPECT_EQ(sample.get(Sample::TYPE), "archive");
        EXPECT_EQ(sample.get(Sample::INFECTED), "1");
        EXPECT_EQ(sample.get(Sample::FILENAME), "/data/a.zip");
        EXPECT_EQ(sample.detectedMember, row.member);
    }
}

// Each member left out becomes an event of its own naming it, the container and why, within
// the sample's scan; a clean member and a detection do not.
TEST(QIVTechReports, MembersNotAnalysedArePostedAsEvents)
{
    Sample sample = fileSample("/data/mail.zip");
    sample.set(Sample::SCAN_ID, "7");
    QIVTechConfig c = Testing::detectingConfig();
    QIVTech tech(&sample, &c, QIVAPI::QIVTYPE_ON_DEMAND, absentContext());
    reportMembersOfEveryKind(tech);
    EventObserver observer;
    QIVTechPeer::postNotAnalysed(tech);
    ASSERT_EQ(observer.events.size(), 4u);
    const char* const names[] = {"/data/mail.zip/dir/secret.doc", "/data/mail.zip/inner.zip/big.bin",
                                 "/data/mail.zip/locked.zip/plan.txt", "/data/mail.zip/nest.zip/level.zip"};
    const char* const texts[] = {"not analysed (not opened)", "not analysed (too large)", "encrypted, not analysed",
                                 "not analysed (too deep)"};
    for (size_t i = 0; i < 4; ++i) {
        auto& event = observer.events[i];
        EXPECT_EQ(event.name, "NOT_ANALYSED");
        EXPECT_EQ(event.properties[Sample::FILENAME], names[i]);
        EXPECT_EQ(event.properties[Sample::FILEPATH], "/data/mail.zip");
        EXPECT_EQ(event.properties[Sample::KEY_EVENT_TEXT], texts[i]);
        EXPECT_EQ(event.properties[Sample::SCAN_ID], "7");
        EXPECT_EQ(event.properties.count(Sample::INFECTED), 0u);
    }
}

TEST(QIVTechReports, MemberWithoutPathIsSkipped)
{
    hx::test::TempDir dir;
    hx::test::writeFile(dir / "a.zip", "archive");
    Sample sample = fileSample(dir / "a.zip");
    QIVTechConfig c = Testing::detectingConfig();
    QIVTech tech(&sample, &c, QIVAPI::QIVTYPE_FILE, absentContext());
    QIVTechPeer::report(tech, "", {virus(1)});
    QIVTechPeer::report(tech, dir / "a.zip:b.exe", {virus(1)});
    EventObserver observer;
    hx::test::LogCapture qivtech("qivtech");
    QIVTechPeer::process(tech);
    EXPECT_TRUE(qivtech.contains("ERROR Malware does not contain path. Skipping"));
    ASSERT_EQ(observer.events.size(), 1u);
    EXPECT_EQ(observer.events[0].properties[Sample::FILENAME], dir / "a.zip:b.exe");
    // The member without a path came first: the discard key has no digest of its own.
    EXPECT_EQ(observer.events[0].properties[Sample::QUAR_DISCARD_INFO],
              QuarantineManager::encodeDiscardInfo({7, 7, QuarantineManager::crc32(dir / "a.zip", 7),
                                                    "ab000000000000000000000000000000", dir / "a.zip"}));
}

TEST(QIVTechReports, TheFileItselfGoesFirstAndStaysAFile)
{
    hx::test::TempDir dir;
    hx::test::writeFile(dir / "self.bin", "content");
    const std::string path = dir / "self.bin";
    Sample sample = fileSample(path);
    QIVTechConfig c = Testing::detectingConfig();
    QIVTech tech(&sample, &c, QIVAPI::QIVTYPE_FILE, absentContext());
    QIVTechPeer::report(tech, path + ":inner", {virus(1)});
    QIVTechPeer::report(tech, path, {virus(0)});
    EventObserver observer;
    QIVTechPeer::process(tech);
    EXPECT_EQ(sample.get(Sample::TYPE), "file");
    EXPECT_EQ(sample.get(Sample::INFECTED), "2");
    ASSERT_EQ(observer.events.size(), 1u);
    EXPECT_EQ(observer.events[0].name, "file");
    EXPECT_EQ(observer.events[0].properties[Sample::FILENAME], path + ":inner");
}

// Only the report of the item itself gives the sample its digest, whatever order the members'
// reports come in; without one the sample has none.
TEST(QIVTechReports, AMembersDigestNeverBecomesTheItems)
{
    struct Row {
        const char* name;
        std::vector<std::pair<std::string, uint8_t>> reports;  // path under the file, digest
        std::string md5;
    };
    const std::string own = "01" + std::string(30, '0');
    const Row rows[] = {
        {"the item, then its members", {{"", 0x01}, {":a.txt", 0x02}, {"[b.txt]", 0x03}}, own},
        {"members around the item", {{"[a.txt]", 0x02}, {"", 0x01}, {"[a.txt][b.txt]", 0x03}}, own},
        {"members only", {{":a.txt", 0x02}, {"/b.txt", 0x03}}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Sample sample = fileSample("/data/pack.zip");
        QIVTechConfig c = Testing::detectingConfig();
        QIVTech tech(&sample, &c, QIVAPI::QIVTYPE_ON_DEMAND, absentContext());
        for (const auto& [under, digest] : row.reports)
            EXPECT_EQ(QIVTechPeer::report(tech, "/data/pack.zip" + under, {}, digest), 0u);
        if (row.md5.empty())
            EXPECT_FALSE(sample.contains(Sample::FILE_MD5)) << sample.get(Sample::FILE_MD5);
        else
            EXPECT_EQ(sample.get(Sample::FILE_MD5), row.md5);
    }
}

TEST(QIVTechReports, CallbackGuards)
{
    hx::test::LogCapture qivtech("qivtech");
    QIVAPI_INFO_MALWARE info{};
    EXPECT_EQ(QIVTech::antiMalwareCallbackAnalyze(nullptr, nullptr, QIVAPI_ANTIMALWARE_FUNCTIONALITY, &info, nullptr),
              1u);
    EXPECT_TRUE(qivtech.contains("ERROR User data is nullptr"));
    Sample sample = fileSample("/nowhere");
    QIVTechConfig c = Testing::detectingConfig();
    QIVTech tech(&sample, &c, QIVAPI::QIVTYPE_FILE, absentContext());
    EXPECT_EQ(QIVTech::antiMalwareCallbackAnalyze(nullptr, nullptr, 77, &info, &tech), 0u);
    EXPECT_TRUE(qivtech.contains("ERROR QIVAPI_UNKNOWN_FUNCTIONALITY"));
    // A report without detection only gives the digest.
    info.MD5[15] = 1;
    EXPECT_EQ(QIVTech::antiMalwareCallbackAnalyze(nullptr, nullptr, QIVAPI_ANTIMALWARE_FUNCTIONALITY, &info, &tech),
              0u);
    EXPECT_EQ(sample.get(Sample::FILE_MD5), "00000000000000000000000000000001");
}

// The detection a report names: the cloud's own one for a verdict the cloud gave, the record's
// for a local detection, even one the cloud also spoke about, and none without an action.
TEST(QIVTechReports, ACloudVerdictNamesTheCloudsDetection)
{
    struct Row {
        const char* name;
        uint32_t action, detectionId, type, subType;
        uint8_t cloud;
        uint32_t cloudValue;
        const char* detection;
    };
    const Row rows[] = {
        {"the cloud's malware verdict", 0, 1, 100, 116, 1, 777, "777"},
        {"the cloud's other verdicts", 0, 1, 100, 115, 1, 5, "5"},
        {"a local virus the cloud spoke about", 2, 7, 100, 101, 1, 777, "7"},
        {"a local virus", 2, 7, 100, 101, 0, 0, "7"},
        {"a cloud type without the cloud", 0, 1, 100, 116, 0, 777, nullptr},
        {"a suspect the cloud spoke about", 0, 1, 20, 116, 1, 777, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QIVAPI_MALWARE record{};
        record.RecommendedAction = row.action;
        record.DetectionId = row.detectionId;
        record.MalwareType = row.type;
        record.MalwareSubType = row.subType;
        record.AnalyzedWithRuvela = row.cloud;
        record.CloudError = row.cloudValue;
        Sample sample = fileSample("/nowhere");
        QIVTechPeer::fillMalwareInfo(sample, record);
        EXPECT_EQ(sample.contains(Sample::DETECTION_ID), row.detection != nullptr);
        if (row.detection != nullptr) {
            EXPECT_EQ(sample.get(Sample::DETECTION_ID), row.detection);
        }
        EXPECT_EQ(sample.get(Sample::ANALYZED_WITH_RUVELA), row.cloud != 0 ? "true" : "false");
    }
}

} // namespace
} // namespace Tivor
