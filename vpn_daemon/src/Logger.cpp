/*
 * Writes log text to a print callback and forwards it to the service through a LogSink, each under
 * its own switch. A missing sink counts as a failed forward, which is noted in print alone.
 */
#include "Tivor/Tunneld/Logger.h"

namespace Tivor::Tunneld {

Logger::Logger(LogSink* ipc, std::function<void(const std::string&)> print) : _ipc(ipc), _print(std::move(print)) {}

void Logger::write(const std::string& text)
{
    if (text.empty() || text == "\n")
        return;
    if (_isPrintEnabled)
        _print(text);
    if (!_isIPCLogsEnabled)
        return;
    // Forwarding never logs, so a failed forward cannot come back here.
    if (_ipc != nullptr && _ipc->writeLog(text))
        return;
    if (_isPrintEnabled)
        _print("Failed to send log through IPC");
}

void Logger::line(const std::string& text)
{
    write(text);
    // A bare newline is dropped by write, so a line makes at most one forwarded message.
    write("\n");
}

void Logger::enableLogs(bool prints, bool ipcLogs)
{
    _isPrintEnabled = prints;
    _isIPCLogsEnabled = ipcLogs;
}

} // namespace Tivor::Tunneld
