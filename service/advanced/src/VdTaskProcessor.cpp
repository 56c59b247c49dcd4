/*
 * Takes samples from the calling threads, copies them into a bounded queue and processes them on a
 * worker pool, using the engine, the verdict cache and the stored digests. start and stop create
 * and remove the pool and bring the engine up and down with it; a change of the enable key calls
 * the same two. Configuration changes also refresh the shared VdSettings, from which the static
 * filters decide whether a sample is worth logging. _mutex guards the pool and its life cycle, but
 * not the processing itself.
 */
#include "Tivor/Verdane/VdTaskProcessor.h"

#include "VdSettings.h"

#include "Tivor/Base/AppDataPath.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Intercept/WorkerPool.h"
#include "Tivor/Sample/Sample.h"
#include "Tivor/Verdane/VDDBStorage.h"
#include "Tivor/Verdane/VDTech.h"
#include "Tivor/Verdane/XEVEngine.h"

#include <Poco/Delegate.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <exception>
#include <string>

namespace Tivor::Verdane {

namespace {

log4cplus::Logger& vdLogger()
{
    static log4cplus::Logger instance = log4cplus::Logger::getInstance("vd_tech");
    return instance;
}

// Compared with the result of VDTaskSample::getEventKind; a kind without a constant here, such as
// 1, falls to the default of isSampleToLog and is not logged.
constexpr int EventKindProcess = 0;
constexpr int EventKindPrefetch = 2;
constexpr int EventKindAccess = 3;

// Lies below the "xev/" folder that XEVEngine passes to the library as option 2, so the two paths
// have to change together.
std::string spoolFolder()
{
    return AppDataPath::GetAppDataPath().toString() + "xev/spool/";
}

} // namespace

// Only a processor made this way can lack a cache and a configuration, since the other constructor
// takes references. The null checks on both pointers exist for it.
VdTaskProcessor::VdTaskProcessor() = default;

VdTaskProcessor::VdTaskProcessor(VerdictCacheAccess& cache, Configuration::ConfigurationManager& configuration,
                                 std::unique_ptr<XEVEngine> engine, std::unique_ptr<AbstractVDDBStorage> storage)
    : _cache(&cache), _configuration(&configuration), _engine(std::move(engine)), _storage(std::move(storage))
{
    // Loads before subscribing, so the shared settings are current as soon as the processor
    // exists. Nothing runs yet: the pool appears only with start.
    loadConfiguration();
    _configuration->configChanged += Poco::delegate(this, &VdTaskProcessor::onConfigChangedEvent);
}

VdTaskProcessor::~VdTaskProcessor()
{
    // The order matters. Unsubscribing first keeps a configuration change from calling start
    // during destruction, and the pool has to stop before the engine and the storage go, because
    // queued tasks use both through plain pointers.
    if (_configuration != nullptr)
        _configuration->configChanged -= Poco::delegate(this, &VdTaskProcessor::onConfigChangedEvent);
    if (_cache != nullptr)
        stop();
    _engine.reset();
    _storage.reset();
}

void VdTaskProcessor::start()
{
    std::lock_guard lock(_mutex);
    LOG4CPLUS_INFO(vdLogger(), "Starting verdane task processor.");
    // The processor runs also while the engine cannot start: its samples are then skipped.
    if (_engine)
        _engine->initialize();
    // A second start keeps the existing pool and the tasks waiting in it. The engine comes first,
    // so a task added after this call meets it in its final state.
    if (!_pool)
        _pool = std::make_unique<WorkerPool>(1);
    LOG4CPLUS_INFO(vdLogger(), "Started verdane task processor.");
}

void VdTaskProcessor::stop()
{
    std::lock_guard lock(_mutex);
    LOG4CPLUS_INFO(vdLogger(), "Stopping verdane task processor.");
    // Tasks use the engine, so the pool ends before the engine is released. processTask must not
    // lock _mutex, which is held here: a stop that waits for a running task would then never
    // return.
    if (_pool) {
        _pool->stop();
        _pool.reset();
    }
    if (_engine && _engine->isInitialized())
        _engine->deinitialize();
    LOG4CPLUS_INFO(vdLogger(), "Stopped verdane task processor.");
}

bool VdTaskProcessor::isStarted()
{
    std::lock_guard lock(_mutex);
    return _pool != nullptr;
}

// Returns true only if the sample was queued. The lock is held from the checks to enqueue, so stop
// cannot remove the pool in between.
bool VdTaskProcessor::addTask(const Sample* sample, unsigned char flags, bool cacheHit)
{
    std::lock_guard lock(_mutex);
    if (!_pool || sample == nullptr) {
        LOG4CPLUS_ERROR(vdLogger(), "Verdane task processor is not initialized.");
        return false;
    }
    if (!_storage) {
        LOG4CPLUS_ERROR(vdLogger(), "Verdane digest list is not available");
        return false;
    }
    // The limit itself is already refused: with MaxQueued tasks waiting, the next one is dropped
    // and logged instead of blocking the caller.
    if (const size_t waiting = _pool->waiting(); waiting >= MaxQueued) {
        LOG4CPLUS_ERROR(vdLogger(), "Verdane task processor can not add a new task, reached max queue size. Current("
                                        << waiting << ") limit:(" << MaxQueued << ")");
        return false;
    }
    AbstractVDDBStorage* storage = _storage.get();
    // The worker runs after this call has returned, when the caller's sample may be gone, so the
    // task owns its own copy. The lookup captures the bare storage pointer, which stays valid
    // because the destructor stops the pool before it resets the storage.
    VDTaskSample copy(sample, cacheHit, flags, [storage](const std::string& hash) { return storage->containsHash(hash); });
    _pool->enqueue([this, copy = std::move(copy)] { processTask(copy); });
    return true;
}

void VdTaskProcessor::processTask(const VDTaskSample& sample)
{
    // The engine may be null or not initialised here, whereas the storage exists, since addTask
    // refuses samples without one.
    VDTech tech(&sample, _engine.get(), *_cache, spoolFolder());
    if (!tech.processTask())
        LOG4CPLUS_ERROR(vdLogger(), "Verdane sample processing failed");
    // The digest is remembered for this status alone; the lookup given to later samples by addTask
    // then finds it.
    if (tech.sendStatus() == 11)
        _storage->addHash(tech.fileMd5());
}

void VdTaskProcessor::onConfigChangedEvent(const void* /*sender*/, const std::string& key)
{
    onConfigChanged(key);
}

void VdTaskProcessor::onConfigChanged(const std::string& key)
{
    // The store calls this while a value is being changed, so a failure is logged here and does
    // not reach the code that made the change.
    try {
        // A stand-in follows no configuration.
        if (key == Configuration::module_vd_enable && _configuration != nullptr) {
            if (_configuration->getBool(Configuration::IConfigurationManager::PROFILE_DEFAULT, key, false))
                start();
            else
                stop();
        }
        if (VdSettings::isCachedKey(key))
            loadConfiguration();
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(vdLogger(), "Verdane configuration change failed: " << e.what());
    }
}

void VdTaskProcessor::loadConfiguration()
{
    if (_configuration != nullptr)
        VdSettings::instance().load(*_configuration);
}

bool VdTaskProcessor::isModuleEnabled()
{
    return VdSettings::instance().moduleEnabled;
}

bool VdTaskProcessor::isSampleToLog(const Sample* sample)
{
    if (sample == nullptr || !isModuleEnabled())
        return false;
    const QIVTechConfig* config = sample->_qivConfig;
    // Also protects the caller from a null config: the access case evaluates it first and touches
    // config only when it returned true. An unset predicate counts as not listed.
    const auto inFileIdList = [&]() {
        return config != nullptr && config->isInFileIdList && config->isInFileIdList(sample->get(Sample::FILE_ID));
    };
    switch (VDTaskSample::getEventKind(sample)) {
    case EventKindProcess:
        return true;
    // Needs both lists, while a prefetch needs only the file id. With id "1" listed and only
    // ".exe" accepted, "/a.txt" is refused as an access but logged as a prefetch.
    case EventKindAccess:
        return inFileIdList() && config->isInExtensionsList &&
               config->isInExtensionsList(sample->get(Sample::FILENAME));
    case EventKindPrefetch:
        return inFileIdList();
    default:
        return false;
    }
}

bool VdTaskProcessor::isVerdaneAdvancedEvent(const Sample* sample)
{
    if (sample == nullptr || !VdSettings::instance().advancedEnabled)
        return false;
    bool result = false;
    try {
        // The whole text must be the number: a reading that stops at the digits would count
        // "3x" as a quarantine.
        const std::string& text = sample->get(Sample::PERFORMED_ACTION);
        size_t used = 0;
        // Throws for text without a leading number and for one beyond int; both end as false
        // below. For "5" one character is used out of one and the range holds, so the result is
        // true; "6" is read whole but lies outside 1 to 5.
        const int action = std::stoi(text, &used);
        result = used == text.size() && action >= 1 && action <= 5;
    } catch (const std::exception&) {
        result = false;
    }
    LOG4CPLUS_TRACE(vdLogger(), "Is Verdane advanced event: " << result);
    return result;
}

} // namespace Tivor::Verdane
