#pragma once

#include "Tivor/CacheTech.h"
#include "Tivor/Sample.h"
#include "Tivor/TechEngine.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Tivor::Testing {

// What a fake technology does for one item (a sample's FILENAME, or URL for web requests).
struct TechOutcome {
    // What analyze returns.
    bool analyzed = true;
    // Properties written into the sample by analyze.
    std::map<Sample::SampleKey, std::string> writes;
    // Run inside analyze, after the writes: a test's hook into the middle of a scan.
    std::function<void(Sample&)> during;
    // For the cache lookup.
    bool expired = false;
    bool unknown = false;
};

// Makes fake engine, cache and URL technologies that follow a per-item script and record
// each call as "<kind> <item> <thread name>" (kind: engine, cache, url). An item without a
// script: the engine and the URL analysis answer true and write nothing, the cache misses.
// Install it with TechEngine::setTechnologyFactory.
class FakeTechFactory : public ITechFactory {
public:
    Tech* createQIVTech(Sample* sample, QIVTechConfig* config) override;
    Tech* createURLTech(Sample* sample) override;
    CacheTech* createQIVCacheTech(Sample* sample) override;

    void script(const std::string& kind, const std::string& item, TechOutcome outcome);
    std::vector<std::string> calls() const;
    // The settings the last engine technology was made with.
    QIVTechConfig lastEngineConfig() const;

    // Called by the fakes.
    TechOutcome outcome(const std::string& kind, const Sample& sample);

private:
    mutable std::mutex _mutex;
    std::map<std::string, TechOutcome> _scripts;
    std::vector<std::string> _calls;
    QIVTechConfig _lastEngineConfig;
};

} // namespace Tivor::Testing
