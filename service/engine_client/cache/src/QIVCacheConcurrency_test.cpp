// Analysing threads look up and insert while the maintenance thread validates, shrinks, dumps
// and saves: under the sanitizers nothing races, and the entry count stays true.

#include "QIVCacheFixture.h"

#include "Tivor/QIVCache/PersistentObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

namespace Tivor::Testing {
namespace {

// One thread repeats the maintenance cycle while eight others look up and insert on the same
// files, and the count is compared with a full dump once all have ended.
TEST_F(QIVCacheTest, AnalysesAndMaintenanceTogether)
{
    // Fewer than the 2000 files below, so shrink can find something to evict. The value is set
    // before makeCache because the constructor already reads it.
    ASSERT_TRUE(configuration->setUInt64(P0, Configuration::engine_cache_maxsize, 1500, false, false));
    hx::test::makeFolders(files / "a");
    hx::test::makeFolders(files / "b");
    std::vector<std::string> paths;
    for (int i = 0; i < 2000; ++i)
        paths.push_back(makeFile((i % 2 == 0 ? "a/" : "b/") + std::to_string(i)));
    auto cache = makeCache();
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> passes{0};

    std::thread maintenance([&] {
        while (!stop) {
            cache->validate();
            cache->shrink();
            PersistentObject persistent(*configuration, *secrets);
            cache->dump(persistent);
            EXPECT_TRUE(persistent.Save(data / "etc/cache.bin"));
            ++passes;
        }
    });
    std::vector<std::thread> analyses;
    for (int t = 0; t < 8; ++t) {
        analyses.emplace_back([&, t] {
            // Seeding with the thread's number gives each thread its own sequence of picks, the
            // same in each run.
            std::mt19937 random(static_cast<unsigned>(t));
            std::uniform_int_distribution<std::size_t> pick(0, paths.size() - 1);
            while (!stop) {
                const std::string& path = paths[pick(random)];
                metadata out;
                const cache_lookup_t found = cache->lookup(path.c_str(), t % 2, &out);
                if (found == CACHE_NOT_FOUND || (found & CACHE_DIFF_FILEINFO) != 0) {
                    metadata m = record(t % 2, t % 3 == 0);
                    // Device 0 makes insert read the file's status itself to learn the volume.
                    cache->insert(path.c_str(), t % 2, m, 0);
                }
                // Now and then a file changes, so validation has something to remove.
                if (pick(random) < 2)
                    hx::test::writeFile(path, std::string(pick(random) % 50, 'y'));
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(5));
    stop = true;
    for (std::thread& analysis : analyses)
        analysis.join();
    maintenance.join();
    // Without one finished cycle, the comparison below would say nothing about maintenance beside
    // analyses.
    EXPECT_GE(passes.load(), 1u) << "the maintenance ran beside the analyses";

    // Both kinds of thread have been joined, so nothing alters the cache between this dump and the
    // reading of size().
    PersistentObject final(*configuration, *secrets);
    cache->dump(final);
    EXPECT_EQ(cache->size(), final.ItemsCount());
    EXPECT_GT(cache->size(), 0u);
}

} // namespace
} // namespace Tivor::Testing
