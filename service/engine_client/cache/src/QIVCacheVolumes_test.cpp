// Volumes across a restart and unmounts, with tmpfs mounts of our own source names in a
// private mount namespace (a second copy of this binary under unshare --mount).

#include "QIVCacheFixture.h"

#include "AutoDiagnosticsPeer.h"
#include "Tivor/QIVCache/PersistentObject.h"
#include "Tivor/QIVCache/QIVProxy.h"
#include "Tivor/UpdateManager/UpdateManager.h"
#include "hx/test/Namespace.h"
#include "UnstartedUpdateManager.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <string>
#include <vector>

namespace Tivor::Testing {
namespace {

constexpr const char* Marker = "HX_QIVCACHE_TEST_IN_NAMESPACE";

class QIVCacheVolumeTest : public QIVCacheTest {
protected:
    // A tmpfs of that source at files/<name>, with three files and their records in cache.
    std::string mountWithRecords(QIVCache& cache, const std::string& source)
    {
        const std::string point = files / "volume";
        hx::test::makeFolders(point);
        EXPECT_EQ(::mount(source.c_str(), point.c_str(), "tmpfs", 0, "size=1m"), 0);
        for (int i = 0; i < 3; ++i) {
            const std::string path = point + "/f" + std::to_string(i);
            hx::test::writeFile(path, "x");
            metadata m = record(0, false);
            EXPECT_TRUE(cache.insert(path.c_str(), 0, m, 0));
        }
        return point;
    }

    void save(QIVCache& cache)
    {
        PersistentObject persistent(*configuration, *secrets);
        cache.dump(persistent);
        ASSERT_TRUE(persistent.Save(data / "etc/cache.bin"));
    }
};

TEST_F(QIVCacheVolumeTest, AVolumeMountedAgainKeepsItsRecords)
{
    if (!hx::test::inNamespace(Marker))
        return hx::test::runInNamespace("--mount", "QIVCacheVolumeTest.AVolumeMountedAgainKeepsItsRecords", Marker);
    auto cache = makeCache();
    const std::string point = mountWithRecords(*cache, "hxcache-a");
    const dev_t old = deviceOf(point);
    save(*cache);
    ASSERT_EQ(::umount(point.c_str()), 0);
    // Other mounts take device numbers first, so that the same source mounted again at the same
    // place comes back under a new one, as a disk plugged in again may. The kernel may free the
    // old number only after a blocker took another, so this tries until the number differs.
    std::vector<std::string> blockers;
    dev_t renewed = old;
    for (int attempt = 0; attempt < 20 && renewed == old; ++attempt) {
        if (attempt > 0) {
            ASSERT_EQ(::umount(point.c_str()), 0);
        }
        blockers.push_back(files / ("blocker" + std::to_string(attempt)));
        hx::test::makeFolders(blockers.back());
        ASSERT_EQ(::mount("hxcache-blocker", blockers.back().c_str(), "tmpfs", 0, "size=1m"), 0);
        ASSERT_EQ(::mount("hxcache-a", point.c_str(), "tmpfs", 0, "size=1m"), 0);
        renewed = deviceOf(point);
    }
    ASSERT_NE(renewed, old);

    hx::test::LogCapture log("qivproxy");
    auto loaded = makeCache();
    ASSERT_TRUE(loaded->load(data / "etc/cache.bin"));
    EXPECT_EQ(loaded->size(), 3u);
    EXPECT_TRUE(log.contains("Mapping volume(" + std::to_string(old) + ") to new description"));
    int found = 0;
    loaded->forEachVolume([&](LRUCache& index, VolumeID_t volume) {
        EXPECT_EQ(volume, static_cast<VolumeID_t>(renewed));
        found += static_cast<int>(index.size());
    });
    EXPECT_EQ(found, 3);
    ::umount(point.c_str());
    for (const std::string& blocker : blockers)
        ::umount(blocker.c_str());
}

TEST_F(QIVCacheVolumeTest, AVolumeNotMountedAgainLosesItsRecords)
{
    if (!hx::test::inNamespace(Marker))
        return hx::test::runInNamespace("--mount", "QIVCacheVolumeTest.AVolumeNotMountedAgainLosesItsRecords", Marker);
    auto cache = makeCache();
    const std::string point = mountWithRecords(*cache, "hxcache-b");
    const dev_t old = deviceOf(point);
    save(*cache);
    ASSERT_EQ(::umount(point.c_str()), 0);

    hx::test::LogCapture log("qivproxy");
    auto loaded = makeCache();
    EXPECT_TRUE(loaded->load(data / "etc/cache.bin"));
    EXPECT_EQ(loaded->size(), 0u);
    EXPECT_EQ(log.count("Not found transaction for volume(" + std::to_string(old) + ")"), 3u);
}

TEST_F(QIVCacheVolumeTest, AnUnmountDropsTheVolumesRecords)
{
    if (!hx::test::inNamespace(Marker))
        return hx::test::runInNamespace("--mount", "QIVCacheVolumeTest.AnUnmountDropsTheVolumesRecords", Marker);
    const auto updates = Tivor::Testing::unstartedUpdateManager(*configuration);
    AutoDiagnosticsPeer::setConnectivityUrl(*diagnostics, "http://127.0.0.1:1/");
    hx::test::LogCapture log("qivproxy");
    hx::test::LogCapture monitor("auto_diag");
    QIVProxy proxy(*configuration, *diagnostics, *updates, *secrets, data.path());
    proxy.initialize();
    diagnostics->start();
    // The monitor compares mount tables: a mount it never saw cannot be seen to go.
    ASSERT_TRUE(monitor.waitFor("FileSystemMonitor thread started", std::chrono::seconds(10)));
    const std::string point = mountWithRecords(proxy.cache(), "hxcache-c");
    const dev_t device = deviceOf(point);
    ASSERT_EQ(proxy.cache().size(), 3u);
    ASSERT_TRUE(monitor.waitFor("action=(add) path=(" + point + ")", std::chrono::seconds(10)));
    ASSERT_EQ(::umount(point.c_str()), 0);
    EXPECT_TRUE(log.waitFor("Unmount event: deleted volume(" + std::to_string(device) + ") with (3) items", std::chrono::seconds(10)));
    EXPECT_EQ(proxy.cache().size(), 0u);
    diagnostics->stop();
    proxy.deinitialize();
}

} // namespace
} // namespace Tivor::Testing
