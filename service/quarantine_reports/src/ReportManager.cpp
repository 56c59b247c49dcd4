// Stand-in for the report database, until it is built.

#include "Tivor/ReportManager.h"

#include "Tivor/Notifications.h"
#include "Tivor/StubLog.h"

namespace Tivor {

ReportManager& ReportManager::instance()
{
    static Poco::SingletonHolder<ReportManager> holder;
    return *holder.get();
}

bool ReportManager::connectDb()
{
    logStub("db", "ReportManager::connectDb");
    return true;
}

bool ReportManager::disconnectDb()
{
    logStub("db", "ReportManager::disconnectDb");
    return true;
}

uint64_t ReportManager::incStatCounter(int counter, uint64_t amount)
{
    // Valid indexes run from 0 to CounterCount - 1; anything else returns 0 and must not reach the
    // unsigned cast, where -1 would become a huge index.
    if (counter < 0 || counter >= CounterCount)
        return 0;
    // Returns the total after the addition: a counter at 4 raised by 3 gives 7.
    return _counters[static_cast<size_t>(counter)] += amount;
}

void ReportManager::onNotificationGeneral(NtfEvent* notification)
{
    // Each call gives up one reference, so a caller must not release that same one again.
    if (notification != nullptr)
        notification->release();
}

void ReportManager::onNotificationReport(NtfReport* notification)
{
    if (notification != nullptr)
        notification->release();
}

} // namespace Tivor
