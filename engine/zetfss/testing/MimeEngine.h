// An engine of its own for the programs that drive libZetfss outside a test (hx_mimetool, the
// benchmark): the build's kit laid out by the packager in a temporary folder, a coordinator with
// the file-scanning subsystems, the virtual file system and a file-scanning instance. It needs the
// engine run folder: run the program under hx_private_run. Needs HX_BINARY_DIR.
#pragma once

#include "ResultCodes.h"
#include "RunChild.h"
#include "zetcoord.h"
#include "zetfss.h"
#include "zetvfs.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

namespace fss_tool {

namespace fs = std::filesystem;

inline const std::string kKitDir = HX_BINARY_DIR "/kit/";
inline const std::string kTestModuleDir = HX_BINARY_DIR "/testdata/pe/";
inline const std::string kPackager = HX_BINARY_DIR "/tools/hx_enginepack";

// The engine the operations run on, torn down in reverse order.
class Engine {
public:
    ~Engine()
    {
        if (fss != nullptr)
            FSSFreeFileScanningSubsystem(fss);
        if (vfs != nullptr)
            VFSFreeVirtualFileSystem(vfs);
        if (coordinator != nullptr) {
            COORD_RemoveSubSystem(coordinator, 0x27);
            COORD_Finalize(coordinator);
        }
        std::error_code ignored;
        if (!folder.empty())
            fs::remove_all(folder, ignored);
    }

    bool start()
    {
        std::string pattern = (fs::temp_directory_path() / "hx_mimetool.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            return false;
        folder = pattern;
        if (!layOut())
            return false;
        const std::string base = folder + "/opts/";
        if (COORD_Initialize(&coordinator, base.c_str()) != ZET_OK)
            return false;
        for (const uint32_t item : {0x01020020u, 0x01020021u, 0x01020022u, 0x01020023u, 0x01020024u, 0x01020026u}) {
            const uint32_t one = 1;
            if (COORD_SetConfig(coordinator, item, &one, sizeof one) != ZET_OK)
                return false;
        }
        const char modules[] = "HXACCESS.DLL HXTPACC.DLL HXTPIDN.DLL";
        if (COORD_SetConfig(coordinator, 0x0102002A, modules, sizeof modules) != ZET_OK)
            return false;
        const ZETRESULT added = COORD_AddSubSystem(coordinator, 0x27);
        if (added != ZET_OK && added != ZET_W_PARTIAL)
            return false;
        vfs = VFSInitializeVirtualFileSystem(nullptr);
        if (vfs == nullptr || VFSSetConfigPtr(vfs, VFS_CONFIG_COORDINATOR, coordinator) != 0)
            return false;
        fss = FSSInitializeFileScanningSubsystem(nullptr, nullptr);
        return fss != nullptr && FSSSetConfigPtr(fss, 1, coordinator, nullptr) == 0
            && FSSSetConfigPtr(fss, 2, vfs, nullptr) == 0;
    }

    std::string folder;
    COORD_CLID* coordinator = nullptr;
    VFS_CLID* vfs = nullptr;
    FSSClid* fss = nullptr;

private:
    bool layOut()
    {
        const std::string plugins = folder + "/plugins";
        std::error_code error;
        fs::create_directory(plugins, error);
        for (const char* module :
            {"RIRAVI.DLL", "MSVCRT.DLL", "VORN80.DLL", "RARADAV.DLL", "VEVEZOZO.DLL", "HXACCESS.DLL"})
            fs::copy_file(kKitDir + module, plugins + "/" + module, error);
        for (const char* module : {"HXTPACC.DLL", "HXTPIDN.DLL"})
            fs::copy_file(kTestModuleDir + module, plugins + "/" + module, error);
        std::ofstream(folder + "/list") << "1 100 1 1 0 41\n";
        const engine_test::ChildResult laid
            = engine_test::runChild({kPackager, "layout", "--plugins", plugins, "--sigs", folder + "/list", "--date",
                "20250101", "--code", "HXACCESS.DLL,HXTPACC.DLL,HXTPIDN.DLL", folder + "/opts"});
        if (laid.status != 0)
            std::fputs(laid.err.c_str(), stderr);
        return laid.status == 0;
    }
};

} // namespace fss_tool
