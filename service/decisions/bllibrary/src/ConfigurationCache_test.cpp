/*
 * Checks the configuration cache alone, inside whole tree walks and under concurrent readers. The
 * walking tests build a small tree with a "cfg" condition, change the setting in a manager and
 * count which action the walk reaches, which covers the path from change notice to decision. Some
 * cases use the process-wide manager and cache, others make their own to show that a walk depends
 * on the cache in its context.
 */
#include "Tivor/BLLibrary/ConfigurationCache.h"
#include "Tivor/BLLibrary/DecisionTree.h"
#include "Tivor/BLLibrary/DecisionTreeWorker.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Sample/Sample.h"
#include "Tivor/Base/SecretStore.h"

#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"
#include "ProcessConfigurationCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace Tivor::BLLibrary;
using Tivor::Configuration::ConfigurationManager;
using Tivor::Configuration::IConfigurationManager;

namespace {

const std::string& Depth = Tivor::Configuration::engine_fs_analyze_archive_max_depth_level;  // 30 everywhere
constexpr auto P0 = IConfigurationManager::PROFILE_DEFAULT;
constexpr auto P2 = IConfigurationManager::PROFILE_ON_ACCESS;

// The process's configuration manager over a data folder of this test (each test runs in
// a process of its own).
class ConfigurationCacheTest : public ::testing::Test {
protected:
    // Runs before the test body, so the environment names the folder by the time a test first asks
    // for the process's manager.
    void SetUp() override
    {
        hx::test::makeDataFolder(dir.path());
        ::setenv("APP_DATAPATH", dir.path().c_str(), 1);
    }

