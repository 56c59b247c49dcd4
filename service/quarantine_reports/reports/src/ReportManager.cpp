/*
 * Stores notification events, statistics counters and URL verdict counts in one encrypted SQLite
 * file. An event goes from an observer to putEventToDb, which serializes it, queues it and lets
 * one caller commit the whole queue through commitEvents and insertEvents; queryEvents reads
 * events back for both event reports. Counts live in maps under _countersMutex: connectDb loads
 * them, the increment methods write them back through write when a flush is due, and disconnectDb
 * writes them a last time. Database work holds _dbMutex shared, so opening and closing, which take
 * it exclusively, wait until it has ended.
 */
#include "Tivor/Reports/ReportManager.h"

#include "DayNumber.h"
#include "Tivor/Storage/Statement.h"

#include "Tivor/Base/AppDataPath.h"
#include "Tivor/Notify/Notifications.h"
#include "Tivor/Storage/SQLCipherFile.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/Storage/Storage.h"

#include <hx/Proto/ProtoChecked.h>
#include <service_api/service_api.pb.h>

#include <Poco/AutoPtr.h>
#include <Poco/Format.h>
#include <Poco/Timestamp.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <exception>
#include <new>
#include <sstream>

namespace Tivor {

namespace {

const log4cplus::Logger& dbLogger()
{
    static const log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("db"));
    return logger;
}

// Valid ids run from 0 to 3. A new counter needs this raised along with its constant in the
// header, or both its increments and its stored row are refused.
constexpr int CounterCount = 4;
// Counters 0 and 1 and the URL counters change with every analysed file or web request.
constexpr int64_t FlushIntervalMicroseconds = 5000000;
constexpr int32_t EventKeyMalwareType = 0x5E000012;
constexpr int32_t EventKeyMalwareSubtype = 0x5E000013;

const char* const CreateEventsTable =
    "CREATE TABLE IF NOT EXISTS tivor_notifications (id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "notification_id INTEGER NOT NULL, notification_type TEXT NOT NULL, notification_date BIGINT NOT NULL, "
    "notification_ntf BLOB NOT NULL, scan_id INTEGER);";
// The primary key is what turns INSERT OR REPLACE into an overwrite, leaving one row per counter.
const char* const CreateStatsTable =
    "CREATE TABLE IF NOT EXISTS tivor_statistics (counter_id INTEGER PRIMARY KEY, counter_value INTEGER NOT NULL);";
// One row per day number, its value a serialized URLRecord. The all-time total shares the table
// under day 1, which no real date can produce.
const char* const CreateUrlStatsTable =
    "CREATE TABLE IF NOT EXISTS hx_url_statistics (day INTEGER PRIMARY KEY, value BLOB NOT NULL);";

bool isKnownCounter(int counter)
{
    return counter >= 0 && counter < CounterCount;
}

int64_t systemClock()
{
    return Poco::Timestamp().epochMicroseconds();
}

// Tests the level first, so a disabled level costs no formatting of the categories.
void logUrlCounters(const URLCounters& counters, log4cplus::LogLevel level)
{
    if (!dbLogger().isEnabledFor(level))
        return;
    dbLogger().log(level, Poco::format("Day(%2u)", counters.day));
    for (const auto& [category, counts] : counters.categories)
        dbLogger().log(level, Poco::format("Counter(%2u) ALLOW (%5u) DENY (%5u)", category, counts.first, counts.second));
}

// The events' malware category: the malware type for the four types that name one, the
// malware subtype otherwise; a missing property reads as empty text.
std::string categoryOf(const ServiceAPI::NtfEvent& event)
{
    // The pointers refer into the event and stay null until a property is found, so the first of
    // several equal keys wins. Type "200" gives "200" whatever the subtype; type "5" with subtype
    // "7" gives "7"; with neither property the category is empty text.
    const std::string* type = nullptr;
    const std::string* subtype = nullptr;
    for (const auto& property : event.properties()) {
        if (property.key() == EventKeyMalwareType && type == nullptr)
            type = &property.value();
        else if (property.key() == EventKeyMalwareSubtype && subtype == nullptr)
            subtype = &property.value();
    }
    static const std::string Empty;
    const std::string& malwareType = type != nullptr ? *type : Empty;
    if (malwareType == "20" || malwareType == "200" || malwareType == "MaliciousUrl" || malwareType == "PhisFraud")
        return malwareType;
    return subtype != nullptr ? *subtype : Empty;
}

// Adds to what is already there instead of replacing it, so several days can be summed into one
// element: (3, 1) plus a record of (2, 4) for the same category gives (5, 5).
void addRecord(URLCounters& into, const ServiceAPI::URLRecord& record)
{
    for (const auto& category : record.statistics()) {
        auto& counts = into.categories[category.category()];
        counts.first += category.allowed();
        counts.second += category.denied();
    }
}

} // namespace

