#include "Tivor/VPNManager/VPNManager.h"

#include "Tivor/Platform/OsRelease.h"
#include "Tivor/Base/StubLog.h"
#include "Tivor/Util/SystemISOLocale.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace Tivor::VPN {

namespace {
log4cplus::Logger vpnLogger()
{
    return log4cplus::Logger::getInstance("VPN");
}
} // namespace

VPNManager::VPNManager() = default;

VPNManager::~VPNManager() = default;

bool VPNManager::isVPNSupported()
{
    return isVPNSupported(Platform::OsReleasePath);
}

bool VPNManager::isVPNSupported(const char* osReleasePath)
{
    int major = 0;
    int minor = 0;
    bool supported = false;
    if (OSInfo::getProductVersion_OSX(major, minor, osReleasePath))
        supported = major > 10 || minor > 12;
    else
        LOG4CPLUS_ERROR(vpnLogger(), "Failed to get OS Version");
    LOG4CPLUS_INFO(vpnLogger(), "VPN is supported " << supported);
    return supported;
}

bool VPNManager::getConnectionInfo(std::string&, std::string&) const
{
    return false;
}

void VPNManager::initialize()
{
    logStub("VPN", "VPNManager::initialize");
    _initialized = true;
}

void VPNManager::terminate()
{
    if (!_initialized)
        return;
    logStub("VPN", "VPNManager::terminate");
    _initialized = false;
}

} // namespace Tivor::VPN
