#pragma once
// What the technology tests share: a file sample as the interception makes it, settings with
// every detection on and plain predicates, and neighbours that record the statistics.

#include "Tivor/Intercept/Collaborators.h"
#include "Tivor/Sample/QIVTechConfig.h"
#include "Tivor/Sample/Sample.h"

#include <mutex>
#include <string>
#include <vector>

namespace Tivor::Testing {

inline Sample fileSample(const std::string& path)
{
    Sample sample;
    sample.profile = 2;
    sample.set(Sample::TYPE, Sample::TypeFile);
    sample.set(Sample::FILENAME, path);
    return sample;
}

// Every detection on, the cache used; "*.exe" is the always-cached list; async as given.
inline QIVTechConfig detectingConfig(bool async = false)
{
    QIVTechConfig config;
    config.detectVirus = config.detectSpyware = config.detectHackingTool = config.detectSuspect = true;
    config.detectPup = true;
    config.useCache = true;
    config.asyncOnAccess = async;
    config.isInExtensionsList = [](const std::string& path) { return path.size() > 4 && path.ends_with(".exe"); };
    config.isInFileIdList = [](const std::string&) { return false; };
    config.isAsync = [async](const std::string&) { return async; };
    config.isFilteredOut = [](const std::string&, const std::string&) { return false; };
    return config;
}

// Records each statistics call as "<counter>+<amount>" (URL statistics as "url <category>
// allowed" or "denied"); protects the one path it is told.
class RecordingTechNeighbours : public Intercept::TechNeighbours {
public:
    void incStatCounter(int counter, uint64_t amount) override
    {
        std::lock_guard lock(_mutex);
        _counters.push_back(std::to_string(counter) + "+" + std::to_string(amount));
    }
    void incUrlStatCounter(uint32_t category, bool allowed) override
    {
        std::lock_guard lock(_mutex);
        _counters.push_back("url " + std::to_string(category) + (allowed ? " allowed" : " denied"));
    }
    bool isProtected(const std::string& path) override { return path == protectedPath; }

    std::vector<std::string> counters() const
    {
        std::lock_guard lock(_mutex);
        return _counters;
    }
    void clear()
    {
        std::lock_guard lock(_mutex);
        _counters.clear();
    }

    std::string protectedPath;

private:
    mutable std::mutex _mutex;
    std::vector<std::string> _counters;
};

} // namespace Tivor::Testing
