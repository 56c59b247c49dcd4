// Runs programs without a shell: a command line whose output is captured, and an
// argument vector whose exit status is the answer.
#include "zetplat.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <cstring>
#include <csignal>
#include <pthread.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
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

namespace {

// Runs the program and answers its status, through a go-between child that sends no
// signal when it ends. A process that reaps every ended child from its SIGCHLD handler
// (the engine daemon does) would otherwise take the program's status before our wait,
// and a program that succeeded would read as one that could not be started. The program
// itself cannot be that child: an exec turns any child back into one that signals.
// Both children are made by the bare system call, so no fork handler runs in a copy of a
// threaded process; all signals stay blocked in the go-between, so none of our handlers
// runs there either.
int runThroughGoBetween(const char* path, char* const argv[])
{
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return -1;
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const long goBetween = syscall(SYS_clone, 0L, 0L, 0L, 0L, 0L);
    if (goBetween == 0) {
        const long program = syscall(SYS_clone, static_cast<long>(SIGCHLD), 0L, 0L, 0L, 0L);
        if (program == 0) {
            sigprocmask(SIG_SETMASK, &previous, nullptr);
            execve(path, argv, environ);
        }
        if (program <= 0) {
            const int error = errno;
            (void)!write(report[1], &error, sizeof error);
            _exit(127);
        }
        close(report[1]);
        int status = 0;
        while (syscall(SYS_wait4, program, &status, 0L, 0L) < 0) {
            if (errno != EINTR)
                _exit(127);
        }
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    close(report[1]);
    if (goBetween < 0) {
        close(report[0]);
        return -1;
    }
    // The report pipe closes once the program is running; bytes in it mean it never ran.
    int error = 0;
    ssize_t n = 0;
    while ((n = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) { }
    close(report[0]);
    int status = 0;
    while (waitpid(static_cast<pid_t>(goBetween), &status, __WCLONE) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (n > 0 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

extern "C" int ExecuteProgram(const char* path, char* const argv[])
{
    if (path == nullptr || path[0] != '/' || argv == nullptr || argv[0] == nullptr)
        return -1;
    return runThroughGoBetween(path, argv);
}
