/*
 * Keeps scheduled tasks in an SQLite table, one row per task with its id and two serialized
 * protobuf messages. connect must succeed before load, flush or remove, as these prepare their
 * statements on the handle it leaves in _db. flush encodes a task into a row and load turns rows
 * back into tasks. disconnect clears the handle, also from the destructor, and connect may then
 * open a file again.
 */
#include "TaskStore.h"

#include "Tivor/Base/LogText.h"
#include "Tivor/Storage/SQLCipherFile.h"
#include "Tivor/Storage/Statement.h"
#include "Tivor/Storage/Storage.h"

#include <hx/Proto/ProtoChecked.h>

#include <Poco/Format.h>
#include <log4cplus/loggingmacros.h>

#include <memory>
#include <new>

namespace Tivor {

namespace {

// Replacing works through the primary key on taskId: a row with the same id is removed and the new
// one put in its place. The placeholders are bound as 1, 2 and 3 in this column order.
constexpr const char* WriteStatement =
    "INSERT OR REPLACE INTO hx_url_scheduler(taskId, schedulerConfig, taskOptions ) VALUES(?, ?, ? );";
constexpr const char* DeleteStatement = "DELETE FROM hx_url_scheduler WHERE taskId = ? ;";
// load reads the columns by position, so their order in CreateStatement is part of the format.
constexpr const char* LoadStatement = "SELECT * FROM hx_url_scheduler;";

// One message in an array of exactly its encoded size; null after logging the failure.
std::unique_ptr<uint8_t[]> encode(const google::protobuf::MessageLite& message, size_t& size,
                                  const log4cplus::Logger& logger, const char* failure)
{
    size = message.ByteSizeLong();
    // The nothrow form makes the null check below work, where plain new would throw. An empty
    // message has size 0 but still gets one byte of memory, so the pointer is valid and a
    // zero-length blob is bound, not NULL, which the table's NOT NULL columns would refuse.
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size == 0 ? 1 : size]);
    if (bytes == nullptr) {
        LOG4CPLUS_ERROR(logger, "Failed to allocate memory for serialized data");
        return nullptr;
    }
    if (!Proto::serializeChecked(message, bytes.get(), size)) {
        LOG4CPLUS_ERROR(logger, failure);
        return nullptr;
    }
    return bytes;
}

} // namespace

TaskStore::TaskStore(Storage* storage) : _storage(storage), _logger(log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("scheduler"))) {}

TaskStore::~TaskStore()
{
    disconnect();
}

bool TaskStore::connect(const std::string& path, const std::optional<std::string>& key)
{
    const std::lock_guard lock(_mutex);
    LOG4CPLUS_INFO(_logger, "Connecting to the DB");
    // With a connection open, the given path and key are ignored; changing the file takes a
    // disconnect first.
    if (_db != nullptr) {
        return true;
    }
    if (_storage == nullptr || !_storage->configureSQLite()) {
        LOG4CPLUS_ERROR(_logger, "Failed to configure SQLite");
        return false;
    }
    LOG4CPLUS_INFO(_logger, "DataBase situated: " << path);
    sqlite3* db = SQLCipherFile::openKeyed(path, key, _logger);
    if (db == nullptr) {
        return false;
    }
    LOG4CPLUS_INFO(_logger, "Creating table for scheduled tasks in the DB");
    if (sqlite3_exec(db, CreateStatement, nullptr, nullptr, nullptr) != SQLITE_OK) {
        LOG4CPLUS_ERROR(_logger, "Failed to create table in DB with error: " << sqlite3_errmsg(db));
        LOG4CPLUS_ERROR(_logger, "Failed to create table in data base");
        // The handle is still local here, so it must be closed by hand. _db is set only once the
        // table exists, which lets a failed connect be tried again from the start.
        sqlite3_close_v2(db);
        return false;
    }
    _db = db;
    return true;
}

