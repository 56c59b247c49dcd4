/*
 * Builds a Unix socket address, going through an open folder descriptor when the plain path
 * exceeds sun_path.
 */
#include "Tivor/Kctl/UnixPath.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Tivor::Kctl {

UnixPath::UnixPath(const std::string& folder, const std::string& name)
{
    _address.sun_family = AF_UNIX;
    std::string path = folder + "/" + name;
    if (path.size() >= sizeof(_address.sun_path)) {
        _folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (_folderFd < 0)
            return;
        // This path resolves only while _folderFd is open, so the object must outlive the connect,
        // bind or unlink.
        path = "/proc/self/fd/" + std::to_string(_folderFd) + "/" + name;
        if (path.size() >= sizeof(_address.sun_path))
            return;
    }
    std::memcpy(_address.sun_path, path.c_str(), path.size() + 1);
    _valid = true;
}

UnixPath::~UnixPath()
{
    if (_folderFd >= 0)
        ::close(_folderFd);
}

} // namespace Tivor::Kctl
