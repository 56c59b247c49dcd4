/*
 * Provides scripted technologies for tests. The three create methods build the same FakeTech and
 * differ only in the kind word they give it. When analyze runs, it asks the factory for its
 * outcome; the factory records the call, looks up the script by kind and item, and the fake then
 * applies the result to its sample. One mutex guards the scripts, the recorded calls and the last
 * settings, so scans on several threads can share a factory.
 */
#include "FakeTechFactory.h"

#include <new>

#include <pthread.h>

namespace Tivor::Testing {

namespace {

std::string threadName()
{
    // Linux thread names take at most 16 bytes with the closing zero. The buffer starts zeroed, so
    // a failed call gives an empty name.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

std::string itemOf(const Sample& sample)
{
    return sample.get(Sample::TYPE) == Sample::TypeUrl ? sample.get(Sample::URL) : sample.get(Sample::FILENAME);
}

class FakeTech : public CacheTech {
public:
    FakeTech(FakeTechFactory& factory, std::string kind, Sample* sample)
        : _factory(factory), _kind(std::move(kind)), _sample(sample)
    {
    }

    bool analyze() override
    {
        // This is a copy, and the factory's lock is released by the time it returns. The hook run
        // below can therefore call script or calls on the same factory without a deadlock.
        TechOutcome outcome = _factory.outcome(_kind, *_sample);
        for (const auto& [key, value] : outcome.writes)
            _sample->set(key, value);
        // The hook is optional, and calling an empty std::function would throw.
        if (outcome.during)
            outcome.during(*_sample);
        // Set after the hook, so both flags still have their earlier values, false on a first run,
        // while the hook is running.
        _expired = outcome.expired;
        _unknown = outcome.unknown;
        return outcome.analyzed;
    }
    void updateStatCounter() override {}
    bool isExpired() const override { return _expired; }
    bool isUnknown() const override { return _unknown; }

private:
    // Only a reference, so the factory must outlive the technologies it makes.
    FakeTechFactory& _factory;
    std::string _kind;
    Sample* _sample;
    bool _expired = false;
    bool _unknown = false;
};

} // namespace

Tech* FakeTechFactory::createQIVTech(Sample* sample, QIVTechConfig* config)
{
    {
        std::lock_guard lock(_mutex);
        // Null settings are recorded as default ones, replacing those of an earlier call.
        _lastEngineConfig = config != nullptr ? *config : QIVTechConfig();
    }
    return new (std::nothrow) FakeTech(*this, "engine", sample);
}

Tech* FakeTechFactory::createURLTech(Sample* sample)
{
    return new (std::nothrow) FakeTech(*this, "url", sample);
}

CacheTech* FakeTechFactory::createQIVCacheTech(Sample* sample)
{
    return new (std::nothrow) FakeTech(*this, "cache", sample);
}

void FakeTechFactory::script(const std::string& kind, const std::string& item, TechOutcome outcome)
{
    std::lock_guard lock(_mutex);
    // A second script for the same kind and item replaces the first.
    _scripts[kind + " " + item] = std::move(outcome);
}

std::vector<std::string> FakeTechFactory::calls() const
{
    std::lock_guard lock(_mutex);
    return _calls;
}

QIVTechConfig FakeTechFactory::lastEngineConfig() const
{
    std::lock_guard lock(_mutex);
    return _lastEngineConfig;
}

TechOutcome FakeTechFactory::outcome(const std::string& kind, const Sample& sample)
{
    const std::string key = kind + " " + itemOf(sample);
    std::lock_guard lock(_mutex);
    // The name is that of the thread running analyze, which need not be the one that created the
    // technology.
    _calls.push_back(key + " " + threadName());
    if (const auto found = _scripts.find(key); found != _scripts.end())
        return found->second;
    TechOutcome none;
    none.analyzed = kind != "cache";
    return none;
}

} // namespace Tivor::Testing
