#pragma once

#include <Poco/SingletonHolder.h>

namespace Tivor::QIVAPI {

// The pool of engine client identities of the in-process engine. Stand-in.
class QIVPool {
public:
    static QIVPool& instance();

    bool initialize();
    // shutdown: true when the service stops.
    void deinitialize(bool shutdown);

private:
    friend class Poco::SingletonHolder<QIVPool>;
    QIVPool() = default;
};

} // namespace Tivor::QIVAPI