ReportManager::ReportManager(Options options) : _options(std::move(options)) {}

// Closes a connection that is still open but writes no counters; only disconnectDb does that, so
// it has to be called first to keep the latest counts.
ReportManager::~ReportManager()
{
    if (_db != nullptr)
        sqlite3_close_v2(_db);
}

int64_t ReportManager::now() const
{
    return _options.clock ? _options.clock() : systemClock();
}

// With a data folder set, the key comes from that folder's secrets and the secrets option is
// ignored. No key is reported as an empty optional, after a log line, and not as an exception.
std::optional<std::string> ReportManager::key() const
{
    try {
        if (_options.dataFolder.empty()) {
            if (_options.secrets == nullptr) {
                LOG4CPLUS_ERROR(dbLogger(), "Database key unavailable: no secrets file");
                return std::nullopt;
            }
            return _options.secrets->get(KeySecretName);
        }
        return SecretStore(_options.dataFolder + "/" + SecretStore::RelativePath).get(KeySecretName);
    } catch (const Poco::Exception& e) {
        // The message names the file and the entry, never a value.
        LOG4CPLUS_ERROR(dbLogger(), "Database key unavailable: " << e.message());
        return std::nullopt;
    }
}

// Works on a local handle and sets _db only at the end, so a failed step leaves the manager closed
// and a later call can try again. The exclusive lock keeps every other database operation out
// meanwhile.
bool ReportManager::connectDb()
{
    std::unique_lock lock(_dbMutex);
    LOG4CPLUS_INFO(dbLogger(), "Connecting to the DB");
    if (_db != nullptr)
        return true;
    // This has to come before the file is opened, because SQLite's threading mode can't be changed
    // once the library is initialized.
    if (_options.storage == nullptr || !_options.storage->configureSQLite()) {
        LOG4CPLUS_ERROR(dbLogger(), "Failed to configure SQLite");
        return false;
    }
    const std::string path = _options.dataFolder.empty()
                                 ? AppDataPath::GetAppDataPath().toString() + RelativePath
                                 : _options.dataFolder + "/" + RelativePath;
    LOG4CPLUS_INFO(dbLogger(), "DataBase situated: " << path);
    sqlite3* db = SQLCipherFile::openKeyed(path, key(), dbLogger());
    if (db == nullptr)
        return false;
    useWriteAheadLog(db);
    if (!createTables(db)) {
        LOG4CPLUS_ERROR(dbLogger(), "Failed to create table in data base");
        sqlite3_close_v2(db);
        return false;
    }
    // loadCounters locks _countersMutex itself. The mutex isn't recursive, so this call must stay
    // ahead of the lock below.
    loadCounters(db);

    std::lock_guard counters(_countersMutex);
    // The day numbers are set before the loads because loadUrlCounters looks its row up by
    // counters.day, for instance 20240305 for today and 1 for the total.
    _today.day = today();
    _total.day = URLCounters::TotalDay;
    loadUrlCounters(db, _total, "-------DB total url statistics--------");
    loadUrlCounters(db, _today, "-------DB today url statistics--------");
    _db = db;
    return true;
}

// Events are stored on the deciding threads, one commit each. With the rollback journal a
// commit costs several syncs and the creation and removal of the journal, and it must wait for
// every reader (a Reports query) to finish; appended to a write-ahead log it is one sync and
// readers do not hold it up. Every commit is still on disk when the insert returns.
void ReportManager::useWriteAheadLog(sqlite3* db)
{
    if (sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr) != SQLITE_OK)
        LOG4CPLUS_WARN(dbLogger(), "Failed to switch the DB to its write-ahead log: " << sqlite3_errmsg(db));
}

bool ReportManager::createTables(sqlite3* db)
{
    const std::pair<const char*, const char*> tables[] = {
        {"Creating events table in the DB", CreateEventsTable},
        {"Creating stats table in the DB", CreateStatsTable},
        {"Creating url stats table in the DB", CreateUrlStatsTable},
    };
    // A failure doesn't end the loop, so the log names every table that could not be created. IF
    // NOT EXISTS makes this a no-op on a database that already has them.
    bool created = true;
    for (const auto& [line, statement] : tables) {
        LOG4CPLUS_INFO(dbLogger(), line);
        if (sqlite3_exec(db, statement, nullptr, nullptr, nullptr) != SQLITE_OK) {
            LOG4CPLUS_ERROR(dbLogger(), "Failed to create table in DB with error: " << sqlite3_errmsg(db));
            created = false;
        }
    }
    return created;
}

