#pragma once

#include <functional>
#include <string>

namespace Tivor::Tunneld {

// Where forwarded lines go: the daemon, which sends each as a log message to the service.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual bool writeLog(const std::string& line) = 0;
};

// The daemon's log stream. It keeps no file: each line is printed to standard output and
// forwarded to the service, as the two switches say (printing off, forwarding on at start).
class Logger {
public:
    Logger(LogSink* ipc, std::function<void(const std::string&)> print);

    // One piece of a log statement: a whole line, or the lone "\n" that ends it (ignored).
    void write(const std::string& text);
    // A whole statement: the line, then its end.
    void line(const std::string& text);
    void enableLogs(bool prints, bool ipcLogs);
    // The daemon is going: nothing is forwarded any more.
    void detach() { _ipc = nullptr; }

    bool isPrintEnabled() const { return _isPrintEnabled; }
    bool isIPCLogsEnabled() const { return _isIPCLogsEnabled; }

private:
    LogSink* _ipc;
    std::function<void(const std::string&)> _print;
    bool _isPrintEnabled = false;
    bool _isIPCLogsEnabled = true;
};

} // namespace Tivor::Tunneld
