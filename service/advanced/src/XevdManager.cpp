// Stand-in for the advanced security module's supervisor of its engine daemon, until it is built.

#include "Tivor/Verdane/XevdManager.h"

#include "Tivor/Base/StubLog.h"

namespace Tivor {

XevdManager& XevdManager::instance()
{
    static Poco::SingletonHolder<XevdManager> holder;
    return *holder.get();
}

void XevdManager::start()
{
    if (_running.exchange(true))
        return;
    logStub("verdane", "XevdManager::start");
}

void XevdManager::stop()
{
    if (!_running.exchange(false))
        return;
    logStub("verdane", "XevdManager::stop");
}

} // namespace Tivor
