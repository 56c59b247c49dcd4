/*
 * Formats trace and log messages and sends each one as a single datagram to a local Unix socket.
 * There are two sinks, trace and diag, each set up on first use by InitTraceOrDiag; sendToSink
 * then builds the address, checks who owns the socket and sends. Sending never blocks and reports
 * no failure, so a message without a reader is lost. DrxLog feeds both sinks and an optional
 * callback, while DrxTrace feeds only the trace sink.
 */
#include "drx/Trace.h"

#include "drx/Buffer.h"
#include "drx/Exceptions.h"
#include "drx/Thread.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <pthread.h>
#include <stddef.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr size_t kTextBufferSize = 20480;
constexpr size_t kWideBufferSize = 2048;

struct Sink {
    const char* stateName;
    std::atomic<int64_t> state{0}; // 0 not started, 1 being set up, 2 ready
    // 0 stands for no socket; sendToSink then drops the text.
    std::atomic<int> descriptor{0};
    // Monotonic milliseconds until which the destination counts as checked.
    std::atomic<int64_t> checkedUntilMs{0};
};

// Indexed by eTraceOrDiag, so the order must follow the values of that enum.
Sink g_sinks[2] = {{"g_lInitTrace"}, {"g_lInitDiag"}};

std::atomic<DrxLogFunc> g_DRX_log_func{nullptr};

int64_t monotonicMs()
{
    // A steady clock, so setting the system time cannot stretch or cut short the period of a
    // passed check.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const std::string& destinationOf(eTraceOrDiag sink)
{
    const TraceOptions& options = TraceOptions::instance();
    return sink == eTrace ? options.traceSocketName() : options.diagSocketName();
}

// The folder of the default names can be written by every user, so only a
// socket that root or this process's user owns receives our text.
bool destinationTrusted(Sink& sink, const std::string& name)
{
    int64_t now = monotonicMs();
    if (sink.checkedUntilMs.load(std::memory_order_relaxed) > now)
        return true;
    struct stat st{};
    // lstat does not follow links, so a symbolic link to a socket is refused as well. Failures are
    // not remembered, so a collector that starts later is found by the next message.
    if (::lstat(name.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return false;
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        return false;
    sink.checkedUntilMs.store(now + 1000, std::memory_order_relaxed);
    return true;
}

bool fillAddress(const std::string& name, sockaddr_un& address, socklen_t& length)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The name must fit together with its terminating zero.
    if (name.empty() || name.size() >= sizeof address.sun_path)
        return false; // a cut name would name another socket
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    // Counts the family field, the name and its zero: for the 17 characters of "/tmp/VELKTraceCon"
    // on Linux that is 2 + 17 + 1 = 20.
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + 1);
    return true;
}

void sendToSink(eTraceOrDiag which, const char* text)
{
    Sink& sink = g_sinks[which];
    // Pairs with the release store in InitTraceOrDiag.
    int fd = sink.descriptor.load(std::memory_order_acquire);
    if (fd <= 0)
        return;
    const std::string& name = destinationOf(which);
    sockaddr_un address;
    socklen_t length = 0;
    if (!fillAddress(name, address, length) || !destinationTrusted(sink, name))
        return;

    drx::DRXBufferEx<1024u> datagram;
    unsigned char header[9];
    uint32_t pid = static_cast<uint32_t>(DRXProcessID::s_pid);
    // Keeps only the low 32 bits of the thread handle, as the header has four bytes for it.
    uint32_t tid = static_cast<uint32_t>(pthread_self());
    header[0] = 0x01;
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first, whatever the host's byte order: a pid of 0x1234 is sent as 34 12 00
        // 00.
        header[1 + i] = static_cast<unsigned char>(pid >> (8 * i));
        header[5 + i] = static_cast<unsigned char>(tid >> (8 * i));
    }
    datagram.Append(header, sizeof header);
    size_t textLength = std::strlen(text);
    datagram.Append(text, static_cast<uint32_t>(textLength));
    // Each message ends in a newline and a zero, without doubling a newline already there: "hi"
    // and "hi\n" both make 9 + 3 + 1 = 13 bytes. The length is tested first because an empty text
    // has no last character.
    if (textLength == 0 || text[textLength - 1] != '\n')
        datagram.Append("\n\0", 2);
    else
        datagram.Append("\0", 1);
    // Fire and forget: a missing collector or a full queue loses the message.
    (void)::sendto(fd, datagram.GetBuffer(), datagram.GetLength(), MSG_NOSIGNAL,
                   reinterpret_cast<const sockaddr*>(&address), length);
}

void traceText(const char* text)
{
    InitTraceOrDiag(eTrace);
    sendToSink(eTrace, text);
}

} // namespace

TraceOptions::TraceOptions()
{
    // Read once, when the options are first used; later changes to the environment have no effect.
    const char* trace = std::getenv("WIRN_TRACE_SOCKET_NAME");
    const char* diag = std::getenv("WIRN_DIAG_SOCKET_NAME");
    m_traceSocketName = trace ? trace : "/tmp/VELKTraceCon";
    m_traceActiveSocketName = m_traceSocketName + "_Active";
    m_diagSocketName = diag ? diag : "/tmp/VELKDiagCon";
    m_diagActiveSocketName = m_diagSocketName + "_Active";
}

TraceOptions& TraceOptions::instance()
{
    // Never destroyed: detached threads may still trace while the process exits.
    static TraceOptions* options = new TraceOptions;
    return *options;
}

