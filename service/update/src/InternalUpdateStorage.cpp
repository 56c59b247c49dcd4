/*
 * Keeps signature files in one keyed SQLite table, each row holding a file's id, name, date, hash,
 * flags and content. The initialize call opens and keys the database, creates the table and seeds
 * an empty one; the public calls that read or write rows need the connection it leaves behind and
 * give a failure or empty answer without it. A push swaps a row inside a transaction by way of
 * _check, _remove and _add, while get and getCurrentFileInfo both read through _get. The helpers
 * with a leading underscore use the connection without testing it, so their callers must make sure
 * that it is open.
 */
#include "Tivor/UpdateManager/InternalUpdateStorage.h"

#include "Tivor/Storage/SQLCipherFile.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/Storage/Statement.h"
#include "Tivor/Storage/Storage.h"

#include <Poco/Timestamp.h>
#include <log4cplus/loggingmacros.h>

#include <sqlcipher/sqlite3.h>

#include <new>

namespace Tivor::UpdateManager {

namespace {

// file_id carries no UNIQUE constraint, so one row per file rests on push deleting before it
// inserts. AUTOINCREMENT keeps id growing without reuse, which puts a replaced row after the older
// ones when sorted by id. IF NOT EXISTS leaves an existing table as it is, so a column added here
// would not reach databases already on disk.
constexpr const char* CreateStatement =
    "CREATE TABLE IF NOT EXISTS update_internal_storage (id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "file_id   INTEGER  NOT NULL,file_name TEXT     NOT NULL,file_date BIGINT   NOT NULL,"
    "file_hash TEXT     NOT NULL,file_blob BLOB     ,is_full   INTEGER  NOT NULL DEFAULT(1),"
    "updated   INTEGER  NOT NULL DEFAULT(1));";
constexpr const char* CheckStatement = "SELECT COUNT(id) FROM update_internal_storage WHERE file_id = ?;";
constexpr const char* RemoveStatement = "DELETE FROM update_internal_storage WHERE file_id = ?;";
constexpr const char* AddStatement =
    "INSERT INTO update_internal_storage (file_id, file_name, file_date, file_hash, file_blob, is_full, updated ) "
    "VALUES (?, ?, ?, ?, ?, ?, ? );";
// _get reads the columns by position: the blob is 4, is_full 5 and updated 6. A change to this
// list must be made there too.
constexpr const char* GetStatement = "SELECT file_id, file_name, file_date, file_hash, file_blob, is_full, updated "
                                     "FROM update_internal_storage WHERE file_id = ?;";
// Leaves the blob out so that a listing does not load file contents. That moves is_full to column
// 4 and updated to column 5, one lower than in GetStatement.
constexpr const char* ListStatement =
    "SELECT file_id, file_name, file_date, file_hash, is_full, updated FROM update_internal_storage;";

// Ids that get a placeholder row when the table is found empty. Rows are inserted in this order,
// so on a new database their id values rise in the same order.
constexpr int32_t SeedIds[] = {0x10000001, 0x10000005, 0x10000006, 0x10000007, 0x10000008, 0x10000009,
                               0x1000000A, 0x1000000B, 0x1000000C, 0x1000000D, 0x10000012, 0x10000015};

// A busy file (the upgrade tool writing) is waited for by the connection's busy handler
// first; a step that still answers busy is simply tried again.
int step(sqlite3_stmt* statement)
{
    int result = SQLITE_BUSY;
    // Any code other than busy, errors included, ends the loop, so callers have rows, completion
    // and real errors left to tell apart.
    while ((result = sqlite3_step(statement)) == SQLITE_BUSY) {
    }
    return result;
}

std::string columnText(sqlite3_stmt* statement, int column)
{
    // The text is fetched before its byte count, because sqlite3_column_text may convert the value
    // and the count must be that of the converted text. Using the count also keeps characters
    // after an embedded NUL. SQL NULL becomes an empty string.
    const auto* text = sqlite3_column_text(statement, column);
    if (text == nullptr)
        return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(statement, column)));
}

