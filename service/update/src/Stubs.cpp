// Stand-ins for the update and upgrade managers, until they are built.

#include "Tivor/StubLog.h"
#include "Tivor/UpdateManager/UpdateManager.h"
#include "Tivor/Upgrade/UpgradeManager.h"

namespace Tivor {

namespace UpdateManager {

UpdateManager& UpdateManager::instance()
{
    static Poco::SingletonHolder<UpdateManager> holder;
    return *holder.get();
}

bool UpdateManager::initialize()
{
    logStub("upd_mngr", "UpdateManager::initialize");
    return true;
}

void UpdateManager::uninitialize()
{
    logStub("upd_mngr", "UpdateManager::uninitialize");
}

} // namespace UpdateManager

namespace Upgrade {

bool UpgradeManager::initialize()
{
    logStub("upg_mngr", "UpgradeManager::initialize");
    return true;
}

void UpgradeManager::uninitialize()
{
    logStub("upg_mngr", "UpgradeManager::uninitialize");
}

} // namespace Upgrade
} // namespace Tivor
