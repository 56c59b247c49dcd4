#pragma once

#include "Tivor/Decisions/VdTaskProcessorAccess.h"
#include "Tivor/Sample/QIVTechConfig.h"

#include <cstdint>
#include <string>

namespace Tivor {

class ActionDecisionManager;
class Sample;
class TechEngine;

// The order in which one sample is analysed: verdict-cache lookup for files and processes,
// an engine scan when the cache cannot answer, the URL analysis for web requests, the
// decision, logging to the advanced-security module, a second scan after a disinfection,
// and the deletion of the sample. Each step runs one row of a transition table.
//
// The machine also carries the task manager level its next step must run at; its actions
// lower it as the sample advances. An action that fails throws and leaves the state as it
// was; the task manager then answers the sample itself. Stepped by one thread at a time.
class StateMachine {
public:
    enum State : int {
        new_sample,
        cache_looked_up,
        rescan_pending,
        scanned,
        decided,
        done,
    };

    // The one kind of event every step feeds.
    struct Event {};
    using ev_qiv_analyze = Event;
    using ev_vd_log = Event;

    // Bits of the advanced-security logging flags.
    static constexpr uint8_t VdSampleToLog = 1;
    static constexpr uint8_t VdAdvancedEvent = 2;

    // The sample stays the caller's until a step from done deletes it.
    // The accessor is kept by reference: its owner (the task manager) outlives the machine.
    StateMachine(Sample* sample, TechEngine* techEngine, int priority, const VdTaskProcessorAccessor& vdProcessor);
    StateMachine(const StateMachine&) = delete;
    StateMachine& operator=(const StateMachine&) = delete;

    // Runs the first row that matches the current state and returns the new state; no
    // matching row leaves the state as it is.
    int step(const Event& event = Event());
    int getPriority() const { return _priority; }
    int getState() const { return _state; }

private:
    friend class StateMachinePeer;

    void do_cache_lookup(const Event& event);
    void do_analyze_fp(const ev_qiv_analyze& event);
    void do_analyze_url(const Event& event);
    void do_decide(const Event& event);
    void do_verdane_log(const ev_vd_log& event);
    void do_delete_sample(const Event& event);
    void do_nothing(const Event& event);

    void lowerPriority();
    ActionDecisionManager& decisionManager() const;

    int _state = new_sample;
    bool _cacheable = false;
    // The sample still lacks its copy of the settings, made at the first step.
    bool _configPending = false;
    bool _cacheHit = false;
    bool _needsRescan = false;
    uint8_t _vdLogFlags = 0;
    bool _reanalyze = false;
    std::string _filename;
    int _priority;
    Sample* _sample;
    TechEngine* _techEngine;
    const VdTaskProcessorAccessor& _vdProcessor;
};

} // namespace Tivor
