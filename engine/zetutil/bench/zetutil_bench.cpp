// Throughput of the CRC, UTF-8 folding and comparison, and PE load/free cycles.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zetutil.h"

namespace {

void BM_Crc32(benchmark::State& state) {
  const std::vector<unsigned char> data(64u << 20, 0x5A);
  for (auto _ : state) benchmark::DoNotOptimize(CRC32_Mem3K(data.data(), static_cast<uint32_t>(data.size()), 0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_Crc32)->Unit(benchmark::kMillisecond);

std::string mixedText() {
  std::string text;
  while (text.size() < (1u << 20)) text += "Hello W\xC3\x96RLD stra\xC3\x9F" "e \xC4\xB0stanbul \xD0\x9C\xD0\x98\xD0\xA0 ";
  return text;
}

void BM_FoldStrict(benchmark::State& state) {
  const std::string text = mixedText();
  for (auto _ : state) {
    char* folded = utf8foldstrict(text.c_str(), 0);
    if (folded == nullptr) {
      state.SkipWithError("folding failed");
      break;
    }
    size_t length = std::strlen(folded);
    benchmark::DoNotOptimize(length);
    utf8freeresult(folded);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_FoldStrict)->Unit(benchmark::kMillisecond);

void BM_Icmp(benchmark::State& state) {
  const std::string a = mixedText();
  char* lower = utf8foldstrict(a.c_str(), 0);
  const std::string b = lower;
  utf8freeresult(lower);
  for (auto _ : state) benchmark::DoNotOptimize(utf8icmp(a.c_str(), a.c_str(), 0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(a.size()));
}
BENCHMARK(BM_Icmp)->Unit(benchmark::kMillisecond);

void BM_PeLoadFree(benchmark::State& state) {
  std::ifstream in(std::string(HX_PE_MODULE_DIR) + "/hxbasic.dll", std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  PELOAD_CONTEXT* context = nullptr;
  PeloadInitialize(&context);
  const PELOAD_IMAGE image{bytes.data(), static_cast<uint32_t>(bytes.size())};
  for (auto _ : state) {
    void* handle = nullptr;
    const ZETRESULT loaded = PeloadLoadLibraryEx(context, nullptr, &image, 0, &handle);
    if (loaded != 0) {
      state.SkipWithError(("load failed: " + std::to_string(loaded)).c_str());
      break;
    }
    PeloadFreeLibrary(context, handle);
  }
  PeloadFinalize(context);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PeLoadFree);

}  // namespace
