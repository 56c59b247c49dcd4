// A started coordinator for the tests of the layers above it: a base folder with the kit's
// manager container and a code container holding the kit's access module and the file-scanning
// test plug-ins, an instance with the six required items and the file-scanning subsystems, and a
// virtual file system over it. Needs HX_BINARY_DIR (the engine build folder).
#pragma once

#include "ResultCodes.h"
#include "RunChild.h"
#include "zetcoord.h"
#include "zetvfs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

// The coordinator's process-wide record, read to prove that nothing stays loaded.
struct PLUGIN_CONTROL {
    uint32_t instanceCount;
    void* instances;
    PELOAD_NODE* newest;
};
extern "C" PLUGIN_CONTROL GLOBAL_pluginControl;

namespace engine_test {

using Bytes = std::vector<uint8_t>;

inline const std::string kRigKitDir = HX_BINARY_DIR "/kit/";
inline const std::string kRigTestModuleDir = HX_BINARY_DIR "/testdata/pe/";
inline const std::string kRigPackager = HX_BINARY_DIR "/tools/hx_enginepack";

inline Bytes fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct RigFolder {
    std::string path = make();
    RigFolder() = default;
    RigFolder(const RigFolder&) = delete;
    RigFolder& operator=(const RigFolder&) = delete;
    ~RigFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }

private:
    static std::string make()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "coordrig.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp");
        return pattern;
    }
};

class CoordinatorRig {
public:
    RigFolder folder;
    COORD_CLID* coordinator = nullptr;
    VFS_CLID* vfs = nullptr;

    // Lays out the base folder, starts the instance and the virtual file system over it.
    void start()
    {
        ASSERT_NO_FATAL_FAILURE(layOut());
        const std::string base = folder.path + "/";
        ASSERT_EQ(COORD_Initialize(&coordinator, base.c_str()), ZET_OK);
        for (const uint32_t item : {0x01020020u, 0x01020021u, 0x01020022u, 0x01020023u, 0x01020024u, 0x01020026u}) {
            const uint32_t word = 1;
            ASSERT_EQ(COORD_SetConfig(coordinator, item, &word, sizeof word), ZET_OK);
        }
        const char modules[] = "HXACCESS.DLL HXTPACC.DLL HXTPIDN.DLL";
        ASSERT_EQ(COORD_SetConfig(coordinator, 0x0102002A, modules, sizeof modules), ZET_OK);
        // No signature set is stored: the addition succeeds with a warning.
        const ZETRESULT added = COORD_AddSubSystem(coordinator, 0x27);
        ASSERT_TRUE(added == ZET_OK || added == ZET_W_PARTIAL) << std::hex << added;
        vfs = VFSInitializeVirtualFileSystem(nullptr);
        ASSERT_NE(vfs, nullptr);
        ASSERT_EQ(VFSSetConfigPtr(vfs, VFS_CONFIG_COORDINATOR, coordinator), 0u);
        objectsAtStart = liveObjects();
    }

    // Everything the test opened must be closed by now: the data manager's objects are back where
    // they were, and the last instance leaves no generation loaded.
    void stop()
    {
        if (coordinator == nullptr)
            return;
        EXPECT_EQ(liveObjects(), objectsAtStart);
        VFSFreeVirtualFileSystem(vfs);
        vfs = nullptr;
        EXPECT_EQ(COORD_RemoveSubSystem(coordinator, 0x27), ZET_OK);
        EXPECT_EQ(COORD_Finalize(coordinator), ZET_OK);
        coordinator = nullptr;
        EXPECT_EQ(GLOBAL_pluginControl.newest, nullptr);
        EXPECT_EQ(GLOBAL_pluginControl.instanceCount, 0u);
    }

    uint32_t liveObjects()
    {
        PELOAD_NODE* generation = GLOBAL_pluginControl.newest;
        if (generation == nullptr || generation->dataManager.GetInfo == nullptr)
            return 0;
        uint32_t value = 0;
        uint32_t size = sizeof value;
        EXPECT_EQ(generation->dataManager.GetInfo(1, &value, &size), ZET_OK);
        return value;
    }

    std::string file(const std::string& name, const Bytes& bytes)
    {
        const std::string path = folder.path + "/" + name;
        writeFile(path, bytes);
        return path;
    }

private:
    uint32_t objectsAtStart = 0;

