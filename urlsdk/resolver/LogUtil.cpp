/*
 * Formats the message once into a fixed stack buffer, then sends that same text to the trace and,
 * depending on the level, to the system log and standard error.
 */
#include "LogUtil.h"

#include <cstdarg>
#include <cstdio>
#include <syslog.h>
#include <unistd.h>

namespace RAVOSDK {

void LogUtil(int level, const char* format, ...)
{
    char text[20480];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    DrxTrace("%s", text);
    if (level == LOG_DEBUG)
        return;
    int pid = static_cast<int>(::getpid());
    ::syslog(level, "(%d) %s", pid, text);
    if (level == LOG_EMERG || level == LOG_ALERT || level == LOG_ERR)
        std::fprintf(stderr, "(%d) %s\n", pid, text);
}

} // namespace RAVOSDK
