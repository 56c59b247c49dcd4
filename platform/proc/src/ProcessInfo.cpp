#include "Tivor/Proc/ProcessInfo.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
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

namespace {

// Reads the whole file, at most limit bytes; 0 or errno.
int readAtMost(const std::string& path, size_t limit, std::vector<char>& bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    bytes.assign(limit, '\0');
    size_t filled = 0;
    int result = 0;
    while (filled < limit) {
        const ssize_t count = ::read(fd, bytes.data() + filled, limit - filled);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            result = errno;
            break;
        }
        if (count == 0)
            break;
        filled += static_cast<size_t>(count);
    }
    ::close(fd);
    bytes.resize(result == 0 ? filled : 0);
    return result;
}

} // namespace

int processArgumentArea(pid_t pid, std::vector<char>& area, const std::string& procRoot)
{
    area.clear();
    if (pid <= 0)
        return ESRCH;
    const long argMax = ::sysconf(_SC_ARG_MAX);
    if (argMax <= 0)
        return errno != 0 ? errno : EINVAL;
    const size_t bound = static_cast<size_t>(argMax);

    std::string path = executablePath(pid, procRoot);
    static const std::string deleted = " (deleted)";
    if (path.size() >= deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    const size_t head = sizeof(int32_t) + path.size() + 1;
    if (head >= bound)
        return E2BIG;

    std::vector<char> cmdline;
    if (const int error = readAtMost(procRoot + "/" + std::to_string(pid) + "/cmdline", bound - head, cmdline);
        error != 0)
        return error;

    int32_t argc = 0;
    for (const char byte : cmdline)
        if (byte == '\0')
            ++argc;
    area.resize(head + cmdline.size());
    std::memcpy(area.data(), &argc, sizeof(argc));
    std::memcpy(area.data() + sizeof(argc), path.c_str(), path.size() + 1);
    if (!cmdline.empty())
        std::memcpy(area.data() + head, cmdline.data(), cmdline.size());
    return 0;
}

} // namespace Tivor::Proc

namespace Tivor::Proc {

namespace {

// The fields after the command name of /proc/<pid>/stat; the name itself may hold blanks and
// parentheses, so the last ')' ends it.
bool readStat(const std::string& path, ProcessEntry& entry)
{
    std::ifstream file(path);
    std::string line;
    if (!std::getline(file, line))
        return false;
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    long ppid = 0;
    long pgid = 0;
    if (!(rest >> state >> ppid >> pgid))
        return false;
    entry.ppid = static_cast<pid_t>(ppid);
    entry.pgid = static_cast<pid_t>(pgid);
    return true;
}

} // namespace

int listProcesses(std::vector<ProcessEntry>& processes, const std::string& procRoot)
{
    processes.clear();
    std::vector<pid_t> pids;
    if (const int error = listProcessIds(pids, procRoot); error != 0)
        return error;
    for (const pid_t pid : pids) {
        ProcessEntry process;
        process.pid = pid;
        if (readStat(procRoot + "/" + std::to_string(pid) + "/stat", process))
            processes.push_back(process);
    }
    return 0;
}

namespace {

// The pids of the table that the filter keeps, given the table's folder and the entry's name.
int collectProcessIds(std::vector<pid_t>& pids, const std::string& procRoot,
                      const std::function<bool(DIR*, const char*)>& keep)
{
    pids.clear();
    DIR* folder = ::opendir(procRoot.c_str());
    if (folder == nullptr)
        return errno;
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid > 0 && end != nullptr && *end == '\0' && keep(folder, entry->d_name))
            pids.push_back(static_cast<pid_t>(pid));
        // The filter's own calls may set errno; only the listing's failure counts.
        errno = 0;
    }
    const int error = errno;
    ::closedir(folder);
    return error;
}

} // namespace

int listProcessIds(std::vector<pid_t>& pids, const std::string& procRoot)
{
    return collectProcessIds(pids, procRoot, [](DIR*, const char*) { return true; });
}

int processIdsOwnedBy(uid_t owner, std::vector<pid_t>& pids, const std::string& procRoot)
{
    const int error = collectProcessIds(pids, procRoot, [owner](DIR* folder, const char* name) {
        struct stat status {};
        // A process that ended between the listing and the stat is no holder of anything.
        return ::fstatat(::dirfd(folder), name, &status, AT_SYMLINK_NOFOLLOW) == 0 && status.st_uid == owner;
    });
    std::sort(pids.begin(), pids.end(), std::greater<>());
    return error;
}

bool processEnded(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace Tivor::Proc
