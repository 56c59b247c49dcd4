// Throughput of the CRC beside zlib's crc32, UTF-8 folding and comparison, and PE
// load/free cycles beside dlopen/dlclose of the same module built as a native library.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zetutil.h"

namespace {

const std::vector<unsigned char>& crcData()
{
    static const std::vector<unsigned char> data = [] {
        std::vector<unsigned char> bytes(64u << 20);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(i * 131 + (i >> 12));
        return bytes;
    }();
    return data;
}

void Crc32(benchmark::State& state)
{
    const auto& data = crcData();
    for (auto _ : state)
        benchmark::DoNotOptimize(CRC32_Mem3K(data.data(), static_cast<uint32_t>(data.size()), 0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(Crc32)->Name("Crc32/64MiB")->Unit(benchmark::kMillisecond);

void Crc32Zlib(benchmark::State& state)
{
    const auto& data = crcData();
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, data.data(), static_cast<uInt>(data.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(Crc32Zlib)->Name("Crc32@zlib/64MiB")->Unit(benchmark::kMillisecond);

constexpr const char* kMixedUnit = "Hello W\xC3\x96RLD stra\xC3\x9F"
                                   "e \xC4\xB0stanbul \xD0\x9C\xD0\x98\xD0\xA0 ";
// The same unit in other cases, letter for letter (the compare folds one character to one).
constexpr const char* kOtherCaseUnit = "hELLO w\xC3\xB6rld STRA\xC3\x9F"
                                       "E \xC4\xB0STANBUL \xD0\xBC\xD0\xB8\xD1\x80 ";

std::string mixedText(const char* unit = kMixedUnit)
{
    std::string text;
    while (text.size() < (1u << 20))
        text += unit;
    return text;
}

void BM_FoldStrict(benchmark::State& state)
{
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

// Two texts equal ignoring case, different in their bytes, so the whole length is compared.
void BM_Icmp(benchmark::State& state)
{
    const std::string a = mixedText();
    const std::string b = mixedText(kOtherCaseUnit);
    if (a == b || utf8icmp(a.c_str(), b.c_str(), 0) != 0) {
        state.SkipWithError("the texts must differ only in case");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(utf8icmp(a.c_str(), b.c_str(), 0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(a.size()));
}
BENCHMARK(BM_Icmp)->Unit(benchmark::kMillisecond);

void PeLoad(benchmark::State& state)
{
    std::ifstream in(std::string(HX_PE_MODULE_DIR) + "/hxbasic.dll", std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The module imports from libHxpetest by name; the bench calls nothing of it, so the linker
    // may have left it out: it is loaded here by path, as the test's link loads it.
    void* petest = dlopen(HX_PETEST_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
    if (petest == nullptr) {
        state.SkipWithError("libHxpetest could not be loaded");
        return;
    }
    PELOAD_CONTEXT* context = nullptr;
    PeloadInitialize(&context);
    const PELOAD_IMAGE image {bytes.data(), static_cast<uint32_t>(bytes.size())};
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
    dlclose(petest);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(PeLoad)->Name("PeLoad/hxbasic");

// The same module's source as a native library, loaded by path and unloaded again.
void PeLoadDlopen(benchmark::State& state)
{
    for (auto _ : state) {
        void* handle = dlopen(HX_BASIC_ELF_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            state.SkipWithError(dlerror());
            break;
        }
        dlclose(handle);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(PeLoadDlopen)->Name("PeLoad@dlopen/hxbasic");

} // namespace
