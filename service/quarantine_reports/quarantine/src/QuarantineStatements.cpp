// The quarantine's statements against quarantined_info. Every statement is prepared through
// prepareStatement, which never hands a closed connection to SQLite: after deinitialize
// each fails with its prepare-failure line and "database is not open".

#include "QuarantineLog.h"
#include "Tivor/Quarantine/QuarantineManager.h"
#include "Tivor/Storage/Statement.h"

#include <Poco/Timestamp.h>

namespace Tivor {

namespace {

// The rowid comes first because readItem takes column 0 as the id and the table's own columns from
// 1 on. Text appended to this prefix has to begin with a space or be just the closing semicolon.
const std::string SelectPrefix = "SELECT rowid, * FROM quarantined_info";
const std::string GetItemsFailed = "Get Quarantine Items: Failed to build sql request with error: ";
const std::string BuildFailed = "Failed to build sql request with error: ";

// Copies a text column out of the current row. SQLite owns the returned buffer and may drop it at
// the next step, so the text can't be kept as a pointer. A NULL column comes back as a null
// pointer, which std::string must not be built from; it becomes an empty string, and readItems
// uses that to recognise rows without a fileName.
std::string columnText(sqlite3_stmt* statement, int column)
{
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}

// The ticks are Poco UTC time, counted in 100-nanosecond units, the same value that
// addMetadataToDb stores through utcTime(). A NULL date column reads as 0 and gives the start of
// that time scale, not an error.
Poco::DateTime fromTicks(int64_t ticks)
{
    return Poco::DateTime(Poco::Timestamp::fromUtcTime(ticks));
}

// SQLITE_TRANSIENT makes SQLite take its own copy during the call, so the string may change or go
// away before the statement is stepped. An empty string is bound as empty text, not as NULL, and
// the two differ for a condition such as IS NULL.
bool bindText(sqlite3_stmt* statement, int index, const std::string& text)
{
    return sqlite3_bind_text(statement, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT) ==
           SQLITE_OK;
}

// The key suffix of the statements by key, binding md5, then size and crc32 when set.
std::string keySuffix(const QuarantinedInfoDiscard& discard)
{
    // The conditions here and the binds in bindKey must test the same fields in the same order.
    // With size 10 and crc32 0 the suffix is " and size = ?", so the statement has two
    // placeholders: md5 at 1 and size at 2.
    std::string suffix;
    if (discard.size != 0)
        suffix += " and size = ?";
    if (discard.crc32 != 0)
        suffix += " and crc32 = ?";
    return suffix;
}

// Fills the placeholders of a statement whose WHERE clause starts with md5 and continues with
// keySuffix for the same discard. Passing another discard here than the one the SQL was built from
// would shift the positions.
bool bindKey(sqlite3* db, sqlite3_stmt* statement, const QuarantinedInfoDiscard& discard)
{
    if (!bindText(statement, 1, discard.md5)) {
        LOG4CPLUS_ERROR(qLogger(), "Failed to bind limit value with error: " << sqlite3_errmsg(db));
        return false;
    }
    // The index moves on only when size is bound, because the increment sits behind the size test.
    // With size 0 and crc32 7, index is still 2 when crc32 is bound, matching the text "md5 = ?
    // and crc32 = ?".
    int index = 2;
    if (discard.size != 0 && sqlite3_bind_int64(statement, index++, static_cast<sqlite3_int64>(discard.size)) != SQLITE_OK) {
        LOG4CPLUS_ERROR(qLogger(), "Failed to bind value with error: " << sqlite3_errmsg(db));
        return false;
    }
    // crc32 is bound as a signed 32-bit number, the same way the insert statements store it. A
    // value of 0xFFFFFFFF is therefore both stored and searched as -1; binding it here as a 64-bit
    // 4294967295 would find no row.
    if (discard.crc32 != 0 && sqlite3_bind_int(statement, index, static_cast<int32_t>(discard.crc32)) != SQLITE_OK) {
        LOG4CPLUS_ERROR(qLogger(), "Failed to bind value with error: " << sqlite3_errmsg(db));
        return false;
    }
    return true;
}

// Turns the current row of a SelectPrefix query into an item. Columns are taken by position, so
// the table's column order must stay flags, size, crc32, md5 and so on to fileAttributes at 16; a
// column inserted in between would shift the fields after it without any error.
QuarantinedInfoItem readItem(sqlite3_stmt* statement)
{
    QuarantinedInfoItem item;
    item.id = sqlite3_column_int64(statement, 0);
    item.discard.flags = sqlite3_column_int(statement, 1);
    item.discard.size = static_cast<uint64_t>(sqlite3_column_int64(statement, 2));
    // The cast undoes the signed storage: a stored -1 becomes 0xFFFFFFFF again. The size above is
    // restored in the same way from a signed 64-bit number.
    item.discard.crc32 = static_cast<uint32_t>(sqlite3_column_int(statement, 3));
    item.discard.md5 = columnText(statement, 4);
    item.fileName = columnText(statement, 5);
    item.entryDate = fromTicks(sqlite3_column_int64(statement, 6));
    item.lastClassificationDate = fromTicks(sqlite3_column_int64(statement, 7));
    item.discard.originalPath = columnText(statement, 8);
    item.malwareType = columnText(statement, 9);
    item.malwareSubType = columnText(statement, 10);
    item.malwareId = columnText(statement, 11);
    item.detectionId = columnText(statement, 12);
    item.recommendedAction = columnText(statement, 13);
    item.storage = columnText(statement, 14);
    item.excluded = sqlite3_column_int(statement, 15) != 0;
    item.fileAttributes = columnText(statement, 16);
    return item;
}

// Steps a deletion or clearing: "row" and "done" both count as done.
bool stepChange(sqlite3* db, sqlite3_stmt* statement)
{
    const int result = sqlite3_step(statement);
    if (result != SQLITE_ROW && result != SQLITE_DONE) {
        LOG4CPLUS_ERROR(qLogger(), "Filed to execute sql request with error: " << sqlite3_errmsg(db));
        return false;
    }
    return true;
}

// Appends the item rows a prepared, bound statement yields; exclusion rows are skipped.
bool readItems(sqlite3* db, sqlite3_stmt* statement, std::vector<QuarantinedInfoItem>& items)
{
    for (;;) {
        const int result = sqlite3_step(statement);
        if (result == SQLITE_BUSY)
            continue;
        if (result == SQLITE_DONE)
            return true;
        if (result != SQLITE_ROW) {
            LOG4CPLUS_ERROR(qLogger(), "Got some unexpected result: " << sqlite3_errmsg(db));
            return false;
        }
        // Rows are appended as they are read, so a failure later in the loop returns false but
        // leaves the earlier items in the vector. dump prints such a partial list.
        QuarantinedInfoItem item = readItem(statement);
        if (!item.fileName.empty())
            items.push_back(std::move(item));
    }
}

// Bit 1 is tested before bit 2, so a filter of 3 selects only excluded rows. A filter with neither
// bit, such as 4, adds no condition and selects the same rows as 0; SQLite doesn't need the
// closing semicolon.
std::string filterSuffix(uint32_t filter)
{
    if (filter == 0)
        return ";";
    if ((filter & 1) != 0)
        return " WHERE excluded=1;";
    if ((filter & 2) != 0)
        return " WHERE excluded=0;";
    return "";
}

} // namespace

// Shared path for the queries whose placeholders are all text: prepare, bind, then let readItems
// collect the rows. Finding no row is a success with nothing appended, so callers that need a row
// have to check for an empty vector themselves.
bool QuarantineManager::selectItems(const std::string& sql, const std::vector<std::string>& textBinds,
                                    std::vector<QuarantinedInfoItem>& items)
{
    std::string error;
    Statement statement = prepareStatement(_db, sql, error);
    if (!statement) {
        LOG4CPLUS_ERROR(qLogger(), GetItemsFailed << error);
        return false;
    }
    for (size_t i = 0; i < textBinds.size(); ++i) {
        // SQLite numbers placeholders from 1 while the vector starts at 0, so textBinds[0] goes to
        // the first question mark.
        if (!bindText(statement.get(), static_cast<int>(i + 1), textBinds[i])) {
            LOG4CPLUS_ERROR(qLogger(), "Failed to bind value with error: " << sqlite3_errmsg(_db));
            return false;
        }
    }
    return readItems(_db, statement.get(), items);
}

bool QuarantineManager::getItems(uint32_t filter, std::vector<QuarantinedInfoItem>& items)
{
    LOG4CPLUS_DEBUG(qLogger(), "get list of quarantined items in getItems");
    return selectItems(SelectPrefix + filterSuffix(filter), {}, items);
}

// Counts in SQL, without looking at fileName, whereas getItems drops rows that have none. With 3
// items and 2 exclusion rows, filter 0 gives a count of 5 but a list of 3. On failure count keeps
// its old value.
bool QuarantineManager::getItemsCount(uint32_t filter, int& count)
{
    std::string error;
    Statement statement = prepareStatement(_db, "SELECT COUNT(*) FROM quarantined_info" + filterSuffix(filter), error);
    if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW) {
        // Without a statement the reason is in error, filled by prepareStatement; the connection's
        // own message is used only when the step failed.
        LOG4CPLUS_ERROR(qLogger(), "Failed to create table in DB with error: " << (statement ? sqlite3_errmsg(_db) : error));
        return false;
    }
    count = sqlite3_column_int(statement.get(), 0);
    LOG4CPLUS_DEBUG(qLogger(), "number of items in quarantine = " << count);
    return true;
}

