#include "Tivor/Intercept/InterceptedActionInput.h"

#include <Poco/Delegate.h>

namespace Tivor::Intercept {

using Configuration::ConfigurationManager;

InterceptedActionInput::InterceptedActionInput()
{
    ConfigurationManager& manager = ConfigurationManager::instance();
    manager.configChanged += Poco::delegate(this, &InterceptedActionInput::configChangedDelegate);
    manager.configChanging += Poco::delegate(this, &InterceptedActionInput::configChangingDelegate);
}

InterceptedActionInput::~InterceptedActionInput()
{
    ConfigurationManager& manager = ConfigurationManager::instance();
    manager.configChanged -= Poco::delegate(this, &InterceptedActionInput::configChangedDelegate);
    manager.configChanging -= Poco::delegate(this, &InterceptedActionInput::configChangingDelegate);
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

bool InterceptedActionInput::postRedirect(int /*eventId*/, const std::string& /*uri*/)
{
    return false;
}

void InterceptedActionInput::onTrustedPidsChanged(const void* /*sender*/, const PIDVec& pids)
{
    setTrustedPids(pids);
}

} // namespace Tivor::Intercept
