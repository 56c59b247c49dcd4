// Walks of the shipped decision tree per second, clean and infected, on 1 and 8 threads:
//
// DecisionTreeWalk: module loggers at the installed default of "logger.level" (INFO), the
//     log file attached as the service attaches it;
// DecisionTreeWalk@logging_off: every module logger off; the walk must not be slower at the
//     default level, because no line below it is formatted;
// DecisionTreeWalk@plain_code: the same decisions written out by hand, with the same actions.
//
// ConfigurationCacheHit: a cached configuration value, read through the cache.
#include "Tivor/BLLibrary/ConfigurationCache.h"
#include "Tivor/BLLibrary/DecisionContext.h"
#include "Tivor/BLLibrary/DecisionTree.h"
#include "Tivor/BLLibrary/DecisionTreeWorker.h"
#include "Tivor/Base/Logger.h"
#include "Tivor/Sample/Sample.h"

#include "hx/test/TestSupport.h"
#include "ProcessConfigurationCache.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>

using namespace Tivor::BLLibrary;

namespace {

class NullActions : public IActions {
public:
    bool execute(const std::string&, DecisionContext*) override { return true; }
};

// A data folder for the run: the log file and what the configuration cache reads.
hx::test::TempDir& dataFolder()
{
    static hx::test::TempDir dir;
    static const bool made = [] {
        hx::test::makeDataFolder(dir.path());
        ::setenv("APP_DATAPATH", dir.path().c_str(), 1);
        Tivor::Logger::instance().initWithLogFile(dir / "log/hx_service.log");
        return true;
    }();
    (void)made;
    return dir;
}

DecisionTreePrivate& shippedTree()
{
    static DecisionTreePrivate tree;
    static const bool built = tree.build(hx::test::sourceDir() + "/install/catalogs/decision_tree.xml");
    (void)built;
    return tree;
}

void fillSample(Tivor::Sample& sample, bool infected)
{
    sample.profile = 2;
    sample.set(Tivor::Sample::TYPE, Tivor::Sample::TypeFile);
    if (infected)
        sample.set(Tivor::Sample::INFECTED, std::string("1"));
}

// Sets the module levels once per case, before the threads meet at the start of the loop.
void setLogLevels(benchmark::State& state, const char* setting)
{
    dataFolder();
    if (state.thread_index() == 0)
        Tivor::Logger::instance().setModulesLogLevel(setting);
}

void walk(benchmark::State& state, bool infected, const char* logLevels)
{
    setLogLevels(state, logLevels);
    DecisionTreePrivate& tree = shippedTree();
    Tivor::Sample sample;
    fillSample(sample, infected);
    NullActions actions;
    ConfigurationCache& cache = Tivor::BLLibrary::Testing::processConfigurationCache();
    for (auto _ : state) {
        DecisionContext context(&sample, &actions, tree.getRoot(), &cache);
        benchmark::DoNotOptimize(DecisionTreeWorker().run(&context));
    }
    state.SetItemsProcessed(state.iterations());
}

// The shipped tree's switch as a programmer would write it: the first matching case runs
// its actions in order; a failed last action makes the default one due.
bool decidePlainly(DecisionContext& context)
{
    using Tivor::Sample;
    static const std::string Allow = "INTERCEPTION_ACTION_ALLOW", Deny = "INTERCEPTION_ACTION_DENY",
                             Redirect = "REDIRECT", Report = "ADD_TO_REPORT", Show = "SHOW_TO_USER",
                             Quarantine = "QUARANTINE", Default = "DEFAULT";
    static const std::map<std::string, std::string> CleanParams = {{"kernel_cache_ttl", "60000"}};
    const Sample& sample = *context.sample;
    IActions& actions = *context.actions;
    const std::string& type = sample.get(Sample::TYPE);
    const bool infected = sample.get(Sample::INFECTED) == "1";
    bool done = true;
    if (type == Sample::TypeUrl) {
        if (sample.get(Sample::RECOMMENDED_ACTION) == Sample::ActionDeny) {
            actions.execute(Redirect, &context);
            actions.execute(Report, &context);
            done = actions.execute(Show, &context);
        } else {
            done = actions.execute(Allow, &context);
        }
    } else if (infected && (sample.get(Sample::IS_CRITICAL) == "true" || type == Sample::TypeQuarantine)) {
        actions.execute(Deny, &context);
        actions.execute(Report, &context);
        done = actions.execute(Show, &context);
    } else if (infected) {
        actions.execute(Deny, &context);
        actions.execute(Quarantine, &context);
        actions.execute(Report, &context);
        done = actions.execute(Show, &context);
    } else {
        context.params = &CleanParams;
        done = actions.execute(Allow, &context);
    }
    if (!done)
        actions.execute(Default, &context);
    return true;
}

void plain(benchmark::State& state, bool infected)
{
    setLogLevels(state, "all:6");
    Tivor::Sample sample;
    fillSample(sample, infected);
    NullActions actions;
    for (auto _ : state) {
        DecisionContext context(&sample, &actions, nullptr, nullptr);
        benchmark::DoNotOptimize(decidePlainly(context));
    }
    state.SetItemsProcessed(state.iterations());
}

void threadCases(benchmark::internal::Benchmark* bench)
{
    bench->Threads(1)->Threads(8)->UseRealTime();
}

BENCHMARK_CAPTURE(walk, clean, false, "all:2")->Name("DecisionTreeWalk/clean")->Apply(threadCases);
BENCHMARK_CAPTURE(walk, infected, true, "all:2")->Name("DecisionTreeWalk/infected")->Apply(threadCases);
BENCHMARK_CAPTURE(walk, clean_off, false, "all:6")->Name("DecisionTreeWalk@logging_off/clean")->Apply(threadCases);
BENCHMARK_CAPTURE(walk, infected_off, true, "all:6")
    ->Name("DecisionTreeWalk@logging_off/infected")
    ->Apply(threadCases);
BENCHMARK_CAPTURE(plain, clean, false)->Name("DecisionTreeWalk@plain_code/clean")->Apply(threadCases);
BENCHMARK_CAPTURE(plain, infected, true)->Name("DecisionTreeWalk@plain_code/infected")->Apply(threadCases);

void ConfigurationCacheHit(benchmark::State& state)
{
    setLogLevels(state, "all:2");
    ConfigurationCache& cache = Tivor::BLLibrary::Testing::processConfigurationCache();
    const std::string key = "engine.cache.enable";
    cache.getValue(ConfigurationCache::CONFIG_PROFILE(2), key);
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.getValue(ConfigurationCache::CONFIG_PROFILE(2), key));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ConfigurationCacheHit)->Threads(1)->UseRealTime();

} // namespace
