#include "Tivor/Base/InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tivor {

namespace {

std::string withoutTrailingSlash(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// A descriptor number as the environment gives it: decimal digits only, above the standard three.
int descriptorFrom(const char* text)
{
    if (text == nullptr || *text == '\0' || std::strlen(text) > 9)
        return -1;
    int value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9')
            return -1;
        value = value * 10 + (*c - '0');
    }
    return value > STDERR_FILENO ? value : -1;
}

void setCloseOnExec(int fd, bool close)
{
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0)
        ::fcntl(fd, F_SETFD, close ? flags | FD_CLOEXEC : flags & ~FD_CLOEXEC);
}

} // namespace

std::string InstanceLock::lockPath(const std::string& dataFolder)
{
    return withoutTrailingSlash(dataFolder) + "/run/hx_service.lock";
}

InstanceLock::InstanceLock(const std::string& dataFolder, bool keepAcrossExec)
{
    const std::string data = withoutTrailingSlash(dataFolder);
    const std::string path = lockPath(data);
    if (adoptInherited(path, keepAcrossExec)) {
        _state = State::Held;
        return;
    }
    // The run folder of a data folder that was never provisioned; provisioning sets its mode.
    ::mkdir((data + "/run").c_str(), 0711);
    _fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | (keepAcrossExec ? 0 : O_CLOEXEC), 0600);
    if (_fd < 0) {
        _message = "Cannot open " + path + ": " + std::strerror(errno);
        return;
    }
    while (::flock(_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK) {
            _state = State::Busy;
            _message = "Another hx_service is running on " + data;
        } else {
            _message = "Cannot lock " + path + ": " + std::strerror(errno);
        }
        ::close(_fd);
        _fd = -1;
        return;
    }
    _state = State::Held;
}

InstanceLock::~InstanceLock()
{
    if (_fd >= 0)
        ::close(_fd);
}

// Only a descriptor of this very lock file counts; whatever else the variable names is left
// alone, and the lock is then taken afresh.
bool InstanceLock::adoptInherited(const std::string& path, bool keepAcrossExec)
{
    const int fd = descriptorFrom(std::getenv(InheritedVariable));
    if (fd < 0)
        return false;
    struct stat inherited {};
    struct stat file {};
    if (::fstat(fd, &inherited) != 0 || ::lstat(path.c_str(), &file) != 0 || !S_ISREG(inherited.st_mode) ||
        inherited.st_dev != file.st_dev || inherited.st_ino != file.st_ino)
        return false;
    // Held already through this description, flock succeeds at once; held by another one, it fails.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    setCloseOnExec(fd, !keepAcrossExec);
    _fd = fd;
    return true;
}

} // namespace Tivor
