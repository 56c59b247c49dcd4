/*
 * Formats the client's log lines and hands them to CZMQ's system log. Choosing the stream also
 * decides whether lines are built at all: if it is the null device, a shared flag makes the log
 * functions return before any formatting.
 */
#include "ClientLog.h"

#include <czmq.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <atomic>
#include <cstdarg>
#include <string>

namespace Tivor::ServiceAPI::ClientLog {

namespace {

std::atomic<bool> discarding{false};

bool isDevNull(FILE* stream)
{
    struct stat info{};
    struct stat null{};
    // Compares device numbers, not names, so a stream is recognised however it was opened on the
    // null device.
    return stream != nullptr && fstat(fileno(stream), &info) == 0 && stat("/dev/null", &null) == 0 &&
           S_ISCHR(info.st_mode) && info.st_rdev == null.st_rdev;
}

std::string format(const char* text, va_list args)
{
    // Measuring the length uses up an argument list, so it works on a copy and the original is
    // left for the real formatting.
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, text, copy);
    va_end(copy);
    std::string line(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    if (size > 0) {
        std::vsnprintf(line.data(), line.size() + 1, text, args);
    }
    return line;
}

} // namespace

void setStream(FILE* stream)
{
    zsys_set_logstream(stream != nullptr ? stream : stdout);
    // A null stream means stdout for CZMQ and does not count as the null device, so logging stays
    // on.
    discarding = isDevNull(stream);
}

bool enabled()
{
    return !discarding.load(std::memory_order_relaxed);
}

// The finished line goes through "%s", so a percent sign in it is not taken as a format again.
#define HX_CLIENT_LOG(name, sink)                  \
    void name(const char* text, ...)               \
    {                                              \
        if (!enabled()) {                          \
            return;                                \
        }                                          \
        va_list args;                              \
        va_start(args, text);                      \
        const std::string line = format(text, args); \
        va_end(args);                              \
        sink("%s", line.c_str());                  \
    }

HX_CLIENT_LOG(error, zsys_error)
HX_CLIENT_LOG(warning, zsys_warning)
HX_CLIENT_LOG(info, zsys_info)
HX_CLIENT_LOG(debug, zsys_debug)

#undef HX_CLIENT_LOG

} // namespace Tivor::ServiceAPI::ClientLog
