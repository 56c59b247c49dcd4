#pragma once

#include "Tivor/UpdateManager/SignatureItem.h"

#include <Poco/Mutex.h>
#include <log4cplus/logger.h>

#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace Tivor {
class SecretStore;
class Storage;
} // namespace Tivor

namespace Tivor::UpdateManager {

// The service's own copy of every engine signature file, one row per file id, in an
// encrypted database that the upgrade tool opens too (with the same key from the secrets
// file). Writes by the other process are waited for, not raced: a busy file is retried.
class InternalUpdateStorage {
public:
    static constexpr const char* FileName = "update_storage.db";
    // Name of the database key in the secrets file.
    static constexpr const char* KeySecretName = "update.db_key";

    // "<dataFolder>/etc/update_storage.db"
    static std::string pathIn(const std::string& dataFolder);

    // storage sets SQLite's threading mode and runs the table statement; the key is read
    // from secrets at each initialize. Both must outlive the store.
    InternalUpdateStorage(Storage& storage, SecretStore& secrets, std::string path);
    ~InternalUpdateStorage();
    InternalUpdateStorage(const InternalUpdateStorage&) = delete;
    InternalUpdateStorage& operator=(const InternalUpdateStorage&) = delete;

    // Opens or creates the database (0600) and seeds an empty table; true when connected.
    bool initialize();
    // False only when closing the connection failed.
    bool uninitialize();

    // Replaces the row of the item's file id; on any failure the old row stays.
    bool push(const SignatureItem& item);
    // The row with its content, or null (no log line) when there is none.
    std::unique_ptr<SignatureItem> get(int fileId);
    std::vector<SignatureMetaData> getCurrentFilesInfo();
    // The row without content; an absent id gives an empty record dated now.
    SignatureMetaData getCurrentFileInfo(int fileId);

    const std::string& path() const { return _path; }

private:
    friend class InternalUpdateStoragePeer;

    bool checkConnected();
    bool _check(const SignatureMetaData& item) const;
    bool _remove(int fileId);
    bool _add(const SignatureItem& item);
    std::unique_ptr<SignatureItem> _get(int fileId, bool withBlob);
    bool execute(const char* sql);
    void closeLocked();

    Storage& _storage;
    SecretStore& _secrets;
    const std::string _path;
    log4cplus::Logger _logger;
    Poco::Mutex _mutex;
    bool _connected = false;
    sqlite3* _db = nullptr;
};

} // namespace Tivor::UpdateManager
