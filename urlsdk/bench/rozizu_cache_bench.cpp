// The RozIzu category cache at its default bound (143,360 families, a third
// with two children and one rule): insertions and lookups per second on 1
// and 8 threads, and the cache file's save and load in format 1 beside a
// one-shot gzip deflate (window bits 31, default level) and inflate of the
// same body text, so the cost of the per-record sync flush shows as a ratio.
// Prints the record count and the saved file's size first.

#include "RozIzuCache.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace RAVOSDK;

constexpr uint32_t kFamilies = 143360;

// The leading number keeps the keys distinct; the remainder only spreads them over 97 parent
// domains. Key(100) is host100.example3.com.
std::string Key(uint32_t i)
{
    return "host" + std::to_string(i) + ".example" + std::to_string(i % 97) + ".com";
}

// Two in three are plain records; an i divisible by 3 gets the larger type with children and a
// rule. The first id runs from 1 to 500 and then repeats: i = 1203 is a large record with ids 204
// and 17.
CRefCount<CUrlCatParent> Record(uint32_t i)
{
    const uint16_t ids[] = {static_cast<uint16_t>(i % 500 + 1), 17};
    std::string key = Key(i);
    if (i % 3 != 0)
        return new CUrlCatParent(key, ids, 2, 3600u, false, false);
    auto* family = new CUrlCatParentWithChildsAndRules(key, ids, 2, 3600u, false, false);
    family->AddChild(new CUrlCatChild("www." + key, ids, 1));
    family->AddChild(new CUrlCatChild(key + "/path", ids, 2));
    family->LoadRule(eDBKeyRule, "^([a-z]+)\\.example", 1, ids, "$1");
    return family;
}

// Built once, on the first call. It holds 2 * 143,360 = 286,720 records, twice the cache's bound:
// the lower half fills FullCache() and makes up BodyText(), the upper half gives BM_Insert keys
// that the initial fill did not contain.
std::vector<CRefCount<CUrlCatParent>>& Records()
{
    static std::vector<CRefCount<CUrlCatParent>> records = [] {
        std::vector<CRefCount<CUrlCatParent>> all;
        for (uint32_t i = 0; i < 2 * kFamilies; ++i)
            all.push_back(Record(i));
        return all;
    }();
    return records;
}

// One cache serves BM_Insert, BM_Lookup, BM_Save and BM_Load, so what one leaves in it the next
// one finds. The reference taken by AddRef is held until the process ends. When eight threads
// arrive together, one fills it and the others wait.
CRozIzuCache& FullCache()
{
    static CRozIzuCache* cache = [] {
        auto* c = new CRozIzuCache(kFamilies, 0, 1, 0);
        c->AddRef();
        for (uint32_t i = 0; i < kFamilies; ++i) {
            CRefCount<CUrlCatParent> r = Records()[i];
            c->Insert(r, true);
        }
        return c;
    }();
    return *cache;
}

std::string CachePath()
{
    return "/tmp/rozizu_cache_bench." + std::to_string(::getpid()) + ".cache";
}

// The body the save compresses: every record's text, least recent first.
const std::string& BodyText()
{
    static std::string text = [] {
        std::string all;
        for (uint32_t i = 0; i < kFamilies; ++i)
            all += Records()[i]->ToStringExt(false, 0);
        return all;
    }();
    return text;
}

void BM_Insert(benchmark::State& state)
{
    CRozIzuCache& cache = FullCache();
    auto& records = Records();
    uint32_t i = static_cast<uint32_t>(state.thread_index()) * 7919u;
    for (auto _ : state) {
        // A clone goes in, so threads that reach the same index each hand over their own object
        // instead of sharing the one in Records(). The copying is part of the measured time.
        CRefCount<CUrlCatParent> r = records[i++ % records.size()]->Clone();
        cache.Insert(r, true);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Lookup(benchmark::State& state)
{
    CRozIzuCache& cache = FullCache();
    std::vector<std::string> keys;
    // The product wraps at 32 bits, which scatters the keys over both halves of the range: k = 1
    // gives Key(268721), above the initial fill, and k = 2 gives Key(62306), inside it.
    for (uint32_t k = 0; k < 4096; ++k)
        keys.push_back(Key((k * 2654435761u) % (2 * kFamilies)));
    size_t i = static_cast<size_t>(state.thread_index()) * 131;
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.FindParent(keys[i++ % keys.size()].c_str()));
    state.SetItemsProcessed(state.iterations());
}

void BM_Save(benchmark::State& state)
{
    CRozIzuCache& cache = FullCache();
    std::string path = CachePath();
    for (auto _ : state)
        cache.Save(path.c_str(), "bench", false, 0);
    struct stat st{};
    ::stat(path.c_str(), &st);
    state.counters["file_bytes"] = static_cast<double>(st.st_size);
    // Counts the uncompressed text, as BM_SaveReference does, so the two rates can be compared
    // directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BodyText().size()));
}

std::string OneShotDeflate(const std::string& text)
{
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    // deflateBound needs the initialised stream, since the bound depends on its settings. A buffer
    // of that size lets a single Z_FINISH call complete, so no loop is needed.
    std::string out(deflateBound(&z, text.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

void BM_SaveReference(benchmark::State& state)
{
    const std::string& text = BodyText();
    size_t size = 0;
    for (auto _ : state)
        size = OneShotDeflate(text).size();
    state.counters["file_bytes"] = static_cast<double>(size);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Load(benchmark::State& state)
{
    std::string path = CachePath();
    FullCache().Save(path.c_str(), "bench", false, 0);
    for (auto _ : state) {
        // Each pass fills a fresh cache, so no load meets records from the one before; building
        // and destroying it is timed too.
        CRozIzuCache cache(kFamilies, 0, 1, 0);
        std::string sync;
        cache.Load(path.c_str(), sync);
        benchmark::DoNotOptimize(cache.GetRozIzuCacheSize());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BodyText().size()));
    ::unlink(path.c_str());
}

void BM_LoadReference(benchmark::State& state)
{
    const std::string& text = BodyText();
    std::string packed = OneShotDeflate(text);
    std::string out(text.size(), '\0');
    for (auto _ : state) {
        z_stream z{};
        // 31 is a 15-bit window plus 16 for the gzip wrapper and has to fit the value given to
        // deflateInit2.
        inflateInit2(&z, 31);
        z.next_in = reinterpret_cast<Bytef*>(packed.data());
        z.avail_in = static_cast<uInt>(packed.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        inflate(&z, Z_FINISH);
        inflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

} // namespace

// UseRealTime rates the threads by wall-clock time, so the 8-thread figure shows their joint
// throughput.
BENCHMARK(BM_Insert)->Name("RozIzuCacheInsert/143360_families")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_Lookup)->Name("RozIzuCacheLookup/143360_families")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_Save)->Name("RozIzuCacheSave/format1")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveReference)->Name("RozIzuCacheSave@zlib_oneshot/format1")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Load)->Name("RozIzuCacheLoad/format1")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadReference)->Name("RozIzuCacheLoad@zlib_oneshot/format1")->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    // Fetching the body here builds Records() and the text before any benchmark runs, so neither
    // lands in a timing.
    std::printf("records %u, body %zu bytes\n", kFamilies, BodyText().size());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
