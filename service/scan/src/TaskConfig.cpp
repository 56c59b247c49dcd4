/*
 * Holds one scheduled task and converts it from and to the service API's messages. TaskStore
 * writes the result of toStoredConfig and rebuilds the task through the constructor, so a field
 * must be handled in both directions to survive a restart.
 */
#include "Tivor/Scan/TaskConfig.h"

#include "LocalClock.h"

namespace Tivor {

// In seconds, as long as the longest period of each frequency: 31 days of 86400 make 2678400 for a
// month, 366 make 31622400 for a year.
int64_t TaskConfig::defaultWindow(int32_t frequency)
{
    switch (frequency) {
    case ServiceAPI::FREQUENCY_DAILY:
        return 86400;
    case ServiceAPI::FREQUENCY_WEEKLY:
        return 604800;
    case ServiceAPI::FREQUENCY_MONTHLY:
        return 2678400;
    case ServiceAPI::FREQUENCY_YEARLY:
        return 31622400;
    case ServiceAPI::FREQUENCY_HOURLY:
        return 3600;
    default:
        // A one-time task keeps a day to be caught up in, like a daily one.
        return 86400;
    }
}

TaskConfig::TaskConfig(int32_t id, const ServiceAPI::SchedulerTaskConfig& config,
                       const ServiceAPI::SchedulerTaskOptions& options)
    : _id(id), _enabled(config.enabled()), _name(config.taskname()), _type(options.tasktype()),
      _frequency(config.frequency()), _day(config.day()), _timeOfDay(config.timespan()), _options(options),
      _window(config.has_validwindowtime() ? config.validwindowtime() : defaultWindow(config.frequency())),
      _windowGiven(config.has_validwindowtime()),
      _lastRun(Poco::Timestamp::fromUtcTime(config.has_lastruntime() ? config.lastruntime() : 0))
{
}

void TaskConfig::setLastRunNow()
{
    _lastRun = LocalClock::now();
}

ServiceAPI::SchedulerTaskConfig TaskConfig::toSchedulerTaskConfig() const
{
    ServiceAPI::SchedulerTaskConfig config;
    config.set_taskname(_name);
    config.set_enabled(_enabled);
    if (ServiceAPI::SchedulerTaskFrequency_IsValid(_frequency)) {
        config.set_frequency(static_cast<ServiceAPI::SchedulerTaskFrequency>(_frequency));
    }
    config.set_day(_day);
    config.set_timespan(_timeOfDay.totalMicroseconds());
    // Zero means no run so far, and is left out just as the constructor reads a missing field as
    // zero.
    if (_lastRun.utcTime() != 0) {
        config.set_lastruntime(_lastRun.utcTime());
    }
    return config;
}

ServiceAPI::SchedulerTaskConfig TaskConfig::toStoredConfig() const
{
    ServiceAPI::SchedulerTaskConfig config = toSchedulerTaskConfig();
    // A derived window is not stored, so loading works it out again from the frequency.
    if (_windowGiven) {
        config.set_validwindowtime(_window);
    }
    return config;
}

} // namespace Tivor
