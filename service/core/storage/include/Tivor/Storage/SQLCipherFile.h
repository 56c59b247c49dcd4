#pragma once

#include <log4cplus/logger.h>

#include <optional>
#include <string>

struct sqlite3;

namespace Tivor::SQLCipherFile {

// What every encrypted database of the service does to its file and its connection, whoever
// holds the key: the file is private to its owner, the key is proven before use, and the
// statements are traced on the owner's logger.

// Creates a missing database file private to its owner (0600) before SQLite opens it; SQLite
// would otherwise create it readable by everyone (its journals copy the file's mode). An
// existing file, or one that cannot be made, is left to the open that follows.
void createPrivateFile(const std::string& path);

// Keys an open handle and proves the key by reading the schema. SQLCipher accepts any key
// and a wrong one only shows at the first read, so false means the key does not open the
// file (or the file is no database). The key is never put into a statement, so a trace
// attached before this never sees it.
bool applyKey(sqlite3* db, const std::string& key);

// Traces every statement the handle runs at DEBUG as "SQLITE3: <statement>" on the logger,
// which must outlive the handle. Bound values are not part of the text.
void traceStatements(sqlite3* db, const log4cplus::Logger& logger);

// Opens the database read-write with a full mutex on the connection, creating it private to
// its owner when missing, traces its statements on the logger (which must outlive the handle)
// and keys it; a busy file is waited for up to 5 s. Null, after "Failed to open data base" or
// "Failed to set secure_key for data base" (ERROR) on the logger, when the file cannot be
// opened or the key (nothing: no key could be read) does not open it.
sqlite3* openKeyed(const std::string& path, const std::optional<std::string>& key, const log4cplus::Logger& logger);

} // namespace Tivor::SQLCipherFile
