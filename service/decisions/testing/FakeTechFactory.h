#pragma once

#include "Latch.h"
#include "Tivor/Sample/CacheTech.h"
#include "Tivor/Sample/Sample.h"
#include "Tivor/TechEngine/TechEngine.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tivor::Testing {

// What a fake technology does for one item (a sample's FILENAME, or URL for web requests).
struct TechOutcome {
    // What analyze returns.
    bool analyzed = true;
    // What failure() says after analyze returned false.
    TechFailure failure = TechFailure::unavailable;
    // What failureReason() says then.
    const char* reason = nullptr;
    // Properties written into the sample by analyze.
    std::map<Sample::SampleKey, std::string> writes;
    // Run inside analyze, after the writes: a test's hook into the middle of a scan.
    std::function<void(Sample&)> during;
    // For the cache lookup.
    bool expired = false;
    bool unknown = false;
    // False: the factory makes no technology for the item.
    bool created = true;
    // An engine scan asked to disinfect writes PERFORMED_ACTION "1".
    bool disinfects = false;
    // Holds analyze, before anything else, until released.
    std::shared_ptr<Latch> latch;
    // Spent inside analyze after the latch.
    std::chrono::microseconds delay{0};
};

// One analyze call: the technology, the item, the thread's name and the task manager level
// the thread served (-1 outside a task manager worker).
struct TechCall {
    std::string kind;
    std::string item;
    std::string thread;
    int level = -1;

    bool operator==(const TechCall& other) const = default;
};

// Makes fake engine, cache and URL technologies that follow a per-item script and record
// each call as "<kind> <item> <thread name>" (kind: engine, cache, url) and as a TechCall.
// An item without a script: the engine and the URL analysis answer true and write nothing,
// the cache misses. TechOutcomes.h names the usual scripts.
// Hand it to the technology engine and the actions in place of the engine's own.
class FakeTechFactory : public ITechFactory {
public:
    Tech* createQIVTech(Sample* sample, QIVTechConfig* config) override;
    Tech* createURLTech(Sample* sample) override;
    CacheTech* createQIVCacheTech(Sample* sample) override;

    void script(const std::string& kind, const std::string& item, TechOutcome outcome);
    std::vector<std::string> calls() const;
    std::vector<TechCall> records() const;
    // "kind@level" of each call, in order.
    std::vector<std::string> levels() const;
    // The settings the last engine technology was made with.
    QIVTechConfig lastEngineConfig() const;
    // Off, nothing is recorded and an item without a script costs no lock: a benchmark that
    // stands the fakes in for free technologies must not measure them queueing on one mutex.
    void recordCalls(bool on) { _recording = on; }

    // Called by the fakes.
    TechOutcome outcome(const std::string& kind, const Sample& sample);
    // Whether the item's script lets the factory make the technology.
    bool creates(const std::string& kind, const Sample& sample) const;

private:
    mutable std::mutex _mutex;
    std::atomic<bool> _recording{true};
    // Set once any script is given; read without the lock.
    std::atomic<bool> _scripted{false};
    std::map<std::string, TechOutcome> _scripts;
    std::vector<std::string> _calls;
    std::vector<TechCall> _records;
    QIVTechConfig _lastEngineConfig;
};

} // namespace Tivor::Testing
