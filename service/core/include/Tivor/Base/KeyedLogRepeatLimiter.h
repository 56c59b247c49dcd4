#pragma once

#include "Tivor/Base/LogRepeatLimiter.h"

#include <cstddef>
#include <map>
#include <vector>

namespace Tivor {

// A log site whose lines tell apart things a reader must see each of (which peer was sent a
// notification, which key a client asked), yet which a client can repeat at will. Each key
// is limited like a site of its own, so one key's flood is held back and counted while
// another key's line still shows. A client that invents keys must not grow it without end:
// it holds at most maxKeys keys; a new key first makes room by forgetting the keys whose
// second is over (telling what they held), and shares one limiter with every other key that
// finds no room.
class KeyedLogRepeatLimiter {
public:
    using Clock = LogRepeatLimiter::Clock;
    static constexpr std::size_t DefaultMaxKeys = 64;

    struct Turn {
        bool write = false;
        // Written before the line, in order.
        std::vector<std::string> summaries;
    };

    explicit KeyedLogRepeatLimiter(std::size_t maxKeys = DefaultMaxKeys) : _maxKeys(maxKeys) {}

    // Decides for a line of key that arrives at now.
    Turn next(const std::string& key, Clock::time_point now);
    // The text of key's line that was written.
    void opened(const std::string& key, std::string text);

    // Writes the line that text() builds, or holds it back. text is called only for lines
    // that are written.
    template <typename Text>
    void log(const log4cplus::Logger& logger, log4cplus::LogLevel level, const std::string& key, Text&& text,
             const char* file, int line, const char* function)
    {
        std::vector<std::string> lines;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            Turn turn = nextLocked(key, Clock::now());
            if (!turn.write)
                return;
            lines = std::move(turn.summaries);
            std::string written = std::forward<Text>(text)();
            openedLocked(key, written);
            lines.push_back(std::move(written));
        }
        for (const std::string& each : lines)
            logger.forcedLog(level, each, file, line, function);
    }

private:
    Turn nextLocked(const std::string& key, Clock::time_point now);
    void openedLocked(const std::string& key, std::string text);
    LogRepeatLimiter& siteOf(const std::string& key);
    void makeRoom(Clock::time_point now, std::vector<std::string>& summaries);

    std::mutex _mutex;
    const std::size_t _maxKeys;
    std::map<std::string, LogRepeatLimiter> _sites;
    LogRepeatLimiter _others;
};

} // namespace Tivor

// Like HX_LOG_LIMITED, with a limiter per value of key (a std::string) at this site.
#define HX_LOG_LIMITED_BY(logger, logLevel, key, logEvent)                                                         \
    do {                                                                                                          \
        const log4cplus::Logger& hxLimitedLogger = (logger);                                                      \
        if (hxLimitedLogger.isEnabledFor(logLevel)) {                                                             \
            static ::Tivor::KeyedLogRepeatLimiter& hxLimitedSite = *new ::Tivor::KeyedLogRepeatLimiter;           \
            hxLimitedSite.log(                                                                                    \
                hxLimitedLogger, logLevel, (key),                                                                 \
                HX_LOG_LIMITED_TEXT(logEvent),                                                                    \
                __FILE__, __LINE__, LOG4CPLUS_MACRO_FUNCTION());                                                  \
        }                                                                                                         \
    } while (false)

#define HX_LOG_INFO_LIMITED_BY(logger, key, logEvent) HX_LOG_LIMITED_BY(logger, log4cplus::INFO_LOG_LEVEL, key, logEvent)
