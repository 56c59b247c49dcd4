#pragma once

#include <Poco/SingletonHolder.h>

#include <string>
#include <vector>

namespace Tivor {

// Tells whether a path belongs to a protected system component. Stand-in.
class SysComponentGuard {
public:
    static SysComponentGuard& instance();

    void init();
    void deinit();

    // Whether the path begins with one of the protected component paths. Stand-in: the
    // list is empty.
    bool isProtected(const std::string& path) const;

private:
    friend class Poco::SingletonHolder<SysComponentGuard>;
    SysComponentGuard() = default;

    std::vector<std::string> _paths;
};

} // namespace Tivor