// Copies the stored rows into _counters. A counter without a row gets no entry, which
// getStatCounter reads as 0. Read errors are logged and don't keep the database from opening.
void ReportManager::loadCounters(sqlite3* db)
{
    std::lock_guard counters(_countersMutex);
    LOG4CPLUS_INFO(dbLogger(), "------------DB statistics-------------");
    std::string error;
    Statement statement = prepareStatement(db, "SELECT counter_id, counter_value FROM tivor_statistics;", error);
    if (!statement) {
        LOG4CPLUS_ERROR(dbLogger(), "Failed to build sql request with error: " << error);
    } else {
        int rc;
        while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
            const int64_t id = sqlite3_column_int64(statement.get(), 0);
            const int64_t value = sqlite3_column_int64(statement.get(), 1);
            // The id is checked as a 64-bit value, before the cast: 4294967296 would otherwise
            // shrink to 0 and overwrite the first counter.
            if (id < 0 || id >= CounterCount) {
                LOG4CPLUS_ERROR(dbLogger(), "Unsupported stat counter retrieved from DB: " << id);
                continue;
            }
            _counters[static_cast<int>(id)] = value;
            LOG4CPLUS_INFO(dbLogger(), Poco::format("Counter(%2d) %5Ld", static_cast<int>(id), value));
        }
        if (rc != SQLITE_DONE)
            LOG4CPLUS_ERROR(dbLogger(), "Got some unexpected result: " << sqlite3_errmsg(db));
    }
    LOG4CPLUS_INFO(dbLogger(), "--------------------------------------");
}

void ReportManager::loadUrlCounters(sqlite3* db, URLCounters& counters, const char* title)
{
    LOG4CPLUS_INFO(dbLogger(), title);
    // Emptied first because addRecord adds. On a reconnect the memory still holds what
    // disconnectDb wrote, and loading on top of it would double every count.
    counters.categories.clear();
    std::string error;
    Statement statement = prepareStatement(db, "SELECT value FROM hx_url_statistics WHERE day = ?;", error);
    if (!statement) {
        LOG4CPLUS_ERROR(dbLogger(), "Failed to build sql request with error: " << error);
        return;
    }
    // The day is the table's primary key, so at most one row comes back; a day without a row
    // leaves the counts empty.
    sqlite3_bind_int64(statement.get(), 1, counters.day);
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        ServiceAPI::URLRecord record;
        if (!record.ParseFromArray(sqlite3_column_blob(statement.get(), 0), sqlite3_column_bytes(statement.get(), 0))) {
            LOG4CPLUS_ERROR(dbLogger(), "Error parsing blob data from DB for day " << counters.day);
            continue;
        }
        addRecord(counters, record);
    }
    if (rc != SQLITE_DONE)
        LOG4CPLUS_ERROR(dbLogger(), "Got some unexpected result: " << sqlite3_errmsg(db));
    logUrlCounters(counters, log4cplus::INFO_LOG_LEVEL);
}

// The exclusive lock is granted only after every caller inside putEventToDb has left, so no queued
// event loses its connection.
bool ReportManager::disconnectDb()
{
    std::unique_lock lock(_dbMutex);
    LOG4CPLUS_INFO(dbLogger(), "Disconnecting from the DB");
    {
        // The flushes run while _db is still set, since write works on it. Today's counts and the
        // total are separate rows and need a call each.
        std::lock_guard counters(_countersMutex);
        flushStatCounters();
        flushUrlStatCounters(_today);
        flushUrlStatCounters(_total);
    }
    sqlite3* db = _db;
    _db = nullptr;
    // Closing a null handle does nothing and reports SQLITE_OK, so a store that was never opened
    // returns true here.
    return sqlite3_close_v2(db) == SQLITE_OK;
}