Poco::DateTime columnDate(sqlite3_stmt* statement, int column)
{
    // Dates are stored as Poco UTC time, 100-nanosecond steps since 15 October 1582, and _add
    // writes the same scale with utcTime(). For example, 122192928000000000 reads back as 1
    // January 1970.
    return Poco::DateTime(Poco::Timestamp::fromUtcTime(sqlite3_column_int64(statement, column)));
}

} // namespace

std::string InternalUpdateStorage::pathIn(const std::string& dataFolder)
{
    // Adds a slash unless the folder already ends in one: "/data" and "/data/" both lead to
    // "/data/etc/" plus the file name. An empty folder gives a path under "/etc/".
    return dataFolder + (dataFolder.empty() || dataFolder.back() != '/' ? "/" : "") + "etc/" + FileName;
}

InternalUpdateStorage::InternalUpdateStorage(Storage& storage, SecretStore& secrets, std::string path)
    : _storage(storage), _secrets(secrets), _path(std::move(path)),
      _logger(log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("upd_strg")))
{
}

InternalUpdateStorage::~InternalUpdateStorage()
{
    // Closes the connection if the owner has not done so; after an earlier uninitialize this finds
    // nothing to do.
    uninitialize();
}

// Can be called again while connected: it then returns true and keeps the open connection. The
// handle stays in a local variable until the key and the table are in order, so a failure before
// that closes it and leaves the members untouched.
bool InternalUpdateStorage::initialize()
{
    LOG4CPLUS_INFO(_logger, "Connecting to the storage");
    Poco::Mutex::ScopedLock lock(_mutex);
    if (_connected)
        return true;
    if (!_storage.configureSQLite())
        return false;
    LOG4CPLUS_INFO(_logger, "Internal storage situated: " << _path);

    // Comes before the open call, since SQLite would otherwise create a missing file with its own
    // default permissions.
    SQLCipherFile::createPrivateFile(_path);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        LOG4CPLUS_ERROR(_logger, "Failed to open internal storage");
        // A failed open can still hand back a handle that has to be released; closing a null one
        // does nothing.
        sqlite3_close_v2(db);
        return false;
    }
    SQLCipherFile::traceStatements(db, _logger);
    // Stays empty when the secret store throws, so a missing key and a refused key both end in the
    // one failure branch below.
    std::optional<std::string> key;
    try {
        key = _secrets.get(KeySecretName);
    } catch (const Poco::Exception& e) {
        // The message names the file and the entry, never a value.
        LOG4CPLUS_ERROR(_logger, "Database key unavailable: " << e.message());
    }
    // The key has to be set before the first statement that touches the file, because SQLCipher
    // needs it to read even the first page.
    if (!key || !SQLCipherFile::applyKey(db, *key)) {
        LOG4CPLUS_ERROR(_logger, "Failed to set secure_key for internal storage");
        sqlite3_close_v2(db);
        return false;
    }
    // The upgrade tool may hold the file for a moment; wait for it rather than spin.
    sqlite3_busy_timeout(db, 5000);
    if (!_storage.createTableIfNeeded(db, CreateStatement)) {
        sqlite3_close_v2(db);
        return false;
    }
    // Both members are set before the seeding check, because getCurrentFilesInfo goes through
    // checkConnected. Without them it would return an empty list and a filled table would look
    // new.
    _db = db;
    _connected = true;

    if (getCurrentFilesInfo().empty()) {
        for (const int32_t id : SeedIds) {
            // Name, hash and content stay empty, and the two flags keep the defaults of
            // SignatureItem. The 1970 date makes a seed older than a file dated later.
            SignatureItem seed;
            seed.file_id = id;
            seed.file_date = Poco::DateTime(1970, 1, 1);
            if (!_add(seed)) {
                closeLocked();
                LOG4CPLUS_ERROR(_logger, "Failed to add fileid : " << id << " to internal storage.");
                return false;
            }
        }
    }
    LOG4CPLUS_INFO(_logger, "Internal storage successfully connected");
    return true;
}

