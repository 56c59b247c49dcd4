/*
 * Keeps XML catalogs as blobs in a SQLite table, looked up by catalog id. connectDb opens the
 * connection through the Storage object it was given, and the destructor closes it. Reading and
 * writing use that connection directly, so connectDb must have succeeded first; createEmptyDb
 * prepares a database file but does not connect to it. Adding from a file ends in the same write
 * as adding from a buffer.
 */
#include "Tivor/XMLCatalog/XMLCatalogStorage.h"

#include "Tivor/Base/AppDataPath.h"
#include "Tivor/Storage/Storage.h"

#include <Poco/Path.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <sqlcipher/sqlite3.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <vector>

namespace Tivor::XMLCatalog {

namespace {

log4cplus::Logger dbLogger()
{
    static const log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("db"));
    return logger;
}

// How long a read waits for a writer that holds the database before it gives up.
constexpr int BusyTimeoutMs = 5000;

const std::string& readCommand()
{
    static const std::string command = "SELECT xml_catalog FROM xml_catalogs WHERE catalog_id = ?;";
    return command;
}

const std::string& writeCommand()
{
    // The values are bound as parameters, so the blob may hold quotes and zero bytes.
    static const std::string command = "INSERT OR REPLACE INTO xml_catalogs(catalog_id, xml_catalog) VALUES(?, ? );";
    return command;
}

const std::string HyphenLine(44, '-');

} // namespace

const std::string& XMLCatalogStorage::initialTable()
{
    // catalog_id carries no unique constraint, so storing an id again adds a row beside the older
    // one. The reading loop in getXMLCatalog is built for several rows per id.
    static const std::string initial_table = "CREATE TABLE IF NOT EXISTS xml_catalogs(id INTEGER PRIMARY KEY "
                                             "AUTOINCREMENT,catalog_id   INTEGER  NOT NULL,xml_catalog  BLOB     "
                                             "NOT NULL);";
    return initial_table;
}

XMLCatalogStorage::XMLCatalogStorage(Storage& storage) : _storage(storage) {}

XMLCatalogStorage::~XMLCatalogStorage()
{
    // The handle from connectDb is owned by this object, while the Storage reference is only
    // borrowed and must outlive it.
    if (_db != nullptr)
        sqlite3_close_v2(_db);
}

// A null path selects xml_catalog.db in the "etc" folder of the application data path; any other
// path is used as given, after passing through Poco::Path.
std::string XMLCatalogStorage::generatePath(const char* path) const
{
    if (path != nullptr)
        return Poco::Path(path).toString();
    Poco::Path result = AppDataPath::GetAppDataPath();
    result.pushDirectory("etc");
    result.setFileName("xml_catalog.db");
    return result.toString();
}

bool XMLCatalogStorage::createEmptyDb(const char* path)
{
    return _storage.createEmptyDb(generatePath(path), initialTable());
}

bool XMLCatalogStorage::connectDb(const char* path)
{
    LOG4CPLUS_INFO(dbLogger(), "Connecting to the DB");
    // The lock makes the check and the opening one step, so two threads cannot both open a
    // connection and lose one handle.
    Poco::Mutex::ScopedLock lock(_mutex);
    if (_connected) {
        LOG4CPLUS_INFO(dbLogger(), "Already connected");
        return true;
    }
    std::string target = generatePath(path);
    _db = _storage.connectDb(target);
    // A failed attempt leaves the flag false, so connectDb can be called again later.
    _connected = _db != nullptr;
    if (_connected)
        sqlite3_busy_timeout(_db, BusyTimeoutMs);
    return _connected;
}

