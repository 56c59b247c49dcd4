#pragma once

#include <cstdint>

namespace Tivor {

// The code of a decision: 0 nothing or postponed, 1 disinfected (analyse again), 2 deleted,
// 3 quarantined or backed up, 4 restored, 5 denied or redirected, 6 allowed.
using PerformedAction = int32_t;

} // namespace Tivor