// For callers that already hold the mutex, as initialize does when a seed cannot be written. It
// clears both members, so a later initialize starts afresh.
void InternalUpdateStorage::closeLocked()
{
    _connected = false;
    if (_db != nullptr)
        sqlite3_close_v2(_db);
    _db = nullptr;
}

bool InternalUpdateStorage::uninitialize()
{
    // Waits for a push in progress, so the connection is not closed in the middle of its
    // transaction. Having nothing to close counts as success.
    Poco::Mutex::ScopedLock lock(_mutex);
    if (!_connected)
        return true;
    _connected = false;
    if (_db == nullptr)
        return true;
    LOG4CPLUS_INFO(_logger, "Disconnecting from the internal storage");
    const bool closed = sqlite3_close_v2(_db) == SQLITE_OK;
    _db = nullptr;
    return closed;
}

bool InternalUpdateStorage::checkConnected()
{
    if (_connected)
        return true;
    LOG4CPLUS_ERROR(_logger, "Not connected");
    return false;
}

// Runs a statement that has no parameters and whose rows do not matter, such as BEGIN or COMMIT.
// Like step, it repeats while the answer is busy.
bool InternalUpdateStorage::execute(const char* sql)
{
    int result = SQLITE_BUSY;
    while ((result = sqlite3_exec(_db, sql, nullptr, nullptr, nullptr)) == SQLITE_BUSY) {
    }
    return result == SQLITE_OK;
}

bool InternalUpdateStorage::push(const SignatureItem& item)
{
    // One writer at a time on the shared connection, so that no other statement lands
    // inside this transaction.
    Poco::Mutex::ScopedLock lock(_mutex);
    if (!checkConnected())
        return false;
    // Count, delete and insert as one change: an insert that fails after the delete would
    // otherwise leave no row for the file id.
    if (!execute("BEGIN IMMEDIATE;")) {
        LOG4CPLUS_ERROR(_logger, "Failed to begin transaction with error: " << sqlite3_errmsg(_db));
        return false;
    }
    bool written = true;
    // A file id without a row skips the delete and goes straight to _add. If the delete fails, the
    // insert is not tried.
    if (_check(item) && !_remove(item.file_id)) {
        LOG4CPLUS_ERROR(_logger, "Failed to remove old value from the internal storage");
        written = false;
    } else if (!_add(item)) {
        LOG4CPLUS_ERROR(_logger, "Failed to add new item to the internal storage");
        written = false;
    }
    if (written && execute("COMMIT;"))
        return true;
    // Reached after a failed delete or insert and also after a failed COMMIT. It brings back the
    // deleted row and ends the transaction, without which the next BEGIN would be refused.
    execute("ROLLBACK;");
    return false;
}

bool InternalUpdateStorage::_check(const SignatureMetaData& item) const
{
    std::string error;
    const Statement statement = prepareStatement(_db, CheckStatement, error);
    if (statement == nullptr) {
        LOG4CPLUS_ERROR(_logger, "Failed to build request with error: " << error);
        return false;
    }
    if (sqlite3_bind_int(statement.get(), 1, item.file_id) != SQLITE_OK) {
        LOG4CPLUS_ERROR(_logger, "Failed to bind file_id with error: " << sqlite3_errmsg(_db));
        return false;
    }
    // COUNT yields a single row, so the loop takes the number on its first pass and ends on
    // SQLITE_DONE on the second.
    int64_t count = 0;
    for (;;) {
        const int result = step(statement.get());
        if (result == SQLITE_ROW) {
            count = sqlite3_column_int64(statement.get(), 0);
        } else if (result == SQLITE_DONE) {
            break;
        } else {
            LOG4CPLUS_ERROR(_logger, "Got some unexpected result: " << sqlite3_errmsg(_db));
            return false;
        }
    }
    return count != 0;
}

