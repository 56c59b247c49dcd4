/*
 * Ties an action input to the configuration manager: it subscribes to the changing and changed
 * events for its lifetime and passes them on to virtual handlers. The handlers here do nothing and
 * a redirect is refused, so a derived input overrides just what it supports.
 */
#include "Tivor/Intercept/InterceptedActionInput.h"

#include <Poco/Delegate.h>

namespace Tivor::Intercept {

using Configuration::ConfigurationManager;

InterceptedActionInput::InterceptedActionInput(ConfigurationManager& configuration) : _configuration(configuration)
{
    // The manager is kept by reference and must outlive this object, whose destructor uses it
    // again.
    _configuration.configChanged += Poco::delegate(this, &InterceptedActionInput::configChangedDelegate);
    _configuration.configChanging += Poco::delegate(this, &InterceptedActionInput::configChangingDelegate);
}

InterceptedActionInput::~InterceptedActionInput()
{
    // Poco matches delegates by object and method, so equal ones remove what the constructor
    // added.
    _configuration.configChanged -= Poco::delegate(this, &InterceptedActionInput::configChangedDelegate);
    _configuration.configChanging -= Poco::delegate(this, &InterceptedActionInput::configChangingDelegate);
}

void InterceptedActionInput::configChangedDelegate(const void* /*sender*/, const std::string& key)
{
    onConfigChanged(key);
}

void InterceptedActionInput::configChangingDelegate(const void* /*sender*/, ConfigurationManager::ChangingArgs& change)
{
    onConfigChanging(change);
}

void InterceptedActionInput::onConfigChanged(const std::string& /*key*/) {}

void InterceptedActionInput::onConfigChanging(ConfigurationManager::ChangingArgs& /*change*/) {}

// False means that nothing was sent; Sample::redirect logs an error on it.
bool InterceptedActionInput::postRedirect(int /*eventId*/, const std::string& /*uri*/, uint16_t /*blockingCategory*/)
{
    return false;
}

void InterceptedActionInput::onTrustedPidsChanged(const void* /*sender*/, const PIDVec& pids)
{
    setTrustedPids(pids);
}

} // namespace Tivor::Intercept
