// Runs programs without a shell: a command line whose output is captured, and an
// argument vector whose exit status is the answer.
#include "zetplat.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

extern "C" int ExecuteAndGet(const char* commandLine, char* output, size_t size)
{
    if (commandLine == nullptr || output == nullptr || size == 0)
        return 0;
    output[0] = '\0';

    // Words are separated by blanks; nothing else is interpreted.
    std::vector<std::string> words;
    std::string word;
    for (const char* p = commandLine;; ++p) {
        if (*p == '\0' || *p == ' ' || *p == '\t') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
            if (*p == '\0')
                break;
        } else {
            word += *p;
        }
    }
    if (words.empty())
        return 0;
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        return 0;
    }

    size_t used = 0;
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(pipeFds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // The rest is read and dropped so that the command never blocks on a full pipe.
        const size_t take = std::min(static_cast<size_t>(n), size - 1 - used);
        std::memcpy(output + used, chunk, take);
        used += take;
    }
    close(pipeFds[0]);
    output[used] = '\0';
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return used > 0 ? 1 : 0;
}

extern "C" int ExecuteProgram(const char* path, char* const argv[])
{
    if (path == nullptr || path[0] != '/' || argv == nullptr || argv[0] == nullptr)
        return -1;
    pid_t pid = 0;
    if (posix_spawn(&pid, path, nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}
