#pragma once

#include "Tivor/Base/ErrorType.h"
#include "Tivor/Decisions/ProcessAuditor.h"
#include "Tivor/Decisions/VdTaskProcessorAccess.h"

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>

namespace Tivor {
class Sample;
class TaskManager;
class TechEngine;
} // namespace Tivor

namespace Tivor::Intercept {

// The door through which every intercepted sample enters analysis: it hands each sample to
// the task manager of its kind of work, to the process auditor, or to the advanced-security
// module. A post answers ERR_SUCCESS when the sample now belongs to the receiver, and
// ERR_COMPONENT_FAILED when it was not queued and still belongs to the caller.
//
// No lock: after construction the controller only reads its own fields, and the receivers
// guard their own queues, so the kernel and web threads may post at the same time.
class ActionController {
public:
    // Starts the task managers' workers. A malformed pool configuration throws, after the
    // task managers already made are stopped again. The task managers and the auditor read
    // the configuration, which must outlive the controller. The accessor leads to the
    // advanced-security processor, for the controller and its task managers.
    ActionController(TechEngine& techEngine, Configuration::ConfigurationManager& configuration,
                     VdTaskProcessorAccessor vdProcessor = {});
    ~ActionController();
    ActionController(const ActionController&) = delete;
    ActionController& operator=(const ActionController&) = delete;

    // Routes by the sample's kind, then by its profile.
    ERR_TYPE postSample(Sample* sample);
    // The same, but a held open or execution, or a check after a write, that finds its queue
    // full waits for room until the deadline (see TaskManager::add_task) instead of being
    // refused at once.
    ERR_TYPE postSample(Sample* sample, std::chrono::steady_clock::time_point until, std::stop_token stop);
    // To the advanced-security module, which copies what it needs; on success the sample
    // has been deleted.
    ERR_TYPE postVDSample(Sample* sample);
    ERR_TYPE postURLSample(Sample* sample);
    // Called on a URL worker each time the URL queue lets a task go (see
    // TaskManager::setRoomListener).
    void setURLRoomListener(std::function<void()> listener);
    ERR_TYPE postFileSample(Sample* sample);
    ERR_TYPE postProcessSample(Sample* sample);
    ERR_TYPE postPrefetchSample(Sample* sample);
    // Always taken: the auditor answers the sample itself.
    ERR_TYPE postAuditSample(Sample* sample);

    ProcessAuditor& processAuditor() { return _processAuditor; }

private:
    enum Route { FileRoute = 0, ProcessRoute = 1, UrlRoute = 2, PrefetchRoute = 3 };

    struct Wait {
        std::chrono::steady_clock::time_point until;
        std::stop_token stop;
    };

    ERR_TYPE route(Sample* sample, const std::optional<Wait>& wait);
    ERR_TYPE post(Route route, Sample* sample, const std::optional<Wait>& wait = std::nullopt);
    void stopTaskManagers();

    TechEngine* _techEngine;
    VdTaskProcessorAccessor _vdProcessor;
    std::array<TaskManager*, 4> _taskManagers{};
    ProcessAuditor _processAuditor;
};

} // namespace Tivor::Intercept
