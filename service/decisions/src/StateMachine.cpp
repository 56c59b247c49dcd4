#include "Tivor/Decisions/StateMachine.h"

#include "Tivor/Base/LogRepeatLimiter.h"
#include "TaskManagerLog.h"
#include "Tivor/Decisions/ActionDecisionManager.h"
#include "Tivor/Sample/CacheTech.h"
#include "Tivor/Base/LogText.h"
#include "Tivor/Sample/Sample.h"
#include "Tivor/Intercept/SampleEvents.h"
#include "Tivor/TechEngine/TechEngine.h"
#include "Tivor/Decisions/VdTaskProcessorAccess.h"
#include "Tivor/Verdane/VdTaskProcessor.h"

#include <memory>
#include <new>
#include <stdexcept>

namespace Tivor {

namespace {

constexpr int ProfileOnExec = 1;
constexpr int ProfileOnAccess = 2;
constexpr int ProfileOnPrefetch = 5;

constexpr PerformedAction Disinfected = 1;

} // namespace

StateMachine::StateMachine(Sample* sample, TechEngine* techEngine, int priority,
                           const VdTaskProcessorAccessor& vdProcessor)
    : _filename(sample->get(Sample::FILENAME)),
      _priority(priority),
      _sample(sample),
      _techEngine(techEngine),
      _vdProcessor(vdProcessor)
{
    _cacheable =
        sample->profile == ProfileOnExec || sample->profile == ProfileOnAccess || sample->profile == ProfileOnPrefetch;
    // The sample's own copy is the one the technologies read: one copy of the settings per
    // sample, not one for the machine beside it. It is made at the first step, on the task's
    // worker: the machine is made on the thread that reads every intercepted event, one after
    // another.
    _configPending = _cacheable && _techEngine != nullptr;
}

int StateMachine::step(const Event& event)
{
    if (_configPending) {
        _configPending = false;
        _sample->setQIVConfig(_techEngine->getQIVTechConfig(TechEngine::getQIVType(_sample)));
    }
    using Action = void (StateMachine::*)(const Event&);
    struct Row {
        State from;
        bool (*guard)(const StateMachine&);
        Action action;
        State to;
    };
    static constexpr auto always = [](const StateMachine&) { return true; };
    static const Row rows[] = {
        {new_sample, [](const StateMachine& m) { return m._cacheable; }, &StateMachine::do_cache_lookup,
         cache_looked_up},
        {new_sample, always, &StateMachine::do_analyze_url, done},
        {cache_looked_up, [](const StateMachine& m) { return m._needsRescan; }, &StateMachine::do_decide,
         rescan_pending},
        {cache_looked_up, [](const StateMachine& m) { return m._cacheHit; }, &StateMachine::do_decide, decided},
        {cache_looked_up, always, &StateMachine::do_analyze_fp, scanned},
        {scanned, always, &StateMachine::do_decide, decided},
        {rescan_pending, always, &StateMachine::do_analyze_fp, scanned},
        {decided, [](const StateMachine& m) { return m._vdLogFlags != 0; }, &StateMachine::do_verdane_log, decided},
        {decided, [](const StateMachine& m) { return m._reanalyze; }, &StateMachine::do_analyze_fp, done},
        {done, always, &StateMachine::do_delete_sample, done},
        {decided, always, &StateMachine::do_nothing, done},
    };
    for (const Row& row : rows) {
        if (row.from != _state || !row.guard(*this))
            continue;
        (this->*row.action)(event);
        _state = row.to;
        break;
    }
    return _state;
}

void StateMachine::lowerPriority()
{
    if (_priority > 0)
        --_priority;
}

void StateMachine::do_cache_lookup(const Event&)
{
    const std::unique_ptr<CacheTech> tech(
        _techEngine != nullptr ? _techEngine->technologies().createQIVCacheTech(_sample) : nullptr);
    if (tech == nullptr)
        throw std::runtime_error("Failed to create QIVCacheTech");
    _cacheHit = tech->analyze();
    _needsRescan = tech->isExpired() || tech->isUnknown();
    if (Verdane::VdTaskProcessor::isSampleToLog(_sample))
        _vdLogFlags |= VdSampleToLog;
    if (_cacheHit || _needsRescan)
        lowerPriority();
    else
        _priority = 0;
    tech->updateStatCounter();
}

void StateMachine::do_analyze_fp(const ev_qiv_analyze&)
{
    const std::unique_ptr<Tech> tech(
        _techEngine != nullptr ? _techEngine->technologies().createQIVTech(_sample, _sample->_qivConfig) : nullptr);
    if (tech == nullptr)
        throw std::runtime_error("Failed to create qivtech");
    if (_reanalyze)
        LOG4CPLUS_INFO(tmLogger(), "Reanalyzing disinfected sample: " << logSafe(_filename));
    // None of these answers may be kept by the kernel side: nothing was learnt about the file.
    if (!tech->analyze()) {
        switch (tech->failure()) {
        case TechFailure::none:
        case TechFailure::skipped:
            _sample->allow(0);
            break;
        case TechFailure::unreadable:
            // The opener can make a file unreadable to the engine (a path only its own mount
            // namespace resolves, a file swapped while read): letting it through would be a way
            // around the analysis.
        {
            const char* reason = tech->failureReason();
            LOG4CPLUS_ERROR(tmLogger(), "Analysis has failed, the file could not be read"
                                            << (reason != nullptr ? std::string(" (") + reason + ")" : std::string())
                                            << ": " << logSafe(_filename));
            _sample->deny(0);
            postUnanalysed(*_sample, reason != nullptr ? std::string("denied without analysis (") + reason + ")"
                                                       : std::string("denied without analysis"));
            break;
        }
        case TechFailure::unavailable:
            LOG4CPLUS_ERROR(tmLogger(), "Analysis has failed. Executing default action");
            _sample->allow(0);
            postUnanalysed(*_sample, "allowed without analysis");
            break;
        }
    }
    tech->updateStatCounter();
    _priority = 0;
}

void StateMachine::do_analyze_url(const Event&)
{
    const std::unique_ptr<Tech> tech(
        _techEngine != nullptr ? _techEngine->technologies().createURLTech(_sample) : nullptr);
    if (tech == nullptr)
        throw std::runtime_error("Failed to create urltech");
    if (!tech->analyze())
        throw std::runtime_error("Analysis has failed. Executing default action");
    decisionManager().processSample(_sample);
    tech->updateStatCounter();
}

void StateMachine::do_decide(const Event&)
{
    _reanalyze = decisionManager().processSample(_sample) == Disinfected;
    if (Verdane::VdTaskProcessor::isVerdaneAdvancedEvent(_sample))
        _vdLogFlags |= VdAdvancedEvent;
    lowerPriority();
}

void StateMachine::do_verdane_log(const ev_vd_log&)
{
    if (Verdane::VdTaskProcessor* processor = _vdProcessor ? _vdProcessor() : nullptr)
        processor->addTask(_sample, _vdLogFlags, _cacheHit);
    else
        // The processor exists only in a managed product: without one this is every sample's road.
        HX_LOG_INFO_LIMITED(tmLogger(), "Verdane task processor is not available");
    _vdLogFlags = 0;
    lowerPriority();
}

void StateMachine::do_delete_sample(const Event&)
{
    delete _sample;
    _sample = nullptr;
}

void StateMachine::do_nothing(const Event&) {}

ActionDecisionManager& StateMachine::decisionManager() const
{
    ActionDecisionManager* manager = _techEngine != nullptr ? _techEngine->getActionDecisionManager() : nullptr;
    // Without a decision nobody would answer the sample; the task manager answers it instead.
    if (manager == nullptr)
        throw std::runtime_error("Action decision manager is not available");
    return *manager;
}

} // namespace Tivor
