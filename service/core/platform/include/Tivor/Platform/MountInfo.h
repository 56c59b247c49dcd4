#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Tivor::Platform {

// One line of /proc/<pid>/mountinfo.
struct MountEntry {
    std::string mountPoint; // octal escapes decoded
    std::string fsType;
    std::string source;     // the mount source ("/dev/sda1", "tmpfs"), octal escapes decoded
    uint32_t major = 0;
    uint32_t minor = 0;
};

// The device number as the service passes it around: (major << 24) | (minor & 0xFFFFFF).
uint32_t makeDeviceId(uint32_t major, uint32_t minor);

// Decodes the \ooo escapes the kernel writes for blanks, tabs, newlines and backslashes.
std::string decodeMountPath(const std::string& escaped);

// Parses a whole mountinfo text; malformed lines are skipped.
std::vector<MountEntry> parseMountInfo(const std::string& text);

// Reads a mountinfo file (or descriptor) in one go; false when it cannot be read.
bool readMountInfoFile(const std::string& path, std::string& text);
bool readMountInfoFd(int fd, std::string& text);

// True for the kernel's pseudo file systems, which never carry user files.
bool isPseudoFileSystem(const std::string& fsType);
// True for file systems whose data live on another machine.
bool isNetworkFileSystem(const std::string& fsType);

// Mount point -> device of the volumes a watcher cares about (pseudo file systems left out).
// Where several mounts share a mount point, the last one (the visible one) counts.
using VolumeMap = std::map<std::string, uint32_t>;
VolumeMap volumesOf(const std::vector<MountEntry>& entries);

struct VolumeChange {
    bool added = false; // false: removed
    std::string mountPoint;
    uint32_t device = 0;
};

// What happened between two snapshots: removals first (in path order), then additions.
// A mount point whose device changed is a removal of the old volume and an addition of the new.
std::vector<VolumeChange> diffVolumes(const VolumeMap& before, const VolumeMap& after);

} // namespace Tivor::Platform