bool QuarantineManager::getInfo(const std::string& originalPath, QuarantinedInfoItem& item)
{
    LOG4CPLUS_DEBUG(qLogger(), "get quarantined item info: " << logSafe(originalPath));
    std::vector<QuarantinedInfoItem> items;
    // A failed query and a path without rows both end here, and item is left untouched in either
    // case.
    if (!selectItems(SelectPrefix + " WHERE originalPath = ?;", {originalPath}, items) || items.empty()) {
        LOG4CPLUS_DEBUG(qLogger(), "Could not extract quarantine item info");
        return false;
    }
    // The query has no ORDER BY, so when several rows share the path, which of them comes first is
    // up to SQLite.
    item = items.front();
    return true;
}

// Collects the items that match md5 and, where they are non-zero, size and crc32. It returns true
// with nothing appended when no row matches, so a caller can tell "not found" from a failed query.
bool QuarantineManager::getKeyItems(const QuarantinedInfoDiscard& discard, std::vector<QuarantinedInfoItem>& items)
{
    // Bit 4 of flags has to be set before md5 is used as a key; otherwise the method returns
    // without touching the database.
    if ((discard.flags & 4) == 0) {
        LOG4CPLUS_DEBUG(qLogger(), "Can't get info item, hash is not set");
        return false;
    }
    std::string error;
    Statement statement = prepareStatement(_db, SelectPrefix + " WHERE md5 = ?" + keySuffix(discard) + ";", error);
    if (!statement) {
        LOG4CPLUS_ERROR(qLogger(), GetItemsFailed << error);
        return false;
    }
    return bindKey(_db, statement.get(), discard) && readItems(_db, statement.get(), items);
}