bool InternalUpdateStorage::_remove(int fileId)
{
    std::string error;
    const Statement statement = prepareStatement(_db, RemoveStatement, error);
    if (statement == nullptr) {
        LOG4CPLUS_ERROR(_logger, "Failed to prepare request with error: " << error);
        return false;
    }
    if (sqlite3_bind_int(statement.get(), 1, fileId) != SQLITE_OK) {
        LOG4CPLUS_ERROR(_logger, "Failed to bind file_id value with error: " << sqlite3_errmsg(_db));
        return false;
    }
    // Deleting an id that has no row also ends in SQLITE_DONE and counts as success.
    const int result = step(statement.get());
    if (result != SQLITE_ROW && result != SQLITE_DONE) {
        LOG4CPLUS_ERROR(_logger, "Filed to execute request with error: " << sqlite3_errmsg(_db));
        return false;
    }
    return true;
}

bool InternalUpdateStorage::_add(const SignatureItem& item)
{
    std::string error;
    const Statement statement = prepareStatement(_db, AddStatement, error);
    if (statement == nullptr) {
        LOG4CPLUS_ERROR(_logger, "Failed to build request with error: " << error);
        return false;
    }
    sqlite3_stmt* s = statement.get();
    // Reads the error text at the moment of the call, so it must run before another SQLite call on
    // this connection replaces that text.
    const auto fail = [this](const char* text) {
        LOG4CPLUS_ERROR(_logger, text << sqlite3_errmsg(_db));
        return false;
    };
    if (sqlite3_bind_int(s, 1, item.file_id) != SQLITE_OK)
        return fail("Failed to bind file_id with error: ");
    // SQLITE_STATIC means that SQLite keeps the pointer and makes no copy. The item outlives the
    // statement, which ends with this function. A length of -1 stops at the first NUL.
    if (sqlite3_bind_text(s, 2, item.file_name.c_str(), -1, SQLITE_STATIC) != SQLITE_OK)
        return fail("Failed to bind file_name with error: ");
    if (sqlite3_bind_int64(s, 3, item.file_date.utcTime()) != SQLITE_OK)
        return fail("Failed to bind date value with error: ");
    if (sqlite3_bind_text(s, 4, item.file_hash.c_str(), -1, SQLITE_STATIC) != SQLITE_OK)
        return fail("Failed to bind hash value with error: ");
    // An unbound parameter is NULL in SQLite, so empty content is stored as NULL. The blob is
    // bound with its size, so NUL bytes inside it survive.
    if (!item.file_blob.empty() &&
        sqlite3_bind_blob(s, 5, item.file_blob.data(), static_cast<int>(item.file_blob.size()), SQLITE_STATIC) !=
            SQLITE_OK)
        return fail("Failed to bind blob value with error: ");
    if (sqlite3_bind_int(s, 6, item.is_full ? 1 : 0) != SQLITE_OK)
        return fail("Failed to bind is_full value with error: ");
    if (sqlite3_bind_int(s, 7, item.updated ? 1 : 0) != SQLITE_OK)
        return fail("Failed to bind updated value with error: ");
    const int result = step(s);
    if (result != SQLITE_DONE) {
        LOG4CPLUS_ERROR(_logger, "Failed to execute sql request with error: " << sqlite3_errmsg(_db) << result);
        return false;
    }
    return true;
}

