#pragma once

#include "Tivor/Scan/TaskConfig.h"

#include <log4cplus/logger.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

struct sqlite3;

namespace Tivor {

class Storage;

// The scheduled tasks' encrypted store, etc/schedule.db: one row per task, its schedule and its
// options as the service API encodes them. Every failure is logged on "scheduler" and answered
// false; nothing is retried but a busy file.
class TaskStore {
public:
    static constexpr const char* RelativePath = "etc/schedule.db";
    static constexpr const char* CreateStatement =
        "CREATE TABLE IF NOT EXISTS hx_url_scheduler(taskId            INTEGER  PRIMARY KEY, "
        "schedulerConfig   BLOB  NOT NULL, taskOptions       BLOB  NOT NULL);";

    // The storage helper switches SQLite to its serialized mode before the file opens; without
    // one the store never opens.
    explicit TaskStore(Storage* storage);
    ~TaskStore();
    TaskStore(const TaskStore&) = delete;
    TaskStore& operator=(const TaskStore&) = delete;

    // Opens the file and makes its table; true at once when already open. key is nothing when
    // no key could be read: the store then stays closed.
    bool connect(const std::string& path, const std::optional<std::string>& key);
    // Reads every row into tasks, replacing entries of the same id. A row that does not decode
    // stops the load with false; the rows read before it stay.
    bool load(std::map<int32_t, TaskConfig>& tasks);
    // Inserts or replaces the task's row.
    bool flush(const TaskConfig& task);
    // Deletes the id's row; an id without a row is no failure.
    bool remove(int32_t id);
    bool disconnect();

private:
    Storage* _storage;
    log4cplus::Logger _logger;
    // Guards opening and closing; SQLite itself serialises the statements.
    std::recursive_mutex _mutex;
    sqlite3* _db = nullptr;
};

} // namespace Tivor
