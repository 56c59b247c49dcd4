/*
 * Turns the kernel's mountinfo text into a map of volumes and reports how two such maps differ.
 * Text from readMountInfoFile or readMountInfoFd goes through parseMountInfo, which drops lines it
 * cannot use; volumesOf then keys the mounts by mount point, and diffVolumes compares two results.
 * Nothing is remembered between calls, so the caller keeps the earlier map.
 */
#include "Tivor/Platform/MountInfo.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sstream>
#include <unistd.h>

namespace Tivor::Platform {

// Packs the low 8 bits of the major number above the low 24 bits of the minor: 8:17 becomes
// 0x08000011.
uint32_t makeDeviceId(uint32_t major, uint32_t minor)
{
    return (major << 24) | (minor & 0xFFFFFFu);
}

std::string decodeMountPath(const std::string& escaped)
{
    const auto octal = [](char c, char highest) { return c >= '0' && c <= highest; };
    std::string out;
    out.reserve(escaped.size());
    for (size_t i = 0; i < escaped.size(); ++i) {
        // The first digit stops at 3 so that the value fits one byte (\377 is 255), and three
        // characters must follow the backslash. \040 gives 4 << 3 = 32, a space; whatever does not
        // match is copied as it stands.
        if (escaped[i] == '\\' && i + 3 < escaped.size() && octal(escaped[i + 1], '3')
            && octal(escaped[i + 2], '7') && octal(escaped[i + 3], '7')) {
            out.push_back(static_cast<char>(((escaped[i + 1] - '0') << 6) | ((escaped[i + 2] - '0') << 3)
                                            | (escaped[i + 3] - '0')));
            // The loop's own ++i passes the fourth character. Decoded output is not scanned again,
            // so \134040 yields the text \040 and not a space.
            i += 3;
            continue;
        }
        out.push_back(escaped[i]);
    }
    return out;
}

std::vector<MountEntry> parseMountInfo(const std::string& text)
{
    std::vector<MountEntry> entries;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string id, parent, devnum, root, mountPoint, options;
        if (!(words >> id >> parent >> devnum >> root >> mountPoint >> options))
            continue;
        // Optional fields end at a lone "-"; the file-system type follows it.
        std::string word;
        bool separator = false;
        while (words >> word) {
            if (word == "-") {
                separator = true;
                break;
            }
        }
        std::string fsType;
        if (!separator || !(words >> fsType))
            continue;
        const auto colon = devnum.find(':');
        if (colon == std::string::npos)
            continue;
        MountEntry entry;
        // stoul throws on a part with no leading number or one out of range, which drops this line
        // alone.
        try {
            entry.major = static_cast<uint32_t>(std::stoul(devnum.substr(0, colon)));
            entry.minor = static_cast<uint32_t>(std::stoul(devnum.substr(colon + 1)));
        } catch (const std::exception&) {
            continue;
        }
        entry.mountPoint = decodeMountPath(mountPoint);
        entry.fsType = fsType;
        std::string source;
        if (words >> source)
            entry.source = decodeMountPath(source);
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool readMountInfoFd(int fd, std::string& text)
{
    text.clear();
    // Rewinding lets a caller keep one descriptor open and read the whole list again.
    if (::lseek(fd, 0, SEEK_SET) < 0)
        return false;
    std::array<char, 16384> buffer;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Earlier chunks may already be in text, so its content counts only when the result is
            // true.
            return false;
        }
        if (n == 0)
            return true;
        text.append(buffer.data(), static_cast<size_t>(n));
    }
}

bool readMountInfoFile(const std::string& path, std::string& text)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = readMountInfoFd(fd, text);
    ::close(fd);
    return ok;
}

bool isPseudoFileSystem(const std::string& fsType)
{
    static const std::set<std::string> pseudo = {
        "proc", "sysfs", "devpts", "mqueue", "debugfs", "tracefs", "securityfs", "pstore", "bpf",
        "autofs", "fusectl", "configfs", "binfmt_misc", "hugetlbfs", "nsfs",
    };
    // The prefix test covers both cgroup and cgroup2.
    return pseudo.count(fsType) != 0 || fsType.rfind("cgroup", 0) == 0;
}

bool isNetworkFileSystem(const std::string& fsType)
{
    static const std::set<std::string> network = {
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph", "glusterfs", "lustre", "9p", "fuse.sshfs",
    };
    return network.count(fsType) != 0;
}

VolumeMap volumesOf(const std::vector<MountEntry>& entries)
{
    VolumeMap volumes;
    for (const auto& entry : entries) {
        if (isPseudoFileSystem(entry.fsType))
            continue;
        // A later line for the same mount point replaces the earlier one, so the mount stacked
        // last wins.
        volumes[entry.mountPoint] = makeDeviceId(entry.major, entry.minor);
    }
    return volumes;
}

std::vector<VolumeChange> diffVolumes(const VolumeMap& before, const VolumeMap& after)
{
    std::vector<VolumeChange> changes;
    for (const auto& [path, device] : before) {
        const auto now = after.find(path);
        // A path whose device changed is listed here with the old device and again below with the
        // new one.
        if (now == after.end() || now->second != device)
            changes.push_back({false, path, device});
    }
    for (const auto& [path, device] : after) {
        const auto then = before.find(path);
        if (then == before.end() || then->second != device)
            changes.push_back({true, path, device});
    }
    return changes;
}

} // namespace Tivor::Platform
