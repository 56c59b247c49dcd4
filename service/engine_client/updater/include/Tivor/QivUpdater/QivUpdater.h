#pragma once

#include "Tivor/UpdateManager/SignatureUpdater.h"

#include <Poco/BasicEvent.h>
#include <Poco/DateTime.h>
#include <Poco/Mutex.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Tivor {

class AutoDiagnostics;

namespace Configuration {
class ConfigurationManager;
}

namespace QIVAPI {
class QIVPool;
class QivapiObject;
} // namespace QIVAPI

namespace UpdateManager {
class UpdateManager;
}

class QivUpdater;

// What a progress subscriber throws to abort the running download.
class QivUpdateAbortException : public std::runtime_error {
public:
    QivUpdateAbortException() : std::runtime_error("signature download aborted") {}
};

// One download's state, handed to the engine's progress callback.
struct UpdateParams {
    QIVAPI::QivapiObject* object = nullptr;
    uint64_t lastDownloaded = 0;
    bool aborted = false;
    bool secondPass = false;
    bool forceFullDownload = false;
    bool result = false;
    // The engine's answer to the download.
    uint32_t code = 0;
    QivUpdater* updater = nullptr;
};

// The engine's signature updates, on the caller's thread: downloads of new signature files
// and the switch to files the update manager has prepared. Each call borrows an engine
// instance from the pool and gives it back.
class QivUpdater : public UpdateManager::SignatureUpdater {
public:
    using Progress = std::pair<uint64_t, uint64_t>; // total size, downloaded so far

    // downloadFolder ("<data>/qivapi/update/") is where the engine downloads and is made
    // (mode 0700) when missing: a folder only root can write, so nobody can plant signature
    // files for the engine to load.
    QivUpdater(UpdateManager::UpdateManager& manager, QIVAPI::QIVPool& pool,
               Configuration::ConfigurationManager& configuration, AutoDiagnostics& diagnostics,
               std::string downloadFolder);
    QivUpdater(const QivUpdater&) = delete;
    QivUpdater& operator=(const QivUpdater&) = delete;

    // Downloads new signatures; updated tells whether a file changed. True also when there
    // was nothing to update.
    bool update(bool& updated, bool forceFullDownload) override;
    bool configureDownload();
    bool upgrade(UpdateParams* params, bool& updated);
    // Switches the engine to the signature files in folder; ids receives the file ids taken.
    bool upgrade(const std::string& folder, std::vector<int>& ids, QIVAPI::QivapiObject* object);
    bool upgrade(const std::string& folder, std::vector<int>& ids) override { return upgrade(folder, ids, nullptr); }
    // 0 to go on, 1 to abort the download.
    static uint32_t downloadProgressCallback(uint32_t total, uint32_t downloaded, void* args);
    bool updateLastUpdatedDatetime() override;
    // From the engine's record in its signature folder, the sibling "sigs/" of the download
    // folder.
    std::vector<UpdateManager::SignatureMetaData> installedFiles() override;
    bool loadInstalled(UpdateManager::SignatureItem& item) override;

    const Poco::DateTime& lastUpdate() const { return _lastUpdate; }

    // Fired during a download, until the engine's downloaded count goes backwards...
    Poco::BasicEvent<Progress> firstPass;
    // ...and from then on, for the engine's second pass.
    Poco::BasicEvent<Progress> secondPass;

private:
    bool downloadFolderIsSafe() const;

    UpdateManager::UpdateManager& _manager;
    Configuration::ConfigurationManager& _configuration;
    AutoDiagnostics& _diagnostics;
    Poco::Mutex _updateMutex;
    Poco::Mutex _switchMutex;
    QIVAPI::QIVPool& _pool;
    const std::string _downloadFolder;
    const std::string _signatureFolder;
    Poco::DateTime _lastUpdate;
};

// Reads the engine's "day/month/year hours:minutes:seconds" date (UTC); false for a text in
// another form or a date before the Gregorian calendar (15 October 1582).
bool qivapiDateToPocoDateTime(const char* text, Poco::DateTime& dateTime);

} // namespace Tivor
