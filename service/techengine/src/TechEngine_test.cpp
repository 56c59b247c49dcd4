/*
 * Drives a TechEngine through a real ConfigurationManager and checks the configurations, lists and
 * predicates derived from it. Tests set a key with the fixture's helpers and read the engine
 * straight afterwards, so they rely on the change having arrived when the set returns. Some take a
 * configuration copy first and change settings later, to show that its predicates stay live. The
 * last test runs a reader against a constantly reloading writer to show that the tests inside one
 * read section do not block each other.
 */
#include "Tivor/TechEngine/TechEngine.h"

#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/Sample/Sample.h"

#include "Tivor/Base/LogRepeatLimiter.h"
#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

using Tivor::QIVTechConfig;
using Tivor::Sample;
using Tivor::TechEngine;
using Tivor::Configuration::ConfigurationManager;
using Tivor::Configuration::IConfigurationManager;
namespace QIVAPI = Tivor::QIVAPI;

namespace {

constexpr auto OnExec = IConfigurationManager::PROFILE_ON_EXEC;
constexpr auto OnAccess = IConfigurationManager::PROFILE_ON_ACCESS;
constexpr auto OnPrefetch = IConfigurationManager::PROFILE_ON_PREFETCH;
constexpr auto Default = IConfigurationManager::PROFILE_DEFAULT;

// The settings are what is under test here; no technology is ever made.
class NoTechnologies : public Tivor::ITechFactory {
public:
    Tivor::Tech* createQIVTech(Tivor::Sample*, Tivor::QIVTechConfig*) override { return nullptr; }
    Tivor::Tech* createURLTech(Tivor::Sample*) override { return nullptr; }
    Tivor::CacheTech* createQIVCacheTech(Tivor::Sample*) override { return nullptr; }
};

class TechEngineTest : public ::testing::Test {
protected:
    // The constructor loads the settings, so each test starts from the built-in values. A null
    // decision manager is allowed.
    void SetUp() override { engine = std::make_unique<TechEngine>(nullptr, configuration, technologies); }

    void setBool(IConfigurationManager::CONFIG_PROFILE profile, const std::string& key, bool value)
    {
        // A failed assert leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(configuration.setBool(profile, key, value, true, false)) << key;
    }
    void setIds(IConfigurationManager::CONFIG_PROFILE profile, const std::string& key,
                const std::vector<Poco::UInt64>& ids)
    {
        ASSERT_TRUE(configuration.setUInt64List(profile, key, ids, true, false)) << key;
    }
    void setExtensions(const std::vector<std::string>& extensions)
    {
        ASSERT_TRUE(configuration.setStringList(Default, "engine.cache.appender.file.extension.list", extensions, true,
                                                false));
    }

