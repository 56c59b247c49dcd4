// Decisions per second over the shipped decision tree, clean and infected file samples with
// distinct paths, on 1 and 8 threads:
//
// ProcessSample: the decision manager's processSample with its real actions, answering an
//     input that drops the answers, a quarantine that refuses, and nobody observing the
//     notifications;
// ProcessSample@bare_walk: the tree walked over the same samples with actions that do
//     nothing. The ratio is what the manager adds: its context, the set of items under
//     decision, the filter tests, and the actions themselves.
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/XMLCatalog/XMLCatalogStorage.h"
#include "Tivor/Decisions/ActionDecisionManager.h"
#include "Tivor/Decisions/Actions.h"
#include "Tivor/BLLibrary/ConfigurationCache.h"
#include "Tivor/BLLibrary/DecisionContext.h"
#include "Tivor/BLLibrary/DecisionTree.h"
#include "Tivor/BLLibrary/DecisionTreeWorker.h"
#include "Tivor/Intercept/Collaborators.h"
#include "Tivor/Intercept/InterceptedActionInput.h"
#include "Tivor/Base/Logger.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/Sample/Sample.h"
#include "Tivor/Storage/Storage.h"

#include "hx/test/TestSupport.h"
#include "ProcessConfigurationCache.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace Tivor;
using namespace Tivor::BLLibrary;

namespace {

class NullActions : public IActions {
public:
    bool execute(const std::string&, DecisionContext*) override { return true; }
};

class DroppingInput : public Intercept::InterceptedActionInput {
public:
    DroppingInput() : InterceptedActionInput(Configuration::ConfigurationManager::instance()) {}
    int init() override { return 0; }
    int start() override { return 0; }
    void stop() override {}
    void postResponse(int, int, unsigned) override {}
    void setTrustedPids(const PIDVec&) override {}
};

class RefusingQuarantine : public Intercept::IQuarantine {
public:
    bool isExcluded(const std::string&, int) override { return false; }
    bool add(Sample*, bool, bool) override { return false; }
    bool restoreSample(Sample*) override { return false; }
    bool getInfo(const std::string&, Intercept::QuarantineItemInfo&) override { return false; }
    size_t getItemAsBuffer(const std::string&, char*& buffer) override
    {
        buffer = nullptr;
        return 0;
    }
};

struct World {
    World()
    {
        hx::test::makeDataFolder(dir.path());
        ::setenv("APP_DATAPATH", dir.path().c_str(), 1);
        hx::test::makeCatalogDatabase(dir.path());
        Logger::instance().initWithLogFile(dir / "log/hx_service.log");
        tree.build(hx::test::sourceDir() + "/install/catalogs/decision_tree.xml");
        input = std::make_unique<DroppingInput>();
        manager = std::make_unique<ActionDecisionManager>(
            catalogs, Tivor::BLLibrary::Testing::processConfigurationCache(),
            ActionNeighbours{Configuration::ConfigurationManager::instance(), &quarantine, nullptr, dir / "tmp"});
    }

    hx::test::TempDir dir;
    Storage storage{SecretStore::instance()};
    XMLCatalog::XMLCatalogStorage catalogs{storage};
    DecisionTree tree;
    RefusingQuarantine quarantine;
    std::unique_ptr<DroppingInput> input;
    std::unique_ptr<ActionDecisionManager> manager;
};

World& world()
{
    static World instance;
    return instance;
}

constexpr size_t PathsPerThread = 4096;

// The samples one thread decides in turn, each with a path of its own.
std::vector<Sample> samples(int thread, bool infected)
{
    std::vector<Sample> made;
    made.reserve(PathsPerThread);
    for (size_t i = 0; i < PathsPerThread; ++i) {
        Sample& sample = made.emplace_back(static_cast<int>(i), world().input.get());
        sample.profile = 2;
        sample.set(Sample::TYPE, Sample::TypeFile);
        sample.set(Sample::FILENAME, "/home/user/t" + std::to_string(thread) + "/file" + std::to_string(i));
        if (infected)
            sample.set(Sample::INFECTED, std::string("1"));
    }
    return made;
}

void processSample(benchmark::State& state, bool infected)
{
    World& w = world();
    const std::vector<Sample> templates = samples(state.thread_index(), infected);
    size_t next = 0;
    for (auto _ : state) {
        // A fresh copy: a sample answered once is decided differently.
        Sample sample(templates[next++ % PathsPerThread]);
        benchmark::DoNotOptimize(w.manager->processSample(&sample));
    }
    state.SetItemsProcessed(state.iterations());
}

void bareWalk(benchmark::State& state, bool infected)
{
    World& w = world();
    const std::vector<Sample> templates = samples(state.thread_index(), infected);
    NullActions actions;
    ConfigurationCache& cache = Tivor::BLLibrary::Testing::processConfigurationCache();
    size_t next = 0;
    for (auto _ : state) {
        Sample sample(templates[next++ % PathsPerThread]);
        DecisionContext context(&sample, &actions, w.tree.getRoot(), &cache);
        benchmark::DoNotOptimize(DecisionTreeWorker().run(&context));
    }
    state.SetItemsProcessed(state.iterations());
}

const bool registered = [] {
    world();
    for (const bool infected : {false, true}) {
        const std::string kind = infected ? "infected" : "clean";
        benchmark::RegisterBenchmark(("ProcessSample/" + kind).c_str(), processSample, infected)
            ->Threads(1)
            ->Threads(8)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("ProcessSample@bare_walk/" + kind).c_str(), bareWalk, infected)
            ->Threads(1)
            ->Threads(8)
            ->UseRealTime();
    }
    return true;
}();

} // namespace
