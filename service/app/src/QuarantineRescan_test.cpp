// After a signature update the quarantine has its items analysed again by one scan of their
// "quarantine://" paths: the real quarantine, update event, scan manager and report database,
// with scripted fake technologies in place of the engine.
#include "QuarantineRescan.h"

#include "FakeTechFactory.h"
#include "UnstartedUpdateManager.h"
#include "Tivor/Notify/AdvancedObserver.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Notify/Notifications.h"
#include "Tivor/Quarantine/QuarantineManager.h"
#include "Tivor/Reports/ReportManager.h"
#include "Tivor/Sample/Sample.h"
#include "Tivor/Scan/ScanManager.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/Storage/Storage.h"
#include "Tivor/TechEngine/TechEngine.h"
#include "Tivor/UpdateManager/UpdateManager.h"
#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"
#include "service_api/service_api.pb.h"

#include <Poco/NotificationCenter.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

namespace Tivor {
namespace {

using Configuration::ConfigurationManager;
using Configuration::IConfigurationManager;
using namespace std::chrono_literals;
using ReportObserver = AdvancedObserver<ReportManager, NtfEvent, NtfReport, NtfGUI>;

// SetUp connects the report database and its observer first, then the scan manager, and the
// quarantine last, because the quarantine's rescanner starts scans and those scans post the events
// the tests read back. The tests fill the quarantine, fire an update, and check the result through
// stored events, the fake engine and the scan counter.
class QuarantineRescanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hx::test::makeDataFolder(data.path());
        ASSERT_TRUE(reports.connectDb());
        // Registered before any scan can start, so that the "Started" event of the first scan also
        // reaches the report database.
        Poco::NotificationCenter::defaultCenter().addObserver(
            ReportObserver(reports, &ReportManager::onNotificationGeneral));
        scans.setTechEngine(&engine);
        ASSERT_TRUE(scans.initialize());
        QuarantineAutomaticWork work;
        work.configuration = &configuration;
        work.updates = updates.get();
        quarantine = std::make_unique<QuarantineManager>(
            data.path(), secrets, storage, [](const std::string&) { return uint64_t{30}; }, work);
        quarantine->setRescanner(quarantineRescanner(scans));
        ASSERT_TRUE(quarantine->initialize());
    }

    void TearDown() override
    {
        // The quarantine goes first because its rescanner refers to the scan manager: after this
        // line it can ask for no new scan. The observer and the database stay until the scan
        // manager has terminated, so events posted on the way down still have a receiver.
        quarantine.reset();
        scans.terminate();
        // Removal goes by equality of target and method, so a freshly built observer matches the
        // one added in SetUp.
        Poco::NotificationCenter::defaultCenter().removeObserver(
            ReportObserver(reports, &ReportManager::onNotificationGeneral));
        reports.disconnectDb();
    }

    // Writes a real file, describes it as a detected sample and hands it to the quarantine. The
    // returned original path is what the tests pass to restore, and with the quarantine prefix in
    // front it is the path the rescan must use.
    std::string quarantined(const std::string& name, const std::string& content)
    {
        const std::string path = files / name;
        hx::test::writeFile(path, content);
        Sample sample;
        sample.set(Sample::FILENAME, path);
        sample.set(Sample::MALWARE_TYPE, "100");
        sample.set(Sample::MALWARE_SUBTYPE, "0");
        sample.set(Sample::DETECTION_ID, "0");
        sample.set(Sample::RECOMMENDED_ACTION, "0");
        // What the scan that detected it hands on.
        struct stat info {};
        // Taken after the file is written, so the identity matches the content the quarantine is
        // given; lstat describes the path itself and does not follow a link.
        EXPECT_EQ(::lstat(path.c_str(), &info), 0);
        sample.analysed = Sample::FileIdentity::of(info, {});
        EXPECT_TRUE(quarantine->add(&sample, false, false));
        return path;
    }

    // A new signature date: the update manager fires its event on this thread.
    void signaturesUpdated()
    {
        // The increment comes before the write, so the first call stores 1'700'000'001 and a later
        // call a higher date still. An unchanged date would not be a new signature.
        ASSERT_TRUE(configuration.setUInt64(IConfigurationManager::PROFILE_DEFAULT,
                                            Configuration::update_lastupdate_datetime, ++signatureDate, true, false));
    }

