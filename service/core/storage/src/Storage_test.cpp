/*
 * Runs Storage against real database files in a temporary folder, checking results, captured log
 * lines and, through a sqlcipher shell, what ended up on disk. Most tests first call createEmptyDb
 * and then connectDb, because connecting does not create a file. The fixture's helper carries its
 * own key, so only the last test reads one from secrets.
 */
#include "Tivor/Storage/Storage.h"

#include "Tivor/Base/SecretStore.h"

#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <sqlcipher/sqlite3.h>

#include <sys/stat.h>

namespace {

using Tivor::Storage;

const std::string Key = "k3yOfTen!0";
// IF NOT EXISTS lets the same statement run twice on one file. SQLite leaves those words out of
// the schema it stores, which is why the schema check below expects plain CREATE TABLE items.
const std::string Table = "CREATE TABLE IF NOT EXISTS items(id INTEGER PRIMARY KEY, name TEXT NOT NULL);";

class StorageTest : public ::testing::Test {
protected:
    std::string path(const std::string& name = "store.db") const { return _dir / name; }

    hx::test::TempDir _dir;
    Storage _storage{Key};
};

TEST_F(StorageTest, ConnectNeverCreatesAMissingFile)
{
    hx::test::LogCapture log("storage");
    // connectDb takes a non-const reference, so the path needs a variable of its own.
    std::string missing = path();
    EXPECT_EQ(_storage.connectDb(missing), nullptr);
    EXPECT_FALSE(hx::test::fileExists(missing));
    EXPECT_TRUE(log.contains("INFO DataBase situated: " + missing));
    EXPECT_TRUE(log.contains("ERROR Failed to open data base"));
}

TEST_F(StorageTest, CreatedFileIsPrivateEncryptedAndConnectable)
{
    std::string file = path();
    ASSERT_TRUE(_storage.createEmptyDb(file, Table));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries, leaving the nine permission
    // bits.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    sqlite3* db = _storage.connectDb(file);
    ASSERT_NE(db, nullptr);
    EXPECT_TRUE(_storage.disconnectDb(db));

    // The shell gets the key as text, so this also proves that sqlite3_key received the same
    // bytes, neither cut nor padded.
    const auto keyed = hx::test::runSqlcipher(file, "PRAGMA key='" + Key + "';\n.schema\n");
    EXPECT_NE(keyed.out.find("CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT NOT NULL);"), std::string::npos)
        << keyed.out << keyed.err;
    // Without a key the shell must fail on the same file; the message is looked for in both output
    // streams.
    const auto plain = hx::test::runSqlcipher(file, ".schema\n");
    EXPECT_NE((plain.out + plain.err).find("file is encrypted or is not a database"), std::string::npos);
}

TEST_F(StorageTest, CreatingAgainKeepsTheRows)
{
    std::string file = path();
    ASSERT_TRUE(_storage.createEmptyDb(file, Table));
    sqlite3* db = _storage.connectDb(file);
    ASSERT_NE(db, nullptr);
    // Despite its name the method runs whatever SQL it is given, so it serves here to insert a
    // row.
    ASSERT_TRUE(_storage.createTableIfNeeded(db, "INSERT INTO items(name) VALUES('kept');"));
    ASSERT_TRUE(_storage.disconnectDb(db));

    // The second create finds the file present: the exclusive open in createPrivateFile fails and
    // leaves it alone, and the statement has nothing to do.
    ASSERT_TRUE(_storage.createEmptyDb(file, Table));
    const auto out = hx::test::runSqlcipher(file, "PRAGMA key='" + Key + "';\nSELECT name FROM items;\n");
    EXPECT_EQ(out.out, "kept\n") << out.err;
}

TEST_F(StorageTest, WrongKeyFailsTheConnectAndCreate)
{
    std::string file = path();
    ASSERT_TRUE(_storage.createEmptyDb(file, Table));

    hx::test::LogCapture log("storage");
    Storage other("another-01");
    EXPECT_EQ(other.connectDb(file), nullptr);
    EXPECT_TRUE(log.contains("ERROR Failed to set secure_key for data base"));
    // Creating fails one step later than connecting. sqlite3_key accepts the wrong key, and the
    // first read, made for the statement, is what fails; hence the table error expected next.
    EXPECT_FALSE(other.createEmptyDb(file, Table));
    EXPECT_TRUE(log.contains("ERROR Failed to create table in DB with error: "));
}

TEST_F(StorageTest, OnlyConnectedHandlesAreTraced)
{
    std::string file = path();
    hx::test::LogCapture log("storage");
    ASSERT_TRUE(_storage.createEmptyDb(file, Table));
    // createEmptyDb attaches no trace to its handle, so its statement leaves no line.
    EXPECT_FALSE(log.contains("SQLITE3: CREATE TABLE"));

    sqlite3* db = _storage.connectDb(file);
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(_storage.createTableIfNeeded(db, "INSERT INTO items(name) VALUES('x');"));
    EXPECT_TRUE(log.contains("DEBUG SQLITE3: INSERT INTO items(name) VALUES('x');"));
    EXPECT_TRUE(_storage.disconnectDb(db));
    EXPECT_TRUE(log.contains("INFO Disconnecting from the DB"));
}

TEST_F(StorageTest, StatementErrorsAreReportedWithSqliteText)
{
    struct Case {
        const char* statement;
        const char* error;
    };
    const Case cases[] = {
        {"CREATE TABLEX nope(id);", "near \"TABLEX\": syntax error"},
        {"INSERT INTO missing VALUES(1);", "no such table: missing"},
    };
    std::string file = path();
    ASSERT_TRUE(_storage.createEmptyDb(file, Table));
    sqlite3* db = _storage.connectDb(file);
    ASSERT_NE(db, nullptr);
    for (const auto& c : cases) {
        // A capture for each case, so that a line logged by the first cannot satisfy the check of
        // the second.
        hx::test::LogCapture log("storage");
        EXPECT_FALSE(_storage.createTableIfNeeded(db, c.statement)) << c.statement;
        EXPECT_TRUE(log.contains(std::string("ERROR Failed to create table in DB with error: ") + c.error))
            << c.statement;
    }
    _storage.disconnectDb(db);
}

TEST_F(StorageTest, CreateInAMissingFolderFails)
{
    hx::test::LogCapture log("storage");
    // With the parent folder missing, neither createPrivateFile nor SQLite can make the file, so
    // the open itself fails.
    EXPECT_FALSE(_storage.createEmptyDb(_dir / "no/such/folder.db", Table));
    EXPECT_TRUE(log.contains("ERROR Failed to open data base"));
}

TEST_F(StorageTest, ConfigureIsDoneOnce)
{
    EXPECT_TRUE(_storage.configureSQLite());
    // Answered from the _configured flag, without asking SQLite again.
    EXPECT_TRUE(_storage.configureSQLite());
    // Another helper meets an initialised library (SQLITE_MISUSE) and counts that as done.
    Storage other(Key);
    // Creating and connecting initialise SQLite before the other helper asks; the flag belongs to
    // each helper, so its own is still false.
    std::string file = path();
    ASSERT_TRUE(_storage.createEmptyDb(file, Table));
    sqlite3* db = _storage.connectDb(file);
    ASSERT_NE(db, nullptr);
    EXPECT_TRUE(other.configureSQLite());
    _storage.disconnectDb(db);
}

// A helper handed secrets keys with their entry, read once: a database it creates opens under
// that key, and secrets without the entry leave it keyless, said once, with nothing made.
TEST_F(StorageTest, KeyComesFromTheSecretsHandedIn)
{
    struct Case {
        const char* name;
        std::string secrets;
        bool keyed;
    };
    const Case cases[] = {
        {"entry present", R"({"storage.db_key": ")" + Key + R"(", "other": "x"})", true},
        {"entry absent", R"({"other": "x"})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hx::test::TempDir dir;
        hx::test::writeFile(dir / "hx_secrets.json", c.secrets);
        Tivor::SecretStore secrets(dir / "hx_secrets.json");
        Storage fromSecrets(secrets);
        hx::test::LogCapture log("storage");
        std::string file = dir / "store.db";
        EXPECT_EQ(fromSecrets.createEmptyDb(file, Table), c.keyed);
        // A second create on the same helper shows that the key is remembered, and so is a failed
        // read: the error count below stays at 1 instead of 2.
        EXPECT_EQ(fromSecrets.createEmptyDb(dir / "again.db", Table), c.keyed);
        EXPECT_EQ(log.count("ERROR Database key unavailable: "), c.keyed ? 0u : 1u);
        EXPECT_FALSE(log.contains(Key));
        if (!c.keyed)
            continue;
        // Opened by the fixture's helper, which holds Key directly, so success proves the entry's
        // value was the key used.
        sqlite3* db = _storage.connectDb(file);
        ASSERT_NE(db, nullptr);
        _storage.disconnectDb(db);
    }
}

} // namespace
