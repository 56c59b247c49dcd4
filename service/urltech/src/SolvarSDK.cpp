// Stand-in for the URL classification client, until the library behind it is wired.

#include "Tivor/thirdPartyAPI/SolvarSDK.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace Tivor::thirdPartyAPI {

namespace {

log4cplus::Logger& logger()
{
    static log4cplus::Logger instance = log4cplus::Logger::getInstance("url_tech");
    return instance;
}

} // namespace

SolvarSDK& SolvarSDK::instance()
{
    static SolvarSDK client;
    return client;
}

bool SolvarSDK::initialize()
{
    return solvarSDKInit();
}

bool SolvarSDK::solvarSDKInit()
{
    return false;
}

bool SolvarSDK::categorizeUrl(const std::string&, std::vector<uint16_t>&)
{
    LOG4CPLUS_ERROR(logger(), "SolvarSDK: No connection to RAVO SDK or is disabled in configuration");
    return true;
}

void SolvarSDK::loadRozIzuCache(const std::string&) {}

void SolvarSDK::cleanup() {}

bool SolvarSDK::isInitialized()
{
    return false;
}

} // namespace Tivor::thirdPartyAPI