// Returns true when the query ran to its end, even if no row matched; xml then keeps what the
// caller put in it. A caller that must detect a missing catalog has to pass an empty string and
// check it afterwards.
bool XMLCatalogStorage::getXMLCatalog(int id, std::string& xml) const
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(_db, readCommand().c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        LOG4CPLUS_ERROR(dbLogger(), "Failed to build sql request with error: " << sqlite3_errmsg(_db));
        // After a failed prepare the statement is null, which sqlite3_finalize accepts as a no-op.
        sqlite3_finalize(statement);
        return false;
    }
    if (sqlite3_bind_int(statement, 1, id) != SQLITE_OK) {
        LOG4CPLUS_ERROR(dbLogger(),
                        "Failed to bind type variable at position: " << 1 << " with error: " << sqlite3_errmsg(_db));
        sqlite3_finalize(statement);
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        // SQLite returns a null pointer for a zero-length blob, hence the size checks below. The
        // pointer is valid only until the next step or finalize, so the bytes are copied at once.
        const void* blob = sqlite3_column_blob(statement, 0);
        const int size = sqlite3_column_bytes(statement, 0);
        // Each row replaces the previous one: the newest row wins.
        xml.assign(size > 0 ? static_cast<const char*>(blob) : "", size > 0 ? static_cast<size_t>(size) : 0);
    }
    const bool done = rc == SQLITE_DONE;
    // The error text is read before finalize, while it still describes the failed step.
    if (!done)
        LOG4CPLUS_ERROR(dbLogger(), "Got some unexpected result: " << sqlite3_errmsg(_db));
    sqlite3_finalize(statement);
    return done;
}

// The buffer is bound with SQLITE_STATIC, so SQLite does not copy it and the caller must keep it
// unchanged during the call. The statement is finalized before returning, after which the buffer
// is free again.
bool XMLCatalogStorage::addXMLCatalogFromBuffer(int id, const unsigned char* data, int size) const
{
    if (data == nullptr) {
        LOG4CPLUS_WARN(dbLogger(), "XMLCatalogStorage Got NULL pointer");
        return false;
    }
    sqlite3_stmt* statement = nullptr;
    bool stored = false;
    if (sqlite3_prepare_v2(_db, writeCommand().c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        LOG4CPLUS_ERROR(dbLogger(), "Failed to build sql request with error: " << sqlite3_errmsg(_db));
    } else if (sqlite3_bind_int(statement, 1, id) != SQLITE_OK) {
        LOG4CPLUS_ERROR(dbLogger(), "Failed to bind id value with error: " << sqlite3_errmsg(_db));
    } else if (size < 0) {
        LOG4CPLUS_ERROR(dbLogger(), "Failed to bind serialized data value with error: negative size " << size);
    } else if (sqlite3_bind_blob(statement, 2, data, size, SQLITE_STATIC) != SQLITE_OK) {
        LOG4CPLUS_ERROR(dbLogger(), "Failed to bind serialized data value with error: " << sqlite3_errmsg(_db));
    } else {
        const int rc = sqlite3_step(statement);
        // An insert yields no rows, so SQLITE_DONE is its only successful outcome.
        stored = rc == SQLITE_DONE;
        if (!stored)
            LOG4CPLUS_ERROR(dbLogger(), "Failed to execute sql request with error: " << sqlite3_errmsg(_db) << rc);
    }
    sqlite3_finalize(statement);
    return stored;
}

bool XMLCatalogStorage::addXMLCatalogFromFile(int id, const char* filePath) const
{
    if (filePath == nullptr)
        return false;
    std::ifstream file(filePath, std::ios::binary);
    if (!file)
        return false;
    // The extra parentheses around the first argument keep this from being read as a function
    // declaration.
    std::vector<unsigned char> buffer((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The size is passed on as an int, so a larger file must be refused before the cast.
    if (file.bad() || buffer.size() > static_cast<size_t>(INT_MAX))
        return false;
    LOG4CPLUS_DEBUG(dbLogger(), "XMLCatalog size = " << buffer.size());
    // data() of an empty vector may be null; an empty file is still a (zero-length) catalog.
    static const unsigned char empty = 0;
    return addXMLCatalogFromBuffer(id, buffer.empty() ? &empty : buffer.data(), static_cast<int>(buffer.size()));
}

void XMLCatalogStorage::printXMLCatalog(int id) const
{
    std::string xml;
    LOG4CPLUS_DEBUG(dbLogger(), "XML id = " << id);
    LOG4CPLUS_DEBUG(dbLogger(), HyphenLine);
    // The result is not checked: a failed read or a missing catalog prints an empty entry between
    // the two lines.
    getXMLCatalog(id, xml);
    LOG4CPLUS_DEBUG(dbLogger(), xml);
    LOG4CPLUS_DEBUG(dbLogger(), HyphenLine);
}

} // namespace Tivor::XMLCatalog
