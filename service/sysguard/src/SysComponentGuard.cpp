#include "Tivor/SysGuard/SysComponentGuard.h"

#include "SysComponentTables.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <set>

namespace Tivor {

namespace {

// Operating-system families as the system information reports them.
constexpr int32_t FedoraFamily = 1;
constexpr int32_t UbuntuFamily = 2;
constexpr int32_t MacOSFamily = 3;

void append(std::vector<std::string>& paths, SysComponentTables::Table table)
{
    paths.reserve(paths.size() + table.size());
    for (const char* path : table)
        paths.emplace_back(path);
}

// Where the product's kernel module is installed for the running kernel.
std::string kernelModulePath(const utsname& uname, const char* tail)
{
    const std::string release(uname.release, ::strnlen(uname.release, sizeof uname.release));
    return "/lib/modules/" + release + tail;
}

std::optional<std::string> canonicalFolder(const std::string& folder)
{
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::canonical(folder, error);
    if (error)
        return std::nullopt;
    return resolved.string();
}

} // namespace

SysComponentGuard& SysComponentGuard::instance()
{
    static Poco::SingletonHolder<SysComponentGuard> holder;
    return *holder.get();
}

void SysComponentGuard::init(const std::vector<std::string>& installationFolders)
{
    initFor(Util::SystemInfo::getOSInfo(), installationFolders);
}

void SysComponentGuard::initFor(const Util::SystemInfo::OSDescription& os,
                                const std::vector<std::string>& installationFolders)
{
    initFor(os, installationFolders, canonicalFolder);
}

void SysComponentGuard::initFor(const Util::SystemInfo::OSDescription& os,
                                const std::vector<std::string>& installationFolders, const FolderResolver& resolver)
{
    const size_t first = _paths.size();
    switch (os.family) {
    case MacOSFamily:
        fillMacOSList();
        return;
    case FedoraFamily:
        fillFedoraList();
        _paths.push_back(kernelModulePath(os.uname, "/extra/halvex.ko"));
        break;
    case UbuntuFamily:
        fillUbuntuList();
        _paths.push_back(kernelModulePath(os.uname, "/updates/dkms/halvex.ko"));
        break;
    default:
        // A distribution of neither family: nothing is protected.
        return;
    }
    addCanonicalForms(first, _paths.size(), resolver);
    // The built-in entries name the default installation; one installed elsewhere is covered
    // by its own folders. The final "/" keeps "/opt/hx" from covering "/opt/hx-other".
    for (std::string folder : installationFolders) {
        if (folder.empty())
            continue;
        if (folder.back() != '/')
            folder += '/';
        _paths.push_back(std::move(folder));
    }
}

void SysComponentGuard::addCanonicalForms(size_t from, size_t to, const FolderResolver& resolver)
{
    // Only links into /usr count: a folder that resolves elsewhere (a bind of the admin's own,
    // a link out of /usr) was not what the table meant by that entry.
    const std::string usr = "/usr/";
    std::map<std::string, std::optional<std::string>> resolved;
    auto resolve = [&](const std::string& folder) -> const std::optional<std::string>& {
        auto [at, added] = resolved.try_emplace(folder);
        if (added)
            at->second = resolver(folder);
        return at->second;
    };
    std::set<std::string> known(_paths.begin(), _paths.end());
    known.insert(_canonical.begin(), _canonical.end());
    for (size_t i = from; i < to; ++i) {
        const std::string& entry = _paths[i];
        // A file not installed yet (the kernel module of a later release) still gets its
        // canonical form through the nearest folder above it that exists.
        size_t slash = entry.rfind('/');
        if (slash == std::string::npos || slash + 1 == entry.size())
            continue;
        const std::optional<std::string>* target = nullptr;
        for (; slash != 0 && slash != std::string::npos; slash = entry.rfind('/', slash - 1)) {
            target = &resolve(entry.substr(0, slash));
            if (*target)
                break;
        }
        if (slash == 0 || slash == std::string::npos || !*target)
            continue;
        const std::string& canonicalFolder = **target;
        if (canonicalFolder.compare(0, usr.size(), usr) != 0 || entry.compare(0, slash, canonicalFolder) == 0)
            continue;
        std::string canonical = canonicalFolder + entry.substr(slash);
        if (known.insert(canonical).second)
            _canonical.push_back(std::move(canonical));
    }
}

void SysComponentGuard::deinit() {}

bool SysComponentGuard::isProtected(const std::string& path) const
{
    auto covered = [&](const std::vector<std::string>& list) {
        for (const std::string& entry : list) {
            if (path.size() >= entry.size() && std::memcmp(path.data(), entry.data(), entry.size()) == 0)
                return true;
        }
        return false;
    };
    return covered(_paths) || covered(_canonical);
}

void SysComponentGuard::fillMacOSList()
{
    append(_paths, SysComponentTables::macOS());
}

void SysComponentGuard::fillUbuntuList()
{
    append(_paths, SysComponentTables::ubuntu());
    append(_paths, SysComponentTables::ubuntuProduct());
}

void SysComponentGuard::fillFedoraList()
{
    append(_paths, SysComponentTables::fedora());
    append(_paths, SysComponentTables::fedoraProduct());
}

} // namespace Tivor
