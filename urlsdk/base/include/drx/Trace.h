#pragma once

// Tracing and logging of the URL SDK. Trace text goes as datagrams to a
// Unix-domain socket a collector may bind; log text also goes to a second
// "diagnostics" socket and to the host's callback.

#include <string>
#include <string_view>

#define DRX_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))

void DrxTrace(const char* format, ...) DRX_PRINTF_FORMAT(1, 2);
void DrxTrace(const wchar_t* format, ...);
// level: 0 error, 1 information
void DrxLog(int level, const char* format, ...) DRX_PRINTF_FORMAT(2, 3);
using DrxLogFunc = void (*)(int level, const char* text);
void DrxSetLogFunc(DrxLogFunc callback);
bool DrxIsTraceOn();
// Outside text (a list line, an index entry, a centre's answer) as it may stand in a trace or
// log line: "\n", "\r", "\t" and the backslash become two-character escapes, other bytes
// below 0x20 and 0x7f "\xNN", the UTF-8 controls U+0080..U+009F "\u00NN"; the rest stays.
std::string DrxTraceSafe(std::string_view text);
void _DrxAssert(const void* expression, const void* file, unsigned line);

enum eTraceOrDiag { eTrace = 0, eDiag = 1 };
void InitTraceOrDiag(eTraceOrDiag sink);

// The socket names, read from the environment once on first use.
class TraceOptions {
public:
    TraceOptions();
    static TraceOptions& instance();

    const std::string& traceSocketName() const { return m_traceSocketName; }
    const std::string& traceActiveSocketName() const { return m_traceActiveSocketName; }
    const std::string& diagSocketName() const { return m_diagSocketName; }
    const std::string& diagActiveSocketName() const { return m_diagActiveSocketName; }

private:
    std::string m_traceSocketName;
    std::string m_traceActiveSocketName;
    std::string m_diagSocketName;
    std::string m_diagActiveSocketName;
};
