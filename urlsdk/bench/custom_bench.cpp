// Custom categories: loading a local list of 100,000 lines (one pass, in
// seconds) and CustomClassifyUrl-style lookups per second on 10,000 URLs
// against it, with exact, path-walk, domain-walk and rule hits mixed, on 1
// and 8 threads (100 path rules and 100 domain rules among the lines). No reference implementation exists on this machine for
// custom lists, so the figures are printed for later comparison.

#include "CategoryValidator.h"
#include "EffectiveTldService.h"
#include "RozIzuCustomManagedCache.h"
#include "testing/CustomCacheTesting.h"
#include "UrlCat.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace RAVOSDK;

constexpr uint32_t kLines = 100000;
constexpr uint32_t kUrls = 10000;

class AcceptAll : public ICategoryValidator {
public:
    bool ValidateCategory(uint16_t, bool) override { return true; }
};

using RAVOSDK::customtest::BuiltinTld;

std::string Host(uint32_t i)
{
    return "site" + std::to_string(i) + ".example" + std::to_string(i % 50) + ".com";
}

// Writes the list and its index in a private folder; returns the index path.
std::string WriteList(std::string& folder)
{
    char pattern[] = "/tmp/custom-bench-XXXXXX";
    folder = ::mkdtemp(pattern);
    std::ofstream list(folder + "/list.txt");
    for (uint32_t i = 0; i < kLines; ++i) {
        uint16_t id = static_cast<uint16_t>(i % 900 + 1);
        // Every rule runs on every lookup, so lists keep them few: 100 path
        // rules and 100 domain rules beside 99,800 URLs.
        switch (i % 1000 == 0 ? 0 : i % 1000 == 1 ? 1 : 2) {
        case 0:
            list << "iep\t^/rule" << i << "/\t" << id << "\n";
            break;
        case 1:
            list << "ies\t" << "example" << (i % 50) << ".com/private" << i << "\t" << id << "\n";
            break;
        default:
            // A tenth of the URLs are hosts alone, for the domain walk.
            if (i % 10 == 3) {
                list << "iu\t" << Host(i) << "\t" << id << "\n";
                break;
            }
            list << "iu\t" << Host(i) << "/p" << (i % 7) << "\t" << id << "," << (id + 1) << "\n";
        }
    }
    std::ofstream(folder + "/idx") << folder << "/list.txt\n";
    return folder + "/idx";
}

struct Fixture {
    AcceptAll validator;
    CRefCount<CRozIzuCustomManagedCache> cache;
    std::vector<std::string> urls;
    double loadSeconds = 0;

    Fixture()
    {
        std::string folder;
        std::string index = WriteList(folder);
        cache = new CRozIzuCustomManagedCache(kLines, [] { return BuiltinTld(); });
        cache->SetCategoryValidator(&validator);
        auto start = std::chrono::steady_clock::now();
        CRefCount<CRozIzuCustomCache::CustomMap> map = cache->CreateNewCache(cache->GetCapacity());
        std::string error;
        cache->LoadLocalCache(*map, index.c_str(), nullptr, error);
        cache->Install(map);
        loadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("custom list of %u lines loaded in %.3f s (%u entries)\n", kLines, loadSeconds, map->GetCount());
        std::remove((folder + "/list.txt").c_str());
        std::remove(index.c_str());
        ::rmdir(folder.c_str());
        for (uint32_t i = 0; i < kUrls; ++i) {
            uint32_t n = (i * 7919u) % kLines / 10 * 10 + 2;
            uint32_t rule = (i * 7919u) % kLines / 1000 * 1000;
            switch (i % 4) {
            case 0: // exact
                urls.push_back("http://" + Host(n) + "/p" + std::to_string(n % 7));
                break;
            case 1: // path walk
                urls.push_back("http://" + Host(n) + "/p" + std::to_string(n % 7) + "/deeper/page.html");
                break;
            case 2: // domain walk from a sub-domain
                urls.push_back("http://a.b." + Host(n + 1) + "/q");
                break;
            default: // rule
                urls.push_back("http://nowhere.org/rule" + std::to_string(rule) + "/x");
            }
        }
    }
};

Fixture& Shared()
{
    static Fixture* fixture = new Fixture;
    return *fixture;
}

void BM_CustomClassifyUrl(benchmark::State& state)
{
    // The list loads once, before the first timing starts.
    Fixture& f = Shared();
    CRefCount<CEffectiveTldService> tld = BuiltinTld();
    size_t at = static_cast<size_t>(state.thread_index()) * 997;
    size_t hits = 0;
    for (auto _ : state) {
        const std::string& url = f.urls[at++ % f.urls.size()];
        CRozIzuCustomCache::Entries entries;
        CRozIzuCustomCache::Rules rules;
        f.cache->Find(url.c_str(), tld.get(), entries, rules);
        CPtr<CUrlCat> result = MakeObject<CUrlCat>();
        result->CreateFromCustom(entries, rules);
        hits += result->GetCount() ? 1 : 0;
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_ratio"] = benchmark::Counter(
        state.iterations() ? double(hits) / double(state.iterations()) : 0, benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_CustomClassifyUrl)->Threads(1)->Threads(8)->UseRealTime();

} // namespace