std::unique_ptr<SignatureItem> InternalUpdateStorage::_get(int fileId, bool withBlob)
{
    SignatureMetaData probe;
    probe.file_id = fileId;
    // An unknown id ends here without an error in the log, since asking for an absent file is a
    // normal question.
    if (!_check(probe))
        return nullptr;
    std::string error;
    const Statement statement = prepareStatement(_db, GetStatement, error);
    if (statement == nullptr) {
        LOG4CPLUS_ERROR(_logger, "Failed to build request with error: " << error);
        return nullptr;
    }
    sqlite3_stmt* s = statement.get();
    if (sqlite3_bind_int(s, 1, fileId) != SQLITE_OK) {
        LOG4CPLUS_ERROR(_logger, "Failed to bind file_id with error: " << sqlite3_errmsg(_db));
        return nullptr;
    }
    const int result = step(s);
    if (result == SQLITE_DONE)
        return nullptr;
    if (result != SQLITE_ROW) {
        LOG4CPLUS_ERROR(_logger, "Got some unexpected result: " << sqlite3_errmsg(_db));
        return nullptr;
    }
    std::unique_ptr<SignatureItem> item(new (std::nothrow) SignatureItem);
    if (item == nullptr) {
        LOG4CPLUS_ERROR(_logger, "Failed to allocate memory for signature item");
        return nullptr;
    }
    item->file_id = sqlite3_column_int(s, 0);
    item->file_name = columnText(s, 1);
    item->file_date = columnDate(s, 2);
    item->file_hash = columnText(s, 3);
    item->is_full = sqlite3_column_int(s, 5) != 0;
    item->updated = sqlite3_column_int(s, 6) != 0;
    // The caller decides whether the content is copied; without it file_blob stays empty, as it
    // also does for a NULL blob. The copy is needed because SQLite's pointer is valid only while
    // the statement stays on this row.
    if (withBlob) {
        const void* blob = sqlite3_column_blob(s, 4);
        const int size = sqlite3_column_bytes(s, 4);
        if (blob != nullptr && size > 0) {
            const auto* bytes = static_cast<const unsigned char*>(blob);
            item->file_blob.assign(bytes, bytes + size);
            LOG4CPLUS_TRACE(_logger, "Copied " << size << " bytes (" << item->file_name << ") to vector");
        } else {
            LOG4CPLUS_TRACE(_logger, "Setting empty vector for blob of " << item->file_name);
        }
    }
    return item;
}

std::unique_ptr<SignatureItem> InternalUpdateStorage::get(int fileId)
{
    if (!checkConnected())
        return nullptr;
    return _get(fileId, true);
}

// Returns an empty list when not connected or when the statement cannot be built. An error partway
// through is logged and the rows read so far are returned, so a caller cannot tell a short list
// from a full one by the result.
std::vector<SignatureMetaData> InternalUpdateStorage::getCurrentFilesInfo()
{
    std::vector<SignatureMetaData> rows;
    if (!checkConnected())
        return rows;
    std::string error;
    const Statement statement = prepareStatement(_db, ListStatement, error);
    if (statement == nullptr) {
        LOG4CPLUS_ERROR(_logger, "Failed to build request with error: " << error);
        return rows;
    }
    sqlite3_stmt* s = statement.get();
    int result = SQLITE_ROW;
    while ((result = step(s)) == SQLITE_ROW) {
        SignatureMetaData row;
        row.file_id = sqlite3_column_int(s, 0);
        row.file_name = columnText(s, 1);
        row.file_date = columnDate(s, 2);
        row.file_hash = columnText(s, 3);
        row.is_full = sqlite3_column_int(s, 4) != 0;
        row.updated = sqlite3_column_int(s, 5) != 0;
        rows.push_back(std::move(row));
    }
    if (result != SQLITE_DONE)
        LOG4CPLUS_ERROR(_logger, "Got some unexpected result: " << sqlite3_errmsg(_db));
    return rows;
}

SignatureMetaData InternalUpdateStorage::getCurrentFileInfo(int fileId)
{
    SignatureMetaData info;
    // File id 0 with both flags off is the answer for "no such row" and "not connected". file_date
    // is not set here and keeps its default, the current time, so callers should test file_id and
    // not the date.
    info.file_id = 0;
    info.is_full = false;
    info.updated = false;
    if (!checkConnected())
        return info;
    if (const auto row = _get(fileId, false))
        info = *row;
    return info;
}

} // namespace Tivor::UpdateManager
