/*
 * Runs a probe program as a child process and captures its output, and collects trace datagrams on
 * a Unix socket so that tests can check what was traced. runProbe feeds input and reads both
 * output streams at the same time, then reaps the child. processTrace creates one shared collector
 * on first use and publishes its path through an environment variable; a global test environment
 * makes that call before the tests run. traced drains the shared collector, so what it reads is
 * gone for later calls.
 */
#include "ProbeSupport.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace drx::test {

namespace {

// End of file on a pipe comes once the last write end is closed. A read interrupted by a signal is
// retried; another error ends the loop and keeps the text so far.
std::string readAll(int fd)
{
    std::string text;
    char chunk[4096];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0)
            text.append(chunk, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    return text;
}

} // namespace

ProbeResult runProbe(const std::vector<std::string>& args, const std::vector<std::string>& env,
                     const std::string& input)
{
    int in[2], out[2], err[2];
    // Close-on-exec keeps the parent's pipe ends out of the child, while the dup2 actions below
    // create descriptors 0, 1 and 2 without that flag.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);

    std::vector<std::string> argvText{DRXPROBE_PATH};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into argvText, so that vector must be complete before this loop and outlive the
    // spawn.
    for (std::string& a : argvText)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText = env;
    std::vector<char*> envp;
    for (std::string& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    int rc = posix_spawn(&pid, DRXPROBE_PATH, &actions, nullptr, argv.data(), envp.data());
    // After the spawn the parent must also drop its copies of the child's ends, or readAll would
    // never see end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        throw std::runtime_error("posix_spawn failed");
    }
    // Input is written on its own thread because parent and child could otherwise block on each
    // other's full pipes. Closing in[1] gives the child its end of input.
    std::thread writer([&] {
        size_t done = 0;
        while (done < input.size()) {
            ssize_t n = ::write(in[1], input.data() + done, input.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        ::close(in[1]);
    });
    ProbeResult result;
    std::thread errReader([&] { result.err = readAll(err[0]); });
    result.out = readAll(out[0]);
    errReader.join();
    writer.join();
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit code and is reported as -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TraceCollector::TraceCollector(const std::string& path) : m_path(path)
{
    m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (m_fd < 0 || path.size() >= sizeof address.sun_path)
        throw std::runtime_error("collector socket failed");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("collector bind failed: " + std::string(std::strerror(errno)));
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
    std::string datagram(65536, '\0');
    ssize_t n = ::recv(m_fd, datagram.data(), datagram.size(), 0);
    if (n < 0)
        return std::nullopt;
    datagram.resize(static_cast<size_t>(n));
    return datagram;
}

// The quiet time restarts after each datagram, so this returns once nothing has arrived for
// quietMs.
std::vector<std::string> TraceCollector::drain(int quietMs)
{
    std::vector<std::string> all;
    while (auto d = receive(quietMs))
        all.push_back(*d);
    return all;
}

// Drops the first 9 bytes, then one trailing zero byte, then one newline. A 12-byte datagram
// ending in "a\n\0" gives "a".
std::string datagramText(const std::string& datagram)
{
    if (datagram.size() < 10)
        return std::string();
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

[[maybe_unused]] ::testing::Environment* const g_processTraceEnvironment =
    ::testing::AddGlobalTestEnvironment(new ProcessTraceEnvironment);

} // namespace

TraceCollector& processTrace()
{
    static hx::test::TempDir* folder = new hx::test::TempDir;
    // The variables are set after the constructor has bound the socket, so a reader of the path
    // finds it ready.
    static TraceCollector* collector = [] {
        auto* c = new TraceCollector(*folder / "trace");
        ::setenv("WIRN_TRACE_SOCKET_NAME", c->path().c_str(), 1);
        ::setenv("WIRN_DIAG_SOCKET_NAME", (*folder / "diag").c_str(), 1);
        return c;
    }();
    return *collector;
}

bool traced(const std::string& text, int quietMs)
{
    bool found = false;
    for (const std::string& d : processTrace().drain(quietMs))
        found = found || datagramText(d).find(text) != std::string::npos;
    return found;
}

} // namespace drx::test
