#pragma once

// The request handlers behind a real ServiceAPIServer with the service's own route table,
// reached through CURVE sockets, over a real configuration manager and the real logger.
#include "ApiServerFixture.h"

#include <Tivor/Configuration/ConfigurationManager.h>
#include <Tivor/ServiceAPIHandlers/HandlerContext.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Tivor {
class SecretStore;
}

namespace Tivor::ServiceAPI::Testing {

using Configuration::ConfigurationManager;
using Configuration::IConfigurationManager;
inline constexpr auto P0 = IConfigurationManager::PROFILE_DEFAULT;

// Hands the user's answers on to whatever decision manager the test puts in place.
struct SwitchableResume : IDecisionResume {
    void processPostponedSample(uint32_t eventId, const std::string& actionId) override;
    std::atomic<IDecisionResume*> target{nullptr};
};

// The server starts with the collaborators a test puts in place before it; those left null
// are missing from the service, as the route table allows.
class HandlersTest : public ApiServerTest {
protected:
    HandlersTest();
    ~HandlersTest() override;

    void SetUp() override;
    void TearDown() override;

    // Sets up the collaborators before the route table's context takes them.
    virtual void beforeServerStarts() {}

    // The configuration the manager loads, and its file under the data folder.
    virtual std::pair<std::string, std::string> configurationFile() const;

    std::unique_ptr<RequestDispatcher> makeDispatcher() override;

    std::string greetingCheck() override;

    // The response to one request, by the given client (the first one by default).
    ServiceAPIResponse ask(const std::string& service, const std::string& operation,
                           std::optional<std::string> data = std::nullopt, hx::test::ApiTestClient* by = nullptr);

    // The next notification the client received, within the time.
    std::optional<ServiceAPIServerMsg> receiveNotification(hx::test::ApiTestClient& who,
                                                           std::chrono::milliseconds timeout);

    void drain(hx::test::ApiTestClient& who);

    std::map<hx::test::ApiTestClient*, std::deque<ServiceAPIServerMsg>> early;

    std::unique_ptr<SecretStore> secrets;
    std::unique_ptr<ConfigurationManager> configuration;
    std::unique_ptr<AutoDiagnostics> diagnostics;
    std::unique_ptr<UpdateManager::UpdateManager> updates;
    std::unique_ptr<QIVProxy> verdictCache;
    SwitchableResume resume;
    EngineInstances* engine = nullptr;
    STS::SecurityTokenService* securityTokenService = nullptr;
    ZaZodizoz::ZaZodizozSOAP* account = nullptr;
    ScanManager* scanManager = nullptr;
    Scheduler* scheduler = nullptr;
    QuarantineManager* quarantine = nullptr;
    ReportManager* reports = nullptr;
    UpdateManager::UpdateManager* updateRoutes = nullptr;
    Upgrade::UpgradeManager* upgrades = nullptr;
    VPN::VPNManager* vpn = nullptr;
    URLScheduler* urlScheduler = nullptr;
    std::unique_ptr<hx::test::ApiTestClient> client;
    int lastId = 0;
};

template <typename Msg>
Msg keyArgs(const std::string& key)
{
    Msg args;
    args.set_key(key);
    return args;
}

MsgArgsOptionKey readArgs(const std::string& key, std::optional<ConfigurationProfile> profile = std::nullopt);

template <typename Msg, typename V>
Msg valueArgs(const std::string& key, const V& value)
{
    Msg args = keyArgs<Msg>(key);
    args.set_value(value);
    return args;
}

template <typename Msg, typename V>
Msg listArgs(const std::string& key, const std::vector<V>& values)
{
    Msg args = keyArgs<Msg>(key);
    for (const V& value : values) {
        args.add_value(value);
    }
    return args;
}

} // namespace Tivor::ServiceAPI::Testing
