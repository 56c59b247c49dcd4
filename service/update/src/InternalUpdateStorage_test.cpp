/*
 * Tests the update store against real encrypted files in a temporary folder. The fixture prepares
 * the folder and the secrets, and open() builds a store on them, so calling it again in one test
 * stands for a restart on the same file. A second raw SQLite connection looks at the rows from
 * outside, plants a trigger or holds the write lock. Log captures show which failures are reported
 * and that a key value is not.
 */
#include "Tivor/UpdateManager/InternalUpdateStorage.h"

#include "Tivor/Base/SecretStore.h"
#include "Tivor/Storage/Storage.h"

#include <hx/test/LogCapture.h>
#include <hx/test/TestSupport.h>

#include <gtest/gtest.h>

#include <sqlcipher/sqlite3.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

using namespace Tivor::UpdateManager;

namespace {

// 1 January 1970 on Poco's UTC scale, in 100-nanosecond steps from 15 October 1582: 141427 days of
// 86400 seconds, times 10000000.
constexpr int64_t Epoch1970 = 122192928000000000;

// Each test gets its own folder and secrets, so no rows carry over between tests. The folder is
// declared first and therefore destroyed last, after the secret store that refers to a file in it.
class UpdateStorage : public ::testing::Test {
protected:
    void SetUp() override
    {
        hx::test::makeDataFolder(dir.path());
        secrets = std::make_unique<Tivor::SecretStore>(dir / "etc/hx_secrets.json");
    }

    std::unique_ptr<InternalUpdateStorage> open()
    {
        auto store = std::make_unique<InternalUpdateStorage>(storage, *secrets, InternalUpdateStorage::pathIn(dir.path()));
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be
        // used in a function that returns one.
        EXPECT_TRUE(store->initialize());
        return store;
    }

    // A second connection on the same file, as the upgrade tool makes one.
    sqlite3* otherConnection()
    {
        // Opened without the CREATE flag, so a store must have made the file first. The key is set
        // before any query, and the caller closes the handle.
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(InternalUpdateStorage::pathIn(dir.path()).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        const std::string key = secrets->get(InternalUpdateStorage::KeySecretName);
        EXPECT_EQ(sqlite3_key(db, key.data(), static_cast<int>(key.size())), SQLITE_OK);
        return db;
    }

    static SignatureItem item(int32_t id, const std::string& name, const std::string& content)
    {
        SignatureItem made;
        made.file_id = id;
        made.file_name = name;
        made.file_date = Poco::DateTime(2025, 1, 4);
        made.file_hash = "0123456789abcdef0123456789abcdef";
        made.file_blob.assign(content.begin(), content.end());
        made.is_full = true;
        // The opposite of what a seed row carries, so a check on this flag tells a pushed row from
        // a seed.
        made.updated = false;
        return made;
    }

    hx::test::TempDir dir;
    std::unique_ptr<Tivor::SecretStore> secrets;
    Tivor::Storage storage{"unused-shared-key"};
};

std::vector<int64_t> rowIds(sqlite3* db)
{
    std::vector<int64_t> ids;
    // The callback gets values as text and returns 0 to go on to the next row. The result code is
    // not looked at, so a failed query shows up as a short or empty list.
    sqlite3_exec(
        db, "SELECT id FROM update_internal_storage ORDER BY id;",
        [](void* out, int, char** values, char**) {
            static_cast<std::vector<int64_t>*>(out)->push_back(std::stoll(values[0]));
            return 0;
        },
        &ids, nullptr);
    return ids;
}

TEST_F(UpdateStorage, ANewFileIsPrivateKeyedAndSeededOnce)
{
    // Written out again here, so that a changed id or order in the store makes the test fail.
    const int32_t seeds[] = {0x10000001, 0x10000005, 0x10000006, 0x10000007, 0x10000008, 0x10000009,
                             0x1000000A, 0x1000000B, 0x1000000C, 0x1000000D, 0x10000012, 0x10000015};
    {
        auto store = open();
        struct stat st {};
        ASSERT_EQ(::stat(store->path().c_str(), &st), 0);
        // The mask 07777 takes in the set-id and sticky bits as well as the ordinary ones, so the
        // mode must be exactly 0600.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        const auto rows = store->getCurrentFilesInfo();
        ASSERT_EQ(rows.size(), std::size(seeds));
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(rows[i].file_id, seeds[i]);
            EXPECT_EQ(rows[i].file_name, "");
            EXPECT_EQ(rows[i].file_hash, "");
            EXPECT_EQ(rows[i].file_date.utcTime(), Epoch1970);
            EXPECT_TRUE(rows[i].is_full);
            EXPECT_TRUE(rows[i].updated);
        }
        // A second initialize keeps the open connection.
        EXPECT_TRUE(store->initialize());
        // Every seed replaced: the table is not empty, so it is not seeded again.
        for (const int32_t id : seeds)
            ASSERT_TRUE(store->push(item(id, "s.sig", "x")));
    }
    // The first store was destroyed at the end of the block, which closed its connection. Seeding
    // again would add rows with an empty name, which the count and the name check below would both
    // catch.
    auto reopened = open();
    const auto rows = reopened->getCurrentFilesInfo();
    ASSERT_EQ(rows.size(), std::size(seeds));
    for (const auto& row : rows)
        EXPECT_EQ(row.file_name, "s.sig");