    ConfigurationManager configuration{Tivor::SecretStore::instance()};
    NoTechnologies technologies;
    // Declared last so that it is destroyed first: its destructor still unsubscribes from the
    // configuration above.
    std::unique_ptr<TechEngine> engine;
};

TEST_F(TechEngineTest, ProfilesMapToEngineTypes)
{
    const QIVAPI::QIVType expected[] = {QIVAPI::QIVTYPE_ON_DEMAND, QIVAPI::QIVTYPE_PROCESS, QIVAPI::QIVTYPE_FILE,
                                        QIVAPI::QIVTYPE_ON_DEMAND, QIVAPI::QIVTYPE_FILE,    QIVAPI::QIVTYPE_PREFETCH};
    Sample sample;
    for (int profile = 0; profile <= 5; ++profile) {
        sample.profile = profile;
        EXPECT_EQ(TechEngine::getQIVType(&sample), expected[profile]) << profile;
    }
    // A number outside 0 to 5 falls back to on-demand, and the error line carries it directly
    // after its last word, hence the 9 at the end of the expected text.
    hx::test::LogCapture log("tech");
    sample.profile = 9;
    EXPECT_EQ(TechEngine::getQIVType(&sample), QIVAPI::QIVTYPE_ON_DEMAND);
    EXPECT_TRUE(log.contains(
        "ERROR Something is wrong, got wrong profile: set default profile = QIVAPI::QIVTYPE_ON_DEMAND9"));
}

TEST_F(TechEngineTest, BuiltInConfigurationsPerType)
{
    for (auto type : {QIVAPI::QIVTYPE_ON_DEMAND, QIVAPI::QIVTYPE_PROCESS, QIVAPI::QIVTYPE_FILE,
                      QIVAPI::QIVTYPE_PREFETCH}) {
        const QIVTechConfig config = engine->getQIVTechConfig(type);
        EXPECT_TRUE(config.detectVirus && config.detectSpyware && config.detectHackingTool && config.detectSuspect
                    && config.detectPup)
            << type;
        EXPECT_TRUE(config.useCache) << type;
        EXPECT_FALSE(config.disinfect || config.useRuvela || config.cacheUpdateAsync || config.asyncOnAccess) << type;
        ASSERT_TRUE(config.isInExtensionsList && config.isInFileIdList && config.isAsync && config.isFilteredOut);
        // Filtering is on from the start and nothing is set that could keep a file, so the
        // prefetch predicate leaves out even /bin/sh; the other types carry one that answers
        // false.
        EXPECT_EQ(config.isFilteredOut("/bin/sh", "4"), type == QIVAPI::QIVTYPE_PREFETCH) << type;
    }
}

// Each type reads only the keys its profile has: a reload logs no missing property, however
// often the settings change.
TEST_F(TechEngineTest, AReloadAsksForNoKeyTheProfileLacks)
{
    hx::test::LogCapture log("config");
    // The engine's first load ran before the capture; what it logged must not hold back a line.
    Tivor::LogRepeatLimiter::startAllAfresh();
    // Each set makes the engine read the keys of all four types again, so a key asked for in a
    // profile without it would show up in the captured log.
    setBool(OnExec, "engine.cache.update.async.enabled", true);
    setBool(OnAccess, "engine.fs.detect.pup.enable", false);
    // Without proof that both changes took effect, a count of zero below would say nothing about
    // the reloads.
    EXPECT_TRUE(engine->getQIVTechConfig(QIVAPI::QIVTYPE_PROCESS).cacheUpdateAsync);
    EXPECT_FALSE(engine->getQIVTechConfig(QIVAPI::QIVTYPE_ON_DEMAND).cacheUpdateAsync);
    EXPECT_FALSE(engine->getQIVTechConfig(QIVAPI::QIVTYPE_FILE).detectPup) << "the reloads ran";
    EXPECT_EQ(log.count("Property does not exist"), 0u) << ::testing::PrintToString(log.lines());
}

TEST_F(TechEngineTest, OnAccessSwitchesReachFileAndPrefetchNotProcess)
{
    // The prefetch type reads its detection switches from on_access, so one set alters two types
    // and leaves the process and on-demand types alone.
    setBool(OnAccess, "engine.fs.detect.pup.enable", false);
    EXPECT_FALSE(engine->getQIVTechConfig(QIVAPI::QIVTYPE_FILE).detectPup);
    EXPECT_FALSE(engine->getQIVTechConfig(QIVAPI::QIVTYPE_PREFETCH).detectPup);
    EXPECT_TRUE(engine->getQIVTechConfig(QIVAPI::QIVTYPE_PROCESS).detectPup);
    EXPECT_TRUE(engine->getQIVTechConfig(QIVAPI::QIVTYPE_ON_DEMAND).detectPup);

    setBool(OnExec, "engine.tech.ruvela.enable", true);
    EXPECT_TRUE(engine->getQIVTechConfig(QIVAPI::QIVTYPE_PROCESS).useRuvela);
    EXPECT_FALSE(engine->getQIVTechConfig(QIVAPI::QIVTYPE_FILE).useRuvela);

    // Only the file configuration carries the async switch.
    setBool(OnAccess, "engine.fs.perform.async.onaccess.analysis.enable", true);
    EXPECT_TRUE(engine->getQIVTechConfig(QIVAPI::QIVTYPE_FILE).asyncOnAccess);
    EXPECT_FALSE(engine->getQIVTechConfig(QIVAPI::QIVTYPE_PREFETCH).asyncOnAccess);
}

// The permanent protection's size limit holds for the real-time roads as soon as it changes, and
// the registered default (51200 KiB) holds until then; on-demand scans keep no limit.
TEST_F(TechEngineTest, SizeLimitOfThePermanentProtectionBindsTheRealTimeRoads)
{
    struct Row {
        Poco::UInt64 kb;
        uint64_t bytes;
    };
    const Row rows[] = {{0, 51200ull * 1024}, {4194303, 4194303ull * 1024}, {1, 1024}, {~0ull, ~0ull}};
    for (const Row& row : rows) {
        if (row.kb != 0) {
            ASSERT_TRUE(configuration.setUInt64(IConfigurationManager::PROFILE_PERMANENT_PROTECTION,
                                                "engine.sample.send.maxsize.kb", row.kb, true, false));
        }
        for (auto type : {QIVAPI::QIVTYPE_PROCESS, QIVAPI::QIVTYPE_FILE, QIVAPI::QIVTYPE_PREFETCH})
            EXPECT_EQ(engine->getQIVTechConfig(type).largestFile, row.bytes) << row.kb << " type " << type;
        EXPECT_EQ(engine->getQIVTechConfig(QIVAPI::QIVTYPE_ON_DEMAND).largestFile, 0u) << row.kb;
    }
    // The cloud upload reads the same key from the default profile: it stays as it was.
    EXPECT_EQ(configuration.getUInt64(Default, "engine.sample.send.maxsize.kb", false), 51200u);
}

TEST_F(TechEngineTest, ArchiveSwitchWaitsForAnotherWatchedKey)
{
    // This key triggers no reload, so the engine keeps the old value. The virus key set next does
    // trigger one, which reads all the switches again and picks up the archive value too.
    setBool(OnAccess, "engine.fs.analyze.archive.content.enable", true);
    EXPECT_FALSE(engine->getQIVTechConfig(QIVAPI::QIVTYPE_FILE).analyzeArchives);
    setBool(OnAccess, "engine.fs.detect.virus.enable", false);
    EXPECT_TRUE(engine->getQIVTechConfig(QIVAPI::QIVTYPE_FILE).analyzeArchives);
    EXPECT_FALSE(engine->getQIVTechConfig(QIVAPI::QIVTYPE_FILE).detectVirus);
}

TEST_F(TechEngineTest, ExtensionTestLooksAfterTheLastDot)
{
    EXPECT_FALSE(engine->isInExtensionsList("/data/a.exe"));  // empty list
    setExtensions({"exe", "gz"});
    struct Case {
        const char* path;
        bool listed;
    };
    // The last five fail for different reasons: a.gz.txt yields txt, EXE differs in case, noext
    // has no dot, dir.exe/file yields exe/file, and a trailing dot yields empty text.
    const Case cases[] = {{"/data/a.exe", true},     {"/data/a.tar.gz", true}, {"/data/a.gz.txt", false},
                          {"/data/a.EXE", false},    {"/data/noext", false},   {"/data/dir.exe/file", false},
                          {"/data/trailing.", false}};
    for (const Case& c : cases)
        EXPECT_EQ(engine->isInExtensionsList(c.path), c.listed) << c.path;
}

TEST_F(TechEngineTest, FileIdListsPerType)
{
    setIds(OnAccess, "engine.fs.perform.sync.onaccess.analysis.fileid", {4, 4294967295u});
    setIds(OnPrefetch, "interception.file.analyze.filter.fileid", {1});
    // Of the ids asked for here, 4 is only in the file list and 1 only in the prefetch list, so a
    // mix-up of types would show.
    EXPECT_TRUE(engine->isInFileIdList("4", QIVAPI::QIVTYPE_FILE));
    EXPECT_FALSE(engine->isInFileIdList("1", QIVAPI::QIVTYPE_FILE));
    EXPECT_TRUE(engine->isInFileIdList("1", QIVAPI::QIVTYPE_PREFETCH));
    EXPECT_FALSE(engine->isInFileIdList("4", QIVAPI::QIVTYPE_PROCESS));
    EXPECT_FALSE(engine->isInFileIdList("4", QIVAPI::QIVTYPE_ON_DEMAND));
    // The 32-bit pattern without sign.
    EXPECT_TRUE(engine->isInFileIdList("-1", QIVAPI::QIVTYPE_FILE));
    EXPECT_FALSE(engine->isInFileIdList("", QIVAPI::QIVTYPE_FILE));
    EXPECT_FALSE(engine->isInFileIdList(Sample::NonExisted, QIVAPI::QIVTYPE_FILE));
    // std::stoi fails in two ways: no number in the text, or a number too large for int. Both need
    // the filled file list, because an empty one answers first.
    EXPECT_THROW(engine->isInFileIdList("elf", QIVAPI::QIVTYPE_FILE), std::invalid_argument);
    EXPECT_THROW(engine->isInFileIdList("99999999999", QIVAPI::QIVTYPE_FILE), std::out_of_range);
    // An empty list answers before the text is read.
    EXPECT_FALSE(engine->isInFileIdList("elf", QIVAPI::QIVTYPE_PROCESS));
}

TEST_F(TechEngineTest, AsyncUnlessTheFileIdIsListedForSyncAnalysis)
{
    // The switch is still off, so the answer is false before any id is looked at.
    EXPECT_FALSE(engine->isAsync("1", QIVAPI::QIVTYPE_FILE));
    setBool(OnAccess, "engine.fs.perform.async.onaccess.analysis.enable", true);
    EXPECT_TRUE(engine->isAsync("1", QIVAPI::QIVTYPE_FILE));
    // NonExisted never counts as listed for synchronous analysis, so such a file is asynchronous.
    EXPECT_TRUE(engine->isAsync(Sample::NonExisted, QIVAPI::QIVTYPE_FILE));
    EXPECT_FALSE(engine->isAsync("1", QIVAPI::QIVTYPE_PREFETCH));
    setIds(OnAccess, "engine.fs.perform.sync.onaccess.analysis.fileid", {4});
    EXPECT_FALSE(engine->isAsync("4", QIVAPI::QIVTYPE_FILE));
    EXPECT_TRUE(engine->isAsync("1", QIVAPI::QIVTYPE_FILE));
    const QIVTechConfig config = engine->getQIVTechConfig(QIVAPI::QIVTYPE_FILE);
    EXPECT_FALSE(config.isAsync("4"));
    EXPECT_TRUE(config.isAsync("0"));
}

TEST_F(TechEngineTest, PrefetchFilter)
{
    hx::test::TempDir dir;
    hx::test::writeFile(dir / "run.sh", "#!/bin/sh\n", 0755);
    hx::test::writeFile(dir / "data.txt", "text", 0644);
    // Taken once, before any change: the checks below show that this old copy follows each later
    // setting, because its predicate reads the shared state.
    const QIVTechConfig prefetch = engine->getQIVTechConfig(QIVAPI::QIVTYPE_PREFETCH);

    // Built in: filtering on, no switch, empty lists: everything is left out.
    EXPECT_TRUE(prefetch.isFilteredOut(dir / "run.sh", "4"));

    setBool(OnPrefetch, "interception.file.analyze.filter.execution.attr.enable", true);
    // The id list is still empty, so the execute bit decides: run.sh has 0755, data.txt has 0644,
    // and a missing file has no mode to read and stays out.
    EXPECT_FALSE(prefetch.isFilteredOut(dir / "run.sh", "0"));
    EXPECT_TRUE(prefetch.isFilteredOut(dir / "data.txt", "0"));
    EXPECT_TRUE(prefetch.isFilteredOut(dir / "missing", "0"));

    setIds(OnPrefetch, "interception.file.analyze.filter.fileid", {4});
    // The id is tested before any look at the disk, so even a file that does not exist is kept.
    EXPECT_FALSE(prefetch.isFilteredOut(dir / "missing", "4"));

    setBool(OnPrefetch, "interception.file.analyze.filter.cacheable.extensions.enable", true);
    setExtensions({"txt"});
    // data.txt fails the id and the execute bit and is kept by its extension alone; other.bin
    // below fails all three tests.
    EXPECT_FALSE(prefetch.isFilteredOut(dir / "data.txt", "0"));
    EXPECT_TRUE(engine->isFilteredOut(dir / "other.bin", "0", QIVAPI::QIVTYPE_PREFETCH));

    // Switches the filter off altogether, so the file that was just left out now passes.
    setBool(OnPrefetch, "interception.file.analyze.all.enable", true);
    EXPECT_FALSE(prefetch.isFilteredOut(dir / "other.bin", "0"));
}

TEST_F(TechEngineTest, CopiedConfigurationOutlivesTheEngine)
{
    setExtensions({"exe"});
    // With the switch off, isAsync would answer false for both ids after the reset and could not
    // show that the id list survived.
    setBool(OnAccess, "engine.fs.perform.async.onaccess.analysis.enable", true);
    const QIVTechConfig config = engine->getQIVTechConfig(QIVAPI::QIVTYPE_FILE);
    const QIVTechConfig prefetch = engine->getQIVTechConfig(QIVAPI::QIVTYPE_PREFETCH);
    // A change before the engine goes is still seen.
    setIds(OnAccess, "engine.fs.perform.sync.onaccess.analysis.fileid", {4});
    // Ends the subscription; from here on the state is held only by the predicates in the two
    // copies.
    engine.reset();
    EXPECT_TRUE(config.isInExtensionsList("/data/a.exe"));
    EXPECT_TRUE(config.isInFileIdList("4"));
    EXPECT_FALSE(config.isAsync("4"));
    EXPECT_TRUE(config.isAsync("1"));
    EXPECT_TRUE(prefetch.isFilteredOut("/data/a.bin", "1"));
    // Changes after it are no longer heard.
    setExtensions({});
    // The emptied list never reached the state, so exe is still found.
    EXPECT_TRUE(config.isInExtensionsList("/data/a.exe"));
}

TEST_F(TechEngineTest, ReadersFinishWhileWritersReload)
{
    hx::test::TempDir dir;
    hx::test::writeFile(dir / "run.sh", "#!/bin/sh\n", 0755);
    // With both switches on and id 1 asked for while only 4 is listed, each filter call below
    // passes through the id, attribute and extension tests within one read section.
    setBool(OnPrefetch, "interception.file.analyze.filter.execution.attr.enable", true);
    setBool(OnPrefetch, "interception.file.analyze.filter.cacheable.extensions.enable", true);
    setIds(OnPrefetch, "interception.file.analyze.filter.fileid", {4});
    const QIVTechConfig prefetch = engine->getQIVTechConfig(QIVAPI::QIVTYPE_PREFETCH);

    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // Calling the handler directly requests the write lock again and again without changing a
        // setting.
        while (!stop)
            engine->onConfigChanged("interception.file.analyze.filter.fileid");
    });
    auto reader = std::async(std::launch::async, [&] {
        for (int i = 0; i < 2000; ++i) {
            // Each test calls the inner ones in the same read section.
            engine->isFilteredOut(dir / "data.bin", "1", QIVAPI::QIVTYPE_PREFETCH);
            prefetch.isFilteredOut(dir / "data.bin", "1");
            engine->isAsync("1", QIVAPI::QIVTYPE_FILE);
        }
    });
    // A second read lock queued behind the waiting writer would hang the reader; the time limit
    // turns that into a false result here.
    const bool finished = reader.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // The writer is stopped and joined before the assert, which returns from the test on failure:
    // destroying a std::thread that is still joinable ends the program.
    stop = true;
    writer.join();
    ASSERT_TRUE(finished);
}

} // namespace
