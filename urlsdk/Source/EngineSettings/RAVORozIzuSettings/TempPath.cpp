/*
 * Each candidate is probed with stat, which follows symbolic links, so an unset or stale TMPDIR
 * falls through; the winner is returned as spelled, with or without a trailing slash.
 */
#include "TempPath.h"

#include <cstdlib>
#include <sys/stat.h>

namespace RAVOSDK {

namespace {

bool IsDirectory(const std::string& path)
{
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::string GetTempPath()
{
    const char* fromEnvironment = std::getenv("TMPDIR");
    for (std::string candidate : {std::string(fromEnvironment ? fromEnvironment : ""), std::string("/var/tmp/"),
                                  std::string("/tmp")}) {
        if (IsDirectory(candidate))
            return candidate;
    }
    return std::string();
}

} // namespace RAVOSDK
