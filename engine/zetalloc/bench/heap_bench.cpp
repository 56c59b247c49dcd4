// Heap allocate/free pairs per second with random sizes up to 8 KiB, beside glibc's
// malloc and free on the same sequence of sizes and slots.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "zetheap.h"

namespace {

constexpr size_t kSlots = 256;

// Frees a random slot's block, if any, and puts a new block of a random size there.
template <class Allocate, class Free> void churn(benchmark::State& state, Allocate allocate, Free release)
{
    std::mt19937 random(7);
    std::vector<void*> live(kSlots, nullptr);
    for (auto _ : state) {
        void*& slot = live[random() % live.size()];
        if (slot != nullptr)
            release(slot);
        slot = allocate(static_cast<DWORD>(random() % 8192));
    }
    for (void* block : live)
        if (block != nullptr)
            release(block);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// The argument is the heap's flags: 0 plain, 1 with guards and checks on every block.
void EngineHeap(benchmark::State& state)
{
    const DWORD size = 4u << 20;
    void* area = std::aligned_alloc(4096, size);
    void* heap = PCreateHeap(static_cast<DWORD>(state.range(0)), area, size, 0);
    churn(
        state, [heap](DWORD bytes) { return PAllocateHeap(heap, 0, bytes); },
        [heap](void* block) { PFreeHeap(heap, block); });
    std::free(area);
}
BENCHMARK(EngineHeap)->ArgName("flags")->Arg(0)->Arg(1);

// malloc has no checking mode; both arguments measure the same thing, so each heap row has its pair.
void EngineHeapMalloc(benchmark::State& state)
{
    churn(
        state, [](DWORD bytes) { return std::malloc(bytes); }, [](void* block) { std::free(block); });
}
BENCHMARK(EngineHeapMalloc)->Name("EngineHeap@malloc")->ArgName("flags")->Arg(0)->Arg(1);

} // namespace
