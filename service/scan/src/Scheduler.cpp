#include "Tivor/Scheduler.h"

#include "Tivor/StubLog.h"

namespace Tivor {

Scheduler& Scheduler::instance()
{
    static Poco::SingletonHolder<Scheduler> holder;
    return *holder.get();
}

bool Scheduler::initialize()
{
    logStub("scheduler", "Scheduler::initialize");
    return true;
}

void Scheduler::terminate()
{
    logStub("scheduler", "Scheduler::terminate");
}

} // namespace Tivor
