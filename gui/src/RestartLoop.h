#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Tivor::Gui {

// The event loop's result that asks for a new application object in the same process.
inline constexpr int RestartCode = -123456789;

// Runs one application life after another while a life ends with RestartCode; the last
// result is the process's exit status. Before each further life `renew` is called: when it
// replaces the process image it does not return.
int runWithRestart(const std::function<int()>& runOnce, const std::function<void()>& renew = {});

// Replaces the process image with the same program and command line, keeping the pid. Qt Quick
// cannot build a window for a second application object in one process image, so a restart
// starts from a fresh one. Returns only when that fails.
void renewProcessImage(const std::vector<std::string>& arguments);

} // namespace Tivor::Gui