// The caller holds _dbMutex; this takes _writerMutex on top, so the statement can't slip into the
// open transaction of an event batch and vanish with its rollback.
bool ReportManager::write(const std::string& sql, const std::vector<Value>& values)
{
    std::lock_guard writer(_writerMutex);
    std::string error;
    Statement statement = prepareStatement(_db, sql, error);
    if (!statement) {
        LOG4CPLUS_ERROR(dbLogger(), "Failed to build sql request with error: " << error);
        return false;
    }
    // SQLite numbers parameters from 1, so the first value goes to position 1.
    int position = 1;
    for (const Value& value : values) {
        int rc;
        if (const int64_t* number = std::get_if<int64_t>(&value))
            rc = sqlite3_bind_int64(statement.get(), position, *number);
        else {
            // Text values are bound as blobs, which suits the one column that gets them, the URL
            // record. SQLITE_STATIC means no copy is made: values has to stay alive until the step
            // is done, and as the caller's argument it does.
            const std::string& blob = std::get<std::string>(value);
            rc = sqlite3_bind_blob(statement.get(), position, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
        }
        if (rc != SQLITE_OK) {
            LOG4CPLUS_ERROR(dbLogger(), "Failed to bind value with error: " << sqlite3_errmsg(_db));
            return false;
        }
        ++position;
    }
    const int rc = sqlite3_step(statement.get());
    if (rc != SQLITE_DONE) {
        LOG4CPLUS_ERROR(dbLogger(), "Failed to execute sql request with error: " << sqlite3_errmsg(_db) << " (" << rc << ")");
        return false;
    }
    return true;
}

// Writes every counter held in memory, changed or not, each as its own statement. A failed write
// is logged in write and loses nothing in memory: the next flush carries the newer value.
void ReportManager::flushStatCounters()
{
    for (const auto& [counter, value] : _counters)
        write("INSERT OR REPLACE INTO tivor_statistics (counter_id, counter_value) VALUES (?, ?);",
              {int64_t{counter}, value});
}

// Writes the whole set of one day as a single record that replaces the earlier row. The counts are
// full values and not increments, so flushing twice changes nothing.
void ReportManager::flushUrlStatCounters(const URLCounters& counters)
{
    ServiceAPI::URLRecord record;
    record.set_date(counters.day);
    for (const auto& [category, counts] : counters.categories) {
        ServiceAPI::URLCategory* entry = record.add_statistics();
        entry->set_category(category);
        entry->set_allowed(counts.first);
        entry->set_denied(counts.second);
    }
    std::string blob;
    if (!Proto::serializeChecked(record, blob)) {
        LOG4CPLUS_ERROR(dbLogger(), "Failed to serialize url statistics of day " << counters.day);
        return;
    }
    write("INSERT OR REPLACE INTO hx_url_statistics (day, value) VALUES (?, ?);", {int64_t{counters.day}, blob});
}

void ReportManager::onNotificationGeneral(NtfEvent* notification)
{
    // Takes over the caller's reference and releases it on each way out. A null notification gets
    // its own warning in putEventToDb; the check below keeps the error line from reading its id.
    const Poco::AutoPtr<NtfEvent> event(notification);
    if (!putEventToDb(notification) && notification != nullptr)
        LOG4CPLUS_ERROR(dbLogger(), "Failed to put notification event " << notification->id << " to the DB");
}

void ReportManager::onNotificationReport(NtfReport* notification)
{
    onNotificationGeneral(notification);
}

// One caller's place in the queue. It sits on that caller's stack, which is sound because
// putEventToDb returns only after done is set. The two flags are read and written under
// _pendingMutex; event and data are fixed before the entry is queued.
struct ReportManager::PendingEvent {
    const NtfEvent* event;
    std::string data;
    bool done = false;
    bool stored = false;
};

bool ReportManager::putEventToDb(const NtfEvent* event)
{
    if (event == nullptr) {
        LOG4CPLUS_WARN(dbLogger(), "Got NULL pointer");
        return false;
    }
    LOG4CPLUS_INFO(dbLogger(), "Got event: " << event->id << " " << event->name);

    PendingEvent mine{event, {}};
    try {
        // The buffer gets its exact size up front and is filled before any lock is taken, so
        // threads serialize side by side. A failure here leaves nothing in the queue.
        mine.data.resize(event->message.ByteSizeLong());
    } catch (const std::bad_alloc&) {
        LOG4CPLUS_ERROR(dbLogger(), "Failed to allocate memory for serialized data");
        return false;
    }
    if (!Proto::serializeChecked(event->message, mine.data.data(), mine.data.size())) {
        LOG4CPLUS_ERROR(dbLogger(), "Failed to serialize notification data to array");
        return false;
    }

    // Each commit waits for one sync. The deciding threads store at once, so while one commit
    // is on the disk the others gather behind it, and the next caller to find the disk free
    // commits them all with one sync: none waits for more than the commit in progress and its
    // own.
    std::shared_lock lock(_dbMutex);
    std::unique_lock pending(_pendingMutex);
    _pending.push_back(&mine);
    // Say A is committing while B and C queue up. When A ends, B wakes, finds no commit in
    // progress, takes both entries and stores them in one transaction; C then finds its entry done
    // and returns with that result. A caller that isn't done while nobody commits still has its
    // entry in _pending, so the swap always picks up its own.
    while (!mine.done) {
        if (_committing) {
            _pendingDone.wait(pending);
            continue;
        }
        _committing = true;
        std::vector<PendingEvent*> batch;
        batch.swap(_pending);
        // The queue is unlocked during the disk write. Without this nobody could line up behind
        // the commit and no batch would grow beyond one event.
        pending.unlock();
        const bool stored = commitEvents(batch);
        pending.lock();
        // Results are handed out under the lock. Once it is released the owners may return and
        // their entries are gone, so nothing may touch the batch after that.
        for (PendingEvent* waiting : batch) {
            waiting->stored = stored;
            waiting->done = true;
        }
        _committing = false;
        // Everyone has to wake: the owners of this batch to return, and the newcomers so that one
        // of them becomes the next to commit.
        _pendingDone.notify_all();
    }
    return mine.stored;
}

bool ReportManager::commitEvents(const std::vector<PendingEvent*>& batch)
{
    // Held from BEGIN to COMMIT or ROLLBACK, which keeps the writes of counters and deletions
    // outside the transaction.
    std::lock_guard writer(_writerMutex);
    // A single event is committed by its own statement.
    const bool transaction = batch.size() > 1;
    // IMMEDIATE takes the write lock at once, so a busy database shows up here, before any row has
    // been inserted.
    if (transaction && sqlite3_exec(_db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) != SQLITE_OK) {
        LOG4CPLUS_ERROR(dbLogger(), "Failed to begin a transaction with error: " << sqlite3_errmsg(_db));
        return false;
    }
    bool stored;
    // An exception must not get past this point. It would skip the lines in putEventToDb that
    // clear _committing, and every later caller would wait forever.
    try {
        stored = insertEvents(batch);
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(dbLogger(), "Failed to store events: " << e.what());
        stored = false;
    }
    if (!transaction)
        return stored;
    if (stored && sqlite3_exec(_db, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) {
        LOG4CPLUS_ERROR(dbLogger(), "Failed to commit events with error: " << sqlite3_errmsg(_db));
        stored = false;
    }
    // A failed commit can leave its transaction open; the next writer must not join it.
    if (!stored && sqlite3_get_autocommit(_db) == 0)
        sqlite3_exec(_db, "ROLLBACK;", nullptr, nullptr, nullptr);
    return stored;
}

// Prepares the insert once and runs it for each event. The first failure ends the loop; in a batch
// commitEvents then rolls back the rows already inserted, so its events stand or fall together.
bool ReportManager::insertEvents(const std::vector<PendingEvent*>& batch)
{
    std::string error;
    Statement statement = prepareStatement(_db,
        "INSERT INTO tivor_notifications (notification_id, notification_type, notification_date, notification_ntf, "
        "scan_id) VALUES (?, ?, ?, ?, ?);",
        error);
    if (!statement) {
        LOG4CPLUS_ERROR(dbLogger(), "Failed to build sql request with error: " << error);
        return false;
    }
    sqlite3_stmt* s = statement.get();
    for (const PendingEvent* pending : batch) {
        const NtfEvent* event = pending->event;
        const std::string& data = pending->data;
        // From the second event on the statement has been stepped, and SQLite refuses to bind to
        // it until it is reset. On the first event this does nothing.
        sqlite3_reset(s);
        // Building the array runs the five binds in order; the codes are looked at afterwards.
        // Name and data are bound without a copy and belong to entries that outlive the step.
        const std::pair<int, const char*> bindings[] = {
            {sqlite3_bind_int(s, 1, event->id), "Failed to bind id value with error: "},
            {sqlite3_bind_text(s, 2, event->name.data(), static_cast<int>(event->name.size()), SQLITE_STATIC),
             "Failed to bind type value with error: "},
            {sqlite3_bind_int64(s, 3, event->message.date()), "Failed to bind date value with error: "},
            {sqlite3_bind_blob(s, 4, data.data(), static_cast<int>(data.size()), SQLITE_STATIC),
             "Failed to bind serialized data value with error: "},
            {sqlite3_bind_int(s, 5, event->scanId), "Failed to bind scan id value with error: "},
        };
        for (const auto& [rc, line] : bindings) {
            if (rc != SQLITE_OK) {
                LOG4CPLUS_ERROR(dbLogger(), line << sqlite3_errmsg(_db));
                return false;
            }
        }
        // Inside a batch this only adds the row to the transaction; for a single event the step is
        // also the commit.
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE) {
            LOG4CPLUS_ERROR(dbLogger(),
                            "Failed to execute sql request with error: " << sqlite3_errmsg(_db) << " (" << rc << ")");
            return false;
        }
    }
    return true;
}

bool ReportManager::getEvents(std::vector<SerializedEventPtr>& events, REPORT_TIMESPAN timespan, ReportRange& range,
                              const std::vector<std::string>& names, int32_t scanId, uint32_t limit)
{
    // Rows are collected locally, so a failed query leaves both events and range as the caller
    // passed them.
    std::vector<std::pair<int32_t, SerializedEventPtr>> rows;
    if (!queryEvents(rows, timespan, range, names, scanId, limit))
        return false;
    // The first row sets the upper end and each row moves the lower one: ids 9, 8, 5 come back as
    // (5, 9). Events are appended to what the vector already holds.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i == 0)
            range.second = rows[i].first;
        range.first = rows[i].first;
        events.push_back(std::move(rows[i].second));
    }
    return true;
}