bool QuarantineManager::getInfo(const QuarantinedInfoDiscard& discard, QuarantinedInfoItem& item)
{
    std::vector<QuarantinedInfoItem> items;
    if (!getKeyItems(discard, items))
        return false;
    if (items.empty()) {
        LOG4CPLUS_DEBUG(qLogger(), "Could not extract quarantine item info");
        return false;
    }
    item = items.front();
    return true;
}

// Reads the rows that have no fileName, the kind saveToDB writes and readItems skips. Results are
// appended to discards, and those read before a failure stay there.
bool QuarantineManager::getExclusions(std::vector<QuarantinedInfoDiscard>& discards)
{
    std::string error;
    Statement statement = prepareStatement(
        _db, "SELECT flags, size, crc32, md5, fileName FROM quarantined_info WHERE fileName IS NULL;;", error);
    if (!statement) {
        LOG4CPLUS_ERROR(qLogger(), GetItemsFailed << error);
        return false;
    }
    for (;;) {
        const int result = sqlite3_step(statement.get());
        if (result == SQLITE_BUSY)
            continue;
        if (result == SQLITE_DONE)
            return true;
        if (result != SQLITE_ROW) {
            LOG4CPLUS_ERROR(qLogger(), "Got some unexpected result: " << sqlite3_errmsg(_db));
            return false;
        }
        // This query selects no rowid, so flags is column 0 here, while it is column 1 in
        // readItem.
        discards.emplace_back(sqlite3_column_int(statement.get(), 0),
                              static_cast<uint64_t>(sqlite3_column_int64(statement.get(), 1)),
                              static_cast<uint32_t>(sqlite3_column_int(statement.get(), 2)),
                              columnText(statement.get(), 3), std::string());
    }
}

