#pragma once

#include <Poco/DateTime.h>

#include <ctime>

namespace Tivor::LocalClock {

// The local wall clock the scheduler lives on: the civil time shown on this machine, with the
// time-zone offset (daylight saving included) that is in force at that instant. Tasks are set
// and stored in it, so a task set for 10:00 stays at 10:00 across a change of offset.
Poco::DateTime at(std::time_t instant);
Poco::DateTime now();

} // namespace Tivor::LocalClock
