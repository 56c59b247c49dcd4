// A started coordinator for the tests of the layers above it: a base folder laid out by the
// packager (the kit's manager container; a code container with the kit's access module and the
// file-scanning test plug-ins, or the modules a test names), an instance with the six required
// items and the file-scanning subsystems, and a virtual file system over it. Needs HX_BINARY_DIR
// (the engine build folder).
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
    // The code container's modules, in loading order: a later module takes a plug-in slot from an
    // earlier one, so the test plug-ins stand in for the kit's own on the slots both fill.
    std::vector<std::string> codeModules = {"HXACCESS.DLL", "HXTPACC.DLL", "HXTPIDN.DLL"};

    // Lays out the base folder, starts the instance and the virtual file system over it.
    void start()
    {
        ASSERT_NO_FATAL_FAILURE(layOut());
        ASSERT_EQ(COORD_Initialize(&coordinator, (base() + "/").c_str()), ZET_OK);
        for (const uint32_t item : {0x01020020u, 0x01020021u, 0x01020022u, 0x01020023u, 0x01020024u, 0x01020026u}) {
            const uint32_t word = 1;
            ASSERT_EQ(COORD_SetConfig(coordinator, item, &word, sizeof word), ZET_OK);
        }
        const std::string modules = joined(' ');
        ASSERT_EQ(COORD_SetConfig(coordinator, 0x0102002A, modules.c_str(), static_cast<uint32_t>(modules.size() + 1)),
            ZET_OK);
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

    std::string base() const { return folder.path + "/opts"; }

    std::string joined(char separator) const
    {
        std::string list;
        for (const std::string& module : codeModules)
            list += (list.empty() ? "" : std::string(1, separator)) + module;
        return list;
    }

    // The packager lays the base folder out from one folder of modules: the kit's and the
    // file-scanning test plug-ins in the code container.
    void layOut()
    {
        const std::string plugins = folder.path + "/plugins";
        std::filesystem::create_directory(plugins);
        for (const char* module :
            {"RIRAVI.DLL", "MSVCRT.DLL", "VORN80.DLL", "RARADAV.DLL", "VEVEZOZO.DLL", "HXACCESS.DLL", "HXIDENT.DLL"})
            std::filesystem::copy_file(kRigKitDir + module, plugins + "/" + module);
        for (const char* module : {"HXTPACC.DLL", "HXTPIDN.DLL"})
            std::filesystem::copy_file(kRigTestModuleDir + module, plugins + "/" + module);
        // One signature of the kit's format, so the listed set loads.
        const std::string list = "1 100 1 1 0 41\n";
        writeFile(folder.path + "/list", Bytes(list.begin(), list.end()));
        const ChildResult laid = runChild({kRigPackager, "layout", "--plugins", plugins, "--sigs", folder.path + "/list",
            "--date", "20250101", "--code", joined(','), base()});
        ASSERT_EQ(laid.status, 0) << laid.err;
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
