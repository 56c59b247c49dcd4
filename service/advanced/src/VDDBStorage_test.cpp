// The sent-file list with the real cipher and the data folder's secrets file.

#include "Tivor/Base/SecretStore.h"
#include "Tivor/Verdane/VDDBStorage.h"
#include "XevTestSupport.h"

#include "hx/test/LogCapture.h"

#include <Poco/Crypto/Cipher.h>
#include <Poco/Crypto/CipherFactory.h>
#include <Poco/Crypto/CipherKey.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

using namespace hx::test::advanced;
using Tivor::SecretStore;
using Tivor::Verdane::PlainCsvVDDBStorage;

namespace {

// A flush period longer than any test, so that after the timer's first run only counted additions
// and the destructor write.
constexpr long Hour = 3600 * 1000;

// Gives a distinct text in the shape of an MD5: n as 32 hexadecimal digits with leading zeros, so
// 255 ends in "ff". The buffer has one more place for the closing zero.
std::string digest(int n)
{
    char text[33];
    std::snprintf(text, sizeof(text), "%032x", n);
    return text;
}

// Each test starts without a list file. The secrets store is shared by all of them, so one storage
// can decrypt what another has written.
class VDDBStorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dataFolder();
        ::unlink(file().c_str());
    }

    static std::string file() { return dataFolder() + "etc/vddb.csv"; }
    static SecretStore& secrets()
    {
        static SecretStore store(dataFolder() + "etc/hx_secrets.json");
        return store;
    }

    // The first write comes from the timer's thread, so tests poll for the file, for up to 10 s.
    static bool waitForFile()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!hx::test::fileExists(file())) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Tells what is on disk, not what a writer has in memory, by loading the file into a second
    // storage. That reader's destructor writes back the list it has read, or nothing when it has
    // read none.
    static bool stored(const std::string& hash)
    {
        PlainCsvVDDBStorage reader(secrets(), Hour);
        return reader.containsHash(hash);
    }
};

TEST_F(VDDBStorageTest, StartsEmptyWithoutAFile)
{
    hx::test::LogCapture log("vd_tech");
    PlainCsvVDDBStorage storage(secrets(), Hour);
    EXPECT_EQ(storage.path(), file());
    EXPECT_TRUE(log.contains("ERROR Verdane data storage not found, path: " + file()));
    EXPECT_FALSE(storage.containsHash(digest(1)));
    EXPECT_FALSE(storage.containsHash(""));
}

