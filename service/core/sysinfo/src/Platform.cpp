#include "Tivor/Util/Platform.h"

#include "Tivor/Base/LogText.h"
#include "Tivor/Process/Child.h"
#include "Tivor/Process/Environment.h"
#include "Tivor/Proc/ProcessInfo.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace Tivor::Util {

namespace {
log4cplus::Logger logger()
{
    return log4cplus::Logger::getInstance("main");
}

// Callers name programs as a shell would, so a bare name is looked up as the C library's
// PATH search does: in the service's own PATH (not the child's), the first executable file
// of that name.
// The result is absolute, as the runner takes only absolute paths; empty when none is found.
std::string findInPath(const std::string& command)
{
    if (command.empty())
        return {};
    const auto absolute = [](const std::string& file) {
        std::error_code error;
        const auto result = std::filesystem::absolute(file, error);
        return error ? std::string() : result.string();
    };
    if (command.find('/') != std::string::npos)
        return absolute(command);
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/bin:/usr/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty entry is the working folder.
        const std::string candidate = absolute((folder.empty() ? "." : folder) + "/" + command);
        struct stat attributes {};
        if (::stat(candidate.c_str(), &attributes) == 0 && S_ISREG(attributes.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}
} // namespace

std::string Platform::getProcessPath(pid_t pid)
{
    return Proc::executablePath(pid);
}

bool Platform::launchProcess(const std::string& command, const std::vector<std::string>& arguments, int32_t& pid,
                             const std::map<std::string, std::string>& environment)
{
    const std::string program = findInPath(command);
    if (program.empty())
        return false;
    Process::Command child;
    child.argv.push_back(program);
    child.argv.insert(child.argv.end(), arguments.begin(), arguments.end());
    child.environment = Process::withVariables(Process::currentEnvironment(), environment);
    // The service keeps SIGTERM blocked in every thread; a child inheriting that could never
    // be stopped, so it gets a mask of its own (the runner also resets every disposition).
    child.blockedSignals = {SIGINT};
    try {
        pid = Process::spawn(child).release();
    } catch (const Process::SpawnError&) {
        return false;
    }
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
