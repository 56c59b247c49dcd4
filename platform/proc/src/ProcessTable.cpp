/*
 * Takes a snapshot of the process ids under a proc folder, ordered from newest to oldest, and
 * answers questions about single processes through the same open folder. The constructor does the
 * listing, sorts the pids and turns them to allow for a wrap, leaving an errno value when the
 * folder cannot be opened or listed. The later questions go to the file system afresh, so a pid
 * from the list may be gone by the time it is asked about.
 */
#include "Tivor/Proc/ProcessTable.h"

#include "Tivor/Proc/SocketOwners.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tivor::Proc {

namespace {

// A number that is the whole text, or -1.
long wholeNumber(std::string_view text)
{
    long value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that does not fit: "12x" yields 12 but ends before
    // the text does, so it counts as -1. "-3" is a whole number and comes back as -3, which is why
    // callers test the sign too.
    return error == std::errc() && end == text.data() + text.size() ? value : -1;
}

// The last pid handed out, the last field of the table's load line ("0.20 0.18 0.12 1/80
// 11206"); 0 when the table does not tell.
pid_t lastPidHandedOut(int folder)
{
    const int fd = ::openat(folder, "loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char line[128];
    const ssize_t length = ::read(fd, line, sizeof(line) - 1);
    ::close(fd);
    if (length <= 0)
        return 0;
    std::string_view text(line, static_cast<size_t>(length));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    const size_t blank = text.rfind(' ');
    if (blank == std::string_view::npos)
        return 0;
    const long pid = wholeNumber(text.substr(blank + 1));
    return pid > 0 ? static_cast<pid_t>(pid) : 0;
}

} // namespace

ProcessTable::ProcessTable(const std::string& procRoot)
{
    _folder = ::open(procRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (_folder < 0) {
        _error = errno;
        return;
    }
    // Listed from a descriptor of its own: the table's folder stays open for the questions.
    const int listing = ::openat(_folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* folder = listing < 0 ? nullptr : ::fdopendir(listing);
    if (folder == nullptr) {
        // Saved before the close below, which may change errno.
        _error = errno;
        if (listing >= 0)
            ::close(listing);
        return;
    }
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // the two apart.
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const long pid = wholeNumber(entry->d_name);
        if (pid > 0)
            _pids.push_back(static_cast<pid_t>(pid));
    }
    _error = errno;
    ::closedir(folder);
    std::sort(_pids.begin(), _pids.end(), std::greater<>());
    // With last = 300, the sorted 32000, 30001, 300, 42, 7 splits before 300 and becomes 300, 42,
    // 7, 32000, 30001. When no pid or every pid is above last, the rotation changes nothing.
    if (const pid_t last = lastPidHandedOut(_folder); last > 0) {
        // Those above the last pid were started before the wrap: they go after the others.
        const auto above = std::partition_point(_pids.begin(), _pids.end(), [last](pid_t pid) { return pid > last; });
        std::rotate(_pids.begin(), above, _pids.end());
    }
}

ProcessTable::~ProcessTable()
{
    if (_folder >= 0)
        ::close(_folder);
}

bool ProcessTable::owner(pid_t pid, uid_t& uid) const
{
    if (_folder < 0 || pid <= 0)
        return false;
    char name[16];
    const auto [end, error] = std::to_chars(name, name + sizeof(name) - 1, pid);
    *end = '\0';
    struct stat status {};
    if (::fstatat(_folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    // Written only on success; a caller's uid stays as it was when the answer is false.
    uid = status.st_uid;
    return true;
}

int ProcessTable::socketDescriptor(pid_t pid, const std::set<uint64_t>& inodes) const
{
    if (_folder < 0 || pid <= 0 || inodes.empty())
        return -1;
    char name[24];
    const auto [end, error] = std::to_chars(name, name + 12, pid);
    // The four bytes include the terminating zero, so pid 77 gives "77/fd". Twelve bytes at most
    // for the digits plus these four fit in the 24.
    std::memcpy(end, "/fd", 4);
    const int folder = ::openat(_folder, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return -1;
    const int found = socketDescriptorIn(folder, inodes);
    ::close(folder);
    return found;
}

} // namespace Tivor::Proc
