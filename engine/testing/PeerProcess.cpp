/*
 * Spawns the script with pipes on its standard input and output, and takes the first line it
 * prints as its port. The write end of the input pipe stays open for the life of the object, and
 * stop() ends the child and then closes that end. Constructor failures after the spawn call also
 * go through stop(), since a constructor that throws never runs its destructor.
 */
#include "PeerProcess.h"

#include <cerrno>
#include <csignal>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace engine_test {

namespace {

constexpr const char* kPython = "/usr/bin/python3";
// The interpreter may start slowly on a loaded machine.
constexpr int kStartDeadlineMs = 30000;

std::string readLine(int fd)
{
    std::string line;
    char c = 0;
    for (;;) {
        pollfd ready {fd, POLLIN, 0};
        // The deadline applies to each byte, not to the whole line; when it passes, the part
        // already read is dropped.
        if (::poll(&ready, 1, kStartDeadlineMs) <= 0)
            return {};
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            return line;
        line += c;
    }
}

} // namespace

PeerProcess::PeerProcess(const std::string& script, const std::vector<std::string>& arguments)
{
    int input[2];
    int output[2];
    // Close-on-exec keeps the child from inheriting the write end of its own input, which would
    // stop it from ever seeing end of file there. The dup2 actions below give it descriptors 0 and
    // 1 without that flag.
    if (::pipe2(input, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        throw std::runtime_error("pipe");
    }
    std::vector<std::string> argv = {kPython, script, "--watch-stdin"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    const int spawned = ::posix_spawn(&m_pid, kPython, &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    m_lifeline = input[1];
    if (spawned != 0) {
        // A failed spawn leaves the pid unspecified, and stop() must not signal it.
        m_pid = -1;
        ::close(output[0]);
        stop();
        throw std::runtime_error("cannot start " + script);
    }
    const std::string line = readLine(output[0]);
    ::close(output[0]);
    try {
        // An empty line, from a timeout or a child that exited without printing, makes stoi throw
        // and so ends up in the catch below.
        m_port = std::stoi(line);
    } catch (const std::exception&) {
        stop();
        throw std::runtime_error("no port from " + script);
    }
}

PeerProcess::~PeerProcess()
{
    stop();
}

void PeerProcess::stop()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Makes a second stop(), such as the destructor's, do nothing, so a reaped pid that the
        // system may have reused is not signalled.
        m_pid = -1;
    }
    if (m_lifeline >= 0) {
        ::close(m_lifeline);
        m_lifeline = -1;
    }
}

} // namespace engine_test