    // The file opens with its key only.
    const auto withKey = hx::test::runSqlcipher(
        reopened->path(), "PRAGMA key='" + secrets->get("update.db_key") + "';\nSELECT count(*) FROM update_internal_storage;\n");
    EXPECT_NE(withKey.out.find("12"), std::string::npos) << withKey.err;
    const auto withoutKey = hx::test::runSqlcipher(reopened->path(), "SELECT count(*) FROM update_internal_storage;\n");
    // Output and errors are joined so that the check does not depend on which stream the shell
    // uses for the message.
    EXPECT_NE((withoutKey.out + withoutKey.err).find("file is encrypted or is not a database"), std::string::npos);
}

TEST_F(UpdateStorage, PushReplacesTheRowAndContentRoundTrips)
{
    auto store = open();
    sqlite3* other = otherConnection();
    // A new table numbers its seeds 1 to 12, and 0x10000005 is the second of them.
    const auto before = rowIds(other);

    struct Case {
        const char* name;
        std::string content;
    };
    // The explicit length of 5 matters: without it the string would end at the NUL and hold just
    // "ab". The cases run in turn on one file id, so each replaces the row of the one before.
    const Case cases[] = {{"bytes with a NUL", std::string("ab\0cd", 5)}, {"empty content", ""}, {"again", "z"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(store->push(item(0x10000005, "exeid.sig", c.content)));
        const auto got = store->get(0x10000005);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(std::string(got->file_blob.begin(), got->file_blob.end()), c.content);
        EXPECT_EQ(got->file_name, "exeid.sig");
        EXPECT_EQ(got->file_date, Poco::DateTime(2025, 1, 4));
        EXPECT_FALSE(got->updated);
        EXPECT_TRUE(got->is_full);
    }
    // Still one row per id, and the replaced one has a new id at the end.
    const auto after = rowIds(other);
    // The three pushes remove id 2 and then 13 and 14, and leave 15. The table still has 12 rows,
    // and the last id has gone from 12 to 15.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_GT(after.back(), before.back());
    // Empty content is stored as NULL, not as an empty blob.
    sqlite3_stmt* nulls = nullptr;
    // 268435461 is 0x10000005 in decimal.
    ASSERT_EQ(sqlite3_prepare_v2(other, "SELECT file_blob IS NULL FROM update_internal_storage WHERE file_id = 268435461;",
                                 -1, &nulls, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(nulls), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(nulls, 0), 0); // "z" is stored last
    // A SELECT left standing on a row keeps its read lock, which can hold up the commit of the
    // next push.
    sqlite3_finalize(nulls);
    ASSERT_TRUE(store->push(item(0x10000005, "exeid.sig", "")));
    ASSERT_EQ(sqlite3_prepare_v2(other, "SELECT file_blob IS NULL FROM update_internal_storage WHERE file_id = 268435461;",
                                 -1, &nulls, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(nulls), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(nulls, 0), 1);
    sqlite3_finalize(nulls);
    sqlite3_close_v2(other);
}

// Covers two kinds of nothing: a store that was not initialized, where each call logs an error,
// and an open store without the requested row, which stays quiet.
TEST_F(UpdateStorage, AbsentRowsAndAClosedStore)
{
    hx::test::LogCapture log("upd_strg");
    InternalUpdateStorage closed(storage, *secrets, InternalUpdateStorage::pathIn(dir.path()));
    EXPECT_FALSE(closed.push(item(1, "a.sig", "a")));
    EXPECT_EQ(closed.get(0x10000001), nullptr);
    EXPECT_TRUE(closed.getCurrentFilesInfo().empty());
    EXPECT_EQ(closed.getCurrentFileInfo(0x10000001).file_id, 0);
    // One line for each of the four calls above. The uninitialize call that follows succeeds, as
    // there is no connection to close.
    EXPECT_EQ(log.count("ERROR Not connected"), 4u);
    EXPECT_TRUE(closed.uninitialize());

    auto store = open();
    log.clear();
    EXPECT_EQ(store->get(0x12345), nullptr);
    EXPECT_EQ(log.count("ERROR"), 0u);
    // Taken before the call, because the date of an absent file is the time at which the answer
    // was made.
    const auto before = Poco::DateTime();
    const auto info = store->getCurrentFileInfo(0x12345);
    EXPECT_EQ(info.file_id, 0);
    EXPECT_EQ(info.file_name, "");
    EXPECT_EQ(info.file_hash, "");
    EXPECT_FALSE(info.is_full);
    EXPECT_FALSE(info.updated);
    EXPECT_GE(info.file_date, before);
    // A row that exists brings back its own id and a set is_full flag, unlike the empty answer
    // above.
    const auto seed = store->getCurrentFileInfo(0x1000000C);
    EXPECT_EQ(seed.file_id, 0x1000000C);
    EXPECT_TRUE(seed.is_full);
}

TEST_F(UpdateStorage, AWrongKeyIsRefused)
{
    // The returned store is destroyed at once. What remains is a closed file encrypted with the
    // first key.
    open();
    hx::test::writeFile(dir / "etc/hx_secrets.json", R"({"update.db_key": "Wrong0Key1"})");
    // Built after the file was rewritten, so the test does not depend on whether the fixture's
    // secret store reads it again.
    Tivor::SecretStore wrong(dir / "etc/hx_secrets.json");
    hx::test::LogCapture log("upd_strg");
    InternalUpdateStorage store(storage, wrong, InternalUpdateStorage::pathIn(dir.path()));
    EXPECT_FALSE(store.initialize());
    EXPECT_TRUE(log.contains("ERROR Failed to set secure_key for internal storage"));
    // The log may say that the key was refused but must not show it.
    EXPECT_FALSE(log.contains("Wrong0Key1"));
}

TEST_F(UpdateStorage, AFailedInsertKeepsTheOldRow)
{
    auto store = open();
    ASSERT_TRUE(store->push(item(0x10000001, "old.sig", "old")));
    // The database itself refuses the new row after the old one was deleted.
    sqlite3* other = otherConnection();
    // The trigger is stored in the database file, so the store's own connection runs it too. ABORT
    // undoes the failed insert but leaves the transaction open with its delete still in place, so
    // the old row comes back through push's ROLLBACK. The WHEN clause lets other names through.
    ASSERT_EQ(sqlite3_exec(other,
                           "CREATE TRIGGER refuse BEFORE INSERT ON update_internal_storage WHEN NEW.file_name = 'new.sig' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close_v2(other);
    hx::test::LogCapture log("upd_strg");
    EXPECT_FALSE(store->push(item(0x10000001, "new.sig", "new")));
    EXPECT_TRUE(log.contains("ERROR Failed to add new item to the internal storage"));
    const auto kept = store->get(0x10000001);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->file_name, "old.sig");
    EXPECT_EQ(std::string(kept->file_blob.begin(), kept->file_blob.end()), "old");
    // The store is still usable afterwards.
    EXPECT_TRUE(store->push(item(0x10000001, "next.sig", "next")));
}

TEST_F(UpdateStorage, PushWaitsForAnotherWriterWithoutSpinning)
{
    auto store = open();
    sqlite3* other = otherConnection();
    // Takes the write lock, so the BEGIN IMMEDIATE in push has to wait. The lock is held for about
    // one second, well within the store's busy timeout of 5000 ms.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread release([other] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr);
    });
    // RUSAGE_THREAD counts the processor time of the calling thread alone, which leaves out the
    // releasing thread.
    rusage before {};
    ::getrusage(RUSAGE_THREAD, &before);
    const auto start = std::chrono::steady_clock::now();
    const bool pushed = store->push(item(0x10000006, "w.sig", "w"));
    const auto waited = std::chrono::steady_clock::now() - start;
    rusage after {};
    ::getrusage(RUSAGE_THREAD, &after);
    // The thread uses the second connection, so it must end before that connection is closed.
    release.join();
    sqlite3_close_v2(other);
    EXPECT_TRUE(pushed);
    // Half the lock time leaves room for the moments between the start of the sleeping thread and
    // the start of the clock.
    EXPECT_GE(waited, std::chrono::milliseconds(500));
    // A spinning retry would burn the whole second on this thread.
    const auto cpuMs = (after.ru_utime.tv_sec - before.ru_utime.tv_sec) * 1000 +
                       (after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1000 +
                       (after.ru_stime.tv_sec - before.ru_stime.tv_sec) * 1000 +
                       (after.ru_stime.tv_usec - before.ru_stime.tv_usec) / 1000;
    // A negative microsecond part is made good by the seconds: from 0 s 900000 to 1 s 100000 gives
    // 1000 - 800 = 200 ms.
    EXPECT_LT(cpuMs, 400);
    EXPECT_EQ(store->get(0x10000006)->file_name, "w.sig");
}

} // namespace