// Writes one full item row. OR REPLACE means that a row conflicting with a uniqueness constraint
// of the table is removed in favour of the new one, where a plain INSERT would fail.
bool QuarantineManager::addMetadataToDb(const QuarantinedInfoItem& item)
{
    std::string error;
    Statement statement = prepareStatement(
        _db,
        "INSERT OR REPLACE INTO quarantined_info(flags, size, crc32, md5, fileName, entryDate, "
        "lastClassificationDate, originalPath, malwareType, malwareSubType, malwareId, detectionId, "
        "recommendedAction, storage, excluded, fileAttributes) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?  );",
        error);
    bool done = false;
    if (!statement) {
        LOG4CPLUS_ERROR(qLogger(), BuildFailed << error);
    } else {
        sqlite3_stmt* s = statement.get();
        // The bind positions follow the column list of the INSERT, so a new column needs its name,
        // its question mark and its bind at the same place. The chain stops at the first failing
        // bind, and the row is then not written. Empty fileAttributes are left unbound, which
        // SQLite treats as NULL, and columnText turns that back into an empty string on reading.
        bool bound = sqlite3_bind_int(s, 1, item.discard.flags) == SQLITE_OK &&
                     sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(item.discard.size)) == SQLITE_OK &&
                     sqlite3_bind_int(s, 3, static_cast<int32_t>(item.discard.crc32)) == SQLITE_OK &&
                     bindText(s, 4, item.discard.md5) && bindText(s, 5, item.fileName) &&
                     sqlite3_bind_int64(s, 6, item.entryDate.utcTime()) == SQLITE_OK &&
                     sqlite3_bind_int64(s, 7, item.lastClassificationDate.utcTime()) == SQLITE_OK &&
                     bindText(s, 8, item.discard.originalPath) && bindText(s, 9, item.malwareType) &&
                     bindText(s, 10, item.malwareSubType) && bindText(s, 11, item.malwareId) &&
                     bindText(s, 12, item.detectionId) && bindText(s, 13, item.recommendedAction) &&
                     bindText(s, 14, item.storage) && sqlite3_bind_int(s, 15, item.excluded ? 1 : 0) == SQLITE_OK &&
                     (item.fileAttributes.empty() || bindText(s, 16, item.fileAttributes));
        if (!bound) {
            LOG4CPLUS_ERROR(qLogger(), "Failed to bind value with error: " << sqlite3_errmsg(_db));
        } else {
            const int result = sqlite3_step(s);
            done = result == SQLITE_DONE;
            if (!done)
                LOG4CPLUS_ERROR(qLogger(), "Failed to execute sql request with error: " << sqlite3_errmsg(_db) << result);
        }
    }
    LOG4CPLUS_DEBUG(qLogger(), "addMetadataToDb");
    return done;
}

// Sets the flag on all rows with this path. An UPDATE that matches nothing also finishes with
// SQLITE_DONE, so true means that the statement ran, not that a row was changed.
bool QuarantineManager::excludeItemRow(const std::string& originalPath, int excluded)
{
    std::string error;
    Statement statement = prepareStatement(_db, "UPDATE quarantined_info SET excluded = ? WHERE originalPath = ?;", error);
    if (!statement) {
        LOG4CPLUS_ERROR(qLogger(), BuildFailed << error);
        return false;
    }
    if (sqlite3_bind_int(statement.get(), 1, excluded) != SQLITE_OK) {
        LOG4CPLUS_ERROR(qLogger(), "Failed to bind value with error: " << sqlite3_errmsg(_db));
        return false;
    }
    if (!bindText(statement.get(), 2, originalPath)) {
        LOG4CPLUS_ERROR(qLogger(), "Failed to bind filePath value with error: " << sqlite3_errmsg(_db));
        return false;
    }
    const int result = sqlite3_step(statement.get());
    if (result != SQLITE_DONE) {
        LOG4CPLUS_ERROR(qLogger(), "Failed to execute sql request with error: " << sqlite3_errmsg(_db) << result);
        return false;
    }
    return true;
}