TEST_F(VDDBStorageTest, FirstAdditionWritesAtOnce)
{
    PlainCsvVDDBStorage storage(secrets(), Hour);
    storage.addHash(digest(7));
    storage.addHash(digest(7));
    ASSERT_TRUE(waitForFile());
    struct stat status{};
    ASSERT_EQ(::stat(file().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // The hash must not be found as plain text, since the file is encrypted.
    EXPECT_EQ(hx::test::readFile(file()).find(digest(7)), std::string::npos);
    EXPECT_TRUE(storage.containsHash(digest(7)));
    // Hashes match only as a whole, so one without its first digit is unknown.
    EXPECT_FALSE(storage.containsHash(digest(7).substr(1)));
    EXPECT_TRUE(stored(digest(7)));
}

TEST_F(VDDBStorageTest, EveryHundredAndFirstAdditionWrites)
{
    PlainCsvVDDBStorage storage(secrets(), Hour);
    storage.addHash(digest(1));
    // The timer's first run writes and starts the count anew.
    ASSERT_TRUE(waitForFile());
    // Shows that the first run has written. The additions below wait for the list lock, so they
    // come after that run has set the count to 0.
    ASSERT_TRUE(stored(digest(1)));
    // These are 100 additions, which take the count from 0 to 100 without a write. Number 102 then
    // finds the limit reached and writes the whole list, 101 included.
    for (int n = 2; n <= 101; ++n)
        storage.addHash(digest(n));
    EXPECT_FALSE(stored(digest(101)));
    storage.addHash(digest(102));
    EXPECT_TRUE(stored(digest(101)));
    EXPECT_TRUE(stored(digest(102)));
}

TEST_F(VDDBStorageTest, TimerWritesAgain)
{
    // With a period of 20 ms the second run comes soon after the file is removed, without another
    // addition.
    PlainCsvVDDBStorage storage(secrets(), 20);
    storage.addHash(digest(3));
    ASSERT_TRUE(waitForFile());
    ::unlink(file().c_str());
    // Unchanged or not, the list is written on every tick.
    ASSERT_TRUE(waitForFile());
    EXPECT_TRUE(stored(digest(3)));
}

TEST_F(VDDBStorageTest, DestructionWritesAndAnEmptyListWritesNothing)
{
    {
        PlainCsvVDDBStorage storage(secrets(), Hour);
        storage.addHash(digest(4));
        ASSERT_TRUE(waitForFile());
        // Added after the first write and with an hour until the next run, so only the destructor
        // can bring it to the disk.
        storage.addHash(digest(5));
    }
    EXPECT_TRUE(stored(digest(5)));
    ::unlink(file().c_str());
    // This text cannot be decrypted, so the list stays empty and the destructor has to leave the
    // file alone.
    hx::test::writeFile(file(), "not a list");
    { PlainCsvVDDBStorage empty(secrets(), Hour); }
    EXPECT_EQ(hx::test::readFile(file()), "not a list");
}

TEST_F(VDDBStorageTest, OtherSecretsReadNothing)
{
    {
        PlainCsvVDDBStorage storage(secrets(), Hour);
        storage.addHash(digest(9));
    }
    // Proves the file readable with the right secrets first, so the failure below comes from the
    // other key alone.
    ASSERT_TRUE(stored(digest(9)));
    hx::test::TempDir other;
    hx::test::writeFile(other / "secrets.json",
                        R"({"vddb.cipher.name": "aes-256-cbc", "vddb.cipher.passphrase": "0123456789abcdef0123456789abcdef",)"
                        R"( "vddb.cipher.salt": "fedcba9876543210fedcba9876543210"})");
    SecretStore otherSecrets(other / "secrets.json");
    hx::test::LogCapture log("vd_tech");
    PlainCsvVDDBStorage storage(otherSecrets, Hour);
    EXPECT_TRUE(log.contains("ERROR Decrypt generated exception: what():"));
    EXPECT_FALSE(storage.containsHash(digest(9)));
}

TEST_F(VDDBStorageTest, TrailingCommaReadsTheSameList)
{
    // The same rounds and digest as in the storage's constructor; with others the storage could
    // not decrypt the texts written here.
    const Poco::Crypto::CipherKey key(secrets().get(PlainCsvVDDBStorage::CipherNameSecret),
                                      secrets().get(PlainCsvVDDBStorage::PassphraseSecret),
                                      secrets().get(PlainCsvVDDBStorage::SaltSecret), 2000, "md5");
    Poco::AutoPtr<Poco::Crypto::Cipher> cipher = Poco::Crypto::CipherFactory::defaultFactory().createCipher(key);
    struct Case {
        const char* text;
        bool hasEmpty;
    };
    // A comma at the end adds nothing, while two in a row stand for an empty hash that then counts
    // as contained.
    for (const Case& c : {Case{"aa,bb", false}, Case{"aa,bb,", false}, Case{"aa,,bb", true}}) {
        hx::test::writeFile(file(), cipher->encryptString(c.text, Poco::Crypto::Cipher::ENC_NONE));
        PlainCsvVDDBStorage storage(secrets(), Hour);
        EXPECT_TRUE(storage.containsHash("aa")) << c.text;
        EXPECT_TRUE(storage.containsHash("bb")) << c.text;
        EXPECT_EQ(storage.containsHash(""), c.hasEmpty) << c.text;
        EXPECT_FALSE(storage.containsHash("bb,")) << c.text;
    }
}

TEST_F(VDDBStorageTest, LinkInPlaceOfTheFileIsNotFollowed)
{
    {
        PlainCsvVDDBStorage storage(secrets(), Hour);
        storage.addHash(digest(11));
    }
    // The real list lives on under another name and a link takes its place. The reader must find
    // nothing although the link leads to a valid file. The link itself is removed by the next
    // SetUp.
    const std::string real = dataFolder() + "etc/elsewhere.csv";
    ASSERT_EQ(::rename(file().c_str(), real.c_str()), 0);
    ASSERT_EQ(::symlink(real.c_str(), file().c_str()), 0);
    EXPECT_FALSE(stored(digest(11)));
    ::unlink(real.c_str());
}

} // namespace
