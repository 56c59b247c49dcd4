#include "Tivor/ScanManager.h"

#include <Poco/SingletonHolder.h>

namespace Tivor {

ScanManager& ScanManager::instance()
{
    static Poco::SingletonHolder<ScanManager> holder;
    return *holder.get();
}

bool ScanManager::hasActiveScan() const
{
    return _activeForTest.load();
}

void ScanManager::setActiveScanForTest(bool active)
{
    _activeForTest.store(active);
}

} // namespace Tivor
