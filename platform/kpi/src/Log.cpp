/*
 * Formats a printf-style message into one line and passes it to the installed hook or, without
 * one, to standard error.
 */
#include "Tivor/Kpi/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace Tivor::Kpi {

namespace {
std::mutex hookMutex;
std::function<void(const std::string&)> logHook;
} // namespace

void kprintf(const char* format, ...)
{
    char buffer[2048];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof(buffer) - 1, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text would need, so a 5000-byte message is cut to the
    // 2046 bytes actually stored; a formatting error gives an empty line.
    std::string line(buffer, n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof(buffer) - 2));
    if (line.empty() || line.back() != '\n')
        line.push_back('\n');
    std::lock_guard lock(hookMutex);
    if (logHook) {
        line.pop_back();
        logHook(line);
        return;
    }
    // One write per line, so lines of concurrent threads never interleave.
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

void setLogHook(std::function<void(const std::string&)> hook)
{
    std::lock_guard lock(hookMutex);
    logHook = std::move(hook);
}

} // namespace Tivor::Kpi