bool ReportManager::queryEvents(std::vector<std::pair<int32_t, SerializedEventPtr>>& rows, REPORT_TIMESPAN timespan,
                                const ReportRange& range, const std::vector<std::string>& names, int32_t scanId,
                                uint32_t limit)
{
    // Names are bound as parameters, never pasted into the text.
    std::vector<std::string> conditions = {" id >= ?", " id < ?"};
    int64_t since = 0;
    if (timespan != TIMESPAN_ANY) {
        // The start of the timespan is counted back from the present moment, not from midnight: 7
        // days are 604,800,000,000 µs before now, then converted to the ticks that stored dates
        // use.
        const int64_t days = timespan == TIMESPAN_30_DAYS ? 30 : timespan == TIMESPAN_7_DAYS ? 7 : 1;
        since = ticksOfMicroseconds(now() - days * MicrosecondsPerDay);
        conditions.push_back(" notification_date > ?");
    }
    if (!names.empty()) {
        // Only placeholders go into the text, one per name: two names give "(?, ?)".
        std::string in = " notification_type IN (";
        for (size_t i = 0; i < names.size(); ++i)
            in += i == 0 ? "?" : ", ?";
        conditions.push_back(in + ") ");
    }
    if (scanId != -1)
        conditions.push_back(" scan_id = ?");
    std::string sql = "SELECT id, notification_ntf FROM tivor_notifications WHERE ";
    for (size_t i = 0; i < conditions.size(); ++i)
        sql += (i == 0 ? "" : " AND ") + conditions[i];
    sql += " ORDER BY notification_date DESC";
    if (limit != 0)
        sql += " LIMIT ? ";
    sql += ";";

    std::shared_lock lock(_dbMutex);
    std::string error;
    Statement statement = prepareStatement(_db, sql, error);
    if (!statement) {
        LOG4CPLUS_ERROR(dbLogger(), "Failed to build sql request with error: " << error);
        LOG4CPLUS_ERROR(dbLogger(), "Could not retrieve events from DB: failed to prepare SQL query");
        return false;
    }
    sqlite3_stmt* s = statement.get();
    int position = 0;
    // Binds are counted here. The argument position + 1 is worked out before the body raises
    // position, so each call binds the next placeholder and a failure is logged with the number it
    // had.
    auto bound = [&](int rc) {
        ++position;
        if (rc == SQLITE_OK)
            return true;
        LOG4CPLUS_ERROR(dbLogger(),
                        "Failed to bind type variable at position: " << position << " with error: " << sqlite3_errmsg(_db));
        return false;
    };
    // The binds must follow the order in which the conditions were added. With 7 days, two names,
    // a scan and a limit, the id bounds take 1 and 2, the start time 3, the names 4 and 5, the
    // scan 6 and the limit 7.
    bool ok = bound(sqlite3_bind_int(s, position + 1, range.first)) && bound(sqlite3_bind_int(s, position + 1, range.second));
    if (ok && timespan != TIMESPAN_ANY)
        ok = bound(sqlite3_bind_int64(s, position + 1, since));
    for (size_t i = 0; ok && i < names.size(); ++i)
        ok = bound(sqlite3_bind_text(s, position + 1, names[i].data(), static_cast<int>(names[i].size()), SQLITE_STATIC));
    if (ok && scanId != -1)
        ok = bound(sqlite3_bind_int(s, position + 1, scanId));
    if (ok && limit != 0)
        ok = bound(sqlite3_bind_int64(s, position + 1, limit));
    if (!ok) {
        LOG4CPLUS_ERROR(dbLogger(), "Could not retrieve events from DB: failed to prepare SQL query");
        return false;
    }

    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        // The pointer is valid only until the next step, so the bytes are copied. SQLite returns
        // null for an empty blob, which becomes an empty string.
        const auto* blob = static_cast<const char*>(sqlite3_column_blob(s, 1));
        const int size = sqlite3_column_bytes(s, 1);
        rows.emplace_back(sqlite3_column_int(s, 0),
                          std::make_shared<const std::string>(blob != nullptr ? std::string(blob, static_cast<size_t>(size))
                                                                              : std::string()));
    }
    if (rc != SQLITE_DONE) {
        LOG4CPLUS_ERROR(dbLogger(), "Got some unexpected result: " << sqlite3_errmsg(_db));
        return false;
    }
    return true;
}

