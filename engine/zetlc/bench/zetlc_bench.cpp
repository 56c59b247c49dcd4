// ZETLC_Action searches (hits and misses) and inserts per second with 1 and 8 threads, beside
// the reference: a std::unordered_map of the same records under a std::shared_mutex. The
// cache's folder lock lives in the engine run folder: run it under hx_private_run.
#include "zetlc.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace {

// Each cache benchmark has a twin that does the same kind of work on the map, with the same keys
// and the same data. Both stores are built once, on first use, with the keys 0 to 9999, and are
// shared by all threads and later runs. Hits stay within those keys, misses start at 10,000,000
// and inserts at 100,000,000, so the three ranges keep apart in runs of ordinary length. Each
// thread has its own object and its own starting number.
constexpr DWORD kPresent = 10000;
using Key = std::array<unsigned char, 16>;

// Writes n twice into the first 8 bytes and leaves the other 8 at zero, so different numbers
// always give different keys.
Key keyOf(DWORD n)
{
    Key k{};
    std::memcpy(k.data(), &n, 4);
    std::memcpy(k.data() + 4, &n, 4);
    return k;
}

struct KeyHash {
    size_t operator()(const Key& k) const
    {
        // The first four bytes are n itself, so the reference map hashes at next to no cost and
        // without two keys sharing a hash.
        DWORD h;
        std::memcpy(&h, k.data(), 4);
        return h;
    }
};

// The caller owns the object and has to release it with ZETLC_ReleaseObject. The data length of 12
// leaves out the closing zero.
void* object(DWORD n)
{
    void* o = nullptr;
    ZETLC_CreateObject(&o);
    const Key k = keyOf(n);
    const unsigned char colour = 0;
    ZETLC_SetPropertyObject(o, ZETLC_OBJECT_PROP_KEY, k.data(), 16);
    ZETLC_SetPropertyObject(o, ZETLC_OBJECT_PROP_QUICK_ID, &n, 4);
    ZETLC_SetPropertyObject(o, ZETLC_OBJECT_PROP_COLOUR, &colour, 1);
    ZETLC_SetPropertyObject(o, ZETLC_OBJECT_PROP_DATA, "twelve bytes", 12);
    return o;
}

// One cache for the whole run, filled with the keys that searches hit.
void* cache()
{
    // A static local is initialised once: threads that arrive together wait here until the cache
    // is filled.
    static void* handle = [] {
        // Static because the exit handler needs it. It is built before the handler is registered,
        // so the handler runs before the string is destroyed.
        static std::string folder = (std::filesystem::temp_directory_path() / "zetlc_bench.XXXXXX").string();
        if (mkdtemp(folder.data()) == nullptr)
            std::abort();
        void* c = nullptr;
        ZETLC_CreateCache(&c);
        // The size counts the closing zero of the path.
        ZETLC_SetPropertyCache(c, ZETLC_CACHE_PROP_FOLDER, folder.c_str(), static_cast<DWORD>(folder.size() + 1));
        const DWORD noFlush = ZETLC_NO_FLUSH;
        ZETLC_SetPropertyCache(c, ZETLC_CACHE_PROP_FLUSH_PERIOD, &noFlush, 4);
        if (ZETLC_Initialize(c) != ZETLC_OK)
            std::abort();
        for (DWORD n = 0; n < kPresent; ++n) {
            void* o = object(n);
            ZETLC_Action(c, ZETLC_ACTION_INSERT, o);
            ZETLC_ReleaseObject(o);
        }
        std::atexit([] {
            // The cache is released before its folder is deleted from under it.
            ZETLC_ReleaseCache(handle);
            std::filesystem::remove_all(folder);
        });
        return c;
    }();
    return handle;
}

struct Reference {
    std::shared_mutex lock;
    std::unordered_map<Key, std::string, KeyHash> map;
    Reference()
    {
        for (DWORD n = 0; n < kPresent; ++n)
            map.emplace(keyOf(n), "twelve bytes");
    }
};

Reference& reference()
{
    // Filled by the constructor on first use, and never emptied, so what MapInsert adds stays
    // until the program ends.
    static Reference r;
    return r;
}

