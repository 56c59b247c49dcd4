#pragma once
// The front of the verdict cache: the store, its file, and the worker actor
// "ProxyWorkerMain" that does all maintenance (validation, shrinking, periodic saves,
// clearing, unmounts, new signatures, clear and dump requests). Lookups and inserts reach
// the store directly on the analysing threads.

#include "Tivor/QIVCache/QIVCacheTypes.h"

#include <Poco/Mutex.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

typedef struct _zactor_t zactor_t;
typedef struct _zsock_t zsock_t;
typedef struct _zloop_t zloop_t;

namespace Tivor::Configuration {
class ConfigurationManager;
}
namespace Tivor::ServiceAPI {
class MsgArgsQivProxyContent;
}
namespace Tivor::UpdateManager {
class UpdateManager;
}

namespace Tivor {

class AutoDiagnostics;
class QIVCache;
class SecretStore;
struct FS_EventResult;

// Milliseconds per unit of the two period keys ("...period.hours", "...period.minutes").
struct QIVProxyPeriodUnits {
    uint64_t hour = 3600000;
    uint64_t minute = 60000;
};

class QIVProxy {
public:
    using PeriodUnits = QIVProxyPeriodUnits;
    // How long clearCache and dumpCache wait for the worker.
    static constexpr long WorkerAnswerTimeoutMs = 30000;

    // The service's one proxy, built by its composition root.
    static QIVProxy& instance();
    // Starts the messaging library. A process-wide proxy is made after it, so that the worker of
    // a proxy still running at exit is stopped while the library still works.
    static bool startMessaging();

    // A front over given collaborators (tests); they must outlive it. The cache file is
    // <dataFolder>/etc/cache.bin.
    QIVProxy(Configuration::ConfigurationManager& configuration, AutoDiagnostics& diagnostics,
             UpdateManager::UpdateManager& updates, SecretStore& secrets, const std::string& dataFolder,
             PeriodUnits units = PeriodUnits());
    ~QIVProxy();
    QIVProxy(const QIVProxy&) = delete;
    QIVProxy& operator=(const QIVProxy&) = delete;

    void initialize();
    void deinitialize();

    bool insert(const char* path, cache_type_t type, const analysisResult& result);
    bool insert(const char* path, cache_type_t type, metadata& record);
    cache_lookup_t lookup(const char* path, cache_type_t type, metadata* out);

    // The number of records held when asked (0 when inactive, empty, or when the worker does
    // not answer); the worker has emptied the store when it returns a count.
    std::size_t clearCache();
    // Fills output through the worker; leaves it untouched when the cache is inactive or the
    // worker does not answer.
    void dumpCache(ServiceAPI::MsgArgsQivProxyContent* output);

    const std::string& cachePath() const { return _cachePath; }
    QIVCache& cache() { return *_cache; }

private:
    friend class QIVProxyPeer;
    struct Request;

    enum : uint32_t { Enabled = 1, Running = 2 };

    void onConfigChanged(const void* sender, const std::string& key);
    void onFilesystemEvent(const void* sender, const FS_EventResult& event);
    void onSignaturesUpdated(const void* sender, bool& value);
    void subscribe(bool on);
    bool send(const char* command, const std::shared_ptr<Request>& request = nullptr, int64_t number = 0);
    std::shared_ptr<Request> ask(const char* command);
    std::size_t saveFile(bool& saved);
    bool active() const;

    static void workerMain(zsock_t* pipe, void* self);
    static int onManagerEvents(zloop_t* loop, zsock_t* reader, void* self);
    static int onTimerAutoValidation(zloop_t* loop, int timerId, void* self);
    static int onTimerAutoSaver(zloop_t* loop, int timerId, void* self);
    void runWorker(zsock_t* pipe);
    void eventSequenceChanged();
    void eventTimeoutChanged(zloop_t* loop, const std::string& command);
    void eventSignaturesChanged();
    void eventUnmount(int64_t device, bool read);
    void eventClearCache(Request* request);
    void eventDumpCache(Request* request);
    uint64_t validationPeriod() const;
    uint64_t saverPeriod() const;

    Configuration::ConfigurationManager& _configuration;
    AutoDiagnostics& _diagnostics;
    UpdateManager::UpdateManager& _updates;
    SecretStore& _secrets;
    PeriodUnits _units;
    std::string _cachePath;
    std::unique_ptr<QIVCache> _cache;

    Poco::Mutex _mutex;
    zactor_t* _actor = nullptr;
    zsock_t* _pipe = nullptr;
    int _validationTimer = -1;
    int _saverTimer = -1;
    std::atomic<uint32_t> _state{0};
    // Set while the worker's loop runs: commands that wait for an answer go only then.
    std::atomic<bool> _loopAlive{false};
    bool _initialized = false;
    // Test seam: the worker behaves as if its loop could not be made.
    bool _failLoop = false;
};

} // namespace Tivor
