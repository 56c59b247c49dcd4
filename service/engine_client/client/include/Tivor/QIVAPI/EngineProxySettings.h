#pragma once

#include <log4cplus/logger.h>

#include <string>

namespace Tivor::Configuration {
class ConfigurationManager;
}

namespace Tivor::QIVAPI {

// Hands the configured proxy ("proxy.*") to the engine, for its cloud look-ups and its
// downloads; purpose names the caller in the log ("qivapi", "update"). The password is
// never logged. False when the engine refused the settings; refusalLevel is the level of
// that log line, lower for a caller to whom a refusal is no error.
bool sendEngineProxySettings(Configuration::ConfigurationManager& configuration, log4cplus::Logger& logger,
                             const std::string& purpose, log4cplus::LogLevel refusalLevel = log4cplus::ERROR_LOG_LEVEL);

} // namespace Tivor::QIVAPI
