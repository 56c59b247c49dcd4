// Walks of the shipped decision tree per second, clean and infected, and cache hits.
#include "Tivor/BLLibrary/ConfigurationCache.h"
#include "Tivor/BLLibrary/DecisionTree.h"
#include "Tivor/BLLibrary/DecisionTreeWorker.h"
#include "Tivor/Sample.h"

#include "hx/test/TestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace Tivor::BLLibrary;

namespace {

// Reports success without performing anything, so a walk's time holds no work done by actions.
class NullActions : public IActions {
public:
    bool execute(const std::string&, DecisionContext*) override { return true; }
};

// The process's cache over a data folder of the bench's own.
ConfigurationCache& processCache()
{
    // Local statics are initialised once, even when eight benchmark threads arrive together. The
    // folder is filled and APP_DATAPATH set before instance() is called here, so keep that order.
    static hx::test::TempDir dir;
    static ConfigurationCache& cache = []() -> ConfigurationCache& {
        hx::test::makeDataFolder(dir.path());
        ::setenv("APP_DATAPATH", dir.path().c_str(), 1);
        return ConfigurationCache::instance();
    }();
    return cache;
}

DecisionTreePrivate& shippedTree()
{
    static DecisionTreePrivate tree;
    // The flag's initialiser makes the build run once, before any caller gets the tree; all
    // threads then walk the same one.
    static const bool built = tree.build(hx::test::sourceDir() + "/install/catalogs/decision_tree.xml");
    (void)built;
    return tree;
}

void walk(benchmark::State& state, bool infected)
{
    DecisionTreePrivate& tree = shippedTree();
    ConfigurationCache& cache = processCache();
    Tivor::Sample sample;
    sample.profile = 2;
    sample.set(Tivor::Sample::TYPE, "file");
    // A clean sample lacks the property altogether, so get() returns NonExisted for it, not a
    // false value.
    if (infected)
        sample.set(Tivor::Sample::INFECTED, "1");
    NullActions actions;
    for (auto _ : state) {
        // Each walk gets a new context starting at the root, while sample and actions are reused;
        // building the context is part of the measured time.
        DecisionContext context(&sample, &actions, tree.getRoot(), &cache);
        benchmark::DoNotOptimize(DecisionTreeWorker().run(&context));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_WalkClean(benchmark::State& state)
{
    walk(state, false);
}
void BM_WalkInfected(benchmark::State& state)
{
    walk(state, true);
}
// Eight threads share one tree and one cache, so comparing with the single-thread run shows what
// sharing costs.
BENCHMARK(BM_WalkClean)->Threads(1)->Threads(8);
BENCHMARK(BM_WalkInfected)->Threads(1)->Threads(8);

void BM_CacheHit(benchmark::State& state)
{
    ConfigurationCache& cache = processCache();
    const std::string key = "engine.cache.enable";
    // This untimed lookup comes first so that the loop measures repeated lookups of a key already
    // asked for.
    cache.getValue(ConfigurationCache::CONFIG_PROFILE(2), key);
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.getValue(ConfigurationCache::CONFIG_PROFILE(2), key));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CacheHit)->Threads(1);

} // namespace
