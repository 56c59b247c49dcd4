#pragma once

#include <Poco/SingletonHolder.h>

namespace Tivor {

class NtfEvent;
class NtfReport;

// The event and statistics report database. Stand-in: takes notifications and drops them.
class ReportManager {
public:
    static ReportManager& instance();

    bool connectDb();
    bool disconnectDb();
    // Observers of the notification centre; each releases its notification.
    void onNotificationGeneral(NtfEvent* notification);
    void onNotificationReport(NtfReport* notification);

private:
    friend class Poco::SingletonHolder<ReportManager>;
    ReportManager() = default;
};

} // namespace Tivor
