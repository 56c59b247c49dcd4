// Where the build puts the plug-in kit, the test modules and the packager.
#pragma once

#include "CoordTestSupport.h"
#include "RunChild.h"

#include <string>
#include <vector>

namespace coord_test {

using engine_test::ChildResult;
using engine_test::runChild;

inline const std::string kKitDir = HX_BINARY_DIR "/kit/";
inline const std::string kTestModuleDir = HX_BINARY_DIR "/testdata/pe/";
inline const std::string kPackager = HX_BINARY_DIR "/tools/hx_enginepack";

inline std::vector<std::string> kitModules()
{
    return {kKitDir + "RIRAVI.DLL", kKitDir + "MSVCRT.DLL", kKitDir + "VORN80.DLL", kKitDir + "RARADAV.DLL",
        kKitDir + "VEVEZOZO.DLL"};
}

// Packs the modules into the ".MNGR" file of a base folder; returns the packager's result.
inline ChildResult storeManagerContainer(const TempDir& dir, const std::vector<std::string>& modules)
{
    const std::string container = dir.path + "/mngr.plg";
    std::vector<std::string> argv = {kPackager, "container", container};
    argv.insert(argv.end(), modules.begin(), modules.end());
    ChildResult packed = runChild(argv);
    if (packed.status != 0)
        return packed;
    ChildResult stored = runChild({kPackager, "store", "--magic", "0x10000015", "--kinds", "0x4", "--type", "0",
        "--date", "1", container, dir.path});
    unlink(container.c_str());
    return stored;
}

} // namespace coord_test
