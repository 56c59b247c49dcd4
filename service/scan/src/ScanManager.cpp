#include "Tivor/ScanManager.h"

#include "Tivor/StubLog.h"

#include <Poco/SingletonHolder.h>

namespace Tivor {

ScanManager& ScanManager::instance()
{
    static Poco::SingletonHolder<ScanManager> holder;
    return *holder.get();
}

bool ScanManager::hasActiveScan() const
{
    // No scan jobs exist yet, so none is ever running.
    return false;
}

bool ScanManager::initialize()
{
    logStub("scan", "ScanManager::initialize");
    return true;
}

void ScanManager::terminate()
{
    logStub("scan", "ScanManager::terminate");
}

void ScanManager::setActionDecisionManager(ActionDecisionManager* decisionManager)
{
    logStub("scan", "ScanManager::setActionDecisionManager");
    _decisionManager.store(decisionManager);
}

ActionDecisionManager* ScanManager::getActionDecisionManager() const
{
    return _decisionManager.load();
}

void ScanManager::setTechEngine(TechEngine* techEngine)
{
    logStub("scan", "ScanManager::setTechEngine");
    _techEngine.store(techEngine);
}

} // namespace Tivor