// Removes all rows stored under the path. True is also returned when there were none, which lets
// replaceRowsByPath add a row for a path that had no row before.
bool QuarantineManager::deleteRowsByPath(const std::string& originalPath)
{
    std::string error;
    Statement statement = prepareStatement(_db, "DELETE FROM quarantined_info WHERE originalPath = ?;", error);
    if (!statement) {
        LOG4CPLUS_ERROR(qLogger(), BuildFailed << error);
        return false;
    }
    if (!bindText(statement.get(), 1, originalPath)) {
        LOG4CPLUS_ERROR(qLogger(), "Failed to bind limit value with error: " << sqlite3_errmsg(_db));
        return false;
    }
    return stepChange(_db, statement.get());
}

// Deletes the rows of originalPath and inserts item as one unit: if either step fails, the old
// rows are kept. The path and item.discard.originalPath are separate inputs, so the new row may be
// stored under another path.
bool QuarantineManager::replaceRowsByPath(const std::string& originalPath, const QuarantinedInfoItem& item)
{
    char* error = nullptr;
    // A savepoint also works inside a transaction that is already open, where BEGIN would fail.
    // Outside of one it starts a transaction, which the matching RELEASE commits.
    if (sqlite3_exec(_db, "SAVEPOINT replace_rows;", nullptr, nullptr, &error) != SQLITE_OK) {
        // The message can be null even after a failure, so it is checked before being streamed.
        // SQLite allocates it, so it has to be given back with sqlite3_free, which accepts null.
        LOG4CPLUS_ERROR(qLogger(), "Cannot begin replacing rows: " << (error != nullptr ? error : ""));
        sqlite3_free(error);
        return false;
    }
    bool replaced = deleteRowsByPath(originalPath);
#ifdef HX_TEST_HOOKS
    // The exchange clears the hook as it reads it, so one setting fails one replacement. It is
    // reached only after a successful delete, which makes the rollback below restore rows that
    // were really removed.
    if (replaced && failNextRowReplace.exchange(false)) {
        LOG4CPLUS_ERROR(qLogger(), "Cannot replace rows of " << logSafe(originalPath) << ": test hook");
        replaced = false;
    }
#endif
    replaced = replaced && addMetadataToDb(item);
    // ROLLBACK TO undoes the changes but leaves the savepoint in place, so the RELEASE after it is
    // needed; without it the transaction would stay open after a failed replacement.
    const char* end = replaced ? "RELEASE replace_rows;" : "ROLLBACK TO replace_rows; RELEASE replace_rows;";
    if (sqlite3_exec(_db, end, nullptr, nullptr, &error) != SQLITE_OK) {
        LOG4CPLUS_ERROR(qLogger(), "Cannot end replacing rows: " << (error != nullptr ? error : ""));
        sqlite3_free(error);
        return false;
    }
    return replaced;
}

// Fields that are zero widen the match: with size and crc32 both 0, all rows with this md5 are
// deleted, items and exclusion rows alike.
bool QuarantineManager::deleteRowsByKey(const QuarantinedInfoDiscard& discard)
{
    std::string error;
    Statement statement = prepareStatement(_db, "DELETE FROM quarantined_info WHERE md5 = ?" + keySuffix(discard) + ";", error);
    if (!statement) {
        LOG4CPLUS_ERROR(qLogger(), BuildFailed << error);
        return false;
    }
    return bindKey(_db, statement.get(), discard) && stepChange(_db, statement.get());
}