bool ReportManager::getEventsCount(EventsCount& count, REPORT_TIMESPAN timespan, const std::vector<std::string>& names)
{
    std::vector<std::pair<int32_t, SerializedEventPtr>> rows;
    // Asks for the widest id range, all scans and no limit, so every matching event is held in
    // memory while it is counted.
    if (!queryEvents(rows, timespan, {INT32_MIN, INT32_MAX}, names, -1, 0))
        return false;
    LOG4CPLUS_DEBUG(dbLogger(), "Serialized event count: " << rows.size());
    for (const auto& row : rows) {
        ServiceAPI::NtfEvent event;
        if (!event.ParseFromString(*row.second)) {
            LOG4CPLUS_WARN(dbLogger(), "Failed to parse an event from database; skipping");
            continue;
        }
        // Events are grouped by the name inside the message. Counts add to what the caller's map
        // already holds. An event without a malware property is counted under the empty category,
        // so the categories add up to total.
        EventTypeCount& ofName = count[event.name()];
        ++ofName.total;
        ++ofName.categories[categoryOf(event)];
    }
    return true;
}

// AUTOINCREMENT keeps its sequence through the deletion, so events stored later get higher ids and
// never repeat one that a client has seen.
bool ReportManager::clearEventsInDb()
{
    std::shared_lock lock(_dbMutex);
    LOG4CPLUS_INFO(dbLogger(), "Reset events in DB");
    return write("DELETE FROM tivor_notifications;", {});
}

