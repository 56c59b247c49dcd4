#pragma once

// Fresh guards beside the process-wide one, and descriptions of the systems they are filled
// for, for the module's tests and benchmark.

#include "Tivor/SysGuard/SysComponentGuard.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace Tivor {

class SysComponentGuardPeer {
public:
    static std::unique_ptr<SysComponentGuard> fresh() { return std::unique_ptr<SysComponentGuard>(new SysComponentGuard); }
};

namespace SysComponentGuardTesting {

constexpr int Unknown = 0;
constexpr int Fedora = 1;
constexpr int Ubuntu = 2;
constexpr int MacOS = 3;

constexpr const char* UbuntuRelease = "5.4.0-42-generic";
constexpr const char* FedoraRelease = "5.8.15-301.fc33.x86_64";

inline Util::SystemInfo::OSDescription describe(int family)
{
    Util::SystemInfo::OSDescription os;
    os.family = family;
    std::strcpy(os.uname.sysname, family == MacOS ? "Darwin" : "Linux");
    std::strcpy(os.uname.release, family == Fedora ? FedoraRelease : family == Ubuntu ? UbuntuRelease : "19.6.0");
    return os;
}

// A filesystem where no folder resolves: the tables answer as written.
inline std::optional<std::string> resolvesNothing(const std::string&)
{
    return std::nullopt;
}

// A merged-/usr system: /bin, /sbin and /lib are links into /usr; everything else the tables
// name under /usr or /etc exists as it stands, and nothing under /lib/modules is installed.
inline std::optional<std::string> mergedUsr(const std::string& folder)
{
    for (const char* linked : {"/bin", "/sbin", "/lib"}) {
        const std::string link = linked;
        if (folder == link || folder.compare(0, link.size() + 1, link + "/") == 0) {
            if (folder.compare(0, 12, "/lib/modules") == 0 && folder.size() > 12)
                return std::nullopt;
            return "/usr" + folder;
        }
    }
    return folder;
}

// A fresh guard after the given number of inits for the family.
inline std::unique_ptr<SysComponentGuard> guardFor(int family, int inits = 1,
                                                   const SysComponentGuard::FolderResolver& resolver = resolvesNothing)
{
    auto guard = SysComponentGuardPeer::fresh();
    for (int i = 0; i < inits; ++i)
        guard->initFor(describe(family), {}, resolver);
    return guard;
}

} // namespace SysComponentGuardTesting

} // namespace Tivor
