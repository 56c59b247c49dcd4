// The enciphered cache file: round trips with the real cipher and secrets, corrupt files,
// files of other secrets, and the sequence number.

#include "QIVCacheFixture.h"

#include "Tivor/QIVCache/ConfigCipher.h"
#include "Tivor/QIVCache/PersistentObject.h"
#include "qiv_cache/qiv_cache.pb.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace Tivor::Testing {
namespace {

// Adds to the store's fixture the way through the file: dump and save, reading it back into a new
// store, and making enciphered contents by hand.
class QIVCacheFileTest : public QIVCacheTest {
protected:
    std::string cacheFile() const { return data / "etc/cache.bin"; }

    // The records the store holds, by path.
    static std::map<std::string, std::pair<VolumeID_t, metadata>> records(QIVCache& cache)
    {
        // Keyed by path alone, so these tests must not hold the same path on two volumes: the
        // later one would replace the earlier.
        std::map<std::string, std::pair<VolumeID_t, metadata>> held;
        cache.forEachVolume([&held](LRUCache& index, VolumeID_t volume) {
            index.forEach([&](const std::string& path, const metadata& m) { held[path] = {volume, m}; });
        });
        return held;
    }

    bool save(QIVCache& cache)
    {
        // A new object for each save, so that nothing from an earlier dump is written again.
        PersistentObject persistent(*configuration, *secrets);
        cache.dump(persistent);
        return persistent.Save(cacheFile());
    }

    // Plain bytes enciphered as the file is, under the data folder's secrets.
    std::string encipher(const std::string& plain)
    {
        // The check is an EXPECT because ASSERT macros return without a value and cannot be used
        // in a function that returns one.
        ConfigCipher cipher(*secrets);
        std::string out;
        EXPECT_TRUE(cipher.encrypt(plain, out));
        return out;
    }

