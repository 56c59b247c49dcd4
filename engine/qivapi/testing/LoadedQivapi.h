// A test fixture that loads a private copy of libqivapi.so (see LibraryFolder.h)
// with a data folder holding "qivapi.ini", and reaches its functions by name.
#pragma once

#include "LibraryFolder.h"
#include "qivapi.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tivor::QivapiTest {

class LoadedQivapiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the library; "qivapi.ini" must be written first.
    void load(const LibraryFiles& files = {});
    void unload();

    template <typename F>
    F fn(const char* name)
    {
        void* symbol = m_library != nullptr ? ::dlsym(m_library, name) : nullptr;
        EXPECT_NE(symbol, nullptr) << name;
        return reinterpret_cast<F>(symbol);
    }

    // A new instance on dir (which exists); null when creation failed.
    QIVAPI_CLID newInstance(ZETRESULT* result = nullptr);
    // Loads the library beside the communication library and crypto module and creates one
    // instance on dir; null when creation failed.
    QIVAPI_CLID loadCloudInstance();
    // Frees an instance that a test made; a null one is none.
    void freeInstance(QIVAPI_CLID clid);
    QIVAPI_ITEM openFile(QIVAPI_CLID clid, const std::string& path, ZETRESULT* result = nullptr);
    std::string calls() const { return slurp(callsPath); }

    std::string dir;      // temporary root
    std::string libDir;   // the engine library folder
    std::string dataDir;  // APP_DATAPATH
    std::string iniPath;
    std::string callsPath;  // the analysis-system double's record of calls

private:
    void* m_library = nullptr;
};

// The same with one instance created on the default "qivapi.ini".
class InstanceQivapiTest : public LoadedQivapiTest {
protected:
    void SetUp() override
    {
        LoadedQivapiTest::SetUp();
        load();
        clid = newInstance();
        ASSERT_NE(clid, nullptr);
    }
    void TearDown() override
    {
        if (clid != nullptr)
            fn<decltype(&Qivapi_FreeAntiMalwareSystem)>("Qivapi_FreeAntiMalwareSystem")(clid);
        LoadedQivapiTest::TearDown();
    }

    QIVAPI_CLID clid = nullptr;
};

// The open record of a disk file read with "rb".
INFO_ITEM fileItem(const std::string& path);

// libcurl would follow these proxy variables when a request names no proxy.
void clearProxyEnvironment();

// A 614-byte network record; a non-empty user makes the proxy protected.
std::vector<std::uint8_t> netRecord(std::uint32_t proxyUsed, const std::string& address, std::uint16_t port,
                                    const std::string& user = "", const std::string& password = "");

inline constexpr char kTestMachineId[] = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";

} // namespace Tivor::QivapiTest
