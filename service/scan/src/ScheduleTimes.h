#pragma once

#include "Tivor/Scan/TaskConfig.h"

#include <Poco/DateTime.h>

#include <optional>

namespace Tivor::ScheduleTimes {

// When a task comes round, on the local wall clock. Only the hour and minute of the task's time
// of day count. Nothing when the task has no occurrence at all (a monthly task whose day is
// outside 1-31).

// The next occurrence at or after now.
std::optional<Poco::DateTime> nearest(const TaskConfig& task, const Poco::DateTime& now);
// The latest occurrence before now.
std::optional<Poco::DateTime> last(const TaskConfig& task, const Poco::DateTime& now);

// Whether the task is due now: its nearest occurrence has come, or a missed occurrence is
// still inside its validity window and has not run. Logs its reasoning at TRACE on "scheduler".
bool readyToRun(const TaskConfig& task, const Poco::DateTime& now);

} // namespace Tivor::ScheduleTimes