    void container(const std::string& target, const std::vector<std::string>& modules)
    {
        std::vector<std::string> argv = {kRigPackager, "container", target};
        argv.insert(argv.end(), modules.begin(), modules.end());
        const ChildResult packed = runChild(argv);
        ASSERT_EQ(packed.status, 0) << packed.err;
    }

    void store(const std::string& packed, const char* magic, const char* kinds)
    {
        const ChildResult stored = runChild({kRigPackager, "store", "--magic", magic, "--kinds", kinds, "--type", "0",
            "--date", "1", packed, folder.path});
        ASSERT_EQ(stored.status, 0) << stored.err;
        unlink(packed.c_str());
    }

    void storeBody(const std::string& name, const Bytes& body, uint32_t kinds)
    {
        const std::string path = folder.path + "/" + name;
        const OPTIMIZED_ENTRY entry {1, path.c_str()};
        ASSERT_EQ(OPTIMIZED_StoreFile(body.data(), static_cast<uint32_t>(body.size()), &entry, 20250101, kinds),
            ZET_OK);
    }

    void layOut()
    {
        const std::string manager = folder.path + "/mngr.plg";
        ASSERT_NO_FATAL_FAILURE(container(manager, {kRigKitDir + "RIRAVI.DLL", kRigKitDir + "MSVCRT.DLL",
                                                       kRigKitDir + "VORN80.DLL", kRigKitDir + "RARADAV.DLL",
                                                       kRigKitDir + "VEVEZOZO.DLL"}));
        ASSERT_NO_FATAL_FAILURE(store(manager, "0x10000015", "0x4"));
        const std::string code = folder.path + "/code.plg";
        ASSERT_NO_FATAL_FAILURE(container(code, {kRigKitDir + "HXACCESS.DLL", kRigTestModuleDir + "HXTPACC.DLL",
                                                    kRigTestModuleDir + "HXTPIDN.DLL"}));
        ASSERT_NO_FATAL_FAILURE(storeBody("0x10000015.CODE", fileBytes(code), 0x2C));
        unlink(code.c_str());
        const Bytes empty = {'P', 'l', 'g', 0, 0, 0, 0, 0};
        ASSERT_NO_FATAL_FAILURE(storeBody("0x10000015.UTIL", empty, 0x2C));
        ASSERT_NO_FATAL_FAILURE(storeBody("0x1000000D.DAT", empty, OPTIMIZED_KIND_DAT));
    }
};

// The member format of the test plug-ins (engine/plugins/testing/hxtplug_members.h).
struct TestMember {
    std::string name;
    Bytes bytes;
    uint32_t forcedOpenResult = 0;
    std::vector<std::pair<uint32_t, std::string>> headers;
};

inline TestMember member(const std::string& name, const Bytes& bytes, uint32_t forcedOpenResult = 0,
    std::vector<std::pair<uint32_t, std::string>> headers = {})
{
    return TestMember {name, bytes, forcedOpenResult, std::move(headers)};
}

inline void putWord(Bytes& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline Bytes testMembers(const char* magic, const std::vector<TestMember>& members)
{
    Bytes out(magic, magic + 4);
    putWord(out, static_cast<uint32_t>(members.size()));
    for (const TestMember& m : members) {
        putWord(out, static_cast<uint32_t>(m.name.size()));
        out.insert(out.end(), m.name.begin(), m.name.end());
        putWord(out, m.forcedOpenResult);
        std::string headers;
        for (const auto& [id, value] : m.headers) {
            char prefix[10];
            std::snprintf(prefix, sizeof prefix, "%08X=", id);
            headers += prefix + value;
            headers.push_back('\0');
        }
        putWord(out, static_cast<uint32_t>(headers.size()));
        out.insert(out.end(), headers.begin(), headers.end());
        putWord(out, static_cast<uint32_t>(m.bytes.size()));
        out.insert(out.end(), m.bytes.begin(), m.bytes.end());
    }
    return out;
}

inline Bytes testContainer(const std::vector<TestMember>& members)
{
    return testMembers("HXTC", members);
}

inline Bytes testMessage(const std::vector<TestMember>& members)
{
    return testMembers("HXTM", members);
}

inline Bytes textOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

} // namespace engine_test
