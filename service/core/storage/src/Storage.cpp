/*
 * Opens, creates and closes databases under one key, reporting to the "storage" logger. connectDb
 * returns a traced and keyed handle on an existing file, while createEmptyDb keeps its handle to
 * itself: it keys it, runs one statement and closes it. Both get the key through key(). The two
 * mutexes guard separate state: _mutex the configured flag, _keyMutex the key and the pointer to
 * its source.
 */
#include "Tivor/Storage/Storage.h"

#include "Tivor/Storage/SQLCipherFile.h"
#include "Tivor/Base/SecretStore.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <sqlcipher/sqlite3.h>

namespace Tivor {

namespace {

const log4cplus::Logger& storageLogger()
{
    // Static because traceStatements stores the logger's address in the connection; a local object
    // would be gone by the first traced statement.
    static const log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("storage"));
    return logger;
}

} // namespace

Storage::Storage(SecretStore& secrets) : _secrets(&secrets) {}

Storage::Storage(std::string key) : _secrets(nullptr), _key(std::move(key)) {}

Storage::~Storage() = default;

std::optional<std::string> Storage::key()
{
    Poco::FastMutex::ScopedLock lock(_keyMutex);
    if (_secrets != nullptr) {
        SecretStore& secrets = *_secrets;
        // Cleared before the read, so a get that throws is not repeated: later calls return the
        // empty _key without a second error in the log.
        _secrets = nullptr;
        try {
            _key = secrets.get(KeySecretName);
        } catch (const Poco::Exception& e) {
            // The message names the file and the entry, never a value.
            LOG4CPLUS_ERROR(storageLogger(), "Database key unavailable: " << e.message());
        }
    }
    return _key;
}

bool Storage::configureSQLite()
{
    Poco::Mutex::ScopedLock lock(_mutex);
    if (_configured)
        return true;
    const int rc = sqlite3_config(SQLITE_CONFIG_SERIALIZED);
    // SQLite answers SQLITE_ERROR when it was built without mutexes, so no serialized mode exists
    // to switch to.
    if (rc == SQLITE_ERROR) {
        LOG4CPLUS_ERROR(storageLogger(), "Failed to configure sqlite to use threadsafe mode, error code = " << rc);
        return false;
    }
    // SQLITE_MISUSE only says the library was initialised before: the mode stands as set then.
    _configured = true;
    return true;
}

bool Storage::applyKey(sqlite3* db)
{
    const std::optional<std::string> k = key();
    return k && SQLCipherFile::applyKey(db, *k);
}

sqlite3* Storage::connectDb(std::string& path)
{
    // Must come before the open, which initialises the library and fixes its threading mode. A
    // refusal is logged there and does not stop the connect.
    configureSQLite();
    LOG4CPLUS_INFO(storageLogger(), "DataBase situated: " << path);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        LOG4CPLUS_ERROR(storageLogger(), "Failed to open data base");
        sqlite3_close_v2(db);
        return nullptr;
    }
    SQLCipherFile::traceStatements(db, storageLogger());
    if (!applyKey(db)) {
        LOG4CPLUS_ERROR(storageLogger(), "Failed to set secure_key for data base");
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

bool Storage::createEmptyDb(const std::string& path, const std::string& createStatement)
{
    LOG4CPLUS_INFO(storageLogger(), "Creating Empty DataBase at location: " << path);
    SQLCipherFile::createPrivateFile(path);
    sqlite3* db = nullptr;
    // Neither a full mutex nor tracing is set up here, as the handle never leaves this call.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        LOG4CPLUS_ERROR(storageLogger(), "Failed to open data base");
        sqlite3_close_v2(db);
        return false;
    }
    const std::optional<std::string> k = key();
    // sqlite3_key does not test the key. On an existing file a wrong one shows only when the
    // statement below first reads a page, and is then logged as a table error.
    if (!k || sqlite3_key(db, k->data(), static_cast<int>(k->size())) != SQLITE_OK) {
        LOG4CPLUS_ERROR(storageLogger(), "Failed to set secure_key for data base");
        sqlite3_close_v2(db);
        return false;
    }
    const bool created = createTableIfNeeded(db, createStatement);
    sqlite3_close_v2(db);
    return created;
}

bool Storage::createTableIfNeeded(sqlite3* db, const std::string& statement) const
{
    LOG4CPLUS_INFO(storageLogger(), "Creating table in the DB");
    if (sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    LOG4CPLUS_ERROR(storageLogger(), "Failed to create table in DB with error: " << sqlite3_errmsg(db));
    return false;
}

bool Storage::disconnectDb(sqlite3* db)
{
    LOG4CPLUS_INFO(storageLogger(), "Disconnecting from the DB");
    // With statements still unfinalized, sqlite3_close_v2 also returns SQLITE_OK and frees the
    // connection once the last of them goes.
    return sqlite3_close_v2(db) == SQLITE_OK;
}

} // namespace Tivor
