#pragma once

#include "Tivor/AutoDiag/AutoDiagnostics.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/AutoDiag/ModuleStatus.h"
#include "Tivor/QIVAPI/QivapiObject.h"
#include "Tivor/QIVAPI/QivapiObjectPool.h"
#include "Tivor/Sample/QIVTechConfig.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace Tivor {
class Logger;
}

namespace Tivor::QIVAPI {

// Ready-made, configured engine instances, one bounded pool per engine type, in
// two sets so a new generation can be built while borrowers of the old one still
// give their objects back.
class QIVPool {
public:
    // The service's one pool, built by its composition root.
    static QIVPool& instance();

    // A pool over the given collaborators; engineFolder is "<data>/qivapi/". The logger's
    // "qivapi_daemon" level sets the engine's own.
    QIVPool(Configuration::ConfigurationManager& configuration, AutoDiagnostics& diagnostics, const Logger& serviceLogger,
            std::string engineFolder, std::string logFolder);
    ~QIVPool();
    QIVPool(const QIVPool&) = delete;
    QIVPool& operator=(const QIVPool&) = delete;

    bool initialize();
    // keepHandles false: the daemon that owned the idle objects' instances is gone.
    void deinitialize(bool keepHandles);

    // Null when not initialized, for a type outside 0-3, when activation fails, or
    // when the pool is deinitialized while waiting.
    QivapiObject* acquireQIV(QIVType type);
    void releaseQIV(QivapiObject* object, QIVType type);

    bool isInitialized() const { return m_initialized; }
    // Waits at most the limit for the pool to be initialized (again, after an engine restart);
    // true when it is.
    bool waitInitialized(std::chrono::milliseconds limit);

private:
    friend class QIVPoolPeer;
    // Shared: a borrower keeps the pool it waits on alive even when a later
    // generation replaces it.
    using Set = std::array<std::shared_ptr<QivapiObjectPool>, 4>;

    std::shared_ptr<QivapiObjectPool> poolOf(int32_t set, int32_t type) const;
    void clearSet(int32_t set);

    void onConfigChanged(const void* sender, const std::string& key);
    void onConnectionStatusChanged(const void* sender, AutoDiagnostics::CONNECTION_STATUS& status);
    bool statusCallback(ModuleStatus& status);
    void postStatus(bool working, const std::string& message);

    void setEngineLogLevel();
    QivapiObject* acquireQIVImpl(QIVType type, int32_t set, bool followCurrent);
    void releaseQIVImpl(QivapiObject* object, QIVType type, int32_t set);
    bool activateObject(QivapiObject* object, QIVType type);
    bool createClid(QivapiObject* object);
    uint32_t configureClid(QivapiObject* object, QIVType type);
    uint32_t updateRuvelaForObject(QivapiObject* object, QIVType type, int32_t status);
    bool setQIVProxy();
    static Configuration::IConfigurationManager::CONFIG_PROFILE getProfileFromQIVTYPE(int32_t type);
    static bool validType(int32_t type);

    Configuration::ConfigurationManager& m_configuration;
    AutoDiagnostics& m_diagnostics;
    const Logger& m_logger;
    const std::string m_kernelPath;
    const std::string m_logFolder;

    mutable std::mutex m_setsMutex;
    std::array<Set, 2> m_pools;
    std::array<uint64_t, 4> m_poolSizes{};
    std::atomic<int32_t> m_connectionStatus{AutoDiagnostics::OFFLINE};
    std::atomic<bool> m_initialized{false};
    // Set with m_initialized under it, so that a waiter cannot miss the switch.
    std::mutex m_readyMutex;
    std::condition_variable m_ready;
    std::atomic<uint64_t> m_configGeneration{0};
    std::atomic<int64_t> m_sessionID{0};
    std::atomic<int32_t> m_currentSet{1};
};

} // namespace Tivor::QIVAPI
