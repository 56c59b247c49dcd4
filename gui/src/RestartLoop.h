#pragma once

#include <functional>

namespace Tivor::Gui {

// The event loop's result that asks for a new application object in the same process.
inline constexpr int RestartCode = -123456789;

// Runs one application life after another while a life ends with RestartCode; the last
// result is the process's exit status.
int runWithRestart(const std::function<int()>& runOnce);

} // namespace Tivor::Gui
