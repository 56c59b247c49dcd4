/*
 * Checks the task processor's refusal before start and its two static sample filters. The filters
 * read the process-wide settings and not a processor, so those cases first create one that follows
 * the configuration and then switch flags through the store. Each filter is run over a table of
 * samples and once more with its flag off, which shows that the flag overrides an otherwise
 * matching sample.
 */
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Sample/Sample.h"
#include "Tivor/Verdane/VdTaskProcessor.h"
#include "FakeVerdictCache.h"
#include "Tivor/Verdane/XEVEngine.h"

#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace Tivor;
using Tivor::Configuration::ConfigurationManager;
using Tivor::Configuration::IConfigurationManager;
using Tivor::Verdane::VdTaskProcessor;

namespace {

class VdTaskProcessorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hx::test::makeDataFolder(dir.path());
        ::setenv("APP_DATAPATH", dir.path().c_str(), 1);
    }

    static void setFlag(const std::string& key, bool value)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, and it requires a
        // function returning void.
        ASSERT_TRUE(ConfigurationManager::instance().setBool(IConfigurationManager::PROFILE_DEFAULT, key, value,
                                                             true, false));
    }

    // The settings these cases read follow the configuration of a processor, as in the
    // service, which makes one over its configuration.
    void followTheConfiguration()
    {
        // Kept as a member because destroying the processor ends its subscription, after which
        // setFlag would no longer reach the cached settings. It has no engine, so enabling the
        // module starts only the pool.
        following = std::make_unique<VdTaskProcessor>(followingCache, ConfigurationManager::instance(), nullptr,
                                                      std::make_unique<hx::test::advanced::MemoryVDDBStorage>());
    }

    hx::test::TempDir dir;
    hx::test::advanced::FakeVerdictCache followingCache;
    // Declared after followingCache so that it is destroyed first; the processor keeps a pointer
    // to that cache.
    std::unique_ptr<VdTaskProcessor> following;
};

TEST_F(VdTaskProcessorTest, AddTaskRefusesWithoutInitialisation)
{
    hx::test::LogCapture log("vd_tech");
    hx::test::advanced::FakeVerdictCache cache;
    VdTaskProcessor processor(cache, ConfigurationManager::instance(), nullptr,
                              std::make_unique<hx::test::advanced::MemoryVDDBStorage>());
    Sample sample;
    // start was never called, so there is no pool. The storage is supplied, and the message
    // checked below shows that the first check refused the sample.
    EXPECT_FALSE(processor.addTask(&sample, VdTaskProcessor::FlagSampleToLog, false));
    EXPECT_TRUE(log.contains("ERROR Verdane task processor is not initialized."));
}

TEST_F(VdTaskProcessorTest, SamplesToLog)
{
    QIVTechConfig config;
    config.isInFileIdList = [](const std::string& id) { return id == "1"; };
    // The length test excludes a path that consists of ".exe" alone.
    config.isInExtensionsList = [](const std::string& path) { return path.size() > 4 && path.ends_with(".exe"); };
    // The event kind follows from profile, kind and renamed together: profile 5 with "file" is a
    // prefetch, but the same row with an old name or with "vd_file" is not logged.
    struct Case {
        const char* name;
        int profile;
        const char* kind;
        const char* fileId;
        const char* path;
        bool renamed;
        bool expected;
    };
    const Case cases[] = {
        {"process", 1, "process", "0", "/x", false, true},
        {"file listed", 2, "file", "1", "/a.exe", false, true},
        {"file id not listed", 2, "file", "4", "/a.exe", false, false},
        {"extension not listed", 2, "file", "1", "/a.txt", false, false},
        {"prefetch", 5, "file", "1", "/a.txt", false, true},
        {"prefetch renamed", 5, "file", "1", "/a.txt", true, false},
        {"vd_file", 5, "vd_file", "1", "/a.txt", false, false},
        {"on demand", 3, "file", "1", "/a.exe", false, false},
    };
    followTheConfiguration();
    setFlag(Configuration::module_vd_enable, true);
    for (const Case& c : cases) {
        Sample sample;
        sample.profile = c.profile;
        sample.set(Sample::TYPE, c.kind);
        sample.set(Sample::FILE_ID, c.fileId);
        sample.set(Sample::FILENAME, c.path);
        if (c.renamed)
            sample.set(Sample::KEY_FILENAME_OLD, "/old");
        *sample._qivConfig = config;
        EXPECT_EQ(VdTaskProcessor::isSampleToLog(&sample), c.expected) << c.name;
    }
    // Its config has no predicates set. Calling an empty std::function would throw, so this covers
    // the checks made before each call.
    Sample unfilled;
    unfilled.profile = 2;
    EXPECT_FALSE(VdTaskProcessor::isSampleToLog(&unfilled));
    EXPECT_TRUE(VdTaskProcessor::isModuleEnabled());
    // The change reaches the cache through the subscribed processor. A process sample passes
    // without any list, so only the flag can refuse it here.
    setFlag(Configuration::module_vd_enable, false);
    Sample process;
    process.profile = 1;
    EXPECT_FALSE(VdTaskProcessor::isModuleEnabled());
    EXPECT_FALSE(VdTaskProcessor::isSampleToLog(&process));
}

TEST_F(VdTaskProcessorTest, AdvancedEvents)
{
    followTheConfiguration();
    setFlag(Configuration::module_vd_advanced_enabled, true);
    hx::test::LogCapture log("vd_tech");
    // Covers both ends of the accepted range and their neighbours, a number followed by a letter,
    // and an action that was never set.
    for (const auto& [performed, expected] : std::vector<std::pair<const char*, bool>>{
             {"0", false}, {"1", true}, {"5", true}, {"6", false}, {"3x", false}, {nullptr, false}}) {
        Sample sample;
        if (performed != nullptr)
            sample.set(Sample::PERFORMED_ACTION, performed);
        EXPECT_EQ(VdTaskProcessor::isVerdaneAdvancedEvent(&sample), expected) << (performed ? performed : "absent");
    }
    EXPECT_TRUE(log.contains("TRACE Is Verdane advanced event: 1"));
    setFlag(Configuration::module_vd_advanced_enabled, false);
    // "5" was accepted above, so the refusal comes from the flag.
    Sample denied;
    denied.set(Sample::PERFORMED_ACTION, "5");
    EXPECT_FALSE(VdTaskProcessor::isVerdaneAdvancedEvent(&denied));
}

} // namespace
