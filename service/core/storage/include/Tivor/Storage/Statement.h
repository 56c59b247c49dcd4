#pragma once

#include <sqlcipher/sqlite3.h>

#include <memory>
#include <string>

namespace Tivor {

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
// A prepared statement, finalized when it goes.
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Prepares the statement on an open handle; null with the database's message in error. A
// closed connection (null handle) never reaches SQLite: its message is "database is not open".
Statement prepareStatement(sqlite3* db, const std::string& sql, std::string& error);

} // namespace Tivor
