#pragma once

#include <Poco/SingletonHolder.h>

namespace Tivor {

// The engine-result cache in front of the engine. Stand-in.
class QIVProxy {
public:
    static QIVProxy& instance();

    void initialize();
    void deinitialize();

private:
    friend class Poco::SingletonHolder<QIVProxy>;
    QIVProxy() = default;
};

} // namespace Tivor
