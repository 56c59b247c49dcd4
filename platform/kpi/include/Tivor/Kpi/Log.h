#pragma once

#include <functional>
#include <string>

namespace Tivor::Kpi {

// The kernel printf: one line to stderr per call (a line break is added when the text has none).
void kprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Tests take the lines instead of stderr; an empty function restores stderr.
void setLogHook(std::function<void(const std::string&)> hook);

} // namespace Tivor::Kpi
