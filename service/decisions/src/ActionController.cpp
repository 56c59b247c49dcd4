/*
 * Sorts each intercepted sample by its type, then by its profile, and hands it to one of four task
 * managers, to the advanced-security processor or to the process auditor. Both postSample
 * overloads go through route, which ends in post for the task managers. ERR_SUCCESS means the
 * sample has been taken and may already be deleted, so the caller must not touch it again; after
 * any other result the caller still owns it and has to answer it.
 */
#include "Tivor/Decisions/ActionController.h"

#include "Tivor/Base/LogRepeatLimiter.h"
#include "Tivor/Configuration/ConfigurationManager.h"

#include "Tivor/Sample/Sample.h"
#include "Tivor/Decisions/TaskManager.h"
#include "Tivor/Decisions/VdTaskProcessorAccess.h"
#include "Tivor/Verdane/VdTaskProcessor.h"

#include <utility>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace Tivor::Intercept {

namespace {

log4cplus::Logger& logger()
{
    static log4cplus::Logger instance = log4cplus::Logger::getInstance("action");
    return instance;
}

// The configuration profile each route's task manager runs under, by route index.
constexpr std::array<int, 4> RouteProfiles{2, 1, 0, 5};

// Values of a sample's profile that route selects on; they match entries of RouteProfiles, so a
// change to one side needs the other.
constexpr int ProfileOnExec = 1;
constexpr int ProfileOnAccess = 2;
constexpr int ProfileOnPrefetch = 5;

// The advanced-security module's flags for an intercepted file.
constexpr unsigned char VdInterceptedFlags = 1;

} // namespace

ActionController::ActionController(TechEngine& techEngine, Configuration::ConfigurationManager& configuration,
                                   VdTaskProcessorAccessor vdProcessor)
    : _techEngine(&techEngine), _vdProcessor(std::move(vdProcessor)), _processAuditor(configuration)
{
    for (size_t index = 0; index < _taskManagers.size(); ++index)
        _taskManagers[index] = new TaskManager(RouteProfiles[index], _techEngine, configuration, _vdProcessor);
    try {
        // A task manager that failed to start stays: it refuses every task.
        for (TaskManager* manager : _taskManagers)
            manager->initialize();
    } catch (...) {
        // The destructor will not run: the workers already started must not outlive us.
        stopTaskManagers();
        throw;
    }
}

ActionController::~ActionController()
{
    stopTaskManagers();
}

void ActionController::stopTaskManagers()
{
    // Taken by reference so that the null written below reaches the array, which makes a second
    // call do nothing.
    for (TaskManager*& manager : _taskManagers) {
        if (manager == nullptr)
            continue;
        manager->deinitialize();
        delete manager;
        manager = nullptr;
    }
}

ERR_TYPE ActionController::post(Route route, Sample* sample, const std::optional<Wait>& wait)
{
    TaskManager& manager = *_taskManagers[route];
    // With a wait, a full queue blocks the calling thread until the deadline or a stop request;
    // without one it refuses at once.
    const bool added = wait ? manager.add_task(sample, wait->until, wait->stop) : manager.add_task(sample);
    return added ? ERR_SUCCESS : ERR_COMPONENT_FAILED;
}

ERR_TYPE ActionController::postSample(Sample* sample)
{
    return route(sample, std::nullopt);
}

ERR_TYPE ActionController::postSample(Sample* sample, std::chrono::steady_clock::time_point until,
                                      std::stop_token stop)
{
    return route(sample, Wait{until, std::move(stop)});
}

// The type is tested before the profile, so URL and advanced-security samples ignore both the
// profile and the wait.
ERR_TYPE ActionController::route(Sample* sample, const std::optional<Wait>& wait)
{
    const std::string& type = sample->get(Sample::TYPE);
    if (type == Sample::TypeUrl)
        return post(UrlRoute, sample);
    if (type == Sample::TypeVdFile)
        return postVDSample(sample);
    switch (sample->profile) {
    case ProfileOnExec:
        return post(ProcessRoute, sample, wait);
    case ProfileOnPrefetch:
        // With profile 5, a process sample goes to the auditor and any other type to the prefetch
        // queue.
        if (type == Sample::TypeProcess)
            return postAuditSample(sample);
        return post(PrefetchRoute, sample, wait);
    case ProfileOnAccess:
        return post(FileRoute, sample, wait);
    default:
        // Profile 0 also ends here when the type is not the URL one, since only the type leads to
        // the URL route.
        LOG4CPLUS_ERROR(logger(), "Unreachable code -> got unsupported profile: " << sample->profile);
        return ERR_COMPONENT_FAILED;
    }
}

ERR_TYPE ActionController::postVDSample(Sample* sample)
{
    // Asked anew for each sample, because the accessor may answer null; an empty accessor is
    // tested first, as calling it would throw.
    Verdane::VdTaskProcessor* processor = _vdProcessor ? _vdProcessor() : nullptr;
    if (processor == nullptr) {
        // The processor exists only in a managed product: without one this is every sample's road.
        HX_LOG_INFO_LIMITED(logger(), "Verdane task processor is not available");
        return ERR_COMPONENT_FAILED;
    }
    if (!processor->addTask(sample, VdInterceptedFlags, false))
        return ERR_COMPONENT_FAILED;
    // The module copied what it needs and keeps no reference; nobody else will free it.
    delete sample;
    return ERR_SUCCESS;
}

// Like the other direct posts below, skips the type and profile checks and never waits for room.
ERR_TYPE ActionController::postURLSample(Sample* sample)
{
    return post(UrlRoute, sample);
}

void ActionController::setURLRoomListener(std::function<void()> listener)
{
    _taskManagers[UrlRoute]->setRoomListener(std::move(listener));
}

ERR_TYPE ActionController::postFileSample(Sample* sample)
{
    return post(FileRoute, sample);
}

ERR_TYPE ActionController::postProcessSample(Sample* sample)
{
    return post(ProcessRoute, sample);
}

ERR_TYPE ActionController::postPrefetchSample(Sample* sample)
{
    return post(PrefetchRoute, sample);
}

ERR_TYPE ActionController::postAuditSample(Sample* sample)
{
    // The auditor answers and deletes the sample on every path, so there is no failure to report.
    _processAuditor.audit(sample);
    return ERR_SUCCESS;
}

} // namespace Tivor::Intercept
