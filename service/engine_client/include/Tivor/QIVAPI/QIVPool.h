#pragma once

#include "QivapiClient.h"
#include "Tivor/QIVTechConfig.h"

#include <Poco/SingletonHolder.h>

namespace Tivor::QIVAPI {

// One engine instance held by the service.
struct QivapiObject {
    // Null when the object holds none.
    QIVAPI_CLID clid = nullptr;
};

// The pool of engine client identities of the in-process engine. Stand-in.
class QIVPool {
public:
    static QIVPool& instance();

    bool initialize();
    // shutdown: true when the service stops.
    void deinitialize(bool shutdown);

    // A free instance of the type, waiting until one is; null when the pool is not
    // initialized (always, in the stand-in).
    QivapiObject* acquireQIV(QIVType type);
    // Gives a borrowed instance back.
    void releaseQIV(QivapiObject* object, QIVType type);

private:
    friend class Poco::SingletonHolder<QIVPool>;
    QIVPool() = default;
};

} // namespace Tivor::QIVAPI
