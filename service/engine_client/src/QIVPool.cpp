// Stand-in for the engine client's pool of client identities, until it is built.

#include "Tivor/QIVAPI/QIVPool.h"

#include "Tivor/StubLog.h"

namespace Tivor::QIVAPI {

QIVPool& QIVPool::instance()
{
    static Poco::SingletonHolder<QIVPool> holder;
    return *holder.get();
}

bool QIVPool::initialize()
{
    logStub("qivapi", "QIVPool::initialize");
    return true;
}

void QIVPool::deinitialize(bool /*shutdown*/)
{
    logStub("qivapi", "QIVPool::deinitialize");
}

QivapiObject* QIVPool::acquireQIV(QIVType /*type*/)
{
    logStub("qivapi", "QIVPool::acquireQIV");
    return nullptr;
}

void QIVPool::releaseQIV(QivapiObject* /*object*/, QIVType /*type*/)
{
    logStub("qivapi", "QIVPool::releaseQIV");
}

} // namespace Tivor::QIVAPI
