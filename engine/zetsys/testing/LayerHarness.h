// Plays the coordinator for the layer tests: one loader instance holding the kit's bridge and data
// manager and the test plug-ins, and helpers to drive the layers' lifecycle with it.
#pragma once

#include "ResultCodes.h"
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

inline std::vector<char> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Generation {
public:
    Generation() { EXPECT_EQ(PeloadInitialize(&m_loader), ZET_OK); }
    ~Generation()
    {
        for (auto it = m_modules.rbegin(); it != m_modules.rend(); ++it)
            PeloadFreeLibrary(m_loader, *it);
        PeloadFinalize(m_loader);
    }
    Generation(const Generation&) = delete;
    Generation& operator=(const Generation&) = delete;

    // Loads a module image; the bridge must come first, since the others import through it.
    void* load(const std::string& path)
    {
        const std::vector<char> bytes = readFile(path);
        EXPECT_FALSE(bytes.empty()) << path;
        const PELOAD_IMAGE image {bytes.data(), static_cast<uint32_t>(bytes.size())};
        void* module = nullptr;
        EXPECT_EQ(PeloadLoadLibraryEx(m_loader, nullptr, &image, 0, &module), ZET_OK) << path;
        if (module != nullptr)
            m_modules.push_back(module);
        return module;
    }
    void loadKitBase()
    {
        load(kKitDir + "RIRAVI.DLL");
        m_dataManager = load(kKitDir + "RARADAV.DLL");
    }
    void* procedure(void* module, const char* name)
    {
        void* address = nullptr;
        EXPECT_EQ(PeloadGetProcAddress(m_loader, module, name, &address), ZET_OK) << name;
        return address;
    }
    // Loads a test plug-in module and hands it its control record.
    void* loadTestPlugins(const std::string& name, HXT_CONTROL* control)
    {
        void* module = load(kTestModuleDir + name);
        auto setControl = reinterpret_cast<ZETRESULT (*)(HXT_CONTROL*)>(procedure(module, "HXTPLUG_SetControl"));
        if (setControl != nullptr)
            setControl(control);
        return module;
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
    std::vector<void*> m_modules;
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
