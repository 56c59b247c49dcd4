// Figures for the shared objects, sync elements and dictionary (built by the bench
// target), each beside its reference: pthread_rwlock_t for the shared holds,
// std::map and std::unordered_map for the dictionary. Events and the semaphores of sync
// elements are files in the engine run folder: run it under hx_private_run, as the tests.
#include "zetalloc.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <map>
#include <pthread.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_map>

namespace {

// Round trips of two named events between this process and a forked partner.
void EventPingPong(benchmark::State& state)
{
    const std::string suffix = std::to_string(getpid());
    const std::string ping = "bench_ping_" + suffix;
    const std::string pong = "bench_pong_" + suffix;
    HANDLE a = PCreateEvent(nullptr, 0, 0, ping.c_str());
    HANDLE b = PCreateEvent(nullptr, 0, 0, pong.c_str());
    if (a == nullptr || b == nullptr) {
        state.SkipWithError("cannot create the events");
        return;
    }
    const pid_t partner = fork();
    if (partner == 0) {
        for (;;) {
            if (PWaitForSingleObject(a, ZET_INFINITE) != ZET_WAIT_OBJECT_0)
                _exit(1);
            PSetEvent(b);
        }
    }
    for (auto _ : state) {
        PSetEvent(a);
        PWaitForSingleObject(b, ZET_INFINITE);
    }
    kill(partner, SIGKILL);
    waitpid(partner, nullptr, 0);
    state.counters["round_trips_per_s"]
        = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    PCloseHandle(a);
    PCloseHandle(b);
}
BENCHMARK(EventPingPong)->UseRealTime();

// PSHgetbuffer on a reader whose version is the current one (the reference), and
// on one that finds a newly published version to switch to at each call.
void SharedBlockBufferSteady(benchmark::State& state)
{
    PSH_BLOCK* writer = PSHmalloc("bench_psh_steady", 4096, 0);
    PSH_BLOCK* reader = PSHattach("bench_psh_steady", 0);
    if (writer == nullptr || reader == nullptr) {
        state.SkipWithError("cannot create the block");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(PSHgetbuffer(reader));
    state.counters["calls_per_s"]
        = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    PSHfree(reader);
    PSHfree(writer);
}
BENCHMARK(SharedBlockBufferSteady);

void SharedBlockBufferPending(benchmark::State& state)
{
    PSH_BLOCK* writer = PSHmalloc("bench_psh_pending", 4096, 0);
    PSH_BLOCK* reader = PSHattach("bench_psh_pending", 0);
    if (writer == nullptr || reader == nullptr) {
        state.SkipWithError("cannot create the block");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        PSHfree(writer);
        writer = PSHmalloc("bench_psh_pending", 4096, 0);
        state.ResumeTiming();
        benchmark::DoNotOptimize(PSHgetbuffer(reader));
    }
    state.counters["calls_per_s"]
        = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    PSHfree(reader);
    PSHfree(writer);
}
BENCHMARK(SharedBlockBufferPending);

// Shared take/release pairs on one element from every thread.
PSYNC_ELEMENT g_element = nullptr;

void SharedReadLock(benchmark::State& state)
{
    if (state.thread_index() == 0)
        PCreateSyncElement(&g_element, nullptr);
    for (auto _ : state) {
        PAdquireSyncLite(g_element);
        PReleaseSyncLite(g_element);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
        PDestroySyncElement(&g_element);
}
BENCHMARK(SharedReadLock)->Threads(1)->Threads(8)->UseRealTime();

pthread_rwlock_t g_rwlock = PTHREAD_RWLOCK_INITIALIZER;

void SharedReadLockRwlock(benchmark::State& state)
{
    for (auto _ : state) {
        pthread_rwlock_rdlock(&g_rwlock);
        pthread_rwlock_unlock(&g_rwlock);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SharedReadLockRwlock)->Name("SharedReadLock@pthread_rwlock")->Threads(1)->Threads(8)->UseRealTime();

// Shared acquire/release pairs on one resource object, beside the
// pthread_rwlock_t reference above (SharedReadLock@pthread_rwlock).
RSC_MANAGER* g_resources = nullptr;
RSC_OBJECT* g_resource = nullptr;

void ResourceSharedPair(benchmark::State& state)
{
    if (state.thread_index() == 0) {
        g_resources = ResourceManagerCreate(nullptr, "bench_rsc", RESOURCE_SCOPE_SESSION, 0);
        g_resource = ResourceObjectCreate(g_resources, nullptr, "bench_rsc_object");
    }
    for (auto _ : state) {
        ResourceObjectAcquireShared(g_resources, g_resource);
        ResourceObjectRelease(g_resources, g_resource);
    }
    state.counters["pairs_per_s"]
        = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    if (state.thread_index() == 0) {
        ResourceObjectClose(g_resources, g_resource);
        ResourceManagerClose(g_resources);
    }
}
BENCHMARK(ResourceSharedPair)->Threads(1)->Threads(4)->UseRealTime();

void ResourceSharedPairRwlock(benchmark::State& state)
{
    for (auto _ : state) {
        pthread_rwlock_rdlock(&g_rwlock);
        pthread_rwlock_unlock(&g_rwlock);
    }
    state.counters["pairs_per_s"]
        = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(ResourceSharedPairRwlock)->Name("ResourceSharedPair@pthread_rwlock")->Threads(1)->Threads(4)->UseRealTime();

// One pass inserts, finds and removes a million keys spread by a multiplicative
// permutation; items are single operations.
constexpr uint32_t kKeys = 1000000;
constexpr uint32_t keyAt(uint32_t i)
{
    return i * 2654435761u;
}

int compareKeys(uint32_t a, uint32_t b, void*)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

void Dictionary(benchmark::State& state)
{
    for (auto _ : state) {
        PDICTIONARY d = nullptr;
        PCreateDictionary(compareKeys, nullptr, &d);
        uint32_t value = 0;
        for (uint32_t i = 0; i < kKeys; ++i)
            PInsertDictionary(d, keyAt(i), i, &value);
        for (uint32_t i = 0; i < kKeys; ++i) {
            PFindDictionary(d, keyAt(i), &value);
            benchmark::DoNotOptimize(value);
        }
        for (uint32_t i = 0; i < kKeys; ++i) {
            PRemoveDictionary(d, keyAt(i), &value);
            benchmark::DoNotOptimize(value);
        }
        PDestroyDictionary(d);
    }
    state.SetItemsProcessed(3 * static_cast<int64_t>(kKeys) * static_cast<int64_t>(state.iterations()));
}
BENCHMARK(Dictionary)->Name("Dictionary/1M")->Unit(benchmark::kMillisecond);

template <class Map> void DictionaryReference(benchmark::State& state)
{
    for (auto _ : state) {
        Map map;
        for (uint32_t i = 0; i < kKeys; ++i)
            map.emplace(keyAt(i), i);
        for (uint32_t i = 0; i < kKeys; ++i) {
            auto found = map.find(keyAt(i));
            benchmark::DoNotOptimize(found->second);
        }
        // Removal hands the value back, as the dictionary's does.
        for (uint32_t i = 0; i < kKeys; ++i) {
            auto found = map.find(keyAt(i));
            benchmark::DoNotOptimize(found->second);
            map.erase(found);
        }
    }
    state.SetItemsProcessed(3 * static_cast<int64_t>(kKeys) * static_cast<int64_t>(state.iterations()));
}
BENCHMARK(DictionaryReference<std::map<uint32_t, uint32_t>>)
    ->Name("Dictionary@std_map/1M")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(DictionaryReference<std::unordered_map<uint32_t, uint32_t>>)
    ->Name("Dictionary@std_unordered_map/1M")
    ->Unit(benchmark::kMillisecond);

} // namespace
