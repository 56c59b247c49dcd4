// Figures for the shared objects, sync elements and dictionary (built by the bench target).
#include "zetalloc.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Round trips of two named events between this process and a forked partner.
void EventPingPong(benchmark::State& state) {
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
      if (PWaitForSingleObject(a, ZET_INFINITE) != ZET_WAIT_OBJECT_0) _exit(1);
      PSetEvent(b);
    }
  }
  for (auto _ : state) {
    PSetEvent(a);
    PWaitForSingleObject(b, ZET_INFINITE);
  }
  kill(partner, SIGKILL);
  waitpid(partner, nullptr, 0);
  state.counters["round_trips_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                           benchmark::Counter::kIsRate);
  PCloseHandle(a);
  PCloseHandle(b);
}
BENCHMARK(EventPingPong)->UseRealTime();

PSYNC_ELEMENT g_element = nullptr;

void SyncElementSharedPairs(benchmark::State& state) {
  if (state.thread_index() == 0) PCreateSyncElement(&g_element, nullptr);
  for (auto _ : state) {
    PAdquireSyncLite(g_element);
    PReleaseSyncLite(g_element);
  }
  state.counters["pairs_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  if (state.thread_index() == 0) PDestroySyncElement(&g_element);
}
BENCHMARK(SyncElementSharedPairs)->Threads(1)->Threads(8)->UseRealTime();

int compareKeys(uint32_t a, uint32_t b, void*) { return a < b ? -1 : a > b ? 1 : 0; }

void DictionaryMillionKeys(benchmark::State& state) {
  constexpr uint32_t kKeys = 1000000;
  for (auto _ : state) {
    PDICTIONARY d = nullptr;
    PCreateDictionary(compareKeys, nullptr, &d);
    uint32_t value = 0;
    // A multiplicative permutation spreads the keys without a random generator.
    for (uint32_t i = 0; i < kKeys; ++i) PInsertDictionary(d, i * 2654435761u, i, &value);
    for (uint32_t i = 0; i < kKeys; ++i) PFindDictionary(d, i * 2654435761u, &value);
    for (uint32_t i = 0; i < kKeys; ++i) PRemoveDictionary(d, i * 2654435761u, &value);
    PDestroyDictionary(d);
  }
  state.counters["operations_per_s"] =
      benchmark::Counter(3.0 * kKeys * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(DictionaryMillionKeys)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