    // Loads the file into a fresh store; the store and whether load succeeded.
    std::pair<std::unique_ptr<QIVCache>, bool> load()
    {
        // The new store is made under the configuration as it stands at this moment, so a test
        // that changes the limit before calling load() gets the new ceiling.
        auto cache = makeCache();
        const bool loaded = cache->load(cacheFile());
        return {std::move(cache), loaded};
    }
};

TEST_F(QIVCacheFileTest, SaveThenLoadGivesEveryRecordBack)
{
    struct Case {
        const char* name;
        metadata m;
    };
    // Values that a field of the wrong width or sign would damage: a negative TTL, an mtime above
    // the signed 64-bit range, a code and a signature version with all bits set.
    metadata full;
    full.incomplete = true;
    full.hasTTL = true;
    full.ttl = -5;
    full.mtime = 0xFFFFFFFFFFFFFFF0ULL;
    full.fsize = 123456789012LL;
    full.creationTime = 1;
    full.updateTime = 2;
    full.type = 1;
    full.code = 0xFFFFFFFFU;
    full.category = 100;
    full.detectionType = 108;
    full.recomendedAction = 3;
    full.malwareId = 77;
    full.ruvelaAnalyzed = true;
    full.isStored = true;
    // The explicit length keeps the leading zero byte, which would otherwise end the string at
    // once. The literal is split because a, b and c are hex digits and would be read as part of
    // the \xff escape.
    full.md5 = std::string("\x00\xff" "abc", 5);
    full.fileId = -1;
    full.sigsVersion = 0xFFFFFFFFFFFFFFFFULL;
    full.archivesAnalyzed = true;
    metadata plain;
    plain.mtime = 5;
    plain.fsize = 6;
    plain.fileId = 12345;
    const std::vector<Case> cases{{"every field at an edge", full}, {"defaults with an id", plain}};

    auto cache = makeCache();
    const dev_t device = deviceOf(files.path());
    std::map<std::string, metadata> expected;
    for (const Case& c : cases) {
        // No such file is created; passing the device to insert() makes that unnecessary.
        const std::string path = files / (std::string("dir/") + c.name);
        // The store computes times and TTLs on insert; the file must give back what it holds.
        metadata m = c.m;
        ASSERT_TRUE(cache->insert(path.c_str(), 0, m, device));
        // Copied after the insert, so that it includes what the store wrote into m.
        expected[path] = m;
    }
    // An ordinary path with a stored record that the load takes as it is.
    ASSERT_TRUE(save(*cache));
    struct stat status {};
    ASSERT_EQ(::stat(cacheFile().c_str(), &status), 0);
    // The mask drops the file type and keeps the permission bits: the file may be read and written
    // by its owner alone.
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    auto [loaded, ok] = load();
    ASSERT_TRUE(ok);
    EXPECT_EQ(loaded->size(), expected.size());
    const auto held = records(*loaded);
    ASSERT_EQ(held.size(), expected.size());
    for (const auto& [path, m] : expected) {
        ASSERT_EQ(held.count(path), 1u) << path;
        EXPECT_EQ(held.at(path).first, static_cast<VolumeID_t>(device)) << path;
        EXPECT_EQ(held.at(path).second, m) << path;
    }
}

// A file holding more than the ceiling (written before there was one, or under a larger
// configuration) loads only its most recent entries.
TEST_F(QIVCacheFileTest, ALoadStopsAtTheCeilingKeepingTheMostRecent)
{
    // The limit is lowered only after the save. The file therefore holds all 30 records, while the
    // store that loads it has a ceiling of 2 * 10 = 20.
    auto cache = makeCache();
    const dev_t device = deviceOf(files.path());
    for (int i = 0; i < 30; ++i) {
        // Gives the records update times 1000 to 1029, all different, so it is certain that f0 to
        // f9 are the ones pushed out.
        now = 1000 + i; // the order of last insert, which the file itself does not keep
        metadata m;
        m.mtime = 1;
        m.fsize = 1;
        ASSERT_TRUE(cache->insert((files / ("f" + std::to_string(i))).c_str(), 0, m, device));
    }
    ASSERT_TRUE(save(*cache));

    ASSERT_TRUE(configuration->setUInt64(P0, Configuration::engine_cache_maxsize, 10, false, false));
    auto [loaded, ok] = load();
    ASSERT_TRUE(ok);
    EXPECT_EQ(loaded->size(), 20u);
    const auto held = records(*loaded);
    EXPECT_EQ(held.size(), 20u);
    for (int i = 10; i < 30; ++i)
        EXPECT_EQ(held.count(files / ("f" + std::to_string(i))), 1u) << i;
}

TEST_F(QIVCacheFileTest, AnEmptyStoreSavesOnlyTheSequence)
{
    auto cache = makeCache();
    ASSERT_TRUE(save(*cache));
    const std::string bytes = hx::test::readFile(cacheFile());
    // The plain message is only two bytes long; padding fills the rest of the block.
    EXPECT_EQ(bytes.size(), 16u) << "one cipher block";
    ConfigCipher cipher(*secrets);
    std::string plain;
    ASSERT_TRUE(cipher.decrypt(bytes, plain));
    EXPECT_EQ(hx::test::toHex(plain), "1801");
    auto [loaded, ok] = load();
    // A file without items is a successful load, unlike a file that cannot be read.
    EXPECT_TRUE(ok);
    EXPECT_EQ(loaded->size(), 0u);
}

TEST_F(QIVCacheFileTest, CorruptFilesLoadNothing)
{
    Proto::QIVCacheResult partial;
    partial.set_sequence(1);
    auto* item = partial.add_items();
    item->set_filename("/no/other/fields");
    std::string partialBytes;
    // The partial form is needed because the usual serializing call does not accept a message that
    // lacks required fields.
    ASSERT_TRUE(partial.SerializePartialToString(&partialBytes));

    auto cache = makeCache();
    metadata m = record(0, false);
    const std::string path = makeFile("dir/a");
    ASSERT_TRUE(cache->insert(path.c_str(), 0, m, 0));
    ASSERT_TRUE(save(*cache));
    const std::string good = hx::test::readFile(cacheFile());

    struct Case {
        const char* name;
        std::string bytes;
        const char* complaint;
    };
    // The odd 3 keeps the cut off a block boundary: a file of 64 bytes is cut to 35. The garbage
    // is four whole blocks, so its length alone does not give it away. The last case deciphers
    // properly and fails only when parsed, hence no complaint from the cipher is expected.
    const std::vector<Case> cases{
        {"zero bytes", "", "Decrypt generated exception: what():"},
        {"cut short", good.substr(0, good.size() / 2 + 3), "Decrypt generated exception: what():"},
        {"garbage", std::string(64, '\x5a'), "Decrypt generated exception: what():"},
        {"a required field missing", encipher(partialBytes), nullptr},
    };
    for (const Case& c : cases) {
        hx::test::writeFile(cacheFile(), c.bytes);
        hx::test::LogCapture log("qivproxy");
        auto [loaded, ok] = load();
        EXPECT_FALSE(ok) << c.name;
        EXPECT_EQ(loaded->size(), 0u) << c.name;
        if (c.complaint != nullptr) {
            EXPECT_TRUE(log.contains(c.complaint)) << c.name;
        }
        // The text stops before the number of items, which this test leaves open.
        EXPECT_TRUE(log.contains("ERROR Failed to load cache from file (" + cacheFile() + ") items(")) << c.name;
    }
    // A first start has no file: said, but not as an error.
    ::unlink(cacheFile().c_str());
    hx::test::LogCapture log("qivproxy");
    EXPECT_FALSE(load().second);
    EXPECT_TRUE(log.contains("INFO Failed to load cache from file (" + cacheFile() + ") items(0)"));
}

TEST_F(QIVCacheFileTest, AFileOfOtherSecretsDoesNotLoad)
{
    auto cache = makeCache();
    metadata m = record(0, false);
    const std::string path = makeFile("dir/a");
    ASSERT_TRUE(cache->insert(path.c_str(), 0, m, 0));
    ASSERT_TRUE(save(*cache));

    // A second data folder whose secrets differ from the first in a single value of the same
    // length, so the secrets file itself stays well formed.
    hx::test::TempDir other;
    hx::test::makeDataFolder(other.path());
    std::string json = hx::test::readFile(other / "etc/hx_secrets.json");
    const std::string from = "CC2OoZi5gg26keoeA5kFtbexHpc07EdH";
    // Without this check a changed template would make replace() throw instead of failing with a
    // clear message.
    ASSERT_NE(json.find(from), std::string::npos);
    json.replace(json.find(from), from.size(), "ZZ2OoZi5gg26keoeA5kFtbexHpc07EdZ");
    hx::test::writeFile(other / "etc/hx_secrets.json", json);
    SecretStore otherSecrets(other / "etc/hx_secrets.json");
    // Uses the same configuration as the saving store, so the sequence numbers agree and only the
    // secrets can be the reason for the refusal.
    QIVCache foreign(*configuration, otherSecrets, [] { return false; });
    EXPECT_FALSE(foreign.load(cacheFile()));
    EXPECT_EQ(foreign.size(), 0u);
}

TEST_F(QIVCacheFileTest, MissingSecretsFailSaveAndKeepTheOldFile)
{
    // Put there first to show that Save() leaves the existing file alone when enciphering fails.
    hx::test::writeFile(cacheFile(), "old contents");
    hx::test::TempDir other;
    hx::test::writeFile(other / "secrets.json", "{}");
    SecretStore none(other / "secrets.json");
    QIVCache cache(*configuration, none, [] { return false; });
    PersistentObject persistent(*configuration, none);
    cache.dump(persistent);
    hx::test::LogCapture log("qivproxy");
    EXPECT_FALSE(persistent.Save(cacheFile()));
    EXPECT_TRUE(log.contains("Encrypt generated exception: what():"));
    EXPECT_EQ(hx::test::readFile(cacheFile()), "old contents");
}

// The file keeps the number in a signed 32-bit field, but load() compares 64-bit values.
// 4294967295 is stored as -1 and 4294967297 as 1, so neither equals the configured number again;
// 2147483647 is the highest that does.
TEST_F(QIVCacheFileTest, SequenceNumbers)
{
    struct Case {
        uint64_t atSave;
        uint64_t atLoad;
        int32_t stored;
        bool loads;
    };
    const std::vector<Case> cases{
        {1, 1, 1, true},
        {1, 2, 1, false},
        {2147483647, 2147483647, 2147483647, true},
        {4294967295, 4294967295, -1, false},
        {4294967297, 4294967297, 1, false},
    };
    for (const Case& c : cases) {
        auto cache = makeCache();
        for (const char* name : {"dir/a", "dir/b"}) {
            metadata m = record(0, false);
            ASSERT_TRUE(cache->insert(makeFile(name).c_str(), 0, m, 0));
        }
        ASSERT_TRUE(configuration->setUInt64(P0, Configuration::engine_cache_global_sequence, c.atSave, false, false));
        ASSERT_TRUE(save(*cache));
        // Deciphers the file directly, so the stored number is checked independently of load().
        ConfigCipher cipher(*secrets);
        std::string plain;
        ASSERT_TRUE(cipher.decrypt(hx::test::readFile(cacheFile()), plain));
        Proto::QIVCacheResult stored;
        ASSERT_TRUE(stored.ParseFromString(plain));
        EXPECT_EQ(stored.sequence(), c.stored) << c.atSave;

        // Changed only after the save, to stand for a configuration that moved on while the file
        // stayed.
        ASSERT_TRUE(configuration->setUInt64(P0, Configuration::engine_cache_global_sequence, c.atLoad, false, false));
        hx::test::LogCapture log("qivproxy");
        auto [loaded, ok] = load();
        EXPECT_EQ(ok, c.loads) << c.atSave;
        // A rejected file must leave the store empty, not partly filled.
        EXPECT_EQ(loaded->size(), c.loads ? 2u : 0u) << c.atSave;
        if (!c.loads) {
            EXPECT_TRUE(log.contains("Found the sequence number diff current(" + std::to_string(c.atLoad) + ") loaded("
                                     + std::to_string(c.stored) + "). Skipping (2) items"))
                << c.atSave;
        }
    }
}

TEST_F(QIVCacheFileTest, RecordsOfAnUnmountedVolumeAreNotWritten)
{
    // The store itself accepts a record for a device that is not mounted; it is dump() that leaves
    // it out.
    auto cache = makeCache();
    metadata m;
    m.mtime = 1;
    m.fsize = 1;
    // No mounted file system has this device number.
    ASSERT_TRUE(cache->insert("/nowhere/a", 0, m, makedev(4095, 1048575)));
    const std::string path = makeFile("dir/a");
    metadata real = record(0, false);
    ASSERT_TRUE(cache->insert(path.c_str(), 0, real, 0));
    // The message is examined in memory, so neither the cipher nor the file plays a part here.
    PersistentObject persistent(*configuration, *secrets);
    cache->dump(persistent);
    ASSERT_EQ(persistent.ItemsCount(), 1u);
    EXPECT_EQ(persistent.message()->items(0).filename(), path);
    // The unmounted volume must leave no description behind either, not merely no items.
    ASSERT_EQ(persistent.message()->volumes_size(), 1);
    EXPECT_EQ(static_cast<dev_t>(persistent.message()->volumes(0).fs_id()), deviceOf(path));
}

} // namespace
} // namespace Tivor::Testing
