#pragma once

namespace Tivor {
class Sample;
}

namespace Tivor::Verdane {

// Feeds the advanced-security engine with samples. Stand-in: queues nothing; its
// statics answer from the configuration.
class VdTaskProcessor {
public:
    // Bits of addTask's flags.
    static constexpr unsigned char FlagSampleToLog = 1;
    static constexpr unsigned char FlagAdvancedEvent = 2;

    VdTaskProcessor();
    virtual ~VdTaskProcessor();
    VdTaskProcessor(const VdTaskProcessor&) = delete;
    VdTaskProcessor& operator=(const VdTaskProcessor&) = delete;

    // Queues a task made from a copy of the sample's data; false when it cannot.
    virtual bool addTask(const Sample* sample, unsigned char flags, bool cacheHit);

    // Whether the module logs this sample ("module.vd.enable", the sample's kind and the
    // engine-technology predicates it carries).
    static bool isSampleToLog(const Sample* sample);
    // Whether the action performed on the sample is reported ("module.vd.advanced.enabled").
    static bool isVerdaneAdvancedEvent(const Sample* sample);
    // "module.vd.enable"
    static bool isModuleEnabled();
};

} // namespace Tivor::Verdane
