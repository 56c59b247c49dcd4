#pragma once

#include "Tivor/UpdateManager/InternalUpdateStorage.h"
#include "Tivor/UpdateManager/SignatureItem.h"

#include <Poco/ActiveMethod.h>
#include <Poco/BasicEvent.h>
#include <Poco/Mutex.h>
#include <Poco/SingletonHolder.h>
#include <Poco/Timer.h>
#include <Poco/Void.h>
#include <log4cplus/logger.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace Tivor {
class SecretStore;
class Storage;
namespace Configuration {
class ConfigurationManager;
}
} // namespace Tivor

namespace Tivor::UpdateManager {

class SignatureUpdater;

// Keeps the engine's signature files current: automatic updates on a timer and updates on
// request through the engine's signature updater, and signature files (or patches) that a
// client pushes, kept in the update store until the engine has taken them.
//
// The manager is itself the signature-date event: it fires true, on the thread that made
// the change, whenever "update.lastupdate.datetime" changes.
class UpdateManager : public Poco::BasicEvent<bool> {
public:
    struct Settings {
        // The store lives in <dataFolder>/etc/, pending files are laid out in
        // <dataFolder>/tmp/QIV_SIGS/ and patch temporaries go to <dataFolder>/tmp/.
        std::string dataFolder;
        // The patch program, by absolute path; never one from the data folder, which
        // receives downloads.
        std::string bspatch;
        // Unix time in seconds.
        std::function<int64_t()> now;
        // Wait after the timer starts before its first tick; no update runs at start-up.
        long startDelayMs = 5 * 60 * 1000;

        // The installation's: the process's data folder, the packaged patch program, the wall
        // clock and the full start delay.
        static Settings installed();
    };

    static UpdateManager& instance();

    // Every collaborator must outlive the manager.
    UpdateManager(Configuration::ConfigurationManager& configuration, Storage& storage, SecretStore& secrets,
                  Settings settings);
    // The upgrade tool's manager: no configuration observer, no updater, no timer;
    // initialize only opens the store.
    static std::unique_ptr<UpdateManager> storeOnly(Storage& storage, SecretStore& secrets,
                                                    const std::string& dataFolder);
    ~UpdateManager();
    UpdateManager(const UpdateManager&) = delete;
    UpdateManager& operator=(const UpdateManager&) = delete;

    // False when the store cannot be opened.
    bool initialize();
    void uninitialize();

    // The engine's updater; null removes it (waiting for work that uses it).
    void setUpdater(SignatureUpdater* updater);

    // An update on request, on a thread of Poco's default pool.
    Poco::ActiveMethod<Poco::Void, bool, UpdateManager> updateNow;
    Poco::Void updateNowImpl(const bool& force);

    std::vector<SignatureMetaData> getCurrentFilesInfo();
    // Checks and reads the pushed files (changing the items in place) and hands the accepted
    // ones to the engine; false when none was accepted or the engine took none.
    bool updateSFs(std::vector<SignatureItem>& items);
    // Marks every stored file pending; the next application hands them all to the engine.
    bool setSigsPending();

    // Posts an NtfUpdate on the process-wide notification centre: the phase (0 searching, 1
    // download started, 2 running, 3 finished, 4 available, 5 no engine) and its result.
    // Within one update each phase is posted once: a repeat is dropped.
    void postUpdateNotification(const int phase, bool result);
    // Why an update failed, as the screens tell it.
    enum class Failure { Other, NoSource, Refused, NoSpace };
    // The end of a failed update (phase 3, false) with its reason.
    void postUpdateFailure(Failure failure);

    static constexpr int SubtypeMask = 0xFFF;

    // One update on this thread, from its start to its end: within it each phase is posted
    // once, and a change of the signature date posts no end of its own (the run posts its
    // end). A scope opened inside another is part of it.
    class RunScope {
    public:
        RunScope();
        ~RunScope();
        RunScope(const RunScope&) = delete;
        RunScope& operator=(const RunScope&) = delete;

    private:
        friend class UpdateManager;
        const bool _outer;
        bool _posted[6] = {};
    };

private:
    friend class UpdateManagerPeer;
    UpdateManager(Configuration::ConfigurationManager* configuration, Storage& storage, SecretStore& secrets,
                  Settings settings);

    void onConfigChanged(const void* sender, const std::string& key);
    void _startTimer();
    void _stopTimer();
    void _onTimer(Poco::Timer& timer);
    void stopTicks();
    void restartTicks(Poco::Timer& timer, long milliseconds);
    bool _apply(const std::vector<SignatureItem>& items);
    // After a download: the store's rows follow the files the engine has in force.
    void recordInstalled(SignatureUpdater& updater);
    bool __store(const SignatureItem& item);
    bool __patch(const SignatureItem& item);
    bool __replace();
    void postUpdateEvent(bool failed);
    bool autoUpdateEnabled() const;
    std::string tempFolder() const;

    Configuration::ConfigurationManager* _configuration;
    const Settings _settings;
    log4cplus::Logger _logger;
    bool _initialized = false;
    InternalUpdateStorage _storage;
    // Guards the updater pointer: readers run updates and switches, a writer replaces it.
    std::shared_mutex _updaterMutex;
    SignatureUpdater* _updater = nullptr;
    Poco::Mutex _mutex;
    // Start and stop of the timer; never taken by a tick, so a stop may wait for a tick.
    std::mutex _timerMutex;
    Poco::Timer _timer;
    bool _timerStarted = false;
    std::mutex _restartMutex;
    bool _stopping = false;
    // Two applications share one folder for the engine.
    std::mutex _applyMutex;
};

// True for a name that writes exactly one file in a folder: one path component, not "."
// or "..", and no control characters.
bool isPlainFileName(const std::string& name);

} // namespace Tivor::UpdateManager
