/*
 * Stands in for the scanning technologies with fakes that act out a script chosen by kind and
 * item. The factory first asks creates whether the script allows a technology at all; the fake it
 * hands out then calls back into outcome when analyze runs, which logs the call and returns a copy
 * of the script. The fakes keep a reference to the factory and a pointer to the sample, so both
 * must outlive them.
 */
#include "FakeTechFactory.h"

#include "Tivor/Decisions/TaskManager.h"

#include <new>
#include <thread>

#include <pthread.h>

namespace Tivor::Testing {

namespace {

std::string threadName()
{
    // Linux thread names take at most 16 bytes with the terminator; zeroing the buffer yields an
    // empty name if the lookup fails.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

std::string itemOf(const Sample& sample)
{
    return sample.get(Sample::TYPE) == Sample::TypeUrl ? sample.get(Sample::URL) : sample.get(Sample::FILENAME);
}

// One class serves all three kinds; it derives from CacheTech so that createQIVCacheTech can
// return it, while the other creators return it as a plain Tech.
class FakeTech : public CacheTech {
public:
    FakeTech(FakeTechFactory& factory, std::string kind, Sample* sample, bool disinfect = false)
        : _factory(factory), _kind(std::move(kind)), _sample(sample), _disinfect(disinfect)
    {
    }

    bool analyze() override
    {
        // A copy, taken before the latch, so the factory's mutex is free while this thread is held
        // and the call is already in the log by then. Scripting the item again does not change a
        // scan under way.
        TechOutcome outcome = _factory.outcome(_kind, *_sample);
        if (outcome.latch)
            outcome.latch->pass();
        if (outcome.delay.count() > 0)
            std::this_thread::sleep_for(outcome.delay);
        for (const auto& [key, value] : outcome.writes)
            _sample->set(key, value);
        // Needs both the script and the config to ask for it, so engineDisinfects on a scan made
        // without disinfect leaves PERFORMED_ACTION alone.
        if (outcome.disinfects && _disinfect)
            _sample->set(Sample::PERFORMED_ACTION, "1");
        if (outcome.during)
            outcome.during(*_sample);
        _expired = outcome.expired;
        _unknown = outcome.unknown;
        // A successful analyze clears the failure and reason, even if the script filled them in.
        _failure = outcome.analyzed ? TechFailure::none : outcome.failure;
        _reason = outcome.analyzed ? nullptr : outcome.reason;
        return outcome.analyzed;
    }
    TechFailure failure() const override { return _failure; }
    const char* failureReason() const override { return _reason; }
    void updateStatCounter() override {}
    bool isExpired() const override { return _expired; }
    bool isUnknown() const override { return _unknown; }

private:
    FakeTechFactory& _factory;
    std::string _kind;
    Sample* _sample;
    bool _disinfect;
    bool _expired = false;
    bool _unknown = false;
    TechFailure _failure = TechFailure::none;
    const char* _reason = nullptr;
};

} // namespace

Tech* FakeTechFactory::createQIVTech(Sample* sample, QIVTechConfig* config)
{
    // Kept before the script is consulted, so the settings are seen even when creates refuses and
    // null is returned.
    if (_recording) {
        std::lock_guard lock(_mutex);
        _lastEngineConfig = config != nullptr ? *config : QIVTechConfig();
    }
    if (!creates("engine", *sample))
        return nullptr;
    return new (std::nothrow) FakeTech(*this, "engine", sample, config != nullptr && config->disinfect);
}

Tech* FakeTechFactory::createURLTech(Sample* sample)
{
    if (!creates("url", *sample))
        return nullptr;
    return new (std::nothrow) FakeTech(*this, "url", sample);
}

CacheTech* FakeTechFactory::createQIVCacheTech(Sample* sample)
{
    if (!creates("cache", *sample))
        return nullptr;
    return new (std::nothrow) FakeTech(*this, "cache", sample);
}

bool FakeTechFactory::creates(const std::string& kind, const Sample& sample) const
{
    if (!_scripted)
        return true;
    std::lock_guard lock(_mutex);
    // Keys join kind and item with a space, as in "cache /a"; a script for the cache therefore
    // leaves "engine /a" at its default.
    const auto found = _scripts.find(kind + " " + itemOf(sample));
    return found == _scripts.end() || found->second.created;
}

void FakeTechFactory::script(const std::string& kind, const std::string& item, TechOutcome outcome)
{
    std::lock_guard lock(_mutex);
    _scripts[kind + " " + item] = std::move(outcome);
    // Set after the script is stored and under the lock, so a thread that reads true and then
    // takes the mutex finds the entry.
    _scripted = true;
}

std::vector<std::string> FakeTechFactory::calls() const
{
    std::lock_guard lock(_mutex);
    return _calls;
}

std::vector<TechCall> FakeTechFactory::records() const
{
    std::lock_guard lock(_mutex);
    return _records;
}

std::vector<std::string> FakeTechFactory::levels() const
{
    std::vector<std::string> result;
    // records takes the non-recursive mutex itself, so it must not be held here.
    for (const TechCall& call : records())
        result.push_back(call.kind + "@" + std::to_string(call.level));
    return result;
}

QIVTechConfig FakeTechFactory::lastEngineConfig() const
{
    std::lock_guard lock(_mutex);
    return _lastEngineConfig;
}

TechOutcome FakeTechFactory::outcome(const std::string& kind, const Sample& sample)
{
    TechOutcome none;
    none.analyzed = kind != "cache";
    // Read once, so that one call uses the same setting throughout even if recordCalls switches it
    // meanwhile.
    const bool recording = _recording;
    if (!recording && !_scripted)
        return none;
    const std::string key = kind + " " + itemOf(sample);
    std::lock_guard lock(_mutex);
    if (recording) {
        const std::string thread = threadName();
        _calls.push_back(key + " " + thread);
        _records.push_back(TechCall{kind, itemOf(sample), thread, TaskManager::currentLevel()});
    }
    if (const auto found = _scripts.find(key); found != _scripts.end())
        return found->second;
    return none;
}

} // namespace Tivor::Testing
