#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace Tivor::Configuration {
class ConfigurationManager;
}

namespace Tivor {
class Sample;
class WorkerPool;
}

namespace Tivor::Verdane {

class AbstractVDDBStorage;
class VerdictCacheAccess;
class XEVEngine;

// Feeds the advanced-security engine with samples: copies what it needs of each sample on
// the caller's thread and reports it from one worker thread of its own.
class VdTaskProcessor {
public:
    // Bits of addTask's flags.
    static constexpr unsigned char FlagSampleToLog = 1;
    static constexpr unsigned char FlagAdvancedEvent = 2;
    // Waiting tasks beyond which samples are refused; the task being run does not count.
    static constexpr size_t MaxQueued = 366;

    struct VDTaskSample;
    class VDTech;

    // Follows "module.vd.enable" and the cached settings' keys of the configuration, which must
    // outlive it.
    VdTaskProcessor(VerdictCacheAccess& cache, Configuration::ConfigurationManager& configuration,
                    std::unique_ptr<XEVEngine> engine, std::unique_ptr<AbstractVDDBStorage> storage);
    virtual ~VdTaskProcessor();
    VdTaskProcessor(const VdTaskProcessor&) = delete;
    VdTaskProcessor& operator=(const VdTaskProcessor&) = delete;

    // Initializes the engine and starts the worker; repeatable.
    void start();
    // Lets the running task end, drops the queued ones and deinitializes the engine.
    void stop();
    bool isStarted();

    // Queues a task made from a copy of the sample's data; false when it cannot.
    virtual bool addTask(const Sample* sample, unsigned char flags, bool cacheHit);

    // Whether the module logs this sample ("module.vd.enable", the sample's kind and the
    // engine-technology predicates it carries).
    static bool isSampleToLog(const Sample* sample);
    // Whether the action performed on the sample is reported ("module.vd.advanced.enabled").
    static bool isVerdaneAdvancedEvent(const Sample* sample);
    // "module.vd.enable"
    static bool isModuleEnabled();

    void onConfigChanged(const std::string& key);
    // Refreshes the process-wide cache of the seven settings the module reads, from the
    // configuration this processor was given.
    void loadConfiguration();

protected:
    // Neither engine nor list nor cache: for stand-ins that override addTask.
    VdTaskProcessor();

private:
    void onConfigChangedEvent(const void* sender, const std::string& key);
    void processTask(const VDTaskSample& sample);

    VerdictCacheAccess* _cache = nullptr;
    Configuration::ConfigurationManager* _configuration = nullptr;
    std::unique_ptr<XEVEngine> _engine;
    std::unique_ptr<WorkerPool> _pool;
    std::unique_ptr<AbstractVDDBStorage> _storage;
    std::mutex _mutex;
};

} // namespace Tivor::Verdane
