#pragma once

#include <Poco/DigestEngine.h>
#include <Poco/Mutex.h>
#include <Poco/Net/Context.h>
#include <Poco/Timer.h>
#include <log4cplus/logger.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace Tivor::Configuration {
class ConfigurationManager;
}

namespace Tivor::Upgrade {

// Keeps the maker's product-upgrade script on the disk, verified against the publisher's key,
// and runs it: on a periodic timer and on request. Only a script whose signature verifies
// is ever started, from a folder only root can write.
class UpgradeManager {
public:
    struct Settings {
        // Downloads go to <dataFolder>/downloads/.
        std::string dataFolder;
        // Unix time in seconds.
        std::function<int64_t()> now;
        // A verifying TLS client context for each HTTPS download.
        std::function<Poco::Net::Context::Ptr()> tlsContext;
    };

    // Every collaborator must outlive the manager.
    UpgradeManager(Configuration::ConfigurationManager& configuration, Settings settings);
    ~UpgradeManager();
    UpgradeManager(const UpgradeManager&) = delete;
    UpgradeManager& operator=(const UpgradeManager&) = delete;

    bool initialize();
    void uninitialize();

    // True when a verified script is on the disk (downloaded again when the stored one does
    // not verify against the published signature).
    bool doUpgradeEngineCheck() const;
    // True when the verified script ran and exited with status 0.
    bool doUpgrade() const;

    static constexpr const char* SignatureSuffix = ".scv1";
    static constexpr const char* DownloadFolderName = "downloads";
    static constexpr const char* DefaultScriptName = "upgrade";

private:
    friend class UpgradeManagerPeer;

    void onConfigChanged(const void* sender, const std::string& key);
    void _startTimer();
    void _stopTimer();
    void _onTimer(Poco::Timer& timer);
    void _checkAndRunPeriodicTask(const std::string& periodKey, const std::string& lastKey, const std::string& name,
                                  bool (UpgradeManager::*task)() const) const;
    std::string _getUpgradeScriptSavePath() const;
    std::string _getDownloadFolder() const;
    bool _downloadFile(const std::string& url, const std::string& path) const;
    bool downloadFolderIsSafe() const;
    Poco::DigestEngine::Digest _readSignature(const std::string& path) const;
    bool _verifyUpgradeScript(const std::string& path, const Poco::DigestEngine::Digest& signature) const;
    void _cleanFiles() const;
    bool engineCheck() const;
    bool upgrade() const;

    Configuration::ConfigurationManager& _configuration;
    const Settings _settings;
    log4cplus::Logger _logger;
    bool _initialized = false;
    int64_t _startTime = 0;
    Poco::Mutex _mutex;
    // Start and stop of the timer; never taken by a tick.
    std::mutex _timerMutex;
    Poco::Timer _timer;
    bool _timerStarted = false;
    // A task on request waits for the same task running on the timer.
    mutable std::mutex _checkMutex;
    mutable std::mutex _upgradeMutex;
};

} // namespace Tivor::Upgrade
