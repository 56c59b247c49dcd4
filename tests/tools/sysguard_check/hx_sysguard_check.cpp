// Fills the protected-component guard as the service would on a described system, then prints
// its list (--dump) or answers "1 <path>" / "0 <path>" for each path argument.
//
// The os-release file goes through the real SystemInfo::getOSInfo; --sysname and --release then
// stand in for what uname reported, so one Linux machine can describe the others.

#include "Tivor/SysGuard/SysComponentGuard.h"
#include "Tivor/Util/SystemInfo.h"

#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* Usage =
    "usage: hx_sysguard_check [--os-release FILE] [--sysname NAME] [--release RELEASE] (--dump | [--] PATH...)\n"
    "  --os-release FILE  read the distribution from FILE instead of /etc/os-release\n"
    "  --sysname NAME     the kernel's name as uname gives it; anything but Linux is macOS\n"
    "  --release RELEASE  the kernel's release as uname gives it\n"
    "  --dump             print the protected-path list, one entry per line\n"
    "  PATH...            print \"1 PATH\" when PATH is protected, \"0 PATH\" otherwise\n";

struct Options {
    std::optional<std::string> osRelease;
    std::optional<std::string> sysname;
    std::optional<std::string> release;
    bool dump = false;
    std::vector<std::string> paths;
};

int usage(const std::string& problem)
{
    std::cerr << "hx_sysguard_check: " << problem << "\n" << Usage;
    return 2;
}

// Copies a text into a NUL-terminated uname field; false when it does not fit.
template <size_t N>
bool setField(char (&field)[N], const std::string& text)
{
    if (text.size() >= N || text.find('\0') != std::string::npos)
        return false;
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded || arg.rfind("--", 0) != 0) {
            options.paths.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--dump") {
            options.dump = true;
        } else if (arg == "--os-release" || arg == "--sysname" || arg == "--release") {
            if (i + 1 >= argc)
                return usage(arg + " needs a value");
            std::optional<std::string>& target = arg == "--os-release" ? options.osRelease
                                                 : arg == "--sysname"  ? options.sysname
                                                                       : options.release;
            target = argv[++i];
        } else {
            return usage("unknown option " + arg);
        }
    }
    if (options.dump == !options.paths.empty())
        return usage(options.dump ? "--dump takes no paths" : "nothing to do");

    using Tivor::Util::SystemInfo;
    SystemInfo::OSDescription os =
        options.osRelease ? SystemInfo::getOSInfo(*options.osRelease) : SystemInfo::getOSInfo();
    if (options.sysname) {
        if (!setField(os.uname.sysname, *options.sysname))
            return usage("--sysname is too long");
        // The family follows the kernel's name before the distribution, as getOSInfo decides it.
        if (*options.sysname != "Linux")
            os.family = 3;
    }
    if (options.release && !setField(os.uname.release, *options.release))
        return usage("--release is too long");

    Tivor::SysComponentGuard& guard = Tivor::SysComponentGuard::instance();
    guard.initFor(os);
    if (options.dump) {
        for (const std::string& entry : guard.entries())
            std::cout << entry << '\n';
    } else {
        for (const std::string& path : options.paths)
            std::cout << (guard.isProtected(path) ? "1 " : "0 ") << path << '\n';
    }
    std::cout.flush();
    return std::cout ? 0 : 1;
}
