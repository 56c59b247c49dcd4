/*
 * Compiles SQL text into a Statement that owns the result, with failures handed back as text.
 */
#include "Tivor/Storage/Statement.h"

namespace Tivor {

Statement prepareStatement(sqlite3* db, const std::string& sql, std::string& error)
{
    if (db == nullptr) {
        error = "database is not open";
        return nullptr;
    }
    sqlite3_stmt* statement = nullptr;
    // The length counts the terminating zero, which spares SQLite a copy of the text.
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size() + 1), &statement, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        sqlite3_finalize(statement);
        return nullptr;
    }
    return Statement(statement);
}

} // namespace Tivor
