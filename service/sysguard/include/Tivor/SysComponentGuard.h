#pragma once

#include <Poco/SingletonHolder.h>

namespace Tivor {

// Tells whether a path belongs to a protected system component. Stand-in.
class SysComponentGuard {
public:
    static SysComponentGuard& instance();

    void init();
    void deinit();

private:
    friend class Poco::SingletonHolder<SysComponentGuard>;
    SysComponentGuard() = default;
};

} // namespace Tivor
