#include "Tivor/Util/Platform.h"

#include "Tivor/LogText.h"
#include "Tivor/ProcessInfo.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace Tivor::Util {

namespace {
log4cplus::Logger logger()
{
    return log4cplus::Logger::getInstance("main");
}
} // namespace

std::string Platform::getProcessPath(pid_t pid)
{
    return Proc::executablePath(pid);
}

bool Platform::launchProcess(const std::string& command, const std::vector<std::string>& arguments, int32_t& pid,
                             const std::map<std::string, std::string>& environment)
{
    std::vector<std::string> argvText;
    argvText.push_back(command);
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& text : argvText)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    // The service's environment, with the given variables replacing or adding entries.
    std::vector<std::string> envText;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string item = *entry;
        const std::string name = item.substr(0, item.find('='));
        if (environment.count(name) == 0)
            envText.push_back(item);
    }
    for (const auto& [name, value] : environment)
        envText.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& text : envText)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    // The service keeps SIGTERM blocked in every thread; a child inheriting that could never
    // be stopped, so it gets a mask of its own and default dispositions.
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
        return false;
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    sigset_t defaults;
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &mask);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t child = -1;
    const int rc = ::posix_spawnp(&child, command.c_str(), nullptr, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    if (rc != 0)
        return false;
    pid = child;
    return true;
}

std::string Platform::getDirName(const std::string& path)
{
    if (path.empty())
        return {};
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0 && path.size() == 1)
        return "/";
    if (slash == path.size() - 1)
        return getDirName(path.substr(0, path.size() - 1));
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string Platform::getDirName(const char* path)
{
    return getDirName(std::string(path == nullptr ? "" : path));
}

int64_t Platform::getFileSize(const std::string& path)
{
    struct stat attributes {};
    if (::stat(path.c_str(), &attributes) != 0)
        return 0;
    return static_cast<int64_t>(attributes.st_size);
}

int64_t Platform::getModificationTime(const struct stat& attributes)
{
    return static_cast<int64_t>(attributes.st_mtim.tv_sec) * 1000000000LL + attributes.st_mtim.tv_nsec;
}

std::string Platform::getActualPath(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        LOG4CPLUS_ERROR(logger(), "Error on getting realpath of: " << logSafe(path));
        return path;
    }
    std::string result = resolved;
    std::free(resolved);
    LOG4CPLUS_TRACE(logger(), "Actualpath: " << logSafe(result));
    return result;
}

} // namespace Tivor::Util
