/*
 * Formats printf-style messages and writes them to the system log, standard output or an open
 * file, according to settings kept in process-wide atomics. LOGGER_log drops the call while
 * logging is off, expands the message, passes it through LOGGER_clean_output for percent doubling
 * and wrapping, then picks the target by mode. File lines also carry the elapsed time from
 * orwl_gettime, counted from its first call. Logging starts disabled, and file mode needs a stream
 * set beforehand or the message is dropped.
 */
#include "QivapiLogger.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <pthread.h>
#include <sys/time.h>
#include <syslog.h>
#include <unistd.h>

namespace {

std::atomic<bool> g_enabled{false};
std::atomic<int> g_mode{LOGGER_MODE_SYSLOG};
std::atomic<int> g_syslogPriority{LOG_MAIL | LOG_INFO};  // 22
std::atomic<FILE*> g_file{nullptr};
std::atomic<int> g_wrap{0};
std::atomic<int> g_wrapLength{0};

// Longer messages are cut by vsnprintf to 10239 characters plus the terminator.
constexpr std::size_t kFormatBuffer = 10240;

std::once_flag g_clockOnce;
timespec g_clockOrigin{};

timespec monotonicNow()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts;
}

bool isBlank(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

unsigned long threadId()
{
    return static_cast<unsigned long>(::pthread_self());
}

} // namespace

extern "C" {

int LOGGER_EnableLog(int enable)
{
    g_enabled = enable != 0;
    return 0;
}

int LOGGER_set_output_mode(int mode)
{
    g_mode = mode;
    return 0;
}

int LOGGER_set_syslog_mode(int priority)
{
    g_syslogPriority = priority;
    return 0;
}

// Installs a caller's stream without closing the one it replaces. LOGGER_set_logfile and
// LOGGER_close_logfile close whatever stream is installed, so after either call the caller must
// not use or close it.
int LOGGER_set_output_file(FILE* file)
{
    g_file = file;
    return 0;
}

FILE* LOGGER_get_file(void)
{
    return g_file;
}

int LOGGER_set_logfile(const char* path)
{
    // The log names scanned files: private to root, and never through a link.
    const int fd = path ? ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600) : -1;
    FILE* file = fd >= 0 ? ::fdopen(fd, "a") : nullptr;
    if (file == nullptr) {
        // errno is saved before close() and syslog(), which may change it; a null path never
        // reached open(), so EINVAL is reported.
        const int error = path ? errno : EINVAL;
        if (fd >= 0)
            ::close(fd);
        ::syslog(1, "LOGGER_set_logfile: ERROR - Cannot open logfile '%s' (%s)", path ? path : "(null)",
                 std::strerror(error));
        return -1;
    }
    // The swap comes only after a successful open, so a failure leaves the current log in use.
    FILE* old = g_file.exchange(file);
    if (old != nullptr)
        std::fclose(old);
    return 0;
}

int LOGGER_close_logfile(void)
{
    FILE* old = g_file.exchange(nullptr);
    if (old != nullptr)
        std::fclose(old);
    return 0;
}

// A negative value changes nothing and reads the current setting. Wrapping takes effect only when
// this and the length are both above zero.
int LOGGER_set_wrap(int wrap)
{
    if (wrap < 0)
        return g_wrap;
    g_wrap = wrap;
    return wrap;
}

int LOGGER_set_wraplength(int length)
{
    if (length < 0)
        return g_wrapLength;
    g_wrapLength = length;
    return length;
}

