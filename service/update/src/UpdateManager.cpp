// Stand-in for the update manager, until it is built.

#include "Tivor/UpdateManager/UpdateManager.h"

#include "Tivor/StubLog.h"

namespace Tivor::UpdateManager {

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

} // namespace Tivor::UpdateManager
