// Stand-ins for the quarantine and the report database, until they are built.

#include "Tivor/Notifications.h"
#include "Tivor/QuarantineManager.h"
#include "Tivor/ReportManager.h"
#include "Tivor/StubLog.h"

namespace Tivor {

// The function-local static holder is initialized once even when threads race on the first call,
// and get() creates the manager on demand.
QuarantineManager& QuarantineManager::instance()
{
    static Poco::SingletonHolder<QuarantineManager> holder;
    return *holder.get();
}

// Reports success so that a caller that checks the result carries on.
bool QuarantineManager::initialize()
{
    logStub("QRNTN", "QuarantineManager::initialize");
    return true;
}

void QuarantineManager::deinitialize()
{
    logStub("QRNTN", "QuarantineManager::deinitialize");
}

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

// Gives up one reference and does nothing else, so the caller must pass a reference that this
// handler may consume and must not count on it afterwards. Null is accepted.
void ReportManager::onNotificationGeneral(NtfEvent* notification)
{
    if (notification != nullptr)
        notification->release();
}

void ReportManager::onNotificationReport(NtfReport* notification)
{
    if (notification != nullptr)
        notification->release();
}

} // namespace Tivor
