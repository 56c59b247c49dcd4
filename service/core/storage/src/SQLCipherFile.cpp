/*
 * Takes a SQLCipher database from a path to a usable connection: the file is made private, opened,
 * traced, keyed and given a busy timeout, in that order. openKeyed runs the whole sequence and
 * closes the handle itself when a step fails; the other functions offer single steps to callers
 * that open their own handle.
 */
#include "Tivor/Storage/SQLCipherFile.h"

#include <log4cplus/loggingmacros.h>

#include <sqlcipher/sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tivor::SQLCipherFile {

namespace {

int traceStatement(unsigned type, void* context, void* /*statement*/, void* sql)
{
    const auto* logger = static_cast<const log4cplus::Logger*>(context);
    if (type == SQLITE_TRACE_STMT && sql != nullptr)
        LOG4CPLUS_DEBUG(*logger, "SQLITE3: " << static_cast<const char*>(sql));
    return 0;
}

} // namespace

void createPrivateFile(const std::string& path)
{
    // O_EXCL fails on anything already there, a symbolic link included, so the fchmod below only
    // touches a file made by this call.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // The umask may have taken bits away, never added any; fchmod states the mode whole.
        ::fchmod(fd, 0600);
        ::close(fd);
    }
}

bool applyKey(sqlite3* db, const std::string& key)
{
    if (sqlite3_key(db, key.data(), static_cast<int>(key.size())) != SQLITE_OK)
        return false;
    // A new, empty file has no page to decrypt, so there the read succeeds under whatever key was
    // given.
    return sqlite3_exec(db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr) == SQLITE_OK;
}

void traceStatements(sqlite3* db, const log4cplus::Logger& logger)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, traceStatement, const_cast<log4cplus::Logger*>(&logger));
}

sqlite3* openKeyed(const std::string& path, const std::optional<std::string>& key, const log4cplus::Logger& logger)
{
    createPrivateFile(path);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        LOG4CPLUS_ERROR(logger, "Failed to open data base");
        // SQLite usually hands out a handle even when the open fails, and it must be closed;
        // closing null does nothing.
        sqlite3_close_v2(db);
        return nullptr;
    }
    traceStatements(db, logger);
    if (!key || !applyKey(db, *key)) {
        LOG4CPLUS_ERROR(logger, "Failed to set secure_key for data base");
        sqlite3_close_v2(db);
        return nullptr;
    }
    // Another process on the same file (a tool) waits its turn instead of failing at once.
    sqlite3_busy_timeout(db, 5000);
    return db;
}

} // namespace Tivor::SQLCipherFile
