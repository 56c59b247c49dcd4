#pragma once

#include "service_api/service_api.pb.h"

#include <Poco/DateTime.h>
#include <Poco/Timespan.h>

#include <cstdint>
#include <string>

namespace Tivor {

// One scheduled task: when it runs, what it runs, and when it last ran. Built from the service
// API's messages, which are also the form the task is stored in.
class TaskConfig {
public:
    // The validity window of an occurrence when the task was given none.
    static int64_t defaultWindow(int32_t frequency);

    TaskConfig() = default;
    TaskConfig(int32_t id, const ServiceAPI::SchedulerTaskConfig& config, const ServiceAPI::SchedulerTaskOptions& options);

    int32_t getId() const { return _id; }
    void setId(int32_t id) { _id = id; }
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool enabled) { _enabled = enabled; }
    std::string getName() const { return _name; }
    int32_t getType() const { return _type; }
    int32_t getFrequency() const { return _frequency; }
    int32_t getDay() const { return _day; }
    const Poco::Timespan& getTimeOfDay() const { return _timeOfDay; }
    // Seconds.
    int64_t getWindow() const { return _window; }
    const ServiceAPI::SchedulerTaskOptions& getOptions() const { return _options; }
    // On the local wall clock; the 1582 epoch when the task never ran.
    const Poco::DateTime& getLastRun() const { return _lastRun; }
    void setLastRun(const Poco::DateTime& lastRun) { _lastRun = lastRun; }
    void setLastRunNow();

    // The schedule as clients read it: never with the window.
    ServiceAPI::SchedulerTaskConfig toSchedulerTaskConfig() const;
    // The schedule as the store keeps it: a window the task was given stays with it, so a
    // user's setting survives a restart.
    ServiceAPI::SchedulerTaskConfig toStoredConfig() const;

private:
    int32_t _id = 0;
    bool _enabled = false;
    std::string _name;
    int32_t _type = 0;
    int32_t _frequency = 0;
    int32_t _day = 0;
    Poco::Timespan _timeOfDay;
    ServiceAPI::SchedulerTaskOptions _options;
    int64_t _window = 0;
    bool _windowGiven = false;
    Poco::DateTime _lastRun{Poco::Timestamp::fromUtcTime(0)};
};

} // namespace Tivor
