// Plays the coordinator for the layer tests: one loader instance holding the kit's bridge and data
// manager and the test plug-ins, and helpers to drive the layers' lifecycle with it.
#pragma once

#include "ResultCodes.h"
#include "RunChild.h"
#include "ZetsysTestSupport.h"
#include "zetcoord.h"
#include "zetsys.h"
#include "zetutil.h"

#include "../../plugins/testing/hxtplug.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zetsys_test {

inline const std::string kKitDir = HX_BINARY_DIR "/kit/";
inline const std::string kTestModuleDir = HX_BINARY_DIR "/testdata/pe/";
inline const std::string kPackager = HX_BINARY_DIR "/tools/hx_enginepack";

inline std::vector<char> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One plug-in generation: a loader instance that holds the modules of the containers the
// packager wrote, loaded the way the coordinator loads a container.
class Generation {
public:
    Generation() { EXPECT_EQ(PeloadInitialize(&m_loader), ZET_OK); }
    ~Generation()
    {
        for (auto it = m_tables.rbegin(); it != m_tables.rend(); ++it)
            UnloadAllPlugins(*it, m_loader);
        PeloadFinalize(m_loader);
    }
    Generation(const Generation&) = delete;
    Generation& operator=(const Generation&) = delete;

    // Packs the modules into one container and loads it; the bridge must come first, since the
    // others import through it.
    void loadContainer(const std::vector<std::string>& modules)
    {
        TempDir dir;
        const std::string container = dir.path + "/modules.plg";
        std::vector<std::string> argv = {kPackager, "container", container};
        argv.insert(argv.end(), modules.begin(), modules.end());
        const engine_test::ChildResult packed = engine_test::runChild(argv);
        ASSERT_EQ(packed.status, 0) << packed.err;
        COORD_DISK_STREAM* stream = nullptr;
        ASSERT_EQ(COORD_BASDISK_Open(container.c_str(), "rb", &stream), ZET_OK);
        // No types to skip and no names: every module is kept, and the coordinator instance that
        // the selection would read is never looked at, only required.
        alignas(8) static unsigned char noInstance[8];
        PLUGIN_TABLE* table = nullptr;
        EXPECT_EQ(LoadAllPlugins(reinterpret_cast<COORD_CLID*>(noInstance), m_loader, stream, &table), ZET_OK);
        COORD_BASDISK_Close(stream);
        if (table != nullptr)
            m_tables.push_back(table);
    }
    void* module(const char* name)
    {
        void* handle = nullptr;
        EXPECT_EQ(PeloadGetModuleHandle(m_loader, name, &handle), ZET_OK) << name;
        return handle;
    }
    void loadKitBase(std::vector<std::string> more = {})
    {
        more.insert(more.begin(), {kKitDir + "RIRAVI.DLL", kKitDir + "RARADAV.DLL"});
        loadContainer(more);
        m_dataManager = module("RARADAV.DLL");
    }
    void* procedure(void* module, const char* name)
    {
        void* address = nullptr;
        EXPECT_EQ(PeloadGetProcAddress(m_loader, module, name, &address), ZET_OK) << name;
        return address;
    }
    // Loads a test plug-in module from its own container and hands it its control record.
    void* loadTestPlugins(const std::string& name, HXT_CONTROL* control)
    {
        loadContainer({kTestModuleDir + name});
        void* loaded = module(name.c_str());
        auto setControl = reinterpret_cast<ZETRESULT (*)(HXT_CONTROL*)>(procedure(loaded, "HXTPLUG_SetControl"));
        if (setControl != nullptr)
            setControl(control);
        return loaded;
    }
    uint32_t dataManagerInfo(uint32_t kind)
    {
        auto getInfo = reinterpret_cast<ZETRESULT (*)(uint32_t, uint32_t*, uint32_t*)>(
            procedure(m_dataManager, "DATAMNGR_GetInfo"));
        uint32_t value = 0;
        uint32_t size = 4;
        EXPECT_EQ(getInfo(kind, &value, &size), ZET_OK);
        return value;
    }
    uint32_t dataManagerId() { return dataManagerInfo(0); }
    void* dataManager() const { return m_dataManager; }
    PELOAD_CONTEXT* loader() const { return m_loader; }

private:
    PELOAD_CONTEXT* m_loader = nullptr;
    void* m_dataManager = nullptr;
    std::vector<PLUGIN_TABLE*> m_tables;
};

// An element of a generation: a value object carrying its data-manager identifier.
struct Element {
    explicit Element(uint32_t dataManagerId, uint32_t plugin = 0)
    {
        EXPECT_EQ(ZETFWDAT_CreateObject(65536, 3000, dataManagerId, &object), ZET_OK);
        object->accessPluginId = plugin;
    }
    ~Element() { ZETFWDAT_DestroyObject(object); }
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;
    ZETFWDAT_OBJECT* object = nullptr;
};

inline HXT_CONTROL controlOf(std::initializer_list<HXT_PLUGIN> plugins)
{
    HXT_CONTROL control {};
    control.size = sizeof(control);
    int i = 0;
    for (const HXT_PLUGIN& p : plugins)
        control.plugins[i++] = p;
    return control;
}

inline HXT_PLUGIN plugin(uint32_t identifier, uint32_t workAnswer = 0, uint32_t initAnswer = 0)
{
    HXT_PLUGIN p {};
    p.identifier = identifier;
    p.workAnswer = workAnswer;
    p.initAnswer = initAnswer;
    return p;
}

} // namespace zetsys_test
