// Time of one accepted setBool: validation, events, a full re-encipher of the tree with
// every registered option and the atomic rewrite of the file.

#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Logger.h"
#include "Tivor/SecretStore.h"
#include "hx/test/TestSupport.h"

#include <benchmark/benchmark.h>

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

void BM_AcceptedSetBool(benchmark::State& state)
{
    hx::test::TempDir dir;
    hx::test::makeDataFolder(dir.path());
    Tivor::Logger::instance().initWithLogFile(dir / "log/hx_service.log");
    Tivor::SecretStore secrets(dir / "etc/hx_secrets.json");
    ConfigurationManager manager(secrets);
    manager.setConfigPath(dir / "etc/hx_service.conf");
    fillEveryRegistration(manager);
    bool value = false;
    for (auto _ : state) {
        value = !value;
        if (!manager.setBool(IConfigurationManager::PROFILE_DEFAULT, engine_cache_enable, value, false, false))
            state.SkipWithError("write refused");
    }
    state.counters["file_bytes"] = static_cast<double>(hx::test::readFile(dir / "etc/hx_service.conf").size());
}

BENCHMARK(BM_AcceptedSetBool)->Unit(benchmark::kMicrosecond);

} // namespace
