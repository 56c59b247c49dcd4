// URL analyses per second through URLTech: the settings and lists as the service holds them
// (read again only after the configuration announces a change), the URL matched entry by entry,
// a fake classification that answers at once, the verdict written into the sample. The URL
// matches no entry, so every entry of the black list is tried.
//
// UrlTechAnalyze@plain_match: the same lists matched by a bare host-suffix loop without URI
// parsing or configuration reads, which is the matching alone.

#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/Intercept/Collaborators.h"
#include "Tivor/Sample/Sample.h"
#include "Tivor/URLTech/URLScheduler.h"
#include "Tivor/URLTech/URLSettings.h"
#include "Tivor/URLTech/URLTech.h"

#include <benchmark/benchmark.h>
#include <log4cplus/logger.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace Tivor;
using Configuration::IConfigurationManager;

const char* const Url = "http://www.fine.example/path/page.html";

class NoNeighbours : public Intercept::TechNeighbours {
public:
    void incStatCounter(int, uint64_t) override {}
    void incUrlStatCounter(uint32_t, bool) override {}
    bool isProtected(const std::string&) override { return false; }
};

std::vector<std::string> entries(size_t count)
{
    std::vector<std::string> list;
    for (size_t i = 0; i < count; ++i) {
        list.push_back("site" + std::to_string(i) + ".example");
    }
    return list;
}

// One configuration per list length, shared by the threads of a run, as the service shares one.
struct Setup {
    explicit Setup(size_t count)
    {
        // As the service runs: no per-request DEBUG text.
        log4cplus::Logger::getRoot().setLogLevel(log4cplus::WARN_LOG_LEVEL);
        configuration.setStringList(IConfigurationManager::PROFILE_DEFAULT, "engine.url.filtering.black.list",
                                    entries(count), false, false);
        scheduler = std::make_unique<URLScheduler>(configuration);
        settings = std::make_unique<URLSettings>(configuration, &configuration.configChanged);
        context = std::make_unique<URLTechContext>(URLTechContext{
            configuration, *scheduler,
            [](const std::string&, std::vector<uint16_t>& categories) {
                categories.push_back(5);
                return true;
            },
            neighbours, settings.get()});
    }
    Configuration::ConfigurationManager configuration{SecretStore::instance()};
    NoNeighbours neighbours;
    std::unique_ptr<URLScheduler> scheduler;
    std::unique_ptr<URLSettings> settings;
    std::unique_ptr<URLTechContext> context;
};

Setup& setupFor(size_t count)
{
    static std::mutex mutex;
    static std::map<size_t, std::unique_ptr<Setup>> setups;
    std::lock_guard lock(mutex);
    auto& setup = setups[count];
    if (!setup) {
        setup = std::make_unique<Setup>(count);
    }
    return *setup;
}

void UrlTechAnalyze(benchmark::State& state)
{
    Setup& setup = setupFor(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        Sample sample(1);
        sample.set(Sample::TYPE, "url");
        sample.set(Sample::URL, Url);
        URLTech tech(&sample, *setup.context);
        benchmark::DoNotOptimize(tech.analyze());
        tech.updateStatCounter();
    }
    state.SetItemsProcessed(state.iterations());
}

void PlainMatch(benchmark::State& state)
{
    const std::vector<std::string> list = entries(static_cast<size_t>(state.range(0)));
    const std::string url = Url;
    for (auto _ : state) {
        const size_t start = url.find("//") + 2;
        const std::string host = url.substr(start, url.find('/', start) - start);
        bool matched = false;
        for (const std::string& entry : list) {
            if (host.ends_with(entry) && (host.size() == entry.size() || host[host.size() - entry.size() - 1] == '.')) {
                matched = true;
                break;
            }
        }
        benchmark::DoNotOptimize(matched);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(UrlTechAnalyze)->ArgName("list_entries")->Arg(0)->Arg(100)->Arg(1000)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(PlainMatch)
    ->Name("UrlTechAnalyze@plain_match")
    ->ArgName("list_entries")
    ->Arg(0)
    ->Arg(100)
    ->Arg(1000)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime();
