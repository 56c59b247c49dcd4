#pragma once

#include <Poco/BasicEvent.h>
#include <Poco/SingletonHolder.h>

#include <mutex>
#include <string>

namespace Tivor::Configuration {
class ConfigurationManager;
}

namespace Tivor::UpdateManager {

// Signature updates and their timer. Stand-in, except for its own event: it fires true, on
// the thread that made the change, whenever "update.lastupdate.datetime" (the date of the
// newest signature file) changes while the manager is initialized.
class UpdateManager : public Poco::BasicEvent<bool> {
public:
    static UpdateManager& instance();

    // A manager over another configuration, for tests; it must outlive the manager.
    explicit UpdateManager(Configuration::ConfigurationManager& configuration);
    ~UpdateManager();
    UpdateManager(const UpdateManager&) = delete;
    UpdateManager& operator=(const UpdateManager&) = delete;

    bool initialize();
    void uninitialize();

    // Posts an NtfUpdate on the process-wide notification centre: the phase (0 searching, 1
    // download started, 2 running, 3 finished, 4 available, 5 no engine) and its result.
    void postUpdateNotification(const int phase, bool result);

private:
    friend class Poco::SingletonHolder<UpdateManager>;
    UpdateManager();

    void onConfigChanged(const void* sender, const std::string& key);

    Configuration::ConfigurationManager& _configuration;
    std::mutex _mutex;
    bool _subscribed = false;
};

} // namespace Tivor::UpdateManager
