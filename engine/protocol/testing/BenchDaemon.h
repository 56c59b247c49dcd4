// For benchmarks that run a real engine daemon (host tree): the daemon's run
// folder on a private tmpfs with System V objects in a namespace of their own,
// and a started daemon that already accepts connections. Needs root.
#pragma once

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Tivor::QivapiWire {

inline void privateEngineRunFolder(const char* runFolder)
{
    ::mkdir(runFolder, 0700);
    if (::unshare(CLONE_NEWNS | CLONE_NEWIPC) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount("tmpfs", runFolder, "tmpfs", 0, "mode=0700") != 0)
        throw std::runtime_error("needs root for a private engine run folder");
}

// Starts program --nodaemon -c ini and waits until connect() gives a socket.
inline pid_t spawnEngineDaemon(std::string program, std::string ini, const std::function<int()>& connect)
{
    std::string nodaemon = "--nodaemon", c = "-c";
    char* argv[] = {program.data(), nodaemon.data(), c.data(), ini.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        throw std::runtime_error("cannot start " + program);
    for (int i = 0; i < 500; ++i) {
        const int fd = connect();
        if (fd >= 0) {
            ::close(fd);
            return pid;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("the daemon never accepted");
}

inline void stopEngineDaemon(pid_t& pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

} // namespace Tivor::QivapiWire
