#include "kext/linux/ProcessContext.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace Kext::Linux {

namespace {

std::string readSmall(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof(buffer) - 1);
    ::close(fd);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
}

} // namespace

void ProcessContext::load()
{
    if (_loaded)
        return;
    _loaded = true;
    const std::string base = "/proc/" + std::to_string(_pid);
    const std::string status = readSmall(base + "/status");
    if (const auto at = status.find("\nUid:"); at != std::string::npos) {
        unsigned real = 0, effective = 0;
        if (std::sscanf(status.c_str() + at + 5, "%u %u", &real, &effective) == 2)
            _uid = effective;
    }
    if (const auto at = status.find("\nPPid:"); at != std::string::npos)
        _ppid = std::atoi(status.c_str() + at + 6);
    // The group as this /proc's namespace sees it comes first; one file read less per held
    // open. Only a kernel that does not list it is asked through stat.
    if (const auto at = status.find("\nNSpgid:"); at != std::string::npos) {
        _pgid = std::atoi(status.c_str() + at + 8);
        return;
    }
    // The command name may hold blanks and parentheses: fields are counted after the last ')'.
    const std::string stat = readSmall(base + "/stat");
    if (const auto close = stat.rfind(')'); close != std::string::npos) {
        char state = 0;
        int parent = 0, group = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &parent, &group) == 3)
            _pgid = group;
    }
}

uint32_t ProcessContext::uid()
{
    load();
    return _uid;
}

int32_t ProcessContext::ppid()
{
    load();
    return _ppid;
}

int32_t ProcessContext::pgid()
{
    load();
    return _pgid;
}

} // namespace Kext::Linux