int64_t ReportManager::incStatCounter(int counter, uint64_t amount)
{
    if (!isKnownCounter(counter))
        return -1;
    std::shared_lock lock(_dbMutex);
    std::lock_guard counters(_countersMutex);
    // A counter seen for the first time starts from 0. The addition and the copy of the result
    // happen under one lock, so two callers never get the same value for two increments of 1.
    int64_t& value = _counters[counter];
    value += static_cast<int64_t>(amount);
    const int64_t result = value;
    const int64_t time = now();
    // Scan and task ids must survive a crash; files and threats may lose up to 5 s of counts.
    const bool due = counter == ScansCounter || counter == ScheduledTasksCounter ||
                     (_lastCounterFlush && time - *_lastCounterFlush > FlushIntervalMicroseconds);
    // A flush writes all counters, so a new scan also saves the file and threat counts gathered so
    // far. The first file count only starts the interval: if it came at 0 s, a count at exactly 5
    // s still waits and the next one after that is written.
    if (due) {
        flushStatCounters();
        _lastCounterFlush = time;
    } else if (!_lastCounterFlush) {
        _lastCounterFlush = time;
    }
    return result;
}

int64_t ReportManager::getStatCounter(int counter)
{
    if (!isKnownCounter(counter))
        return -1;
    // Only memory is read, so no connection lock is needed and a value is available while the
    // database is closed. The lookup uses find because operator[] would add a zero entry that the
    // next flush writes out.
    std::lock_guard counters(_countersMutex);
    const auto it = _counters.find(counter);
    return it == _counters.end() ? 0 : it->second;
}

uint32_t ReportManager::today() const
{
    return dayNumber(now());
}

void ReportManager::incUrlStatCounter(uint32_t category, bool allowed)
{
    std::shared_lock lock(_dbMutex);
    std::lock_guard counters(_countersMutex);
    // One clock reading serves both the day and the interval, so the two can't disagree around
    // midnight.
    const int64_t time = now();
    const uint32_t day = dayNumber(time);
    // On the first verdict of a new day, say 20240301 after 20240229, the old counts are written
    // under their own day before day and categories change. In the other order they would be
    // stored under the new date or lost.
    if (day != _today.day) {
        flushUrlStatCounters(_today);
        _today.day = day;
        _today.categories.clear();
    }
    for (URLCounters* counts : {&_today, &_total}) {
        auto& pair = counts->categories[category];
        ++(allowed ? pair.first : pair.second);
    }
    if (dbLogger().isEnabledFor(log4cplus::DEBUG_LOG_LEVEL)) {
        LOG4CPLUS_DEBUG(dbLogger(), "DAY: " << _today.day);
        logUrlCounters(_today, log4cplus::DEBUG_LOG_LEVEL);
        logUrlCounters(_total, log4cplus::DEBUG_LOG_LEVEL);
    }
    // The first verdict only starts the interval. After it, today's row and the total are written
    // together by the first verdict that comes more than 5 s after the last flush.
    if (!_lastUrlFlush) {
        _lastUrlFlush = time;
    } else if (time - *_lastUrlFlush > FlushIntervalMicroseconds) {
        flushUrlStatCounters(_today);
        flushUrlStatCounters(_total);
        _lastUrlFlush = time;
    }
}