    // The stored "scan" events, oldest first, as property maps.
    std::vector<std::map<int32_t, std::string>> storedScanEvents()
    {
        std::vector<SerializedEventPtr> stored;
        ReportRange range{INT32_MIN, INT32_MAX};
        EXPECT_TRUE(reports.getEvents(stored, static_cast<REPORT_TIMESPAN>(0), range, {"scan"}, -1, 0));
        std::vector<std::map<int32_t, std::string>> events;
        // Walked backwards because the reports arrive newest first; the tests rely on index 0
        // being the start of the scan.
        for (auto it = stored.rbegin(); it != stored.rend(); ++it) {
            ServiceAPI::NtfEvent event;
            EXPECT_TRUE(event.ParseFromString(**it));
            std::map<int32_t, std::string> properties;
            for (const auto& property : event.properties())
                properties[property.key()] = property.value();
            events.push_back(properties);
        }
        return events;
    }

    // Members are built in this order and destroyed in reverse. The folders must precede what
    // takes their paths, and the configuration, storage, reports and factory must precede the
    // objects that are given them.
    hx::test::TempDir data;
    hx::test::TempDir files;
    SecretStore secrets{data / "etc/hx_secrets.json"};
    Storage storage{"quarantine-rescan-test-key"};
    ConfigurationManager configuration{SecretStore::instance()};
    const std::unique_ptr<UpdateManager::UpdateManager> updates = Tivor::Testing::unstartedUpdateManager(configuration);
    ReportManager reports{ReportManager::Options{data.path(), {}, nullptr, &storage}};
    Testing::FakeTechFactory factory;
    TechEngine engine{nullptr, configuration, factory};
    // Declared before the scan manager, whose id callback increments it. It starts at 0, so its
    // value is also the number of ids handed out.
    std::atomic<int32_t> lastScanId{0};
    ScanManager scans{ScanManager::Collaborators{[this] { return ++lastScanId; }, &configuration,
                                                 [](int32_t) { return std::string(); }, [] {}}};
    // A pointer, so that SetUp can build it after the data folder exists and TearDown can drop it
    // before the other members.
    std::unique_ptr<QuarantineManager> quarantine;
    uint64_t signatureDate = 1'700'000'000;
};

TEST_F(QuarantineRescanTest, SignatureUpdateScansTheQuarantinedItemsOnce)
{
    const std::string item = quarantined("m.txt", "HX-TEST-MALWARE");
    // A restored item is not analysed again.
    const std::string restored = quarantined("r.txt", "HX-TEST-RESTORED");
    ASSERT_TRUE(quarantine->restore(restored, true));

    // The hook may run on a scanning thread, so the list it fills is guarded here and again where
    // the test reads it.
    std::mutex mutex;
    std::vector<std::string> seen;
    Testing::TechOutcome outcome;
    outcome.during = [&](Sample& sample) {
        const std::lock_guard lock(mutex);
        seen.push_back(sample.get(Sample::TYPE) + " " + sample.get(Sample::FILENAME));
    };
    factory.script("engine", Sample::QuarantinePrefix + item, outcome);

    signaturesUpdated();
    // The events are awaited before the scan list is: an empty list straight after the update
    // could also mean that the scan had not begun.
    ASSERT_TRUE(hx::test::eventually([&] { return storedScanEvents().size() >= 2; }, 30s));
    ASSERT_TRUE(hx::test::eventually([&] { return scans.getScanList().empty(); }, 30s));

    auto events = storedScanEvents();
    ASSERT_EQ(events.size(), 2u);
    // Iterates over copies because operator[] inserts an empty value for a missing key; a missing
    // property then simply fails the comparison.
    for (auto event : events) {
        EXPECT_EQ(event[ServiceAPI::SCAN_ORIGIN], "3");
        EXPECT_EQ(event[ServiceAPI::TASK_ID], "-1");
        EXPECT_EQ(event[ServiceAPI::SCAN_PATHS], Sample::QuarantinePrefix + item);
    }
    EXPECT_EQ(events[0][ServiceAPI::SCAN_EVENT], "Started");
    EXPECT_EQ(events[1][ServiceAPI::SCAN_EVENT], "Finished");
    const std::lock_guard lock(mutex);
    // Comparing the whole list proves two things: the remaining item was analysed exactly once,
    // and the restored one did not show up.
    EXPECT_EQ(seen, std::vector<std::string>{"quarantine " + Sample::QuarantinePrefix + item});
    EXPECT_EQ(lastScanId.load(), 1);
}

TEST_F(QuarantineRescanTest, OnlyExcludedItemsStartNoScan)
{
    const std::string restored = quarantined("r.txt", "HX-TEST-RESTORED");
    ASSERT_TRUE(quarantine->restore(restored, true));
    hx::test::LogCapture log("QRNTN");
    signaturesUpdated();
    // No waiting is needed, since the update event fires on this thread. The log line shows the
    // handler ran, so the zero counter below is not just the result of an event that never
    // arrived.
    EXPECT_TRUE(log.contains("Quarantine is empty"));
    EXPECT_EQ(lastScanId.load(), 0);
    EXPECT_TRUE(factory.calls().empty());
}

} // namespace
} // namespace Tivor
