/*
 * Stresses one manager with three threads: two writers, each with a key and profile of its own,
 * and a saver that loops until both have finished. No other thread writes a writer's key, so each
 * read must return the value just set. A second manager then loads the file to show that the last
 * values were stored.
 */
#include "ConfigurationTestFixture.h"

#include <atomic>
#include <thread>

namespace {

using namespace hx::test;
using namespace Tivor::Configuration;

// Two threads write and read their own keys while a third saves, forced and unforced.
// Run under the sanitizers of the test build, any unguarded access to the tree shows.
TEST_F(ConfigurationTest, WritersReadersAndSaverRunTogether)
{
    Tivor::Logger::instance().setModulesLogLevel("config:4");
    std::atomic<bool> done{false};
    std::atomic<int> mismatches{0};
    constexpr int Rounds = 150;

    const auto writer = [&](const std::string& key, IConfigurationManager::CONFIG_PROFILE profile) {
        for (Poco::UInt64 i = 1; i <= Rounds; ++i) {
            if (!manager->setUInt64(profile, key, i, false, false))
                ++mismatches;
            if (manager->getUInt64(profile, key, false) != i)
                ++mismatches;
            // The results are ignored; these calls only add readers on the tree while the other
            // threads write and save.
            manager->getStringList(profile, engine_fs_path_exclusion_list, false);
            manager->isKeyExists(profile, key);
        }
    };
    std::thread saver([&] {
        bool force = false;
        while (!done) {
            manager->save(force);
            force = !force;
        }
    });
    std::thread first(writer, engine_sample_send_maxsize_kb, P0);
    std::thread second(writer, engine_fs_analyze_archive_max_depth_level, P3);
    first.join();
    second.join();
    // Set after both joins, so the saver keeps running for as long as either writer does.
    done = true;
    saver.join();

    EXPECT_EQ(mismatches.load(), 0);
    auto reloaded = makeManager();
    ASSERT_EQ(reloaded->load(), Tivor::ERR_SUCCESS);
    // The last round writes 150, so the file must hold that value for both keys.
    EXPECT_EQ(reloaded->getUInt64(P0, engine_sample_send_maxsize_kb, false), Poco::UInt64{Rounds});
    EXPECT_EQ(reloaded->getUInt64(P3, engine_fs_analyze_archive_max_depth_level, false), Poco::UInt64{Rounds});
    EXPECT_FALSE(logged("ERROR"));
}

} // namespace
