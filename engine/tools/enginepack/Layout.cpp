/*
 * Builds the bodies of the five files of a base folder in memory, then stores them one after
 * another with a common date. Module paths go through the plug-in container builder and the list
 * text through the signature set builder, and the first error text either gives is passed up. The
 * folder is created after the last body is ready, which is what keeps refused input from touching
 * the disk.
 */
#include "Layout.h"

#include "FileBytes.h"
#include "PluginContainer.h"
#include "SignatureList.h"

#include "ResultCodes.h"
#include "zetcoord.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace enginepack {

namespace {

// One kind set for every file of the plug-in family; the data and signature files carry their own.
constexpr uint32_t kPluginFamilyKinds = 0x2C;
constexpr uint32_t kDataKinds = 0x010;
constexpr uint32_t kSignatureKinds = 0x001;
constexpr uint32_t kFileType = 1;

struct LayoutFile {
    const char* name;
    uint32_t kinds;
    std::vector<uint8_t> body;
};

// An empty folder leaves the names as they are, since adding a slash would point them at the root.
// "/k" and "A.DLL" give "/k/A.DLL", and so do "/k/" and "A.DLL".
std::vector<std::string> inFolder(const std::string& folder, const std::vector<std::string>& names)
{
    std::vector<std::string> paths;
    for (const std::string& name : names)
        paths.push_back(folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name);
    return paths;
}

} // namespace

std::vector<std::string> defaultManagerModules()
{
    return {"RIRAVI.DLL", "MSVCRT.DLL", "VORN80.DLL", "RARADAV.DLL", "VEVEZOZO.DLL"};
}

std::vector<std::string> defaultCodeModules()
{
    return {"HXACCESS.DLL", "HXIDENT.DLL", "HXSCAN.DLL"};
}

std::string writeLayout(const LayoutRequest& request)
{
    if (request.date == 0)
        return "the date must not be 0";
    PluginContainerResult manager = buildPluginContainer(inFolder(request.pluginsFolder, request.manager));
    if (!manager.error.empty())
        return manager.error;
    PluginContainerResult code = buildPluginContainer(inFolder(request.pluginsFolder, request.code));
    if (!code.error.empty())
        return code.error;
    // Without modules the container is its bare 8-byte header with a count of 0.
    PluginContainerResult empty = buildPluginContainer({});
    const auto list = readFileBytes(request.signatureList);
    if (!list)
        return "cannot read " + request.signatureList;
    SignatureListResult set = buildSignatureSet(std::string(list->begin(), list->end()));
    if (!set.error.empty())
        return request.signatureList + ": " + set.error;

    // Braced initializers are evaluated from top to bottom, so the UTIL line copies the empty
    // container before the DAT line moves it away. Swapping the two would leave UTIL without a
    // body.
    const std::vector<LayoutFile> files = {
        {"0x10000015.MNGR", kPluginFamilyKinds, std::move(manager.container)},
        {"0x10000015.UTIL", kPluginFamilyKinds, empty.container},
        {"0x10000015.CODE", kPluginFamilyKinds, std::move(code.container)},
        {"0x1000000D.DAT", kDataKinds, std::move(empty.container)},
        {"0x10000001.SIG", kSignatureKinds, std::move(set.set)},
    };
    // mkdir makes one level, so the parent has to exist.
    if (::mkdir(request.outFolder.c_str(), 0755) != 0 && errno != EEXIST)
        return "cannot create " + request.outFolder;
    std::vector<std::string> stored;
    for (const LayoutFile& file : files) {
        const std::string path = request.outFolder + "/" + file.name;
        const OPTIMIZED_ENTRY entry {kFileType, path.c_str()};
        const ZETRESULT r = OPTIMIZED_StoreFile(
            file.body.data(), static_cast<uint32_t>(file.body.size()), &entry, request.date, file.kinds);
        // A path joins the stored list after its own store succeeded, so this removes the files of
        // earlier rounds.
        if (r != ZET_OK) {
            for (const std::string& done : stored)
                ::unlink(done.c_str());
            char result[16];
            std::snprintf(result, sizeof result, "0x%08X", r);
            return "cannot store " + path + " (" + result + ")";
        }
        stored.push_back(path);
    }
    return {};
}

} // namespace enginepack
