#pragma once

#include "Tivor/Verdane/XEVEngineAPI.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Tivor {
class Logger;
}

namespace Tivor::Configuration {
class ConfigurationManager;
class IConfigurationManager;
}

namespace Tivor::Verdane {

class MachineIdentity;

// Owns at most one instance of the advanced-security engine: decides from the configuration
// whether it may run, creates, configures and starts it, announces the agent with status and
// application events, follows configuration changes and feeds it log lines and files.
// Every call into the engine library is made under the engine lock.
class XEVEngine {
public:
    enum XEV_LOGGER_LEVEL : int { XEV_LOG_LEVEL_0 = 0, XEV_LOG_LEVEL_1 = 1, XEV_LOG_LEVEL_2 = 2, XEV_LOG_LEVEL_3 = 3 };
    enum APP_EVENT_TYPE : int { APP_EVENT_INSTALLATION = 0, APP_EVENT_UPGRADE = 2 };

    // One engine option: its id, the name it is logged under, how its value is produced when
    // it is applied, and, for some, whether it gets a value at all.
    struct xevConfig {
        int8_t id = 0;
        std::string name;
        std::function<std::string()> value;
        std::function<bool()> condition;
    };
    using ConfigurationMap = std::map<int, xevConfig>;
    using ReconfigurationTable = std::map<std::string, std::vector<int>>;

    static constexpr const char* AgentVersion = "0.1.0.13";
    static constexpr int ProxyPasswordOption = 10;
    static constexpr uint32_t Channel = 3;
    static constexpr XEV_ERROR NoInstance = 0xC0000001u;
    // The account identifier names the engine's client.
    static const std::string& clientIdKey();

    // The service's logger tells whether the engine's own debug log is switched on.
    XEVEngine(std::unique_ptr<XEVEngineAPI> api, Configuration::ConfigurationManager& configuration,
              std::shared_ptr<const MachineIdentity> identity, const Logger& logger);
    ~XEVEngine();
    XEVEngine(const XEVEngine&) = delete;
    XEVEngine& operator=(const XEVEngine&) = delete;

    bool initialize();
    bool deinitialize();
    bool isInitialized();
    bool log(const std::string& text, XEV_LOGGER_LEVEL level);
    bool sendFile(const std::string& path);

    // The process's configuration is the roof's to hand over: these two forms are defined
    // there, over the one-argument forms.
    static std::string getClientId();
    static std::string getProxyAddress();
    static std::string getClientId(const Configuration::IConfigurationManager& configuration);
    static std::string getProxyAddress(const Configuration::IConfigurationManager& configuration);

    void onConfigChanged(const std::string& key);

    ConfigurationMap initXEVConfigurationMap();
    static const ReconfigurationTable& reconfigurationTable();
    static uint32_t logCode(XEV_LOGGER_LEVEL level);

    // Status (11 fields) and application (17 fields) lines as sent to the engine.
    std::string statusLine(const std::string& status) const;
    std::string appEventLine(APP_EVENT_TYPE type) const;
    // The address list and the interface list fields.
    std::pair<std::string, std::string> formatNetworkInterfaces() const;

private:
    void onConfigChangedEvent(const void* sender, const std::string& key);
    bool canInitialize() const;
    bool startEngine();
    bool reconfigureEngine(const std::string& key);
    XEV_ERROR applyConfig(const xevConfig& option);
    XEV_ERROR sendStatusEvent(const std::string& status);
    XEV_ERROR sendAppEvent(APP_EVENT_TYPE type);
    XEV_ERROR sendLog(const std::string& text, XEV_LOGGER_LEVEL level);
    std::string clientId() const;
    std::string proxyAddress() const;
    std::string osText() const;
    std::string platformText() const;
    static std::string loggableValue(const xevConfig& option);

    std::unique_ptr<XEVEngineAPI> _api;
    XEV_ENGINE_HANDLE _engine = nullptr;
    bool _initialized = false;
    std::string _clientId;
    std::mutex _mutex;
    Configuration::ConfigurationManager& _configuration;
    std::shared_ptr<const MachineIdentity> _identity;
    const Logger& _logger;
    ConfigurationMap _options;
};

} // namespace Tivor::Verdane
