// Stand-in for the protected system components, until they are built.

#include "Tivor/SysComponentGuard.h"

#include "Tivor/StubLog.h"

namespace Tivor {

SysComponentGuard& SysComponentGuard::instance()
{
    static Poco::SingletonHolder<SysComponentGuard> holder;
    return *holder.get();
}

void SysComponentGuard::init()
{
    logStub("tech", "SysComponentGuard::init");
}

void SysComponentGuard::deinit()
{
    logStub("tech", "SysComponentGuard::deinit");
}

bool SysComponentGuard::isProtected(const std::string& path) const
{
    for (const std::string& prefix : _paths) {
        if (path.compare(0, prefix.size(), prefix) == 0)
            return true;
    }
    return false;
}

} // namespace Tivor
