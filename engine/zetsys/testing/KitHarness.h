// A whole kit generation for the access and analysis rows: the bridge, the data manager, the
// access and analysis modules in one loader instance, a cross-system file layer instance, and
// one client's access and analysis layers introduced to each other as the coordinator does.
#pragma once

#include "LayerHarness.h"
#include "MemoryElementRecord.h"

#include <dlfcn.h>

#include <string>
#include <vector>

namespace zetsys_test {

// The folder the engine libraries lie in: libZetsys's own.
inline std::string engineLibraryFolder()
{
    Dl_info info {};
    dladdr(reinterpret_cast<void*>(&ZETFWDAT_CreateObject), &info);
    std::string path = info.dli_fname != nullptr ? info.dli_fname : "";
    return path.substr(0, path.rfind('/'));
}

class KitClient {
public:
    KitClient() : KitClient({kKitDir + "HXACCESS.DLL", kKitDir + "HXSCAN.DLL"}) {}
    // The code modules of the generation, by path.
    explicit KitClient(const std::vector<std::string>& modules)
    {
        m_generation.loadKitBase(modules);
        startCrossSystemLayer();
        EXPECT_EQ(createObject(1000, &m_sysConfig), ZET_OK);
        EXPECT_EQ(ACCESS_Initialize(&access), ZET_OK);
        EXPECT_EQ(ANALYZER_Initialize(&analyzer), ZET_OK);
        for (SYS_CLID* layer : {access, analyzer}) {
            introduce(layer, SYS_ITEM_ACCESS, access);
            introduce(layer, SYS_ITEM_ANALYZER, analyzer);
            introduce(layer, SYS_ITEM_XS, m_xs);
        }
        EXPECT_EQ(ACCESS_Update(access, SYS_KIND_GENERATION, m_generation.loader(), 4, 0), ZET_OK);
        EXPECT_EQ(ANALYZER_Update(analyzer, SYS_KIND_GENERATION, m_generation.loader(), 4, 0), ZET_OK);
        EXPECT_EQ(ACCESS_SetConfig(access, SYS_ITEM_SYSCONFIG, word(m_sysConfig), 4), ZET_OK);
        EXPECT_EQ(ANALYZER_SetConfig(analyzer, SYS_ITEM_SYSCONFIG, word(m_sysConfig), 4), ZET_OK);
    }
    ~KitClient()
    {
        EXPECT_EQ(ANALYZER_FreeFunctionality(analyzer, SYS_KIND_GENERATION, m_generation.loader(), 4, 0), ZET_OK);
        EXPECT_EQ(ACCESS_FreeFunctionality(access, SYS_KIND_GENERATION, m_generation.loader(), 4, 0), ZET_OK);
        EXPECT_EQ(ANALYZER_Finalize(analyzer), ZET_OK);
        EXPECT_EQ(ACCESS_Finalize(access), ZET_OK);
        destroyObject(m_sysConfig);
        if (m_xsFinalize != nullptr)
            m_xsFinalize(m_xs);
    }
    KitClient(const KitClient&) = delete;
    KitClient& operator=(const KitClient&) = delete;

    static uint32_t word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

    ZETRESULT createObject(uint32_t type, ZETFWDAT_OBJECT** object)
    {
        auto create = reinterpret_cast<ZETRESULT (*)(uint32_t, ZETFWDAT_OBJECT**)>(
            m_generation.procedure(m_generation.dataManager(), "DATAMNGR_CreateObject"));
        return create(type, object);
    }
    void destroyObject(ZETFWDAT_OBJECT* object)
    {
        auto destroy = reinterpret_cast<ZETRESULT (*)(ZETFWDAT_OBJECT*)>(
            m_generation.procedure(m_generation.dataManager(), "DATAMNGR_DestroyObjectRecursively"));
        if (object != nullptr)
            destroy(object);
    }
    uint32_t liveObjects() { return m_generation.dataManagerInfo(1); }
    Generation& generation() { return m_generation; }
    // The generation's system configuration, where the engine publishes its services.
    ZETFWDAT_OBJECT* sysConfig() const { return m_sysConfig; }
    void* crossSystemLayer() const { return m_xs; }

    SYS_CLID* access = nullptr;
    SYS_CLID* analyzer = nullptr;

private:
    // libZetxs came in with the access module (the test does not link it); its instance is made
    // through the library the loader opened.
    void startCrossSystemLayer()
    {
        void* library = dlopen((engineLibraryFolder() + "/libZetxs.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(library, nullptr) << "the access module's imports did not open libZetxs";
        auto initialize = reinterpret_cast<ZETRESULT (*)(void**, uint32_t)>(dlsym(library, "XSInitialize"));
        m_xsFinalize = reinterpret_cast<ZETRESULT (*)(void*)>(dlsym(library, "XSFinalize"));
        dlclose(library);
        ASSERT_NE(initialize, nullptr);
        ASSERT_EQ(initialize(&m_xs, 0), ZET_OK);
    }
    void introduce(SYS_CLID* layer, uint32_t item, const void* handle)
    {
        const ZETRESULT r = layer == access ? ACCESS_SetConfig(layer, item, word(handle), 4)
                                            : ANALYZER_SetConfig(layer, item, word(handle), 4);
        EXPECT_EQ(r, ZET_OK);
    }

    Generation m_generation;
    void* m_xs = nullptr;
    ZETRESULT (*m_xsFinalize)(void*) = nullptr;
    ZETFWDAT_OBJECT* m_sysConfig = nullptr;
};

// The open parameters the virtual files build, and the memory-buffer record.
struct OpenParameters {
    uint32_t zero = 0;
    uint32_t size = 20;
    uint32_t one = 1;
    uint32_t mode = 1;
    const void* record = nullptr;
};

using engine_test::BufferRecord;

struct FindParameters {
    uint32_t fromParent = 0;
    uint32_t size = 28;
    const char* path = nullptr;
    uint32_t one = 1;
    uint32_t single = 1;
    uint32_t kind = 2000;
    uint32_t zero = 0;
};

// One element the access layer opened, with its find record and found element, closed in order.
struct OpenedElement {
    OpenedElement(SYS_CLID* accessLayer, uint32_t plugin, const void* find, const void* open)
        : access(accessLayer)
    {
        result = ACCESS_FindFirst(access, plugin, nullptr, const_cast<void*>(find), &record, &found);
        if (result == ZET_OK)
            result = ACCESS_Open(access, plugin, found, const_cast<void*>(open), &element);
    }
    ~OpenedElement()
    {
        if (element != nullptr) {
            EXPECT_EQ(ACCESS_Close(access, element), ZET_OK);
        }
        if (found != nullptr) {
            EXPECT_EQ(ACCESS_ReleaseAccessElement(access, found), ZET_OK);
        }
        if (record != nullptr)
            ACCESS_FindClose(access, record);
    }
    OpenedElement(const OpenedElement&) = delete;
    OpenedElement& operator=(const OpenedElement&) = delete;

    SYS_CLID* access;
    ACCESS_FIND_RECORD* record = nullptr;
    ZETFWDAT_OBJECT* found = nullptr;
    ZETFWDAT_OBJECT* element = nullptr;
    ZETRESULT result = ZET_OK;
};

} // namespace zetsys_test