bool TaskStore::load(std::map<int32_t, TaskConfig>& tasks)
{
    const std::lock_guard lock(_mutex);
    std::string error;
    const Statement statement = prepareStatement(_db, LoadStatement, error);
    if (statement == nullptr) {
        LOG4CPLUS_ERROR(_logger, "Failed to build sql request with error: " << error);
        return false;
    }
    LOG4CPLUS_INFO(_logger, "------------Scheduled tasks-------------");
    bool loaded = true;
    for (;;) {
        const int step = sqlite3_step(statement.get());
        if (step == SQLITE_BUSY) {
            continue;
        }
        if (step == SQLITE_DONE) {
            break;
        }
        if (step != SQLITE_ROW) {
            LOG4CPLUS_ERROR(_logger, "Got some unexpected result: " << sqlite3_errmsg(_db));
            loaded = false;
            break;
        }
        const int32_t id = sqlite3_column_int(statement.get(), 0);
        ServiceAPI::SchedulerTaskConfig config;
        // The blob belongs to SQLite and lasts only until the next step, so both messages are
        // decoded while the row is current.
        if (!config.ParseFromArray(sqlite3_column_blob(statement.get(), 1), sqlite3_column_bytes(statement.get(), 1))) {
            LOG4CPLUS_ERROR(_logger, "Cannot deserialize taskFrequencyBlob");
            loaded = false;
            break;
        }
        ServiceAPI::SchedulerTaskOptions options;
        if (!options.ParseFromArray(sqlite3_column_blob(statement.get(), 2), sqlite3_column_bytes(statement.get(), 2))) {
            LOG4CPLUS_ERROR(_logger, "Cannot deserialize optionsBlob");
            loaded = false;
            break;
        }
        tasks.insert_or_assign(id, TaskConfig(id, config, options));
        LOG4CPLUS_INFO(_logger, Poco::format("Task(%2d) %s %d", id, logSafe(config.taskname()), static_cast<int>(options.tasktype())));
    }
    LOG4CPLUS_INFO(_logger, "--------------------------------------");
    return loaded;
}

bool TaskStore::flush(const TaskConfig& task)
{
    const std::lock_guard lock(_mutex);
    std::string error;
    const Statement statement = prepareStatement(_db, WriteStatement, error);
    if (statement == nullptr) {
        LOG4CPLUS_ERROR(_logger, "Failed to build sql request with error: " << error);
        return false;
    }
    // Bind positions count from 1, while the column positions read in load count from 0.
    if (sqlite3_bind_int(statement.get(), 1, task.getId()) != SQLITE_OK) {
        LOG4CPLUS_ERROR(_logger, "Failed to bind value with error: " << sqlite3_errmsg(_db));
        return false;
    }
    size_t configSize = 0;
    size_t optionsSize = 0;
    // Uses the stored form, since toSchedulerTaskConfig leaves out a window the client gave and it
    // would be lost on the next load.
    const auto config =
        encode(task.toStoredConfig(), configSize, _logger, "Failed to serialize task frequency data to array");
    if (config == nullptr) {
        return false;
    }
    const auto options = encode(task.getOptions(), optionsSize, _logger, "Failed to serialize task options data to array");
    if (options == nullptr) {
        return false;
    }
    // SQLITE_STATIC makes SQLite use these arrays without copying them, so config and options must
    // live until the step below has run. As locals of this method they do; moving them into a
    // narrower scope would leave the statement reading freed memory.
    if (sqlite3_bind_blob(statement.get(), 2, config.get(), static_cast<int>(configSize), SQLITE_STATIC) != SQLITE_OK ||
        sqlite3_bind_blob(statement.get(), 3, options.get(), static_cast<int>(optionsSize), SQLITE_STATIC) != SQLITE_OK) {
        LOG4CPLUS_ERROR(_logger, "Failed to bind value with error: " << sqlite3_errmsg(_db));
        return false;
    }
    const int result = sqlite3_step(statement.get());
    // An insert gives no rows, so SQLITE_DONE is the only success. Unlike in load, a busy file
    // ends the call with false.
    if (result != SQLITE_DONE) {
        LOG4CPLUS_ERROR(_logger, "Failed to execute sql request with error: " << sqlite3_errmsg(_db) << " " << result);
        return false;
    }
    return true;
}

bool TaskStore::remove(int32_t id)
{
    const std::lock_guard lock(_mutex);
    std::string error;
    const Statement statement = prepareStatement(_db, DeleteStatement, error);
    if (statement == nullptr) {
        LOG4CPLUS_ERROR(_logger, "Failed to build sql request with error: " << error);
        return false;
    }
    if (sqlite3_bind_int(statement.get(), 1, id) != SQLITE_OK) {
        LOG4CPLUS_ERROR(_logger, "Failed to bind limit value with error: " << sqlite3_errmsg(_db));
        return false;
    }
    const int result = sqlite3_step(statement.get());
    // A plain DELETE ends in SQLITE_DONE whether or not a row matched, so success does not say
    // that the task was stored.
    if (result != SQLITE_ROW && result != SQLITE_DONE) {
        LOG4CPLUS_ERROR(_logger, "Filed to execute sql request with error: " << sqlite3_errmsg(_db));
        return false;
    }
    return true;
}

bool TaskStore::disconnect()
{
    const std::lock_guard lock(_mutex);
    if (_db == nullptr) {
        return true;
    }
    LOG4CPLUS_INFO(_logger, "Disconnecting from the DB");
    const bool closed = sqlite3_close_v2(_db) == SQLITE_OK;
    // Cleared even if closing reported an error, so the handle is not used or closed again; the
    // destructor's later call then returns at once.
    _db = nullptr;
    return closed;
}

} // namespace Tivor
