#include "Tivor/SysGuard/SysComponentGuard.h"

#include "SysComponentTables.h"

#include <cstring>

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

void SysComponentGuard::deinit() {}

bool SysComponentGuard::isProtected(const std::string& path) const
{
    for (const std::string& entry : _paths) {
        if (path.size() >= entry.size() && std::memcmp(path.data(), entry.data(), entry.size()) == 0)
            return true;
    }
    return false;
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