void rate(benchmark::State& state)
{
    // Google Benchmark adds up the counters of the threads, so the figure is the total of all
    // threads and not the rate of one.
    state.counters["ops_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void CacheSearchHit(benchmark::State& state)
{
    void* c = cache();
    // The insert runs fill the region, and making room takes the oldest entries: put the
    // searched keys back first (the threads start their loops together, after this).
    if (state.thread_index() == 0) {
        for (DWORD n = 0; n < kPresent; ++n) {
            void* o = object(n);
            ZETLC_Action(c, ZETLC_ACTION_INSERT, o);
            ZETLC_ReleaseObject(o);
        }
    }
    // One object per thread is used again for each search, with only its key replaced, so creating
    // objects is not part of the time measured.
    void* o = object(0);
    // Threads start 997 keys apart, thread 7 at 6979, and wrap at 10,000, so they don't all ask
    // for the same key at once.
    DWORD n = static_cast<DWORD>(state.thread_index()) * 997;
    for (auto _ : state) {
        const Key k = keyOf(n++ % kPresent);
        ZETLC_SetPropertyObject(o, ZETLC_OBJECT_PROP_KEY, k.data(), 16);
        if (ZETLC_Action(c, ZETLC_ACTION_SEARCH, o) != ZETLC_OK)
            state.SkipWithError("miss");
    }
    ZETLC_ReleaseObject(o);
    rate(state);
}
// Measured by wall clock, which is what a rate over several threads has to be divided by.
BENCHMARK(CacheSearchHit)->Threads(1)->Threads(8)->UseRealTime();

void MapSearchHit(benchmark::State& state)
{
    Reference& r = reference();
    DWORD n = static_cast<DWORD>(state.thread_index()) * 997;
    for (auto _ : state) {
        // Held until the copy is made, since found points into the map.
        std::shared_lock<std::shared_mutex> shared(r.lock);
        auto found = r.map.find(keyOf(n++ % kPresent));
        // Used without a check for end(): keys 0 to 9999 are put in by the constructor and nothing
        // erases them.
        std::string copy = found->second;
        benchmark::DoNotOptimize(copy);
    }
    rate(state);
}
BENCHMARK(MapSearchHit)->Threads(1)->Threads(8)->UseRealTime();

void CacheSearchMiss(benchmark::State& state)
{
    void* c = cache();
    void* o = object(0);
    // Thread 0 starts at 10,000,000 and thread 7 at 17,000,021. Ranges of threads may overlap in a
    // long run, which does no harm as long as they stay below the inserted keys.
    DWORD n = kPresent * 1000 + static_cast<DWORD>(state.thread_index()) * 1000003;
    for (auto _ : state) {
        const Key k = keyOf(n++);
        ZETLC_SetPropertyObject(o, ZETLC_OBJECT_PROP_KEY, k.data(), 16);
        benchmark::DoNotOptimize(ZETLC_Action(c, ZETLC_ACTION_SEARCH, o));
    }
    ZETLC_ReleaseObject(o);
    rate(state);
}
BENCHMARK(CacheSearchMiss)->Threads(1)->Threads(8)->UseRealTime();

void MapSearchMiss(benchmark::State& state)
{
    Reference& r = reference();
    DWORD n = kPresent * 1000 + static_cast<DWORD>(state.thread_index()) * 1000003;
    for (auto _ : state) {
        std::shared_lock<std::shared_mutex> shared(r.lock);
        // Keeps the compiler from dropping a lookup whose result nobody uses.
        benchmark::DoNotOptimize(r.map.find(keyOf(n++)));
    }
    rate(state);
}
BENCHMARK(MapSearchMiss)->Threads(1)->Threads(8)->UseRealTime();

void CacheInsert(benchmark::State& state)
{
    void* c = cache();
    void* o = object(0);
    // Each thread has 10,000,000 numbers before it meets the next one's; thread 7 starts at
    // 170,000,000, well within 32 bits. A repeated run starts at the same number and may insert
    // keys that are already there.
    DWORD n = 100000000u + static_cast<DWORD>(state.thread_index()) * 10000000u;
    for (auto _ : state) {
        const Key k = keyOf(n);
        ZETLC_SetPropertyObject(o, ZETLC_OBJECT_PROP_KEY, k.data(), 16);
        ZETLC_SetPropertyObject(o, ZETLC_OBJECT_PROP_QUICK_ID, &n, 4);
        // Moved on only after key and quick id are set, so both carry the same number.
        ++n;
        if (ZETLC_Action(c, ZETLC_ACTION_INSERT, o) != ZETLC_OK)
            state.SkipWithError("insert failed");
    }
    ZETLC_ReleaseObject(o);
    rate(state);
}
BENCHMARK(CacheInsert)->Threads(1)->Threads(8)->UseRealTime();

void MapInsert(benchmark::State& state)
{
    Reference& r = reference();
    DWORD n = 100000000u + static_cast<DWORD>(state.thread_index()) * 10000000u;
    for (auto _ : state) {
        std::unique_lock<std::shared_mutex> exclusive(r.lock);
        // Overwrites a key left by an earlier run, so repeated runs still do a write for each
        // iteration.
        r.map.insert_or_assign(keyOf(n++), "twelve bytes");
    }
    rate(state);
}
BENCHMARK(MapInsert)->Threads(1)->Threads(8)->UseRealTime();

} // namespace
