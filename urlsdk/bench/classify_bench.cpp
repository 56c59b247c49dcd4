// One URL through the whole road, CSDKMain_ClassifyUrl, with a warm cache:
// 10,000 URLs over 1,000 families, half of them with children or rules, on
// 1 and 8 threads. The reference is the floor of that road: the category
// cache's own lookup of the same families' keys. The cold rate (every family
// asked from the test centre once) is printed too; it is bounded by the
// Python centre and has no reference.

#include "Exports.h"
#include "RozIzuCache.h"
#include "TestCentre.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <string>
#include <vector>

namespace {

using namespace RAVOSDK;
using nlohmann::json;

constexpr int kFamilies = 1000;
constexpr int kUrls = 10000;

std::string Domain(int family)
{
    return "site" + std::to_string(family) + ".com";
}

// Family f's URLs: its children's paths for the families that have them.
std::string Url(int i)
{
    int family = i % kFamilies;
    return "http://www." + Domain(family) + (family % 4 == 1 ? "/x/page" + std::to_string(i) : "/p" + std::to_string(i));
}

json Fixture()
{
    json records = json::object();
    for (int f = 0; f < kFamilies; ++f) {
        json record = {{"ids", {f % 500 + 1, 17}}, {"ttl", 86400}};
        if (f % 4 == 1)
            record["childs"] = {{{"op", 1}, {"ids", {9}}, {"prefix", ""}, {"port", 80}, {"path", "/x"}}};
        if (f % 4 == 3)
            record["rules"] = {{{"op", 1}, {"type", 1}, {"ids", {40}}, {"pattern", ".*/p1[0-9]*"}, {"replacement", ""}}};
        records[Domain(f)] = record;
    }
    return {{"records", records}, {"x_settings", "X-RozIzu-Disassembles: 0,1\r\n"}};
}

struct World {
    World()
    {
        centre.setFixture(Fixture());
        for (int i = 0; i < kUrls; ++i)
            urls.push_back(Url(i));
    }
    std::string Conn() const
    {
        return "LicenseKey=K;ServerAddress=127.0.0.1;RozIzuZeroLatencyMode=0;ProxyAccess=0;Port=" +
               std::to_string(centre.port()) + ";TempDir=" + folder.path() + "/";
    }
    CMain* Warm()
    {
        if (!warm) {
            warm = CSDKMain_Create(Conn().c_str());
            for (const auto& url : urls)
                CSDKUrlCat_Close(CSDKMain_ClassifyUrl(warm, url.c_str()));
        }
        return warm;
    }
    drx::test::TestCentre centre;
    hx::test::TempDir folder;
    std::vector<std::string> urls;
    CMain* warm = nullptr;
};

World& TheWorld()
{
    static World* world = new World;
    return *world;
}

void BM_ClassifyWarm(benchmark::State& state)
{
    CMain* main = TheWorld().Warm();
    const auto& urls = TheWorld().urls;
    size_t i = static_cast<size_t>(state.thread_index()) * 997;
    int64_t failures = 0;
    for (auto _ : state) {
        CUrlCat* result = CSDKMain_ClassifyUrl(main, urls[i++ % urls.size()].c_str());
        failures += result ? 0 : 1;
        CSDKUrlCat_Close(result);
    }
    if (failures)
        state.SkipWithError("a classification failed");
    state.SetItemsProcessed(state.iterations());
}

CRozIzuCache& ReferenceCache()
{
    static CRozIzuCache* cache = [] {
        auto* c = new CRozIzuCache(kFamilies * 2, 0, 1, 0);
        c->AddRef();
        for (int f = 0; f < kFamilies; ++f) {
            const uint16_t ids[] = {static_cast<uint16_t>(f % 500 + 1), 17};
            CRefCount<CUrlCatParent> record(new CUrlCatParent(Domain(f), ids, 2, 86400u, false, false));
            c->Insert(record, true);
        }
        return c;
    }();
    return *cache;
}

void BM_CacheLookupReference(benchmark::State& state)
{
    CRozIzuCache& cache = ReferenceCache();
    std::vector<std::string> keys;
    for (int f = 0; f < kFamilies; ++f)
        keys.push_back(Domain(f));
    size_t i = static_cast<size_t>(state.thread_index()) * 997;
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.FindParent(keys[i++ % keys.size()].c_str()));
    state.SetItemsProcessed(state.iterations());
}

// A fresh main object per pass: each family is asked from the centre once.
void BM_ClassifyCold(benchmark::State& state)
{
    World& world = TheWorld();
    for (auto _ : state) {
        state.PauseTiming();
        hx::test::TempDir folder;
        std::string conn = "LicenseKey=K;ServerAddress=127.0.0.1;RozIzuZeroLatencyMode=0;ProxyAccess=0;Port=" +
                           std::to_string(world.centre.port()) + ";TempDir=" + folder.path() + "/";
        CMain* main = CSDKMain_Create(conn.c_str());
        state.ResumeTiming();
        for (int f = 0; f < kFamilies; ++f)
            CSDKUrlCat_Close(CSDKMain_ClassifyUrl(main, world.urls[static_cast<size_t>(f)].c_str()));
        state.PauseTiming();
        CSDKMain_Close(main);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFamilies);
    state.SetLabel("bounded by the Python test centre");
}

} // namespace

BENCHMARK(BM_ClassifyWarm)->Name("ClassifyUrl/10000_urls/1000_families")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_CacheLookupReference)
    ->Name("ClassifyUrl@cache_lookup/10000_urls/1000_families")
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime();
BENCHMARK(BM_ClassifyCold)->Name("ClassifyUrlCold/1000_families")->Iterations(2)->UseRealTime();