// Sets up a sink once for the whole process. The caller that moves the state from 0 to 1 does the
// work, and the others poll every 10 ms, for about 100 seconds at most, then return. The state
// also becomes 2 when the socket cannot be made, so there is no second try and the sink stays
// silent.
void InitTraceOrDiag(eTraceOrDiag which)
{
    Sink& sink = g_sinks[which];
    if (sink.state.load(std::memory_order_acquire) == 2)
        return;
    int64_t expected = 0;
    if (!sink.state.compare_exchange_strong(expected, 1)) {
        for (int i = 0; i < 10000 && sink.state.load(std::memory_order_acquire) != 2; ++i)
            ::usleep(10000);
        return;
    }
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        // Saved first, since building the exception object could change errno. The object only
        // supplies the code and text and is not thrown.
        int error = errno;
        drx::DRXApiExcep failure(error, false);
        std::fprintf(stderr, "CStatsServer::Init() - Failed to create socket. Error %ld - %s\n",
                     failure.GetCode(), failure.what());
    } else {
        sink.descriptor.store(fd, std::memory_order_release);
    }
    // Stored after the descriptor, so a thread that sees 2 also sees the socket.
    sink.state.store(2, std::memory_order_release);
    char message[128];
    std::snprintf(message, sizeof message, "InitTraceOrDiag() - Initialized %s. Addr=%x", sink.stateName,
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(&sink.state)));
    sendToSink(which, message);
}

void DrxTrace(const char* format, ...)
{
    char text[kTextBufferSize];
    va_list args;
    va_start(args, format);
    // Longer output is cut to 20478 characters plus the terminating zero.
    std::vsnprintf(text, kTextBufferSize - 1, format, args);
    va_end(args);
    traceText(text);
}

void DrxTrace(const wchar_t* format, ...)
{
    wchar_t wide[kWideBufferSize];
    va_list args;
    va_start(args, format);
    // Unlike vsnprintf, this returns a negative value when the text does not fit. The zero in the
    // last slot then keeps the loop below inside the array.
    if (std::vswprintf(wide, kWideBufferSize, format, args) < 0)
        wide[kWideBufferSize - 1] = L'\0';
    va_end(args);
    // UTF-8 by hand: the conversion must not depend on the host's locale.
    std::string text;
    for (const wchar_t* p = wide; *p; ++p) {
        auto c = static_cast<uint32_t>(*p);
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes: U+20AC becomes E2 82 AC.
            text += static_cast<char>(0xE0 | (c >> 12));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (c >> 18));
            text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    traceText(text.c_str());
}

// The level goes only to the callback; neither datagram carries it. The callback runs on the
// calling thread, after both sends.
void DrxLog(int level, const char* format, ...)
{
    char text[kTextBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, kTextBufferSize - 1, format, args);
    va_end(args);
    InitTraceOrDiag(eTrace);
    sendToSink(eTrace, text);
    InitTraceOrDiag(eDiag);
    sendToSink(eDiag, text);
    // Loaded once, so a change by another thread cannot come between the test and the call.
    if (DrxLogFunc callback = g_DRX_log_func.load())
        callback(level, text);
}

void DrxSetLogFunc(DrxLogFunc callback)
{
    g_DRX_log_func.store(callback);
}

// Asks whether someone listens on the "_Active" socket by connecting to it. This sets the default
// peer of the trace descriptor, but sendToSink names its address in each call and so does not
// depend on it.
bool DrxIsTraceOn()
{
    InitTraceOrDiag(eTrace);
    int fd = g_sinks[eTrace].descriptor.load(std::memory_order_acquire);
    if (fd <= 0)
        return false;
    sockaddr_un address;
    socklen_t length = 0;
    if (!fillAddress(TraceOptions::instance().traceActiveSocketName(), address, length))
        return false;
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
}

// Only traces the failure and returns, so the caller carries on.
void _DrxAssert(const void* expression, const void* file, unsigned line)
{
    DrxTrace("Assertion failed: Tid: %d, Expr: %s, file %s, line %d\n",
             static_cast<int>(pthread_self()),
             static_cast<const char*>(expression), static_cast<const char*>(file), static_cast<int>(line));
}

// Makes control characters visible so that text from elsewhere cannot break lines or steer a
// terminal. Backslashes are doubled, so an escape written here differs from the same characters in
// the input.
std::string DrxTraceSafe(std::string_view text)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string safe;
    safe.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because a negative char would fail the range tests and index Hex wrongly.
        const auto byte = static_cast<unsigned char>(text[i]);
        // A terminal takes U+009B (0xc2 0x9b) as the start of an escape sequence, as it does ESC [.
        if (byte == 0xc2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xe0) == 0x80) {
            const auto code = static_cast<unsigned char>(text[++i]);
            safe += "\\u00";
            safe += Hex[code >> 4];
            safe += Hex[code & 0x0f];
        } else if (byte == '\\') {
            safe += "\\\\";
        } else if (byte == '\n') {
            safe += "\\n";
        } else if (byte == '\r') {
            safe += "\\r";
        } else if (byte == '\t') {
            safe += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            safe += "\\x";
            safe += Hex[byte >> 4];
            safe += Hex[byte & 0x0f];
        } else {
            // Other bytes pass unchanged, including the rest of UTF-8.
            safe += static_cast<char>(byte);
        }
    }
    return safe;
}
