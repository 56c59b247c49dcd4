// The cloud set-up of instances over the real communication library and sample channel:
// the shared managers live from the first instance that configures them to the last one
// freed, which the network reconfiguration shows (it needs the cloud-query manager).
#include "LoadedQivapi.h"

#include <cstring>

#include <sys/stat.h>
#include <sstream>
#include <vector>

namespace Tivor::QivapiTest {
namespace {

class CommunicationsTest : public LoadedQivapiTest {
protected:
    void loadWithCloud(const std::string& lines)
    {
        writeFile(iniPath, std::string("[QIVAPI]\n\tmuid=") + kTestMachineId + "\n" + lines);
        LibraryFiles files;
        files.communication = true;
        load(files);
    }
    ZETRESULT setNetwork(std::uint32_t proxyUsed, const char* user = "", const char* password = "")
    {
        std::vector<std::uint8_t> record = netRecord(proxyUsed, "127.0.0.1", 3128, user, password);
        std::uint32_t given = static_cast<std::uint32_t>(record.size());
        return fn<decltype(&Qivapi_SetConfigSystem)>("Qivapi_SetConfigSystem")(3, record.data(), &given);
    }
    void freeInstance(QIVAPI_CLID clid)
    {
        fn<decltype(&Qivapi_FreeAntiMalwareSystem)>("Qivapi_FreeAntiMalwareSystem")(clid);
    }
};

constexpr char kBoth[] = "ras_url=http://127.0.0.1:9/zeve/files\nsrf_url=http://127.0.0.1:9/ruzo\n";

TEST_F(CommunicationsTest, SharedManagersLiveUntilTheLastInstanceIsFreed)
{
    loadWithCloud(kBoth);
    EXPECT_EQ(setNetwork(0), ZET_E_FAIL);
    QIVAPI_CLID first = newInstance();
    ASSERT_NE(first, nullptr);
    QIVAPI_CLID second = newInstance();
    ASSERT_NE(second, nullptr);
    QIVAPI_CLID third = newInstance();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(setNetwork(1), ZET_OK);

    freeInstance(first);
    EXPECT_EQ(setNetwork(0), ZET_OK);
    freeInstance(third);
    EXPECT_EQ(setNetwork(1), ZET_OK);
    freeInstance(second);
    EXPECT_EQ(setNetwork(0), ZET_E_FAIL);

    // A later instance makes the managers again.
    QIVAPI_CLID again = newInstance();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(setNetwork(0), ZET_OK);
    freeInstance(again);
}

TEST_F(CommunicationsTest, TheAnalysisSystemGetsTheCloudQueryItemsInOrder)
{
    loadWithCloud("ras_url=http://127.0.0.1:9/zeve/files\n");
    QIVAPI_CLID clid = newInstance();
    ASSERT_NE(clid, nullptr);
    const std::string log = calls();
    // The items of the scan cache (0x2000xxxx) and of the cloud-query subsystem
    // (0x3000xxxx), with their values; the manager handle's bytes vary.
    std::vector<std::string> items;
    std::istringstream lines(log);
    for (std::string entry; std::getline(lines, entry);) {
        std::istringstream words(entry);
        std::string call;
        std::string item;
        words >> call >> item;
        if ((call != "AS_SetConfigString" && call != "AS_SetConfigInt") || item.size() != 9
            || (item.rfind("5368709", 0) != 0 && item.rfind("80530", 0) != 0))
            continue;
        std::string value;
        std::getline(words, value);
        items.push_back(item == "805306374" ? item : item + value);
    }
    const std::vector<std::string> expected = {
        "536870916 ./", "536870913 1", "805306373 libqivcomm.so", "805306374", "805306375 1",
        "805306370 5000", "805306371 0", "805306369 1"};
    EXPECT_EQ(items, expected) << log;
    freeInstance(clid);
}

// The proxy's credentials never reach the debug log: its lines show the proxy from "@".
TEST_F(CommunicationsTest, ProxyLinesOfTheDebugLogShowNoCredentials)
{
    loadWithCloud(kBoth);
    const std::string logDir = dir + "/qd";
    ASSERT_EQ(::mkdir(logDir.c_str(), 0700), 0);
    auto setDebug = fn<decltype(&Qivapi_SetConfigDebug)>("Qivapi_SetConfigDebug");
    ASSERT_EQ(setDebug(QIVAPI_DEBUG_LOGFILE_PATH, const_cast<char*>(logDir.c_str())), ZET_OK);
    ASSERT_EQ(setDebug(QIVAPI_DEBUG_LEVEL, reinterpret_cast<void*>(1)), ZET_OK);
    QIVAPI_CLID clid = newInstance();
    ASSERT_NE(clid, nullptr);
    EXPECT_EQ(setNetwork(1, "u", "p:w"), ZET_OK);
    freeInstance(clid);
    const std::string log = slurp(logDir + "/qivapi.log");
    EXPECT_NE(log.find("FC=00012 PR=@127.0.0.1:3128"), std::string::npos) << log;
    EXPECT_EQ(log.find("p:w"), std::string::npos) << log;
    EXPECT_EQ(log.find("u:p"), std::string::npos) << log;
}

TEST_F(CommunicationsTest, WithoutTheLibraryTheInstanceCannotBeCreated)
{
    writeFile(iniPath, std::string("[QIVAPI]\n\tmuid=") + kTestMachineId + "\n" + kBoth);
    load();
    ZETRESULT result = ZET_OK;
    EXPECT_EQ(newInstance(&result), nullptr);
    EXPECT_EQ(result, ZET_E_FAIL);
}

} // namespace
} // namespace Tivor::QivapiTest
