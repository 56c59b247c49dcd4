// Time of one accepted setBool: validation, events, a full re-encipher of the tree with
// every registered option and the atomic rewrite of the file; beside the atomic rewrite of
// the same bytes alone. Figures are median write times.

#include "Tivor/Base/AtomicFile.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Base/Logger.h"
#include "Tivor/Base/SecretStore.h"
#include "hx/test/TestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace Tivor::Configuration;

// Gives every registration a stored user value, so the file holds all of them.
void fillEveryRegistration(ConfigurationManager& manager)
{
    for (const auto& [path, info] : manager.options()) {
        const auto pk = manager.getProfileKey(path);
        const std::string key = pk.key.substr(0, pk.key.size() - std::string(".user_value").size());
        switch (info.type) {
        case TYPE_UINT64:
            manager.setUInt64(pk.profile, key, manager.getUInt64(pk.profile, key, false) + 1, false, false);
            break;
        case TYPE_BOOL:
            manager.setBool(pk.profile, key, !manager.getBool(pk.profile, key, false), false, false);
            break;
        case TYPE_STRING:
            manager.setString(pk.profile, key, "value of " + key, false, false);
            break;
        case TYPE_DOUBLE:
            manager.setDouble(pk.profile, key, 1.5, false, false);
            break;
        case TYPE_STRING_LIST:
            manager.setStringList(pk.profile, key, {"/one", "/two"}, false, false);
            break;
        case TYPE_UINT64_LIST:
            manager.setUInt64List(pk.profile, key, {1, 2, 3}, false, false);
            break;
        }
    }
}

// A manager whose file holds every registration, made once for the program: filling it
// writes the file once per key.
struct FilledManager {
    hx::test::TempDir dir;
    std::unique_ptr<Tivor::SecretStore> secrets;
    std::unique_ptr<ConfigurationManager> manager;

    FilledManager()
    {
        hx::test::makeDataFolder(dir.path());
        Tivor::Logger::instance().initWithLogFile(dir / "log/hx_service.log");
        // The installed default of "logger.level".
        Tivor::Logger::instance().setModulesLogLevel("all:2");
        secrets = std::make_unique<Tivor::SecretStore>(dir / "etc/hx_secrets.json");
        manager = std::make_unique<ConfigurationManager>(*secrets);
        manager->setConfigPath(path());
        fillEveryRegistration(*manager);
    }

    std::string path() const { return dir / "etc/hx_service.conf"; }
};

FilledManager& filled()
{
    static FilledManager instance;
    return instance;
}

// Each case is the median of this many writes, each timed alone: a write that waits behind
// a neighbour's disk traffic on a shared machine is one slow write, not a slower figure.
constexpr int Writes = 300;

template <typename Write>
void timeWrites(benchmark::State& state, Write write)
{
    std::vector<double> seconds;
    seconds.reserve(Writes);
    for (auto _ : state) {
        seconds.clear();
        for (int i = 0; i < Writes; ++i) {
            const auto start = std::chrono::steady_clock::now();
            if (!write()) {
                state.SkipWithError("write refused");
                return;
            }
            seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::nth_element(seconds.begin(), seconds.begin() + Writes / 2, seconds.end());
        state.SetIterationTime(seconds[Writes / 2]);
    }
    state.counters["file_bytes"] = static_cast<double>(hx::test::readFile(filled().path()).size());
}

void ConfigurationWrite(benchmark::State& state)
{
    ConfigurationManager& manager = *filled().manager;
    bool value = manager.getBool(IConfigurationManager::PROFILE_DEFAULT, engine_cache_enable, false);
    timeWrites(state, [&] {
        value = !value;
        return manager.setBool(IConfigurationManager::PROFILE_DEFAULT, engine_cache_enable, value, false, false);
    });
}

// The same bytes written the crash-safe way and nothing else: the floor of any write.
void ConfigurationWriteReference(benchmark::State& state)
{
    const std::string path = filled().path();
    const std::string bytes = hx::test::readFile(path);
    timeWrites(state, [&] {
        Tivor::writeFileAtomically(path, bytes, 0600);
        return true;
    });
}

void oneMedian(benchmark::internal::Benchmark* bench)
{
    bench->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(ConfigurationWrite)->Name("ConfigurationWrite/all_keys")->Apply(oneMedian);
BENCHMARK(ConfigurationWriteReference)->Name("ConfigurationWrite@atomic_fsync/all_keys")->Apply(oneMedian);

} // namespace
