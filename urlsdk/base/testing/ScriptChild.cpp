/*
 * Starts a Python script with pipes on its stdin and stdout, waits for its first output line, and
 * later ends and reaps it. Stdout is read only up to that line and then closed, so the script
 * cannot deliver further output there. A separate helper parses JSON-lines logs.
 */
#include "ScriptChild.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace drx::test {

ScriptChild::ScriptChild(const std::string& script, const std::vector<std::string>& args)
{
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    int lifeline[2];
    // Close-on-exec keeps the original pipe ends out of the child; only the dup2 copies on 0 and 1
    // survive. If the child inherited the lifeline's write end, it would never see end of file on
    // its stdin.
    if (::pipe2(lifeline, O_CLOEXEC) != 0) {
        ::close(output[0]);
        ::close(output[1]);
        throw std::runtime_error("pipe failed");
    }
    m_lifeline = lifeline[1];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, lifeline[0], 0);
    std::vector<std::string> words{"python3", script};
    words.insert(words.end(), args.begin(), args.end());
    // These pointers refer into words, which must not change until the spawn is done.
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    int rc = ::posix_spawnp(&m_pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    ::close(lifeline[0]);
    if (rc != 0) {
        m_pid = -1;
        ::close(output[0]);
        ::close(m_lifeline);
        throw std::runtime_error("cannot start " + script);
    }
    pollfd p{output[0], POLLIN, 0};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string line;
    // Reads one byte at a time and polls in 100 ms steps, so the deadline is checked even when the
    // script stays silent. End of file leaves the loop early.
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char c;
        if (::read(output[0], &c, 1) != 1)
            break;
        line += c;
    }
    ::close(output[0]);
    if (line.find('\n') == std::string::npos) {
        // A constructor that throws gets no destructor call, so the child must be ended here.
        stop();
        throw std::runtime_error(script + " printed no line");
    }
    m_firstLine = line.substr(0, line.find('\n'));
}

ScriptChild::~ScriptChild()
{
    stop();
}

// Resetting both members to -1 makes a second call harmless. The wait has no time-out, so the
// script must end on SIGTERM or on the end of its stdin.
void ScriptChild::stop()
{
    if (m_lifeline >= 0)
        ::close(m_lifeline);
    m_lifeline = -1;
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
}

std::vector<nlohmann::json> readJsonLines(const std::string& path)
{
    std::vector<nlohmann::json> all;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // A line that is not valid JSON, such as one read half-written, makes parse throw.
        if (!line.empty())
            all.push_back(nlohmann::json::parse(line));
    }
    return all;
}

} // namespace drx::test
