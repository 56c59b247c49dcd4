#include "Tivor/ProcessInfo.h"

#include <climits>
#include <dirent.h>
#include <fstream>
#include <unistd.h>

namespace Tivor::Proc {

std::string executablePath(pid_t pid, const std::string& procRoot)
{
    if (pid <= 0)
        return {};
    const std::string link = procRoot + "/" + std::to_string(pid) + "/exe";
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof(buffer));
    // A full buffer may be a cut-off path; an empty answer is no path either.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(buffer))
        return {};
    return std::string(buffer, static_cast<size_t>(length));
}

bool childPids(pid_t pid, std::vector<pid_t>& children, const std::string& procRoot)
{
    if (pid <= 0)
        return false;
    const std::string tasks = procRoot + "/" + std::to_string(pid) + "/task";
    DIR* folder = ::opendir(tasks.c_str());
    if (folder == nullptr)
        return false;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream list(tasks + "/" + entry->d_name + "/children");
        for (long child = 0; list >> child;)
            if (child > 0)
                children.push_back(static_cast<pid_t>(child));
    }
    ::closedir(folder);
    return true;
}

} // namespace Tivor::Proc
