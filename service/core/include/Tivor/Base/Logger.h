#pragma once

#include <Poco/SingletonHolder.h>

#include <string>
#include <vector>

namespace Tivor {

// Logging of the service over log4cplus: a console output and a rolling log file on the
// root logger, one named logger per module, and the text form of module levels
// ("main:2,config:3,all:6") used by "logger.level" and the service API.
//
// Simple levels 0..6 stand for TRACE, DEBUG, INFO, WARN, ERROR, FATAL and OFF.
class Logger {
public:
    // One parsed module setting ("name:level").
    struct item {
        std::string name;
        int level = 0;
        bool valid = false;
    };

    static constexpr const char* ConsoleAppenderName = "console_appender";
    static constexpr const char* FileAppenderName = "file_appender";
    static constexpr const char* LogFileName = "hx_service.log";

    static Logger& instance();

    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Attaches both outputs to the root logger and creates every module logger at OFF.
    // The log file is <data>/log/hx_service.log. The arguments are not used. Returns 0.
    int init(int argc, char** argv);
    // The same, writing the log to the given file; for tools and tests that keep their
    // logs elsewhere. Calling it again replaces the outputs and resets the module levels.
    int initWithLogFile(const std::string& logFile);

    // "<data>/log/"
    static std::string getLoggerDir();

    // Thresholds take log4cplus levels (0..60000); nothing happens when the output is missing.
    void setConsoleThreshold(int level);
    void setFileThreshold(int level);

    // Applies a setting text left to right; settings that are not understood are skipped.
    // Always true.
    bool setModulesLogLevel(const std::string& setting);
    // "name:level,…" for every logger log4cplus knows (the root excepted).
    std::string getModulesLogLevel() const;
    // Simple level of the named logger, or -1 when no logger has that name.
    int getModuleLogLevel(const std::string& name) const;

    static item parse(const std::string& moduleSetting);
    // True for a decimal integer from 0 to 6.
    static bool validateLogLevel(const std::string& level);
    // Simple level → log4cplus level; anything outside 0..6 gives DEBUG.
    static int convertLogLevelToStandard(int simpleLevel);
    // log4cplus level → simple level; anything unknown (TRACE, unset) gives 0.
    static int convertToSimpleLogLevel(int standardLevel);

    // The module loggers that init creates, in order.
    static const std::vector<std::string>& moduleNames();

private:
    friend class Poco::SingletonHolder<Logger>;
    Logger();

    // Handle of the log4cplus initialisation, released when the process ends.
    void* _initializer;
};

} // namespace Tivor