int LOGGER_clean_output(const char* text, char** out)
{
    const std::size_t len = std::strlen(text);
    // Room for a text made wholly of percent signs: "%%%" becomes 6 characters, so 7 bytes with
    // the terminator.
    const std::size_t capacity = 2 * len + 1;
    char* buf = static_cast<char*>(std::malloc(capacity));
    if (buf == nullptr)
        return -1;
    const bool wrap = g_wrap > 0 && g_wrapLength > 0;
    const std::size_t wrapLength = static_cast<std::size_t>(g_wrapLength.load());
    std::size_t n = 0;
    std::size_t column = 0;
    auto room = [&](std::size_t k) { return n + k < capacity; };
    for (std::size_t i = 0; i < len; ++i) {
        const char c = text[i];
        if (wrap && c != '\n') {
            bool breakHere = column >= wrapLength;
            // At a blank, look ahead to the end of the next word. With length 10, "aaaa bbbb cccc"
            // goes on at the first blank (4 + 5 = 9) and breaks at the second (9 + 5 = 14); the
            // blank itself opens the new line.
            if (!breakHere && isBlank(c)) {
                std::size_t next = i + 1;
                while (next < len && !isBlank(text[next]))
                    ++next;
                breakHere = column + (next - i) >= wrapLength;
            }
            // At column 0 a break would only add an empty line, as when a blank opens the line
            // before an overlong word.
            if (breakHere && column > 0) {
                if (!room(1))
                    break;
                buf[n++] = '\n';
                column = 0;
            }
        }
        const std::size_t width = c == '%' ? 2 : 1;
        if (!room(width))
            break;
        buf[n++] = c;
        if (c == '%')
            buf[n++] = '%';
        column = c == '\n' ? 0 : column + width;
    }
    buf[n] = '\0';
    *out = buf;
    return 0;
}

int LOGGER_log(const char* format, ...)
{
    if (!g_enabled)
        return 0;
    char message[kFormatBuffer];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);

    char* clean = nullptr;
    // When memory runs out the message is lost and the caller still gets 0.
    if (LOGGER_clean_output(message, &clean) != 0)
        return 0;
    const std::size_t len = std::strlen(clean);
    const char* newline = (len > 0 && clean[len - 1] == '\n') ? "" : "\n";

    // Each line is formatted whole and written with one call, so lines of
    // several threads never interleave.
    std::string line;
    char prefix[160];
    switch (g_mode.load()) {
    case LOGGER_MODE_SYSLOG_ERROR:
        ::syslog(LOG_USER | LOG_ERR, "%s%s", clean, newline);
        break;
    case LOGGER_MODE_STDOUT:
        std::snprintf(prefix, sizeof prefix, "[PID: %d TID: 0x%lx] ", static_cast<int>(::getpid()), threadId());
        line = std::string(prefix) + clean + newline;
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
        break;
    case LOGGER_MODE_FILE: {
        FILE* file = g_file;
        if (file == nullptr)
            break;
        timeval now{};
        ::gettimeofday(&now, nullptr);
        tm local{};
        const time_t seconds = now.tv_sec;
        ::localtime_r(&seconds, &local);
        char clock[16];
        std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
        const timespec mono = orwl_gettime();
        std::snprintf(prefix, sizeof prefix, "[%s.%d %ld.%.9ld PID: %d TID: 0x%lx] ", clock,
                      static_cast<int>(now.tv_usec / 1000), static_cast<long>(mono.tv_sec),
                      static_cast<long>(mono.tv_nsec), static_cast<int>(::getpid()), threadId());
        line = std::string(prefix) + clean + newline;
        std::fwrite(line.data(), 1, line.size(), file);
        std::fflush(file);
        break;
    }
    case LOGGER_MODE_SYSLOG:
        ::syslog(g_syslogPriority, "%s", clean);
        break;
    case LOGGER_MODE_NONE:
        break;
    default:
        line = std::string("LOGGER-Default: ") + clean + newline;
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
        break;
    }
    std::free(clean);
    return 0;
}

struct timespec orwl_gettime(void)
{
    std::call_once(g_clockOnce, [] { g_clockOrigin = monotonicNow(); });
    const timespec now = monotonicNow();
    // Both parts are joined before splitting again, so the nanoseconds cannot go negative: from
    // 5.9 s to 7.1 s gives 2000000000 - 800000000 = 1200000000, hence 1 s and 200000000 ns.
    long long ns = (static_cast<long long>(now.tv_sec) - g_clockOrigin.tv_sec) * 1000000000LL
        + (now.tv_nsec - g_clockOrigin.tv_nsec);
    timespec elapsed{};
    elapsed.tv_sec = static_cast<time_t>(ns / 1000000000LL);
    elapsed.tv_nsec = static_cast<long>(ns % 1000000000LL);
    return elapsed;
}

struct timespec* Myclock_gettime(struct timespec* out)
{
    if (out != nullptr)
        *out = orwl_gettime();
    return out;
}

} // extern "C"
