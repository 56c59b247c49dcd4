#include "Tivor/ProcessInfo.h"

#include <climits>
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

} // namespace Tivor::Proc
