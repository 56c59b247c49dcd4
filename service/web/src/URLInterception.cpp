// Web protection's URL interception: the URL input is real; the web proxy and the firewall
// are stand-ins until they are built.

#include "Tivor/Features/URLInterception.h"

#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/ChildsWatcher/ChildsWatcher.h"
#include "Tivor/Firewall/FirewallManager.h"
#include "Tivor/Decisions/URLActionInput.h"
#include "Tivor/Base/StubLog.h"

#include <Poco/Delegate.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace Tivor::Features {

namespace {

log4cplus::Logger urlLogger()
{
    return log4cplus::Logger::getInstance("url_intr");
}

// Whether any URL protection feature is switched on.
bool urlFeatureEnabled()
{
    using Configuration::IConfigurationManager;
    auto& configuration = Configuration::ConfigurationManager::instance();
    return configuration.getBool(IConfigurationManager::PROFILE_DEFAULT, Configuration::protection_url_malware_enable,
                                 false) ||
           configuration.getBool(IConfigurationManager::PROFILE_DEFAULT,
                                 Configuration::protection_url_filtering_enable, false);
}

} // namespace

URLInterception::URLInterception(bool noAclServer, bool noFwManager, bool noSquid, bool safeMode)
    : _noAclServer(noAclServer), _noFwManager(noFwManager), _noSquid(noSquid), _safeMode(safeMode)
{
}

URLInterception::~URLInterception()
{
    dropInput();
}

void URLInterception::dropInput()
{
    if (!_input)
        return;
    ChildsWatcher::instance().pidsChanged -= Poco::delegate(
        static_cast<Intercept::InterceptedActionInput*>(_input.get()), &Intercept::InterceptedActionInput::onTrustedPidsChanged);
    _input.reset();
}

void URLInterception::updateFirewallState()
{
    const std::lock_guard lock(_mutex);
    if (!_firewallManager)
        return;
    LOG4CPLUS_DEBUG(urlLogger(), "Updating FirewallManager state");
    _firewallManager->updateState();
}

void URLInterception::restartFirewallManager()
{
    const std::lock_guard lock(_mutex);
    if (!_firewallManager)
        return;
    LOG4CPLUS_DEBUG(urlLogger(), "Stopping FirewallManager");
    _firewallManager->deinitialize();
    LOG4CPLUS_DEBUG(urlLogger(), "Initializing FirewallManager");
    _firewallManager->initialize();
}

bool URLInterception::initialize(Intercept::ActionController* controller)
{
    if (controller == nullptr) {
        LOG4CPLUS_ERROR(urlLogger(), "Failed to initialize URL interception with wrong action controller");
        _initialized = false;
        return false;
    }
    if (_initialized)
        return true;
    if (_safeMode) {
        LOG4CPLUS_WARN(urlLogger(), "Skip initializing url interception, safe mode enabled");
        return false;
    }
    logStub("url_intr", "URLInterception::initialize");
    _input = std::make_unique<Intercept::URLActionInput>();
    _input->setActionController(controller);
    _input->init();
    ChildsWatcher::instance().pidsChanged +=
        Poco::delegate(static_cast<Intercept::InterceptedActionInput*>(_input.get()),
                       &Intercept::InterceptedActionInput::onTrustedPidsChanged);
    _initialized = true;
    return true;
}

bool URLInterception::deinitialize()
{
    logStub("url_intr", "URLInterception::deinitialize");
    dropInput();
    _initialized = false;
    return true;
}

bool URLInterception::start()
{
    if (_running)
        return true;
    if (_safeMode || !urlFeatureEnabled())
        return false;
    logStub("url_intr", "URLInterception::start");
    if (_input)
        _input->start();
    _running = true;
    return true;
}

bool URLInterception::stop()
{
    if (!_running) {
        LOG4CPLUS_INFO(urlLogger(), "Skip stopping already stoped url interception");
        return true;
    }
    logStub("url_intr", "URLInterception::stop");
    if (_input)
        _input->stop();
    _running = false;
    return true;
}

void URLInterception::setProxyOutgoingAddress(const std::string& address, bool reconfigure)
{
    logStub("url_intr", "URLInterception::setProxyOutgoingAddress");
    std::lock_guard lock(_proxyMutex);
    _lastOutgoingAddress = std::make_pair(address, reconfigure);
}

namespace {

// An enabled protection works only with the web proxy running; there is none yet.
void proxyDependentStatus(ModuleStatus& status, const std::string& key, const char* message, ModuleStatusError code)
{
    using Configuration::IConfigurationManager;
    const bool enabled =
        Configuration::ConfigurationManager::instance().getBool(IConfigurationManager::PROFILE_DEFAULT, key, false);
    status.status = false;
    status.error = MODULE_STATUS_WORKING;
    if (enabled) {
        status.message = message;
        status.error = code;
    }
}

} // namespace

bool URLInterception::getURLFilteringStatus(ModuleStatus& status)
{
    proxyDependentStatus(status, Configuration::protection_url_filtering_enable, "URL Filtering has impropriate state.",
                         MODULE_STATUS_URL_FILTERING_IMPROPER);
    return true;
}

bool URLInterception::getURLProtectionStatus(ModuleStatus& status)
{
    proxyDependentStatus(status, Configuration::protection_url_malware_enable, "URL Protection has impropriate state.",
                         MODULE_STATUS_URL_PROTECTION_IMPROPER);
    return true;
}

std::optional<std::pair<std::string, bool>> URLInterception::lastProxyOutgoingAddress() const
{
    std::lock_guard lock(_proxyMutex);
    return _lastOutgoingAddress;
}

} // namespace Tivor::Features
