// Heap allocate/free pairs per second with random sizes up to 8 KiB.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "zetheap.h"

namespace {

void BM_HeapAllocateFree(benchmark::State& state) {
  const DWORD size = 4u << 20;
  void* area = std::aligned_alloc(4096, size);
  void* heap = PCreateHeap(static_cast<DWORD>(state.range(0)), area, size, 0);
  std::mt19937 random(7);
  std::vector<void*> live(256, nullptr);
  for (auto _ : state) {
    void*& slot = live[random() % live.size()];
    if (slot != nullptr) PFreeHeap(heap, slot);
    slot = PAllocateHeap(heap, 0, static_cast<DWORD>(random() % 8192));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  std::free(area);
}
BENCHMARK(BM_HeapAllocateFree)->Arg(0)->Arg(1);

}  // namespace
