// Stand-in for the engine client's result cache, until it is built.

#include "Tivor/QIVProxy.h"

#include "Tivor/StubLog.h"

namespace Tivor {

QIVProxy& QIVProxy::instance()
{
    static Poco::SingletonHolder<QIVProxy> holder;
    return *holder.get();
}

void QIVProxy::initialize()
{
    logStub("qivproxy", "QIVProxy::initialize");
}

void QIVProxy::deinitialize()
{
    logStub("qivproxy", "QIVProxy::deinitialize");
}

} // namespace Tivor
