#include "Tivor/Base/Logger.h"

#include "Tivor/Base/AppDataPath.h"
#include "Tivor/Base/LogRepeatLimiter.h"

#include <log4cplus/clogger.h>
#include <log4cplus/consoleappender.h>
#include <log4cplus/fileappender.h>
#include <log4cplus/layout.h>
#include <log4cplus/logger.h>
#include <log4cplus/loglevel.h>

#include <Poco/SingletonHolder.h>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Tivor {

namespace {

constexpr const char* ConsoleLayout = "%-5p [%10c{2}] %m%n";
constexpr const char* FileLayout = "%D{%m/%d/%y %H:%M:%S:%q} (%-5T) %-5p [%10c{2}] %m (%b:%L)%n";
constexpr long MaxFileSize = 10 * 1024 * 1024;
constexpr int MaxBackupFiles = 10;

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const auto end = text.find(separator, start);
        std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty())
            parts.push_back(std::move(part));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return parts;
}

// Creates the file 0600 when missing and takes it back to 0600 when it exists: log4cplus opens
// its files with the process's umask, and the log names clients, keys and every user's files.
const std::string& privateFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    return path;
}

// The rolling log, each of whose files (the first and every one opened after a rollover) is
// private to the service's user.
class PrivateRollingFileAppender : public log4cplus::RollingFileAppender {
public:
    PrivateRollingFileAppender(const std::string& path, long maxSize, int backups)
        : RollingFileAppender(privateFile(path), maxSize, backups, true, false)
    {
    }

protected:
    void open(std::ios_base::openmode mode) override
    {
        privateFile(filename);
        RollingFileAppender::open(mode);
    }
};

void setThreshold(const char* appenderName, int level)
{
    log4cplus::SharedAppenderPtr appender = log4cplus::Logger::getRoot().getAppender(appenderName);
    if (appender)
        appender->setThreshold(level);
}

} // namespace

Logger& Logger::instance()
{
    static Poco::SingletonHolder<Logger> holder;
    return *holder.get();
}

Logger::Logger() : _initializer(log4cplus_initialize()) {}

Logger::~Logger()
{
    log4cplus_deinitialize(_initializer);
}

const std::vector<std::string>& Logger::moduleNames()
{
    static const std::vector<std::string> names = {
        "main", "server", "HX_API", "client", "action", "ADM", "decision_tree", "PDC", "tech",
        "fp_intr", "url_intr", "url_tech", "config", "chld_wtch", "squid", "fw_mngr", "ntf", "db",
        "qivapi", "qivtech", "qivupdate", "scan", "scheduler", "PBM", "QRNTN", "auto_diag",
        "storage", "upd_strg", "upd_mngr", "upg_mngr", "qivd_mngr", "sample", "qivapi_daemon",
        "qivproxy", "tm", "my_account", "STS", "VPN", "checkpoint_manager", "verdane", "vd_tech",
        "xev_engine", "hx_gui", "ma_adapter_helper", "hash_lib", "proc_audit",
    };
    return names;
}

std::string Logger::getLoggerDir()
{
    // The data folder's text already ends with a separator.
    return AppDataPath::GetAppDataPath().toString() + "log/";
}

int Logger::init(int /*argc*/, char** /*argv*/)
{
    return initWithLogFile(getLoggerDir() + LogFileName);
}

int Logger::initWithLogFile(const std::string& logFile)
{
    log4cplus::Logger root = log4cplus::Logger::getRoot();
    root.removeAllAppenders();

    log4cplus::SharedAppenderPtr console(new log4cplus::ConsoleAppender(false, false));
    console->setName(ConsoleAppenderName);
    console->setLayout(std::make_unique<log4cplus::PatternLayout>(ConsoleLayout));
    console->setThreshold(log4cplus::WARN_LOG_LEVEL);
    root.addAppender(console);

    // Flushed line by line: a log that lags behind the service is of little use to whoever
    // follows it, and the lines written just before a crash are the ones that matter.
    log4cplus::SharedAppenderPtr file(new PrivateRollingFileAppender(logFile, MaxFileSize, MaxBackupFiles));
    file->setName(FileAppenderName);
    file->setLayout(std::make_unique<log4cplus::PatternLayout>(FileLayout));
    file->setThreshold(log4cplus::TRACE_LOG_LEVEL);
    root.addAppender(file);

    for (const auto& name : moduleNames())
        log4cplus::Logger::getInstance(name).setLogLevel(log4cplus::OFF_LOG_LEVEL);
    // Counts held back for the old outputs would mislead in the new ones.
    LogRepeatLimiter::startAllAfresh();
    return 0;
}

void Logger::setConsoleThreshold(int level)
{
    setThreshold(ConsoleAppenderName, level);
}

void Logger::setFileThreshold(int level)
{
    setThreshold(FileAppenderName, level);
}

bool Logger::setModulesLogLevel(const std::string& setting)
{
    const std::vector<std::string> parts = split(setting, ',');
    const log4cplus::LoggerList current = log4cplus::Logger::getCurrentLoggers();
    std::vector<item> items;
    items.reserve(parts.size());
    for (const auto& part : parts)
        items.push_back(parse(part));

    for (const auto& it : items) {
        if (!it.valid)
            continue;
        const int level = convertLogLevelToStandard(it.level);
        if (it.name == "all") {
            for (auto logger : current)
                logger.setLogLevel(level);
        } else {
            log4cplus::Logger::getInstance(it.name).setLogLevel(level);
        }
    }
    return true;
}

std::string Logger::getModulesLogLevel() const
{
    std::string text;
    for (const auto& logger : log4cplus::Logger::getCurrentLoggers()) {
        if (!text.empty())
            text += ',';
        text += logger.getName() + ":" + std::to_string(convertToSimpleLogLevel(logger.getLogLevel()));
    }
    return text;
}

int Logger::getModuleLogLevel(const std::string& name) const
{
    for (const auto& logger : log4cplus::Logger::getCurrentLoggers()) {
        if (logger.getName() == name)
            return convertToSimpleLogLevel(logger.getLogLevel());
    }
    return -1;
}

Logger::item Logger::parse(const std::string& moduleSetting)
{
    item result;
    const std::vector<std::string> parts = split(moduleSetting, ':');
    if (parts.size() < 2)
        return result;
    const std::string& name = parts.front();
    const std::string& level = parts.back();
    if (name != "all" && !log4cplus::Logger::exists(name))
        return result;
    if (!validateLogLevel(level))
        return result;
    result.name = name;
    result.level = std::stoi(level);
    result.valid = true;
    return result;
}

bool Logger::validateLogLevel(const std::string& level)
{
    if (level.empty())
        return false;
    int value = 0;
    for (const char c : level) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
        if (value > 6)
            return false;
    }
    return true;
}

int Logger::convertLogLevelToStandard(int simpleLevel)
{
    if (simpleLevel < 0 || simpleLevel > 6)
        return log4cplus::DEBUG_LOG_LEVEL;
    return simpleLevel * 10000;
}

int Logger::convertToSimpleLogLevel(int standardLevel)
{
    switch (standardLevel) {
    case log4cplus::DEBUG_LOG_LEVEL: return 1;
    case log4cplus::INFO_LOG_LEVEL: return 2;
    case log4cplus::WARN_LOG_LEVEL: return 3;
    case log4cplus::ERROR_LOG_LEVEL: return 4;
    case log4cplus::FATAL_LOG_LEVEL: return 5;
    case log4cplus::OFF_LOG_LEVEL: return 6;
    default: return 0;
    }
}

} // namespace Tivor
