/*
 * Gives each test its own folder tree, a privately loaded engine library and builders for the
 * records its calls take. SetUp writes the ini file and sets the environment, load then assembles
 * and opens the library, and instances and items are made through functions looked up by name in
 * that handle. Instances must be freed while the library is still loaded, since TearDown closes it
 * and deletes the tree.
 */
#include "LoadedQivapi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

namespace Tivor::QivapiTest {

void LoadedQivapiTest::SetUp()
{
    dir = makeTempFolder("hx-qivapi");
    ASSERT_FALSE(dir.empty());
    libDir = dir + "/lib";
    dataDir = dir + "/data";
    ASSERT_EQ(::mkdir(dataDir.c_str(), 0700), 0);
    iniPath = dataDir + "/qivapi.ini";
    callsPath = dir + "/calls";
    writeFile(iniPath, std::string("[QIVAPI]\n\tmuid=") + kTestMachineId + "\n");
    ::setenv("APP_DATAPATH", dataDir.c_str(), 1);
    ::setenv("HX_ZETAS_RECORD", callsPath.c_str(), 1);
}

void LoadedQivapiTest::TearDown()
{
    unload();
    removeTree(dir);
}

void LoadedQivapiTest::load(const LibraryFiles& files)
{
    ASSERT_TRUE(assembleEngineFolder(libDir, files));
    // RTLD_NOW makes an unresolved function fail here instead of at a later call.
    m_library = ::dlopen((libDir + "/libqivapi.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m_library, nullptr) << ::dlerror();
}

void LoadedQivapiTest::unload()
{
    if (m_library != nullptr)
        ::dlclose(m_library);
    // Cleared so that TearDown does not close the handle again after a test has called unload
    // itself.
    m_library = nullptr;
}

QIVAPI_CLID LoadedQivapiTest::newInstance(ZETRESULT* result)
{
    QIVAPI_CLID clid = nullptr;
    const ZETRESULT r = fn<decltype(&Qivapi_InitializeAntiMalwareSystem)>("Qivapi_InitializeAntiMalwareSystem")(
        dir.c_str(), QIVAPI_ANTIMALWARE_FUNCTIONALITY, &clid);
    if (result != nullptr)
        *result = r;
    return r == ZET_OK ? clid : nullptr;
}

INFO_ITEM fileItem(const std::string& path)
{
    INFO_ITEM info{};
    info.Type = QIVAPI_ITEM_FILE;
    info.ItemData.InfoFile.cbSize = sizeof(INFO_FILE);
    // The zeroed record keeps its last byte, so an overlong path is cut but stays terminated.
    std::strncpy(info.ItemData.InfoFile.Path, path.c_str(), sizeof info.ItemData.InfoFile.Path - 1);
    std::strcpy(info.ItemData.InfoFile.Mode, "rb");
    return info;
}

QIVAPI_CLID LoadedQivapiTest::loadCloudInstance()
{
    LibraryFiles files;
    files.communication = true;
    load(files);
    // A failed assertion in load returns only from load, so the handle is checked again here.
    return m_library != nullptr ? newInstance() : nullptr;
}

void LoadedQivapiTest::freeInstance(QIVAPI_CLID clid)
{
    if (clid != nullptr)
        fn<decltype(&Qivapi_FreeAntiMalwareSystem)>("Qivapi_FreeAntiMalwareSystem")(clid);
}

QIVAPI_ITEM LoadedQivapiTest::openFile(QIVAPI_CLID clid, const std::string& path, ZETRESULT* result)
{
    INFO_ITEM info = fileItem(path);
    QIVAPI_ITEM item = nullptr;
    const ZETRESULT r = fn<decltype(&Qivapi_OpenItem)>("Qivapi_OpenItem")(clid, &info, &item);
    if (result != nullptr)
        *result = r;
    return item;
}

void clearProxyEnvironment()
{
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        ::unsetenv(name);
}

std::vector<std::uint8_t> netRecord(std::uint32_t proxyUsed, const std::string& address, std::uint16_t port,
                                    const std::string& user, const std::string& password)
{
    // Fields are packed: the 200-byte address at 8 ends at the port, 208, and the flag at 210 is
    // unaligned, hence memcpy. Texts stop at 199 bytes so a zero terminator remains; the password
    // field, 414 + 200, ends at 614.
    std::vector<std::uint8_t> record(614);
    const std::uint32_t size = 614;
    std::memcpy(record.data(), &size, 4);
    std::memcpy(record.data() + 4, &proxyUsed, 4);
    std::memcpy(record.data() + 8, address.data(), std::min<std::size_t>(address.size(), 199));
    std::memcpy(record.data() + 208, &port, 2);
    const std::uint32_t isProtected = user.empty() ? 0 : 1;
    std::memcpy(record.data() + 210, &isProtected, 4);
    std::memcpy(record.data() + 214, user.data(), std::min<std::size_t>(user.size(), 199));
    std::memcpy(record.data() + 414, password.data(), std::min<std::size_t>(password.size(), 199));
    return record;
}

} // namespace Tivor::QivapiTest
