#pragma once

#include <Poco/SingletonHolder.h>

#include <array>
#include <atomic>
#include <cstdint>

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

    // Statistics counters: 0 files analysed, 1 threats, 2 scans, 3 scheduled tasks.
    // Adds the amount and returns the new value (0 for an unknown counter). Stand-in: the
    // counters live in memory only.
    uint64_t incStatCounter(int counter, uint64_t amount);

private:
    friend class Poco::SingletonHolder<ReportManager>;
    ReportManager() = default;

    static constexpr int CounterCount = 4;
    std::array<std::atomic<uint64_t>, CounterCount> _counters{};
};

} // namespace Tivor
