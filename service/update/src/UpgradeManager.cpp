// Stand-in for the upgrade manager, until it is built.

#include "Tivor/Upgrade/UpgradeManager.h"

#include "Tivor/StubLog.h"

namespace Tivor::Upgrade {

bool UpgradeManager::initialize()
{
    logStub("upg_mngr", "UpgradeManager::initialize");
    return true;
}

void UpgradeManager::uninitialize()
{
    logStub("upg_mngr", "UpgradeManager::uninitialize");
}

} // namespace Tivor::Upgrade
