/*
 * Runs probe programs to their end under a controlled environment, and catches trace datagrams on
 * Unix sockets. The process's own trace goes to one shared collector, created on first use and
 * published through environment variables; a global gtest environment triggers this before the
 * first test. Reading consumes datagrams, so what one drain has returned is gone for the next
 * caller.
 */
#include "ProbeSupport.h"

#include "drx/BigBuffer.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace drx::test {

ProbeResult runProbe(const std::string& probePath, const std::vector<std::string>& args,
                     const std::vector<std::string>& env, const std::string& input)
{
    hx::test::TempDir folder;
    hx::test::ChildOptions options;
    options.emptyEnv = true;
    for (const std::string& assignment : env) {
        // Splits at the first equals sign, so "A=b=c" sets A to "b=c". Each entry must contain
        // one.
        size_t equals = assignment.find('=');
        options.env.emplace_back(assignment.substr(0, equals), assignment.substr(equals + 1));
    }
    // The input goes through a file in the temporary folder, which lives until this function
    // returns and so outlasts the child.
    if (!input.empty()) {
        options.stdinPath = folder / "stdin";
        hx::test::writeFile(options.stdinPath, input);
    }
    std::vector<std::string> argv{probePath};
    argv.insert(argv.end(), args.begin(), args.end());
    hx::test::ChildResult child = hx::test::runChild(argv, options);
    ProbeResult result;
    result.status = child.exited ? child.exitCode : -1;
    result.out = child.out;
    result.err = child.err;
    return result;
}

TraceCollector::TraceCollector(const std::string& path) : m_path(path)
{
    m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating NUL, so its length must stay below the size of
    // sun_path; the copy below includes that NUL.
    if (m_fd < 0 || path.size() >= sizeof address.sun_path)
        throw std::runtime_error("collector socket failed");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("collector bind failed: " + std::string(std::strerror(errno)));
    // Asks for a 1 MiB queue so that bursts can wait while no test is reading. The kernel may
    // grant less.
    int size = 1 << 20;
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

TraceCollector::~TraceCollector()
{
    ::close(m_fd);
    ::unlink(m_path.c_str());
}

std::optional<std::string> TraceCollector::receive(int timeoutMs)
{
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return std::nullopt;
    // One recv takes one datagram; the string is then cut to the received length, and bytes beyond
    // 65536 would be lost.
    std::string datagram(65536, '\0');
    ssize_t n = ::recv(m_fd, datagram.data(), datagram.size(), 0);
    if (n < 0)
        return std::nullopt;
    datagram.resize(static_cast<size_t>(n));
    return datagram;
}

// The quiet period starts again after each datagram, so steady traffic prolongs the call. An empty
// datagram does not end the loop, since the optional still holds a value.
std::vector<std::string> TraceCollector::drain(int quietMs)
{
    std::vector<std::string> all;
    while (auto d = receive(quietMs))
        all.push_back(*d);
    return all;
}

std::string contentOf(drx::DRXBigBuffer& buffer)
{
    const unsigned char* data = nullptr;
    uint32_t length = 0;
    buffer.GetBuffer(data, length);
    return std::string(reinterpret_cast<const char*>(data), length);
}

// A folder that cannot be opened gives an empty list, just like an empty one. Names come in
// readdir's order, unsorted.
std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
    }
    return names;
}

std::string datagramText(const std::string& datagram)
{
    if (datagram.size() < 10)
        return std::string();
    // At most one NUL and then one LF are removed, in that order because the NUL comes last: 9
    // header bytes followed by "hi", LF and NUL give "hi".
    std::string text = datagram.substr(9);
    if (!text.empty() && text.back() == '\0')
        text.pop_back();
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

} // namespace drx::test

namespace drx::test {

namespace {

class ProcessTraceEnvironment : public ::testing::Environment {
public:
    void SetUp() override { processTrace(); }
};

// The initialiser registers the environment during static initialisation, before the tests run.
// gtest takes ownership of the object.
[[maybe_unused]] ::testing::Environment* const g_processTraceEnvironment =
    ::testing::AddGlobalTestEnvironment(new ProcessTraceEnvironment);

} // namespace

TraceCollector& processTrace()
{
    // Neither object is ever deleted, so the socket stays open for traces sent while the process
    // exits. The folder must come first, since the collector's path lies in it.
    static hx::test::TempDir* folder = new hx::test::TempDir;
    static TraceCollector* collector = [] {
        // The diag variable gets a path in the same folder, but no socket is bound there.
        auto* c = new TraceCollector(*folder / "trace");
        ::setenv("WIRN_TRACE_SOCKET_NAME", c->path().c_str(), 1);
        ::setenv("WIRN_DIAG_SOCKET_NAME", (*folder / "diag").c_str(), 1);
        return c;
    }();
    return *collector;
}

// The whole queue is drained even after a match, so a call lasts at least quietMs and discards the
// other datagrams too.
bool traced(const std::string& text, int quietMs)
{
    bool found = false;
    for (const std::string& d : processTrace().drain(quietMs))
        found = found || datagramText(d).find(text) != std::string::npos;
    return found;
}

} // namespace drx::test
