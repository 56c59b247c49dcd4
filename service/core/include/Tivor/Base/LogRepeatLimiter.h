#pragma once

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace Tivor {

// Keeps one log site that a client can trigger at will (an unknown route, a request that does
// not parse, a refused key, a connection) from flooding the log and rolling away its backups.
// The first line of the site is written; the lines that follow within a second are held back
// and counted; the first line after that second is preceded by
// "<the line that opened the second> ... repeated N times". A burst's count is thus told when
// the site logs again, never by a timer: the limiter owns no thread and nothing runs for a site
// that fell silent.
//
// A site that keeps firing (something held back in its window, and its next line within twice
// that window) doubles its window, up to LongestWindow: a condition that lasts for minutes on a
// busy machine is told a few times with its counts, not twice a second. A site that logged
// nothing more in its window, or fell silent for twice its window, starts again at Window.
//
// Sites are made by the HX_LOG_*_LIMITED macros below, one limiter per place in the code.
class LogRepeatLimiter {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds Window{1};
    static constexpr std::chrono::seconds LongestWindow{64};

    // What the site does with one line.
    struct Turn {
        bool write = false;
        // When not empty, written before the line.
        std::string summary;
    };

    // Decides for a line that arrives at now.
    Turn next(Clock::time_point now);
    // The text of a line that was written: the summary of the second it opened quotes it.
    void opened(std::string text);
    // Ends the site's second if it is over at now, so that the site can be forgotten: the
    // summary of what it held back (empty when nothing), or nothing while the second lasts.
    std::optional<std::string> close(Clock::time_point now);

    // Writes the line that text() builds, or holds it back. text is called only for lines
    // that are written.
    template <typename Text>
    void log(const log4cplus::Logger& logger, log4cplus::LogLevel level, Text&& text, const char* file, int line,
             const char* function)
    {
        Turn turn = next(Clock::now());
        if (!turn.write)
            return;
        if (!turn.summary.empty())
            logger.forcedLog(level, turn.summary, file, line, function);
        std::string written = std::forward<Text>(text)();
        logger.forcedLog(level, written, file, line, function);
        opened(std::move(written));
    }

    // Every site starts afresh, forgetting what it held back: a new log output begins.
    static void startAllAfresh();

private:
    void followGeneration();
    std::string summary() const;

    std::mutex _mutex;
    unsigned _generation = 0;
    bool _open = false;
    Clock::time_point _opened;
    Clock::duration _window = Window;
    unsigned long _held = 0;
    std::string _openingText;
};

} // namespace Tivor

// The text of a limited line, built only when the line is written.
#define HX_LOG_LIMITED_TEXT(logEvent)                                                                             \
    [&]() {                                                                                                       \
        std::ostringstream hxLimitedText;                                                                         \
        hxLimitedText << logEvent;                                                                                \
        return hxLimitedText.str();                                                                               \
    }

// Like LOG4CPLUS_<LEVEL>(logger, logEvent), through a limiter of this site. The site's limiter
// is never destroyed, so that a thread still logging while the process exits finds it.
#define HX_LOG_LIMITED(logger, logLevel, logEvent)                                                                \
    do {                                                                                                          \
        const log4cplus::Logger& hxLimitedLogger = (logger);                                                      \
        if (hxLimitedLogger.isEnabledFor(logLevel)) {                                                             \
            static ::Tivor::LogRepeatLimiter& hxLimitedSite = *new ::Tivor::LogRepeatLimiter;                     \
            hxLimitedSite.log(                                                                                    \
                hxLimitedLogger, logLevel,                                                                        \
                HX_LOG_LIMITED_TEXT(logEvent),                                                                    \
                __FILE__, __LINE__, LOG4CPLUS_MACRO_FUNCTION());                                                  \
        }                                                                                                         \
    } while (false)

#define HX_LOG_DEBUG_LIMITED(logger, logEvent) HX_LOG_LIMITED(logger, log4cplus::DEBUG_LOG_LEVEL, logEvent)
#define HX_LOG_INFO_LIMITED(logger, logEvent) HX_LOG_LIMITED(logger, log4cplus::INFO_LOG_LEVEL, logEvent)
#define HX_LOG_WARN_LIMITED(logger, logEvent) HX_LOG_LIMITED(logger, log4cplus::WARN_LOG_LEVEL, logEvent)
#define HX_LOG_ERROR_LIMITED(logger, logEvent) HX_LOG_LIMITED(logger, log4cplus::ERROR_LOG_LEVEL, logEvent)
