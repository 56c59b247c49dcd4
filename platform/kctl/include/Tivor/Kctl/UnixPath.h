#pragma once

#include <string>
#include <sys/socket.h>
#include <sys/un.h>

namespace Tivor::Kctl {

inline constexpr const char* ControlSocketName = "halvex.kctl";
inline constexpr const char* KernelEventSocketName = "halvex.kev";
inline constexpr const char* SysctlSocketName = "halvex.sysctl";

// An AF_UNIX address for folder/name. A path longer than sun_path holds is reached through
// /proc/self/fd/<folder fd>/<name> instead of being cut: a cut path names another socket.
// The folder stays open for as long as the object lives.
class UnixPath {
public:
    UnixPath(const std::string& folder, const std::string& name);
    ~UnixPath();
    UnixPath(const UnixPath&) = delete;
    UnixPath& operator=(const UnixPath&) = delete;

    // False when the folder could not be opened for a long path.
    bool valid() const { return _valid; }
    const sockaddr* address() const { return reinterpret_cast<const sockaddr*>(&_address); }
    socklen_t length() const { return sizeof(_address); }
    // The path the address holds, usable with lstat, chmod and unlink.
    const char* path() const { return _address.sun_path; }

private:
    sockaddr_un _address{};
    int _folderFd = -1;
    bool _valid = false;
};

} // namespace Tivor::Kctl
