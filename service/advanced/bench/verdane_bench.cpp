// The advanced-security module's costs, each beside its reference:
//
// VdAddTask: addTask on the calling thread, the interception path's share (the sample's copy
//     and the queue), beside VdAddTask@enqueue, a bare enqueue of an empty task on a one-thread
//     pool;
// VdProcessTask/md5:1: samples per second through the reporting pass for 4 KiB files whose
//     digest is computed, beside VdProcessTask@md5/md5:1, the bare digest of the same files;
// VdProcessTask/md5:0: the same with the digests in the cache, beside VdProcessTask@log/md5:0,
//     a bare XEVEngine::log of a record of the same length to the same stand-in daemon.
#include "FakeVerdictCache.h"
#include "XevTestSupport.h"

#include "Tivor/Base/Logger.h"
#include "Tivor/Intercept/WorkerPool.h"
#include "Tivor/Sample/Sample.h"
#include "Tivor/Util/HashLib.h"
#include "Tivor/Verdane/VDTech.h"
#include "Tivor/Verdane/XEVEngine.h"
#include "Tivor/Verdane/XEVEngineAPI.h"

#include "hx/test/XevDaemon.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace hx::test::advanced;
using Tivor::Sample;
using Tivor::Verdane::VdTaskProcessor;
namespace Keys = Tivor::Configuration;

namespace {

constexpr const char* Process = "/opt/tool/bin/actor";
constexpr int Files = 64;

// Entries found valid, never keeping what is put back: every pass computes its digests anew.
class ForgetfulCache : public FakeVerdictCache {
public:
    // Reports success but stores nothing, so an entry placed with put() keeps its empty digest
    // from one pass to the next.
    bool insert(const std::string&, int32_t, const Tivor::Verdane::VerdictCacheEntry&) override { return true; }
};

// Member order matters: destruction runs in reverse, so the engine goes before the daemon it talks
// to, and the daemon before the folder of files.
struct World {
    World()
    {
        resetConfiguration();
        hx::test::makeFolders(dataFolder() + "xev/spool/");
        daemon = std::make_unique<hx::test::XevDaemon>(dataFolder() + "xev/", "[sim]\n");
        engine = std::make_unique<Tivor::Verdane::XEVEngine>(std::make_unique<Tivor::Verdane::XEVEngineAPI>(),
                                                             configuration(), std::make_shared<FixedIdentity>(),
                                                             Tivor::Logger::instance());
        engine->initialize();
        Tivor::Verdane::VerdictCacheEntry process;
        process.md5 = "0123456789abcdef0123456789abcdef";
        // The cast gives both pointers one type, without which the braced list would not compile.
        for (FakeVerdictCache* cache : {static_cast<FakeVerdictCache*>(&hashing), &cached})
            cache->put(Process, process);
        for (int i = 0; i < Files; ++i) {
            const std::string path = files.path() + "/f" + std::to_string(i);
            // The letter repeats after 26 files, so the number at the end keeps contents distinct:
            // files 0 and 26 are both all 'a' but end in "0" and "26". Sizes are therefore 4097 or
            // 4098 bytes.
            hx::test::writeFile(path, std::string(4096, static_cast<char>('a' + i % 26)) + std::to_string(i));
            paths.push_back(path);
            int64_t modified = 0;
            Tivor::Verdane::VerdictCacheEntry entry;
            entry.creationTime = 1700000000;
            entry.updateTime = 1700000100;
            // Stored before the digest and modification time are filled in, so this cache holds
            // neither; the same entry goes complete into the other cache below.
            hashing.put(path, entry);
            entry.md5 = Tivor::Util::calculateFileHash_MD5(path, modified);
            entry.mtime = static_cast<uint64_t>(modified);
            cached.put(path, entry);
            Sample sample;
            sample.profile = 2;
            sample.pid = 4321;
            sample.set(Sample::TYPE, "file");
            sample.set(Sample::FILENAME, path);
            sample.set(Sample::KEY_PROCESS_NAME, Process);
            // The copy outlives the local sample. The callback answers that no digest was sent
            // before, whichever file is asked about. Passes later point into this vector, so it
            // must not grow after construction.
            copies.emplace_back(&sample, false, VdTaskProcessor::FlagSampleToLog, [](const std::string&) { return false; });
        }
    }

