#pragma once

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace hx::test {

// Records what one log4cplus logger (and its children) writes while the object lives, as
// "LEVEL message" lines (TRACE, DEBUG, INFO, WARN, ERROR, FATAL). The logger is opened to
// every level meanwhile; its level and appenders are restored afterwards.
class LogCapture {
public:
    explicit LogCapture(const std::string& loggerName);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    // True when some line contains the text.
    bool contains(const std::string& text) const;
    // How many lines contain the text.
    size_t count(const std::string& text) const;
    // The lines that contain the text, in order.
    std::vector<std::string> matching(const std::string& text) const;
    // Waits until some line contains the text; false when the time runs out.
    bool waitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    void clear();

private:
    class Recorder;
    log4cplus::Logger _logger;
    log4cplus::LogLevel _previousLevel;
    log4cplus::SharedAppenderPtr _recorder;
};

} // namespace hx::test
