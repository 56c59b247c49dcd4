/*
 * Filters Qt log messages by a numeric threshold and appends the ones that pass to a log file.
 * messageHandler drops a message below the threshold before it formats anything or takes the
 * file's lock. The threshold is one atomic value for the whole process, set directly by
 * setLoggerState or from the service's answer by updateLoggerState, which leaves the parsing to
 * guiLevelFrom. It starts at 6, above the highest message level of 5, so the file gets nothing
 * until a lower level is set.
 */
#include "Logger.h"

#include <Tivor/ServiceAPIClient/Request.h>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QStandardPaths>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>

namespace Tivor::Gui {

namespace {

std::atomic<int> currentThreshold{Logger::InitialThreshold};

struct LogSink {
    std::mutex mutex;
    std::ofstream stream;
};

LogSink& sink()
{
    // Made once, even when threads race for it, and kept until the process ends, so messages
    // logged during static destruction still find it. Without a path the stream stays closed and
    // lines are dropped.
    static LogSink* instance = [] {
        auto* made = new LogSink();
        const QString path = Logger::logFilePath();
        if (!path.isEmpty()) {
            made->stream.open(path.toStdString(), std::ios::app);
        }
        return made;
    }();
    return *instance;
}

struct TypeInfo {
    int level;
    const char* name;
};

TypeInfo typeInfo(QtMsgType type)
{
    // Qt's own enum values are not in order of severity (QtInfoMsg comes last), so they cannot be
    // compared with the threshold. At threshold 3 a Warning passes and an Info, 2, does not.
    switch (type) {
    case QtDebugMsg:
        return {1, "Debug"};
    case QtInfoMsg:
        return {2, "Info"};
    case QtWarningMsg:
        return {3, "Warning"};
    case QtCriticalMsg:
        return {4, "Critical"};
    case QtFatalMsg:
        return {5, "Fatal"};
    }
    return {5, "Fatal"};
}

} // namespace

Logger* Logger::instance()
{
    static Logger* logger = new Logger();
    return logger;
}

QString Logger::logFilePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (folder.isEmpty()) {
        return {};
    }
    QDir().mkpath(folder);
    return folder + QStringLiteral("/hx_gui.log");
}

int Logger::threshold()
{
    return currentThreshold.load(std::memory_order_relaxed);
}

void Logger::messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const TypeInfo info = typeInfo(type);
    if (info.level < threshold()) {
        return;
    }
    LogSink& out = sink();
    {
        std::lock_guard lock(out.mutex);
        // One arg call fills all five places at once, so a "%1" inside the message text is not
        // replaced.
        const QString line = QDateTime::currentDateTime().toString(QStringLiteral("MM/dd/yy hh:mm:ss:zzz")) +
                             QStringLiteral(" %1: %2 (%3:%4, %5)")
                                 .arg(QLatin1String(info.name), message,
                                      QString::fromUtf8(context.file != nullptr ? context.file : ""),
                                      QString::number(context.line),
                                      QString::fromUtf8(context.function != nullptr ? context.function : ""));
        if (out.stream.is_open()) {
            out.stream << line.toStdString() << '\n';
            out.stream.flush();
        }
    }
    if (type == QtFatalMsg) {
        std::abort();
    }
}

void Logger::setLoggerState(int level)
{
    currentThreshold = level;
    qDebug() << "Setting GUI logger to state: " << level;
}

std::optional<int> Logger::guiLevelFrom(const std::string& configuration, std::string& problem)
{
    problem.clear();
    if (configuration.empty()) {
        problem = "Error: got empty string log level from server.";
        return std::nullopt;
    }
    // The item is found by its whole name: a substring search would take "hx_gui_x:0" for it.
    std::size_t start = 0;
    // The <= lets an empty last item through: "a:2," gives start 4, equal to the size, then 5,
    // which ends the loop.
    while (start <= configuration.size()) {
        std::size_t end = configuration.find(',', start);
        if (end == std::string::npos) {
            end = configuration.size();
        }
        const std::string item = configuration.substr(start, end - start);
        const std::size_t colon = item.find(':');
        // Without a colon, substr(0, npos) is the whole item, so a bare "hx_gui" still matches and
        // returns nothing, with problem left empty.
        if (item.substr(0, colon) == GuiModuleName) {
            if (colon == std::string::npos) {
                return std::nullopt;
            }
            const QString number = QString::fromStdString(item.substr(colon + 1));
            bool ok = false;
            const int level = number.toInt(&ok, 10);
            if (!ok) {
                problem = "Function getLogLevel throw an exception: not a number: \"" + number.toStdString() + "\"";
                return std::nullopt;
            }
            return level;
        }
        start = end + 1;
    }
    problem = "Warning: missed log level for gui module in the response";
    return std::nullopt;
}

void Logger::updateLoggerState(ServiceAPI::ServiceAPIClient* client)
{
    if (client == nullptr) {
        std::cerr << "Error: failed request to get ui log level" << std::endl;
        return;
    }
    auto request = ServiceAPI::createRequest<ServiceAPI::MsgArgsNone, ServiceAPI::MsgArgsLogLevels>(
        client, "Logger", "getModulesLogLevel");
    ServiceAPI::MsgArgsLogLevels* result = request->post() ? request->waitResult(10000) : nullptr;
    if (result == nullptr) {
        std::cerr << "Error: failed request to get ui log level" << std::endl;
        return;
    }
    std::string problem;
    const std::optional<int> level = guiLevelFrom(result->logconfigurationstring(), problem);
    // Without a level the threshold stays as it was. The "Function" prefix, set in guiLevelFrom
    // for a value that is no number, picks qCritical; change both together.
    if (level) {
        currentThreshold = *level;
    } else if (problem.rfind("Function", 0) == 0) {
        qCritical("%s", problem.c_str());
    } else if (!problem.empty()) {
        std::cerr << problem << std::endl;
    }
}

} // namespace Tivor::Gui
