// Stand-ins for the advanced security module, until it is built.

#include "Tivor/StubLog.h"
#include "Tivor/Verdane/VdTaskProcessor.h"
#include "Tivor/XevdManager.h"

namespace Tivor {

namespace Verdane {

VdTaskProcessor::VdTaskProcessor()
{
    logStub("vd_tech", "VdTaskProcessor::VdTaskProcessor");
}

VdTaskProcessor::~VdTaskProcessor() = default;

} // namespace Verdane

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
