#pragma once

#include "Tivor/Configuration/IConfigurationManager.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <shared_mutex>
#include <utility>
#include <vector>

namespace Tivor {

namespace ServiceAPI {
class MsgArgsSchedule;
}

// The weekly windows in which URL filtering by lists and categories applies while the
// schedule is enabled; outside them only malware and phishing protection do.
//
// A window is a pair of minutes after local midnight, both included; a pair whose end lies
// before its start holds nothing. Windows are kept as given: unsorted, possibly overlapping.
// The configuration is read once, at construction; later edits of the keys reach this object
// only through setSchedule, which is how the service API replaces the schedule.
//
// Thread safety: analysis threads read while the service API writes; one reader/writer lock
// guards the flag and the windows, and is taken exclusively only for the in-memory swap, after
// the configuration writes.
class URLScheduler {
public:
    using Range = std::pair<int64_t, int64_t>;
    using Week = std::array<std::vector<Range>, 7>;  // 0 Sunday … 6 Saturday

    explicit URLScheduler(Configuration::IConfigurationManager& configuration);
    // Virtual so that the service API's handlers can be tested against a recording stand-in.
    virtual ~URLScheduler() = default;

    bool isEnabled() const;
    // Whether the local time of the calendar time lies in a window of its weekday. Seconds
    // are ignored; a time that has no local form counts as outside every window.
    bool checkInterval(std::time_t time) const;
    // Fills the flag and all seven weekdays (days without windows included, in order); true.
    virtual bool getSchedule(ServiceAPI::MsgArgsSchedule& schedule) const;
    // Stores the record in configuration, then takes it as the current schedule. A weekday
    // the record does not name has no windows. False when a configuration write was refused
    // (the schedule is still taken, as the configuration keeps refused values in memory).
    virtual bool setSchedule(const ServiceAPI::MsgArgsSchedule& schedule);

private:
    Configuration::IConfigurationManager& _configuration;
    mutable std::shared_mutex _lock;
    bool _enabled = false;
    Week _week;
};

} // namespace Tivor
