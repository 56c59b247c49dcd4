#pragma once

#include "Tivor/Reports/ReportTypes.h"

#include <Poco/SingletonHolder.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;

namespace Tivor {

class NtfEvent;
class NtfReport;
class SecretStore;
class Storage;

// The service's report store, the encrypted database etc/event_report.db of the data folder:
// every event notification (serialized), four persistent statistics counters, and per-day and
// all-time URL verdict counts per category. It logs on "db".
//
// Events and counts are accepted whether or not the database is open: counts go on in memory
// and a write to a closed database fails with a log line. Every operation holds the connection
// shared and checks it is open, so nothing reaches a handle that connectDb never opened or
// disconnectDb closed; those two hold it exclusively. Lock order: connection, then counters,
// then the writer.
class ReportManager {
public:
    // Name of the database key in the secrets file.
    static constexpr const char* KeySecretName = "reports.db_key";
    // The file, under the data folder.
    static constexpr const char* RelativePath = "etc/event_report.db";

    // Statistics counters.
    static constexpr int FilesAnalysedCounter = 0;
    static constexpr int ThreatsCounter = 1;
    static constexpr int ScansCounter = 2;
    static constexpr int ScheduledTasksCounter = 3;

    struct Options {
        // The data folder; empty for the process's (AppDataPath). The key then comes from
        // secrets, else from <dataFolder>/etc/hx_secrets.json.
        std::string dataFolder;
        // Wall time in µs since 1970 (UTC); empty for the system clock. It drives the write
        // throttle of counters, the report timespans and the day numbers.
        std::function<int64_t()> clock;
        // The process's secrets file; used when dataFolder is empty.
        SecretStore* secrets = nullptr;
        // Switches SQLite to its serialized mode before the file opens; without it the
        // database never opens.
        Storage* storage = nullptr;
    };

    // The service's one store, built by its composition root.
    static ReportManager& instance();

    explicit ReportManager(Options options);
    ~ReportManager();
    ReportManager(const ReportManager&) = delete;
    ReportManager& operator=(const ReportManager&) = delete;

    // Opens (creating when missing) and keys the database, creates its tables and loads the
    // counters. True when it is open, also when it already was.
    bool connectDb();
    // Writes every counter, closes the database; true when the close succeeded.
    bool disconnectDb();

    // Observers of the notification centre; each stores the event and releases it.
    void onNotificationGeneral(NtfEvent* notification);
    void onNotificationReport(NtfReport* notification);

    // Stores one event, on disk when it returns; false for a null event or on any database
    // error. Events stored while another commit is on its way to the disk wait for it and then
    // go in one transaction together; each caller learns whether that transaction held.
    bool putEventToDb(const NtfEvent* event);
    // The stored events, newest first: ids within [range.first, range.last), created within
    // the timespan, of the given names (all when empty), of the scan (all for -1), at most
    // limit of them (all for 0). The range comes back as (id of the oldest returned, id of
    // the newest), unchanged when nothing matched. False when the database failed.
    bool getEvents(std::vector<SerializedEventPtr>& events, REPORT_TIMESPAN timespan, ReportRange& range,
                   const std::vector<std::string>& names, int32_t scanId, uint32_t limit);
    // Per name, the events of the timespan and how many fell into each malware category.
    bool getEventsCount(EventsCount& count, REPORT_TIMESPAN timespan, const std::vector<std::string>& names);
    bool clearEventsInDb();

    // Adds the amount and returns the new value; -1 for an unknown counter. Counters 2 and 3
    // are written at once, 0 and 1 at most every 5 s (and at close).
    int64_t incStatCounter(int counter, uint64_t amount);
    // The value (0 when never counted); -1 for an unknown counter.
    int64_t getStatCounter(int counter);

    // Counts one URL verdict of the category, today and in the total; written at most every 5 s.
    void incUrlStatCounter(uint32_t category, bool allowed);
    // Today's or the total counts from memory (timespan 24 hours; any time as a total), else
    // from the database: by day (today first, then the stored days in range), or one sum over
    // the last 30 or 7 days. range: day bounds in, the days covered out.
    bool getUrlStatistics(REPORT_TIMESPAN timespan, URL_AGREGATION aggregation, ReportRange& range,
                          std::vector<URLCounters>& statistics);
    // Deletes every URL statistics row and empties today's and the total counts, keeping their
    // days. The route passes (0, 0); every call clears everything.
    bool resetUrlStatCounter(int timespan, int aggregation);

private:
    friend class ReportManagerPeer;
    using Value = std::variant<int64_t, std::string>;

    int64_t now() const;
    uint32_t today() const;
    std::optional<std::string> key() const;

    // With the connection held exclusively.
    bool createTables(sqlite3* db);
    static void useWriteAheadLog(sqlite3* db);
    void loadCounters(sqlite3* db);
    void loadUrlCounters(sqlite3* db, URLCounters& counters, const char* title);

    // With the connection held (shared at least) and the counters locked.
    void flushStatCounters();
    void flushUrlStatCounters(const URLCounters& counters);

    struct PendingEvent;
    // With the connection held; the events in one transaction, all stored or none.
    bool commitEvents(const std::vector<PendingEvent*>& batch);
    bool insertEvents(const std::vector<PendingEvent*>& batch);

    // Runs one statement that reads nothing, its values bound in order; each failure is
    // logged with the database's message.
    bool write(const std::string& sql, const std::vector<Value>& values);
    bool queryEvents(std::vector<std::pair<int32_t, SerializedEventPtr>>& rows, REPORT_TIMESPAN timespan,
                     const ReportRange& range, const std::vector<std::string>& names, int32_t scanId,
                     uint32_t limit);

    Options _options;

    std::shared_mutex _dbMutex;
    sqlite3* _db = nullptr;

    // One writer on the connection at a time, so that no statement lands in the transaction of
    // a batch of events and is lost with it.
    std::mutex _writerMutex;

    // Events waiting for the commit in progress to end; the caller that finds none in
    // progress commits every one waiting, its own among them.
    std::mutex _pendingMutex;
    std::condition_variable _pendingDone;
    std::vector<PendingEvent*> _pending;
    bool _committing = false;

    std::mutex _countersMutex;
    std::map<int, int64_t> _counters;
    URLCounters _today;
    URLCounters _total;
    std::optional<int64_t> _lastCounterFlush;
    std::optional<int64_t> _lastUrlFlush;
};

} // namespace Tivor
