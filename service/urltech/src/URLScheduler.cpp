/*
 * Keeps a weekly timetable of minute ranges and tells whether a given time falls inside it. The
 * constructor loads the timetable from the configuration; setSchedule stores a new one there and
 * then replaces the copy in memory, from which the other methods answer. That copy and the enable
 * flag share one lock, taken shared by readers and exclusively for the replacement. checkInterval
 * ignores the flag, so callers must ask isEnabled separately.
 */
#include "Tivor/URLTech/URLScheduler.h"

#include "service_api/service_api.pb.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <mutex>

namespace Tivor {

using Configuration::IConfigurationManager;

namespace {

log4cplus::Logger& logger()
{
    static log4cplus::Logger instance = log4cplus::Logger::getInstance("url_tech");
    return instance;
}

constexpr const char* EnableKey = "engine.url.schedule.enable";
// The position is the day number: it matches tm_wday, where Sunday is 0, and indexes _week, so the
// order must not change.
constexpr std::array<const char*, 7> DayKeys = {
    "engine.url.schedule.sunday.range",   "engine.url.schedule.monday.range", "engine.url.schedule.tuesday.range",
    "engine.url.schedule.wednesday.range", "engine.url.schedule.thursday.range", "engine.url.schedule.friday.range",
    "engine.url.schedule.saturday.range",
};

} // namespace

URLScheduler::URLScheduler(IConfigurationManager& configuration) : _configuration(configuration)
{
    _enabled = _configuration.getBool(IConfigurationManager::PROFILE_DEFAULT, EnableKey, false);
    for (size_t day = 0; day < DayKeys.size(); ++day) {
        const std::vector<Poco::UInt64> flat =
            _configuration.getUInt64List(IConfigurationManager::PROFILE_DEFAULT, DayKeys[day], false);
        // The list holds start, end pairs; an odd last element has no partner and is dropped.
        for (size_t i = 0; i + 1 < flat.size(); i += 2) {
            _week[day].emplace_back(static_cast<int64_t>(flat[i]), static_cast<int64_t>(flat[i + 1]));
        }
    }
}

bool URLScheduler::isEnabled() const
{
    std::shared_lock lock(_lock);
    return _enabled;
}

// Works in local time and counts minutes from midnight, with both ends included: 08:30 is minute
// 510 and lies within 480 to 720. A day without ranges never matches, nor does a range whose start
// is above its end, so a span over midnight needs a range on each day.
bool URLScheduler::checkInterval(std::time_t time) const
{
    std::tm local{};
    if (::localtime_r(&time, &local) == nullptr || local.tm_wday < 0 || local.tm_wday > 6) {
        LOG4CPLUS_TRACE(logger(), "Invalid wday on checkInterval by URLScheduler");
        return false;
    }
    const int64_t minute = int64_t{local.tm_hour} * 60 + local.tm_min;
    LOG4CPLUS_TRACE(logger(), "Trying to check interval for: " << local.tm_wday << " min: " << minute);

    std::shared_lock lock(_lock);
    for (const Range& range : _week[static_cast<size_t>(local.tm_wday)]) {
        LOG4CPLUS_TRACE(logger(), "cheking in [" << range.first << ", " << range.second << "]");
        if (range.first <= minute && minute <= range.second) {
            LOG4CPLUS_TRACE(logger(), "Successfully checked interval");
            return true;
        }
    }
    LOG4CPLUS_TRACE(logger(), "Not passed checkInterval by URLScheduler for: " << minute);
    return false;
}

// Adds an entry for each of the seven days, even those without ranges.
bool URLScheduler::getSchedule(ServiceAPI::MsgArgsSchedule& schedule) const
{
    schedule.Clear();
    std::shared_lock lock(_lock);
    schedule.set_enable(_enabled);
    for (size_t day = 0; day < _week.size(); ++day) {
        ServiceAPI::MsgArgsSchedule_BaseSchedule* entry = schedule.add_schedule();
        entry->set_dayofweek(static_cast<ServiceAPI::MsgArgsSchedule_eDayOfWeek>(day));
        for (const Range& range : _week[day]) {
            ServiceAPI::MsgArgsSchedule_TimeRange* out = entry->add_range();
            out->set_start(range.first);
            out->set_end(range.second);
        }
    }
    return true;
}

bool URLScheduler::setSchedule(const ServiceAPI::MsgArgsSchedule& schedule)
{
    Week week;
    for (const ServiceAPI::MsgArgsSchedule_BaseSchedule& entry : schedule.schedule()) {
        const auto day = static_cast<size_t>(entry.dayofweek());
        // Entries with an unknown day are skipped; a negative value becomes a huge size_t and is
        // caught too. Several entries for one day are merged.
        if (day >= week.size()) {
            continue;
        }
        for (const ServiceAPI::MsgArgsSchedule_TimeRange& range : entry.range()) {
            week[day].emplace_back(range.start(), range.end());
        }
    }

    // Results are combined with &= so that a failed write does not stop the later ones.
    bool stored =
        _configuration.setBool(IConfigurationManager::PROFILE_DEFAULT, EnableKey, schedule.enable(), false, false);
    for (size_t day = 0; day < week.size(); ++day) {
        if (week[day].empty()) {
            // Stored as the empty text, the form the configuration reads back as no numbers.
            stored &= _configuration.setString(IConfigurationManager::PROFILE_DEFAULT, DayKeys[day], "", false, false);
            continue;
        }
        std::vector<Poco::UInt64> flat;
        flat.reserve(week[day].size() * 2);
        for (const Range& range : week[day]) {
            flat.push_back(static_cast<Poco::UInt64>(range.first));
            flat.push_back(static_cast<Poco::UInt64>(range.second));
        }
        stored &= _configuration.setUInt64List(IConfigurationManager::PROFILE_DEFAULT, DayKeys[day], flat, false, false);
    }

    // Locked only after the configuration writes, so readers do not wait for them. The new
    // timetable takes effect even if storing failed; the return value reports that.
    std::unique_lock lock(_lock);
    _enabled = schedule.enable();
    _week = std::move(week);
    return stored;
}

} // namespace Tivor
