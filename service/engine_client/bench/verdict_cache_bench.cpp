// The verdict cache on 10,000 real files of one volume. Each lookup reads the file's status
// first, so the anchor is a bare stat() of the same paths: LookupHit ÷ LookupHit@stat is what
// the cache adds to the status read. Misses stand beside hits (a present file without a
// record, and a gone file that costs a second status read, beside two bare stat() calls).
// Inserts, and the save and load of the whole store with the file's size, close the set.

#include "Tivor/Base/AtomicFile.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/QIVCache/PersistentObject.h"
#include "Tivor/QIVCache/QIVCache.h"
#include "Tivor/Base/SecretStore.h"
#include "hx/test/TestSupport.h"

#include <benchmark/benchmark.h>
#include <log4cplus/logger.h>

#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Tivor::QIVCache;
using Tivor::metadata;

constexpr std::size_t Records = 10000;

struct Store {
    hx::test::TempDir data;
    hx::test::TempDir files;
    std::unique_ptr<Tivor::SecretStore> secrets;
    std::unique_ptr<Tivor::Configuration::ConfigurationManager> configuration;
    std::unique_ptr<QIVCache> cache;
    std::vector<std::string> held;     // files with a record
    std::vector<std::string> missing;  // files without one
    std::vector<std::string> gone;     // no file, folder there
    std::string cacheFile;

    Store()
    {
        log4cplus::Logger::getInstance("qivproxy").setLogLevel(log4cplus::OFF_LOG_LEVEL);
        hx::test::makeDataFolder(data.path());
        secrets = std::make_unique<Tivor::SecretStore>(data / "etc/hx_secrets.json");
        configuration = std::make_unique<Tivor::Configuration::ConfigurationManager>(*secrets);
        cache = std::make_unique<QIVCache>(*configuration, *secrets, [] { return true; });
        cacheFile = data / "etc/cache.bin";
        for (std::size_t i = 0; i < Records; ++i) {
            held.push_back(files / ("held-" + std::to_string(i)));
            hx::test::writeFile(held.back(), "verdict " + std::to_string(i));
            metadata m;
            m.md5 = "0123456789abcdef0123456789abcdef";
            cache->insert(held.back().c_str(), 0, m, 0);
            missing.push_back(files / ("missing-" + std::to_string(i)));
            hx::test::writeFile(missing.back(), "no record");
            gone.push_back(files / ("gone-" + std::to_string(i)));
        }
    }
};

Store& store()
{
    static Store made;
    return made;
}

void lookups(benchmark::State& state, const std::vector<std::string>& paths)
{
    QIVCache& cache = *store().cache;
    std::size_t i = static_cast<std::size_t>(state.thread_index()) * 997;
    metadata out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.lookup(paths[i % paths.size()].c_str(), 0, &out));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

void stats(benchmark::State& state, const std::vector<std::string>& paths, int perItem)
{
    std::size_t i = static_cast<std::size_t>(state.thread_index()) * 997;
    struct stat status {};
    for (auto _ : state) {
        const char* path = paths[i % paths.size()].c_str();
        for (int n = 0; n < perItem; ++n)
            benchmark::DoNotOptimize(::stat(path, &status));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

void LookupHit(benchmark::State& state) { lookups(state, store().held); }
void LookupHitStat(benchmark::State& state) { stats(state, store().held, 1); }
void LookupMiss(benchmark::State& state) { lookups(state, store().missing); }
void LookupMissGone(benchmark::State& state) { lookups(state, store().gone); }
void TwoStats(benchmark::State& state) { stats(state, store().gone, 2); }

void Insert(benchmark::State& state)
{
    Store& s = store();
    std::size_t i = 0;
    for (auto _ : state) {
        metadata m;
        benchmark::DoNotOptimize(s.cache->insert(s.held[i % s.held.size()].c_str(), 0, m, 0));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

// Rows that read the stored cache write it first: with random interleaving any of them may run
// before Save has.
void storeOnce(Store& s)
{
    Tivor::PersistentObject persistent(*s.configuration, *s.secrets);
    s.cache->dump(persistent);
    persistent.Save(s.cacheFile);
}

void Save(benchmark::State& state)
{
    Store& s = store();
    for (auto _ : state) {
        Tivor::PersistentObject persistent(*s.configuration, *s.secrets);
        s.cache->dump(persistent);
        if (!persistent.Save(s.cacheFile))
            state.SkipWithError("save failed");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Records));
    state.counters["file_bytes"] = static_cast<double>(hx::test::readFile(s.cacheFile).size());
}

// The same number of bytes written the same crash-safe way, without the store or the cipher.
void SaveAtomicWrite(benchmark::State& state)
{
    Store& s = store();
    storeOnce(s);
    const std::string bytes = hx::test::readFile(s.cacheFile);
    for (auto _ : state)
        Tivor::writeFileAtomically(s.cacheFile + ".plain", bytes);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Records));
}

void Load(benchmark::State& state)
{
    Store& s = store();
    storeOnce(s);
    for (auto _ : state) {
        QIVCache loaded(*s.configuration, *s.secrets, [] { return true; });
        if (!loaded.load(s.cacheFile) || loaded.size() != Records)
            state.SkipWithError("load failed");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Records));
}

void LoadRead(benchmark::State& state)
{
    Store& s = store();
    storeOnce(s);
    for (auto _ : state)
        benchmark::DoNotOptimize(hx::test::readFile(s.cacheFile));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Records));
}

const int registered = [] {
    const std::string n = std::to_string(Records);
    benchmark::RegisterBenchmark(("LookupHit/" + n).c_str(), LookupHit);
    benchmark::RegisterBenchmark(("LookupHit@stat/" + n).c_str(), LookupHitStat);
    // miss ÷ hit: a present file without a record.
    benchmark::RegisterBenchmark(("LookupMiss/" + n).c_str(), LookupMiss);
    benchmark::RegisterBenchmark(("LookupMiss@hit/" + n).c_str(), LookupHit);
    benchmark::RegisterBenchmark(("LookupMissGone/" + n).c_str(), LookupMissGone);
    benchmark::RegisterBenchmark(("LookupMissGone@stat/" + n).c_str(), TwoStats);
    for (const int threads : {1, 8}) {
        benchmark::RegisterBenchmark("LookupHit", LookupHit)->Threads(threads)->UseRealTime();
        benchmark::RegisterBenchmark("LookupHit@stat", LookupHitStat)->Threads(threads)->UseRealTime();
    }
    benchmark::RegisterBenchmark(("Insert/" + n).c_str(), Insert);
    benchmark::RegisterBenchmark(("Insert@stat/" + n).c_str(), LookupHitStat);
    benchmark::RegisterBenchmark(("Save/" + n).c_str(), Save)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Save@atomic_write/" + n).c_str(), SaveAtomicWrite)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Load/" + n).c_str(), Load)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Load@read/" + n).c_str(), LoadRead)->Unit(benchmark::kMillisecond);
    return 0;
}();

} // namespace

BENCHMARK_MAIN();
