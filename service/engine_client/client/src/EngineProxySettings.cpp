#include "Tivor/QIVAPI/EngineProxySettings.h"

#include "Tivor/Configuration/ConfigurationManager.h"

#include "Tivor/QivapiClient/QivapiClient.h"

#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <cstring>

namespace Tivor::QIVAPI {

namespace {

void putField(char* field, size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

} // namespace

bool sendEngineProxySettings(Configuration::ConfigurationManager& configuration, log4cplus::Logger& logger,
                             const std::string& purpose, log4cplus::LogLevel refusalLevel)
{
    using Profile = Configuration::IConfigurationManager::CONFIG_PROFILE;
    const Profile def = Profile::PROFILE_DEFAULT;
    const bool enabled = configuration.getBool(def, "proxy.enabled", false);
    LOG4CPLUS_DEBUG(logger, "Proxy configuration for " << purpose << ": " << (enabled ? "true" : "false"));
    INFO_NET_CONFIG record;
    std::memset(&record, 0, sizeof record);
    record.cbsize = sizeof record;
    record.ProxyUsed = enabled ? 1 : 0;
    if (enabled) {
        const std::string host = configuration.getString(def, "proxy.host", false);
        const auto port = static_cast<uint16_t>(configuration.getUInt64(def, "proxy.port", false));
        const std::string user = configuration.getString(def, "proxy.user", false);
        LOG4CPLUS_DEBUG(logger, "proxy_host=\"" << host << "\"");
        LOG4CPLUS_DEBUG(logger, "proxy_port=\"" << port << "\"");
        putField(record.ProxyAddr, sizeof record.ProxyAddr, host);
        record.ProxyPort = port;
        record.ProxyProtected = user.empty() ? 0 : 1;
        if (!user.empty()) {
            putField(record.ProxyUser, sizeof record.ProxyUser, user);
            putField(record.ProxyPass, sizeof record.ProxyPass, configuration.getString(def, "proxy.password", false));
        }
    }
    // The password is never traced.
    LOG4CPLUS_TRACE(logger, "struct INFO_NET_CONFIG: "
                                << " .cbsize=" << record.cbsize << " .ProxyUsed=" << record.ProxyUsed
                                << " .ProxyPort=" << record.ProxyPort << " .ProxyAddr=" << record.ProxyAddr
                                << " .ProxyProtected=" << record.ProxyProtected << " .ProxyUser=" << record.ProxyUser);
    const uint32_t result = Qivapi_SetConfigSystem(QIVAPI_SYSTEM_NET_CONFIG, &record, &record.cbsize);
    std::memset(record.ProxyPass, 0, sizeof record.ProxyPass);
    if (result != 0) {
        if (logger.isEnabledFor(refusalLevel))
            logger.forcedLog(refusalLevel, LOG4CPLUS_TEXT("Failed to configure network over qivapi instance"));
        return false;
    }
    LOG4CPLUS_INFO(logger, "Network connection configured");
    return true;
}

} // namespace Tivor::QIVAPI
