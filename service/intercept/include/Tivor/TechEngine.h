#pragma once

#include "Tivor/QIVTechConfig.h"

namespace Tivor {

class ActionDecisionManager;
class CacheTech;
class Sample;
class Tech;

// Makes the technologies of one sample. The engine's own classes are the default; tests
// and benchmarks put fakes in their place.
class ITechFactory {
public:
    virtual ~ITechFactory() = default;
    virtual Tech* createQIVTech(Sample* sample, QIVTechConfig* config) = 0;
    virtual Tech* createURLTech(Sample* sample) = 0;
    virtual CacheTech* createQIVCacheTech(Sample* sample) = 0;
};

// Chooses the technologies a sample runs through. Stand-in: keeps its decision manager,
// gives every engine type settings with no detection and lists that hold nothing.
class TechEngine {
public:
    // The decision manager may be null.
    explicit TechEngine(ActionDecisionManager* decisionManager);
    ~TechEngine();
    TechEngine(const TechEngine&) = delete;
    TechEngine& operator=(const TechEngine&) = delete;

    // The engine type that analyses the sample, by its profile.
    static QIVAPI::QIVType getQIVType(const Sample* sample);
    QIVTechConfig getQIVTechConfig(QIVAPI::QIVType type) const;
    ActionDecisionManager* getActionDecisionManager() const { return _decisionManager; }

    // New technologies for a sample (null when they cannot be allocated); the caller
    // deletes them.
    static Tech* createQIVTech(Sample* sample, QIVTechConfig* config);
    static Tech* createURLTech(Sample* sample);
    static CacheTech* createQIVCacheTech(Sample* sample);

    // The one process-wide seam for fakes: null restores the built-in classes. The factory
    // must outlive every sample analysed while it is set.
    static void setTechnologyFactory(ITechFactory* factory);

private:
    ActionDecisionManager* _decisionManager;
};

} // namespace Tivor