    ~World() { engine->deinitialize(); }

    static World& instance()
    {
        static World world;
        return world;
    }

    hx::test::TempDir files;
    std::unique_ptr<hx::test::XevDaemon> daemon;
    std::unique_ptr<Tivor::Verdane::XEVEngine> engine;
    ForgetfulCache hashing;
    FakeVerdictCache cached;
    std::vector<std::string> paths;
    std::vector<VdTaskProcessor::VDTaskSample> copies;
};

void setMd5(bool on)
{
    setFlag(Keys::engine_cache_compute_md5_enable, on);
    setNumber(Keys::engine_cache_compute_md5_maxsize, 1 << 20);
}

void VdAddTask(benchmark::State& state)
{
    // Building World resets the configuration, so it has to happen before the processor is made
    // from it.
    World::instance();
    FakeVerdictCache cache;
    VdTaskProcessor processor(cache, configuration(), nullptr, std::make_unique<MemoryVDDBStorage>());
    processor.start();
    Sample sample;
    sample.profile = 1;
    sample.set(Sample::FILENAME, "/srv/bench/file");
    sample.set(Sample::KEY_PROCESS_NAME, Process);
    for (auto _ : state)
        benchmark::DoNotOptimize(processor.addTask(&sample, VdTaskProcessor::FlagSampleToLog, false));
    // Outside the timed loop, so dropping the tasks still queued does not count.
    processor.stop();
}
BENCHMARK(VdAddTask);

void VdAddTaskEnqueue(benchmark::State& state)
{
    // One thread, to match the processor's single worker.
    Tivor::WorkerPool pool(1);
    for (auto _ : state)
        pool.enqueue([] {});
    pool.stop();
}
BENCHMARK(VdAddTaskEnqueue)->Name("VdAddTask@enqueue");

void VdProcessTask(benchmark::State& state)
{
    World& world = World::instance();
    const bool md5 = state.range(0) != 0;
    setMd5(md5);
    Tivor::Verdane::VerdictCacheAccess& cache = md5 ? static_cast<FakeVerdictCache&>(world.hashing) : world.cached;
    size_t i = 0;
    for (auto _ : state) {
        // A new VDTech for each iteration, since it keeps the digest and send status of its pass;
        // its construction is timed as well. The index wraps, so iteration 64 takes file 0 again.
        VdTaskProcessor::VDTech tech(&world.copies[i++ % world.copies.size()], world.engine.get(), cache,
                                     dataFolder() + "xev/spool/");
        benchmark::DoNotOptimize(tech.processTask());
    }
    // One sample per iteration, which makes the reported rate samples per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(VdProcessTask)->ArgName("md5")->Arg(1)->Arg(0);

void VdProcessTaskMd5(benchmark::State& state)
{
    World& world = World::instance();
    size_t i = 0;
    for (auto _ : state) {
        int64_t modified = 0;
        benchmark::DoNotOptimize(Tivor::Util::calculateFileHash_MD5(world.paths[i++ % world.paths.size()], modified));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
// The body ignores the argument; it only gives the name the same "/md5:1" ending as the benchmark
// it is compared with.
BENCHMARK(VdProcessTaskMd5)->Name("VdProcessTask@md5")->ArgName("md5")->Arg(1);

void VdProcessTaskLog(benchmark::State& state)
{
    World& world = World::instance();
    setMd5(false);
    VdTaskProcessor::VDTech tech(&world.copies[0], world.engine.get(), world.cached, dataFolder() + "xev/spool/");
    // One untimed pass fills in what the record is built from; the loop then sends that same text
    // repeatedly.
    tech.processTask();
    const std::string record = tech.interceptedOpRecord();
    for (auto _ : state)
        benchmark::DoNotOptimize(world.engine->log(record, Tivor::Verdane::XEVEngine::XEV_LOG_LEVEL_0));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(VdProcessTaskLog)->Name("VdProcessTask@log")->ArgName("md5")->Arg(0);

} // namespace
