/*
 * Records what a log4cplus logger emits so that a test can search it afterwards or wait for it.
 * While a LogCapture lives, its Recorder is attached to the named logger and keeps each event as
 * one line of level name and message. The queries build on one another: waitFor polls contains,
 * which asks count, which asks matching, which filters a snapshot from lines.
 */
#include "hx/test/LogCapture.h"

#include <log4cplus/spi/loggingevent.h>

#include <thread>

namespace hx::test {

namespace {
// Goes from the highest threshold down, so a level between two named ones takes the lower name:
// 45000 prints as ERROR.
const char* levelName(log4cplus::LogLevel level)
{
    if (level >= log4cplus::FATAL_LOG_LEVEL)
        return "FATAL";
    if (level >= log4cplus::ERROR_LOG_LEVEL)
        return "ERROR";
    if (level >= log4cplus::WARN_LOG_LEVEL)
        return "WARN";
    if (level >= log4cplus::INFO_LOG_LEVEL)
        return "INFO";
    if (level >= log4cplus::DEBUG_LOG_LEVEL)
        return "DEBUG";
    return "TRACE";
}
} // namespace

class LogCapture::Recorder : public log4cplus::Appender {
public:
    // log4cplus wants this call in the most derived destructor, while close() still resolves to
    // this class.
    ~Recorder() override { destructorImpl(); }
    void close() override {}

    // Returns a copy, so callers can search it without holding up threads that are logging.
    std::vector<std::string> lines() const
    {
        std::lock_guard<std::mutex> lock(_linesMutex);
        return _lines;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(_linesMutex);
        _lines.clear();
    }

protected:
    void append(const log4cplus::spi::InternalLoggingEvent& event) override
    {
        std::lock_guard<std::mutex> lock(_linesMutex);
        _lines.push_back(std::string(levelName(event.getLogLevel())) + " " + event.getMessage());
    }

private:
    mutable std::mutex _linesMutex;
    std::vector<std::string> _lines;
};

LogCapture::LogCapture(const std::string& loggerName)
    : _logger(log4cplus::Logger::getInstance(loggerName))
    , _previousLevel(_logger.getLogLevel())
    , _recorder(new Recorder)
{
    _logger.addAppender(_recorder);
    _logger.setLogLevel(log4cplus::TRACE_LOG_LEVEL);
}

LogCapture::~LogCapture()
{
    // Detaching comes first, so nothing more is recorded while the old level is put back.
    _logger.removeAppender(_recorder);
    _logger.setLogLevel(_previousLevel);
}

std::vector<std::string> LogCapture::lines() const
{
    return static_cast<Recorder&>(*_recorder).lines();
}

bool LogCapture::contains(const std::string& text) const
{
    return count(text) != 0;
}

size_t LogCapture::count(const std::string& text) const
{
    return matching(text).size();
}

std::vector<std::string> LogCapture::matching(const std::string& text) const
{
    std::vector<std::string> found;
    for (const auto& line : lines()) {
        if (line.find(text) != std::string::npos)
            found.push_back(line);
    }
    return found;
}

bool LogCapture::waitFor(const std::string& text, std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The text is looked for before the clock, so a zero timeout still checks once.
    while (!contains(text)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void LogCapture::clear()
{
    static_cast<Recorder&>(*_recorder).clear();
}

} // namespace hx::test