// Writes each discard as a row of its own, leaving fileName out of the column list so that the row
// can be told from an item. An entry that can't be prepared, bound or stored is logged and the
// loop goes on with the next; the result is true even then, so only the log shows what was left
// out.
bool QuarantineManager::saveToDB(const std::vector<QuarantinedInfoDiscard>& discards)
{
    for (const QuarantinedInfoDiscard& discard : discards) {
        std::string error;
        Statement statement =
            prepareStatement(_db, "INSERT OR REPLACE INTO quarantined_info(flags, size, crc32, md5 ) VALUES(?, ?, ?, ?  );", error);
        if (!statement) {
            LOG4CPLUS_ERROR(qLogger(), BuildFailed << error);
            continue;
        }
        sqlite3_stmt* s = statement.get();
        if (sqlite3_bind_int(s, 1, discard.flags) != SQLITE_OK ||
            sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(discard.size)) != SQLITE_OK ||
            sqlite3_bind_int(s, 3, static_cast<int32_t>(discard.crc32)) != SQLITE_OK || !bindText(s, 4, discard.md5)) {
            LOG4CPLUS_ERROR(qLogger(), "Failed to bind value with error: " << sqlite3_errmsg(_db));
            continue;
        }
        const int result = sqlite3_step(s);
        if (result != SQLITE_DONE)
            LOG4CPLUS_ERROR(qLogger(), "Failed to execute sql request with error: " << sqlite3_errmsg(_db) << result);
    }
    LOG4CPLUS_DEBUG(qLogger(), "Added exclude list to QuarantineDB");
    return true;
}

// Runs the caller's SQL as it stands, with no binds, so a placeholder in it would count as NULL.
// Matching no rows is a success.
bool QuarantineManager::clearMetadata(const std::string& sql)
{
    std::string error;
    Statement statement = prepareStatement(_db, sql, error);
    if (!statement) {
        LOG4CPLUS_ERROR(qLogger(), BuildFailed << error);
        return false;
    }
    return stepChange(_db, statement.get());
}

// Logs the items as tab-separated lines. The order of the values must follow the heading line, and
// a column added to one needs adding to the other. Text columns pass through logSafe, numbers and
// dates don't.
void QuarantineManager::dump()
{
    const std::string rule(66, '=');
    LOG4CPLUS_INFO(qLogger(), "DB dump begin at " << formatDate(Poco::DateTime().utcTime()));
    LOG4CPLUS_INFO(qLogger(), "id\tfileName\tentryDate\tlastClassificationDate\toriginalPath\tmalwareType\t"
                              "malwareSubType\tmalwareId\tdetectionId\trecommendedAction\tstorage\tflags\tsize\tcrc32\t"
                              "md5\texcluded");
    LOG4CPLUS_INFO(qLogger(), rule);
    std::vector<QuarantinedInfoItem> items;
    // Filter 0 asks for rows whatever their excluded value, though getItems still leaves out those
    // without a fileName. The result is kept because items may hold only part of the table after a
    // failure; the closing success line is logged only when the read was complete.
    const bool read = getItems(0, items);
    for (const QuarantinedInfoItem& item : items) {
        LOG4CPLUS_INFO(qLogger(), item.id << '\t' << logSafe(item.fileName) << '\t' << formatDate(item.entryDate.utcTime())
                                          << '\t' << formatDate(item.lastClassificationDate.utcTime()) << '\t'
                                          << logSafe(item.discard.originalPath) << '\t' << logSafe(item.malwareType)
                                          << '\t' << logSafe(item.malwareSubType) << '\t' << logSafe(item.malwareId)
                                          << '\t' << logSafe(item.detectionId) << '\t'
                                          << logSafe(item.recommendedAction) << '\t' << logSafe(item.storage) << '\t'
                                          << item.discard.flags << '\t' << item.discard.size << '\t'
                                          << item.discard.crc32 << '\t' << logSafe(item.discard.md5) << '\t'
                                          << (item.excluded ? 1 : 0));
    }
    LOG4CPLUS_INFO(qLogger(), rule);
    LOG4CPLUS_INFO(qLogger(), "DB dump end at " << formatDate(Poco::DateTime().utcTime()));
    if (read)
        LOG4CPLUS_INFO(qLogger(), "DB dump successfully done");
}

} // namespace Tivor