bool ReportManager::getUrlStatistics(REPORT_TIMESPAN timespan, URL_AGREGATION aggregation, ReportRange& range,
                                     std::vector<URLCounters>& statistics)
{
    std::shared_lock lock(_dbMutex);
    URLCounters today;
    // The counts are copied under the lock and used outside it, so a slow query doesn't hold up
    // threads that are counting.
    URLCounters total;
    {
        std::lock_guard counters(_countersMutex);
        today = _today;
        total = _total;
    }
    if (timespan == TIMESPAN_24_HOURS) {
        LOG4CPLUS_DEBUG(dbLogger(), "Returning cached values for 24h statistics");
        statistics.push_back(std::move(today));
        return true;
    }
    if (timespan == TIMESPAN_ANY && aggregation == AGREGATION_TOTAL) {
        LOG4CPLUS_DEBUG(dbLogger(), "Returning cached values for total statistics");
        statistics.push_back(std::move(total));
        return true;
    }

    // The upper bound is exclusive: to include 20240305 the caller has to ask for 20240306 or
    // more.
    std::string sql = "SELECT day,value FROM hx_url_statistics WHERE  day >= ? AND  day < ?";
    std::vector<int64_t> values = {range.first, range.second};
    if (timespan != TIMESPAN_ANY) {
        // For 7 days on 2024-03-05 the stored days run from 20240227 to 20240305, both included.
        // This lower bound also shuts out the total's row, whose day is 1.
        const int64_t days = timespan == TIMESPAN_30_DAYS ? 30 : 7;
        sql += " AND  day >= ? AND  day <= ?";
        values.push_back(dayNumber(now() - days * MicrosecondsPerDay));
        values.push_back(today.day);
    }
    sql += ";";
    std::string error;
    Statement statement = prepareStatement(_db, sql, error);
    bool ok = true;
    if (!statement) {
        LOG4CPLUS_ERROR(dbLogger(), "Failed to build sql request with error: " << error);
        ok = false;
    }
    for (size_t i = 0; ok && i < values.size(); ++i) {
        if (sqlite3_bind_int64(statement.get(), static_cast<int>(i + 1), values[i]) != SQLITE_OK) {
            LOG4CPLUS_ERROR(dbLogger(), "Failed to bind sql request parameters with error: " << sqlite3_errmsg(_db));
            ok = false;
        }
    }
    if (!ok) {
        LOG4CPLUS_ERROR(dbLogger(), "Could not retrieve url statistics from DB: failed to prepare SQL query");
        return false;
    }

    // Today comes from memory because its stored row can lag behind by a flush interval; the loop
    // skips that row, otherwise today would be counted twice.
    std::vector<URLCounters> result = {today};
    range.second = static_cast<int32_t>(today.day);
    bool first = true;
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        const auto day = static_cast<uint32_t>(sqlite3_column_int64(statement.get(), 0));
        if (day == today.day)
            continue;
        ServiceAPI::URLRecord record;
        if (!record.ParseFromArray(sqlite3_column_blob(statement.get(), 1), sqlite3_column_bytes(statement.get(), 1))) {
            LOG4CPLUS_ERROR(dbLogger(), "Error parsing blob data from DB for day " << day);
            continue;
        }
        if (first) {
            range.first = static_cast<int32_t>(day);
            first = false;
        }
        range.second = std::max(range.second, static_cast<int32_t>(day));
        if (timespan == TIMESPAN_ANY) {
            // The all-time row lies in the same table and would otherwise show up as a day of its
            // own.
            if (day == URLCounters::TotalDay)
                continue;
            URLCounters counters;
            counters.day = day;
            addRecord(counters, record);
            result.push_back(std::move(counters));
        } else {
            // For 30 or 7 days each stored day is added to the first element, which began as
            // today's counts and keeps today's day number.
            addRecord(result.front(), record);
        }
    }
    if (rc != SQLITE_DONE) {
        LOG4CPLUS_ERROR(dbLogger(), "Got some unexpected result: " << sqlite3_errmsg(_db));
        return false;
    }
    if (dbLogger().isEnabledFor(log4cplus::TRACE_LOG_LEVEL)) {
        for (const URLCounters& counters : result) {
            LOG4CPLUS_TRACE(dbLogger(), Poco::format("Statistics for %u", counters.day));
            for (const auto& [category, counts] : counters.categories)
                LOG4CPLUS_TRACE(dbLogger(), Poco::format("  Category(%2u) - Allow %2u Deny %2u", category, counts.first,
                                                         counts.second));
        }
    }
    // The result is handed over only after the query has run to its end, so a failed one adds no
    // partial statistics.
    statistics.insert(statistics.end(), result.begin(), result.end());
    return true;
}

bool ReportManager::resetUrlStatCounter(int /*timespan*/, int /*aggregation*/)
{
    std::shared_lock lock(_dbMutex);
    LOG4CPLUS_DEBUG(dbLogger(), "Clean hx_url_statistics table");
    // The rows go first, and memory is emptied only if that worked; after a failure the counts are
    // still complete and the call can be repeated.
    if (!write("DELETE FROM hx_url_statistics;", {}))
        return false;
    std::lock_guard counters(_countersMutex);
    // Only the categories are cleared. The day numbers remain, because the next flush uses them as
    // row keys.
    _today.categories.clear();
    _total.categories.clear();
    return true;
}

} // namespace Tivor
