// Time of one accepted setBool: validation, events, a full re-encipher of the tree with
// every registered option and the atomic rewrite of the file; beside the atomic rewrite of
// the same bytes alone.

#include "Tivor/AtomicFile.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Logger.h"
#include "Tivor/SecretStore.h"
#include "hx/test/TestSupport.h"

#include <benchmark/benchmark.h>

#include <memory>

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

void ConfigurationWrite(benchmark::State& state)
{
    ConfigurationManager& manager = *filled().manager;
    bool value = manager.getBool(IConfigurationManager::PROFILE_DEFAULT, engine_cache_enable, false);
    for (auto _ : state) {
        value = !value;
        if (!manager.setBool(IConfigurationManager::PROFILE_DEFAULT, engine_cache_enable, value, false, false))
            state.SkipWithError("write refused");
    }
    state.counters["file_bytes"] = static_cast<double>(hx::test::readFile(filled().path()).size());
}
BENCHMARK(ConfigurationWrite)->Name("ConfigurationWrite/all_keys")->Unit(benchmark::kMicrosecond);

// The same bytes written the crash-safe way and nothing else: the floor of any write.
void ConfigurationWriteReference(benchmark::State& state)
{
    const std::string path = filled().path();
    const std::string bytes = hx::test::readFile(path);
    for (auto _ : state)
        Tivor::writeFileAtomically(path, bytes, 0600);
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(ConfigurationWriteReference)->Name("ConfigurationWrite@atomic_fsync/all_keys")->Unit(benchmark::kMicrosecond);

} // namespace
