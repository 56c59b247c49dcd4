// Stand-in for the protected system components, until they are built.

#include "Tivor/StubLog.h"
#include "Tivor/SysComponentGuard.h"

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

} // namespace Tivor
