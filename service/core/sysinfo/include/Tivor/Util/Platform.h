#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace Tivor::Util {

// Process and path operations. All static; none keeps state.
class Platform {
public:
    // The executable of a process, or an empty text.
    static std::string getProcessPath(pid_t pid);

    // Starts command (looked up in PATH when it has no "/"; the child's argv[0] is the path
    // found) with the arguments after it, the service's environment plus the given variables,
    // and the service's standard streams and no other descriptor of it. The child starts with
    // exactly SIGINT blocked and every signal at its default action. The caller reaps it.
    // True and pid set when it started; false and pid untouched otherwise.
    static bool launchProcess(const std::string& command, const std::vector<std::string>& arguments, int32_t& pid,
                              const std::map<std::string, std::string>& environment);

    static std::string getDirName(const std::string& path);
    static std::string getDirName(const char* path);

    // Size in bytes (links followed), 0 when it cannot be read.
    static int64_t getFileSize(const std::string& path);

    // Modification time in nanoseconds since the epoch.
    static int64_t getModificationTime(const struct stat& attributes);

    // The canonical absolute path, or the path unchanged when it cannot be resolved.
    static std::string getActualPath(const std::string& path);
};

} // namespace Tivor::Util
