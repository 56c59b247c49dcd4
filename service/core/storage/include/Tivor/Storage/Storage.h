#pragma once

#include <Poco/Mutex.h>

#include <optional>
#include <string>

struct sqlite3;

namespace Tivor {

class SecretStore;

// The service's one helper for SQLCipher-encrypted databases: it switches SQLite to its
// serialized threading mode once per process, opens existing databases and creates new
// ones under the shared database key, and runs table statements. It keeps no connection:
// every handle it returns belongs to the caller.
class Storage {
public:
    // Name of the database key in the secrets file.
    static constexpr const char* KeySecretName = "storage.db_key";

    // The service's helper, keyed from the process's secrets; built by the service's wiring.
    static Storage& instance();

    // A helper whose key is the secrets' entry KeySecretName, read on first use.
    explicit Storage(SecretStore& secrets);
    // A helper with a key of its own, for tools and tests.
    explicit Storage(std::string key);
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    // Sets SQLite's serialized mode once; false only when SQLite refused it (tried again
    // on the next call).
    bool configureSQLite();
    // Opens an existing database read-write, traces its statements at DEBUG and applies
    // the key; null when the file is missing or the key does not open it. Never creates
    // a file. The caller closes the handle with disconnectDb.
    sqlite3* connectDb(std::string& path);
    // Creates (or opens) the database at path, applies the key and runs the statement.
    // A file it creates gets mode 0600.
    bool createEmptyDb(const std::string& path, const std::string& createStatement);
    // Runs the statement on an open handle.
    bool createTableIfNeeded(sqlite3* db, const std::string& statement) const;
    bool disconnectDb(sqlite3* db);

private:
    // Keys the handle and proves the key by reading the schema; false when it does not.
    bool applyKey(sqlite3* db);
    // The key, read from the secrets file on first use; nothing when it cannot be read.
    std::optional<std::string> key();

    Poco::Mutex _mutex;
    bool _configured = false;
    // Guards the key; the secrets are read at most once.
    Poco::FastMutex _keyMutex;
    // Until the key is read from them; null once it is, or for a helper with its own key.
    SecretStore* _secrets;
    std::optional<std::string> _key;
};

} // namespace Tivor