    hx::test::TempDir dir;
};

// Two counters tell whether a walk reached the action named DEEP or another one.
class CountingActions : public IActions {
public:
    bool execute(const std::string& action, DecisionContext*) override
    {
        if (action == "DEEP")
            ++deep;
        else
            ++other;
        return true;
    }
    int deep = 0;
    int other = 0;
};

std::string text(const MultiValue& value)
{
    return value.value<std::string>();
}

TEST_F(ConfigurationCacheTest, MissHitRefreshUnknownAndProfileRange)
{
    ConfigurationManager& manager = ConfigurationManager::instance();
    ConfigurationCache& cache = Tivor::BLLibrary::Testing::processConfigurationCache();
    hx::test::LogCapture log("decision_tree");
    EXPECT_EQ(text(cache.getValue(P2, Depth)), "30");
    // The two 2s are MV_CONSTANT and MV_STRING: the numeric setting arrives as text.
    EXPECT_TRUE(log.contains("TRACE Cache miss " + Depth + ":type:2 subtype:2:30"));
    EXPECT_EQ(cache.getValue(P2, Depth).subtype(), MV_STRING);
    EXPECT_TRUE(log.contains("TRACE Using cached value for " + Depth));

    // The key is already cached for this profile, so the change notice rewrites the entry and the
    // next lookup is a hit on "7".
    ASSERT_TRUE(manager.setUInt64(P2, Depth, 7, false, false));
    EXPECT_TRUE(log.contains("TRACE Cached value changed " + Depth));
    log.clear();
    EXPECT_EQ(text(cache.getValue(P2, Depth)), "7");
    EXPECT_TRUE(log.contains("Using cached value for"));
    EXPECT_EQ(text(cache.getValue(P0, Depth)), "30");

    // An unknown key reads as an empty text, which is cached too: the second lookup is a hit.
    EXPECT_EQ(text(cache.getValue(P2, "no.such.key")), "");
    log.clear();
    EXPECT_EQ(text(cache.getValue(P2, "no.such.key")), "");
    EXPECT_TRUE(log.contains("Using cached value for no.such.key"));

    // The valid range is 0 to 5, so -1 and 6 lie just outside it.
    for (int profile : {-1, 6, 7})
        EXPECT_EQ(cache.getValue(static_cast<ConfigurationCache::CONFIG_PROFILE>(profile), Depth).type(), MV_UNSET);
}

TEST_F(ConfigurationCacheTest, WalksSeeChangesAndProfilesOutOfRangeCompareFalse)
{
    DecisionTreePrivate tree;
    // The two actions carry opposite conditions, so a walk reaches exactly one of them.
    ASSERT_TRUE(tree.buildFromMem(R"(<adm><conditions>
        <condition id="deep"><c left="cfg://)" + Depth + R"(" op="equal" right="constant://STRING:30"/></condition>
        </conditions><actions><action id="DEEP" condition="deep"/><action id="SHALLOW" condition="!deep"/></actions></adm>)"));
    ASSERT_TRUE(ConfigurationManager::instance().setUInt64(P2, Depth, 30, false, false));
    Tivor::Sample sample;
    sample.profile = 2;
    // A walk uses up its context's stack, so each one gets a new context and new counters.
    auto walk = [&]() {
        CountingActions actions;
        DecisionContext context(&sample, &actions, tree.getRoot(), &Tivor::BLLibrary::Testing::processConfigurationCache());
        EXPECT_TRUE(DecisionTreeWorker().run(&context));
        return actions.deep;
    };
    EXPECT_EQ(walk(), 1);
    ASSERT_TRUE(ConfigurationManager::instance().setUInt64(P2, Depth, 31, false, false));
    EXPECT_EQ(walk(), 0);
    EXPECT_EQ(text(Tivor::BLLibrary::Testing::processConfigurationCache().getValue(P2, Depth)), "31");
    sample.profile = 7;
    EXPECT_EQ(walk(), 0);  // unset: false, and true under "!"
}

// A walk reads the cache its context carries: two caches over managers of their own decide
// differently, although the process's manager holds a third value; without a cache the
// operand is unset.
TEST_F(ConfigurationCacheTest, WalksReadTheCacheTheirContextCarries)
{
    DecisionTreePrivate tree;
    ASSERT_TRUE(tree.buildFromMem(R"(<adm><conditions>
        <condition id="deep"><c left="cfg://)" + Depth + R"(" op="equal" right="constant://STRING:30"/></condition>
        </conditions><actions><action id="DEEP" condition="deep"/></actions></adm>)"));
    // The process's manager holds 31, so the first walk below could not reach DEEP if it read that
    // manager instead of its own cache.
    ASSERT_TRUE(ConfigurationManager::instance().setUInt64(P2, Depth, 31, false, false));
    Tivor::SecretStore secrets(dir / "etc/hx_secrets.json");
    ConfigurationManager deepManager(secrets);
    ConfigurationManager shallowManager(secrets);
    ASSERT_TRUE(shallowManager.setUInt64(P2, Depth, 5, false, false));
    // Declared after the managers, so the caches are destroyed first and unsubscribe while the
    // managers still exist.
    ConfigurationCache deepCache(deepManager);
    ConfigurationCache shallowCache(shallowManager);
    Tivor::Sample sample;
    sample.profile = 2;
    auto walk = [&](ConfigurationCache* cache) {
        CountingActions actions;
        DecisionContext context(&sample, &actions, tree.getRoot(), cache);
        EXPECT_TRUE(DecisionTreeWorker().run(&context));
        return actions.deep;
    };
    EXPECT_EQ(walk(&deepCache), 1);
    EXPECT_EQ(walk(&shallowCache), 0);
    EXPECT_EQ(walk(nullptr), 0);
}

// Readers while a writer changes the key: every value seen is whole, and the last change
// is what the cache holds afterwards. A manager without a file of its own, so that the
// thousand changes are not a thousand file writes.
TEST_F(ConfigurationCacheTest, ReadersDuringChanges)
{
    Tivor::SecretStore secrets(dir / "etc/hx_secrets.json");
    ConfigurationManager manager(secrets);
    ConfigurationCache cache(manager);
    // Puts the key in the cache first: a change notice skips keys that no lookup has read, so from
    // here on each change rewrites the entry.
    ASSERT_EQ(text(cache.getValue(P2, Depth)), "30");
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 8; ++i) {
        readers.emplace_back([&]() {
            while (!done.load()) {
                const std::string value = text(cache.getValue(P2, Depth));
                // The digit check comes before std::stoul, which throws on a text that does not
                // start with a number. The values written below are 1 to 1000, and the initial 30
                // lies within them.
                if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos ||
                    std::stoul(value) < 1 || std::stoul(value) > 1000)
                    ++torn;
                std::this_thread::yield();
            }
        });
    }
    for (unsigned value = 1; value <= 1000; ++value)
        ASSERT_TRUE(manager.setUInt64(P2, Depth, value, false, false));
    // The readers loop until this is set, so it has to come before the joins.
    done = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(text(cache.getValue(P2, Depth)), "1000");
}

} // namespace
