// Stand-in for the update manager, until it is built; only its signature-date event is real.

#include "Tivor/UpdateManager/UpdateManager.h"

#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Notifications.h"
#include "Tivor/StubLog.h"

#include <Poco/AutoPtr.h>
#include <Poco/Delegate.h>
#include <Poco/NotificationCenter.h>

namespace Tivor::UpdateManager {

UpdateManager& UpdateManager::instance()
{
    static Poco::SingletonHolder<UpdateManager> holder;
    return *holder.get();
}

UpdateManager::UpdateManager() : UpdateManager(Configuration::ConfigurationManager::instance()) {}

UpdateManager::UpdateManager(Configuration::ConfigurationManager& configuration) : _configuration(configuration) {}

UpdateManager::~UpdateManager()
{
    uninitialize();
}

bool UpdateManager::initialize()
{
    logStub("upd_mngr", "UpdateManager::initialize");
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_subscribed) {
        _configuration.configChanged += Poco::delegate(this, &UpdateManager::onConfigChanged);
        _subscribed = true;
    }
    return true;
}

void UpdateManager::uninitialize()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_subscribed)
        return;
    logStub("upd_mngr", "UpdateManager::uninitialize");
    _configuration.configChanged -= Poco::delegate(this, &UpdateManager::onConfigChanged);
    _subscribed = false;
}

void UpdateManager::onConfigChanged(const void*, const std::string& key)
{
    if (key != Configuration::update_lastupdate_datetime)
        return;
    bool updated = true;
    notify(this, updated);
}

void UpdateManager::postUpdateNotification(const int phase, bool result)
{
    if (!ServiceAPI::UpdateEventType_IsValid(phase))
        return;
    Poco::AutoPtr<NtfUpdate> notification(new NtfUpdate(static_cast<ServiceAPI::UpdateEventType>(phase), result));
    Poco::NotificationCenter::defaultCenter().postNotification(notification);
}

} // namespace Tivor::UpdateManager
