#pragma once

// Test helpers: run a probe program (drxprobe, ravoprobe) as a child process
// and collect trace datagrams.

#include <optional>
#include <string>
#include <vector>

namespace drx {
class DRXBigBuffer;
}

namespace drx::test {

struct ProbeResult {
    int status = -1; // exit status, -1 when killed
    std::string out;
    std::string err;
};

// Runs the probe at probePath with the arguments, exactly the given
// environment and stdin text.
ProbeResult runProbe(const std::string& probePath, const std::vector<std::string>& args,
                     const std::vector<std::string>& env,
                     const std::string& input = std::string());

// An AF_UNIX datagram socket bound at a path, read with a time-out.
class TraceCollector {
public:
    explicit TraceCollector(const std::string& path);
    ~TraceCollector();
    TraceCollector(const TraceCollector&) = delete;
    TraceCollector& operator=(const TraceCollector&) = delete;

    const std::string& path() const { return m_path; }
    // The next datagram, or nothing after timeoutMs.
    std::optional<std::string> receive(int timeoutMs = 2000);
    // Every datagram until none arrives for quietMs.
    std::vector<std::string> drain(int quietMs = 300);

private:
    std::string m_path;
    int m_fd = -1;
};

// The whole content of a big buffer.
std::string contentOf(drx::DRXBigBuffer& buffer);

// The names in a folder, without "." and "..".
std::vector<std::string> filesIn(const std::string& folder);

// The text of a trace datagram (after the 9-byte header, without the LF/NUL tail).
std::string datagramText(const std::string& datagram);

} // namespace drx::test

namespace drx::test {

// The collector that this test process's own trace goes to. It is bound and
// named in WIRN_TRACE_SOCKET_NAME before the first test runs.
TraceCollector& processTrace();
// Drains processTrace() and tells whether some datagram's text contains the text.
bool traced(const std::string& text, int quietMs = 300);

} // namespace drx::test
