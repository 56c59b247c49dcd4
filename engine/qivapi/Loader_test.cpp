// Instance creation: the module loader's all-or-nothing rule and the checks
// that come before it.
#include "LoadedQivapi.h"

#include <algorithm>

namespace Tivor::QivapiTest {
namespace {

struct LoaderRow {
    const char* name;
    LibraryFiles files;
    ZETRESULT result;
};

class LoaderTest : public LoadedQivapiTest, public ::testing::WithParamInterface<LoaderRow> {};

TEST_P(LoaderTest, CreationAnswersWhatTheFolderHolds)
{
    load(GetParam().files);
    ZETRESULT result = 0;
    QIVAPI_CLID clid = newInstance(&result);
    EXPECT_EQ(result, GetParam().result);
    if (clid != nullptr)
        fn<decltype(&Qivapi_FreeAntiMalwareSystem)>("Qivapi_FreeAntiMalwareSystem")(clid);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, LoaderTest,
    ::testing::Values(LoaderRow{"Complete", {}, ZET_OK},
                      LoaderRow{"NoAnalysisSystem", {{"libZetas.so"}, false}, ZET_E_MODULE_NOT_FOUND},
                      LoaderRow{"NoXmlModule", {{"libZetxml.so"}, false}, ZET_E_MODULE_NOT_FOUND},
                      LoaderRow{"NoArchiveModule", {{"libZetfcmp.so"}, false}, ZET_E_MODULE_NOT_FOUND},
                      LoaderRow{"IncompleteSampleChannel", {{}, true}, ZET_E_MODULE_INCOMPLETE}),
    [](const ::testing::TestParamInfo<LoaderRow>& row) { return std::string(row.param.name); });

TEST_F(LoadedQivapiTest, TwoCreationsLoadTheModulesOnce)
{
    load();
    QIVAPI_CLID first = newInstance();
    QIVAPI_CLID second = newInstance();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const std::string text = calls();
    std::size_t loads = 0;
    for (std::size_t at = text.find("LOAD\n"); at != std::string::npos; at = text.find("LOAD\n", at + 1))
        ++loads;
    EXPECT_EQ(loads, 1u) << text;
    auto freeInstance = fn<decltype(&Qivapi_FreeAntiMalwareSystem)>("Qivapi_FreeAntiMalwareSystem");
    EXPECT_EQ(freeInstance(first), ZET_OK);
    EXPECT_EQ(freeInstance(second), ZET_OK);
}

TEST_F(LoadedQivapiTest, CreationSetsTheAnalysisSystemUpInOrder)
{
    load();
    QIVAPI_CLID clid = newInstance();
    ASSERT_NE(clid, nullptr);
    const std::string text = calls();
    const std::vector<std::string> expected = {
        "AS_InitializeAnalysisSystem " + dir + "/opts/ 0",
        "AS_SetConfigString 268435457 " + std::string(kTestMachineId),
        "AS_SetConfigString 268435467",
        "AS_SetConfigString 268435458",
        "AS_SetConfigString 268435459 1.0.0.0000",
        "VFS_InitializeVirtualFileSystem",
        "FSS_InitializeFileScanningSubsystem",
        "AVS_InitializeAntiviralSubsystem",
        "AVS_SetConfigInt 1013 1",
        // The default options: 8 = 0 (file scanning 18, antiviral 1008) ... 3 = 2 (antiviral 9 = 1).
        "FSS_SetConfigInt 18 0",
        "AVS_SetConfigInt 1008 0",
        "FSS_SetConfigInt 19 20",
        "FSS_SetConfigInt 7 150000",
        "AVS_SetConfigInt 9 1",
    };
    std::size_t at = 0;
    for (const auto& line : expected) {
        const std::size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << text;
        at = found + line.size();
    }
    fn<decltype(&Qivapi_FreeAntiMalwareSystem)>("Qivapi_FreeAntiMalwareSystem")(clid);
}

struct CreationRow {
    const char* name;
    std::string ini;
    std::uint32_t flags;
    bool folderExists;
    ZETRESULT result;
};

class CreationTest : public LoadedQivapiTest, public ::testing::WithParamInterface<CreationRow> {};

TEST_P(CreationTest, Refusals)
{
    const CreationRow& row = GetParam();
    writeFile(iniPath, row.ini);
    load();
    const std::string folder = row.folderExists ? dir : dir + "/missing";
    QIVAPI_CLID clid = reinterpret_cast<QIVAPI_CLID>(1);
    EXPECT_EQ(fn<decltype(&Qivapi_InitializeAntiMalwareSystem)>("Qivapi_InitializeAntiMalwareSystem")(folder.c_str(),
                                                                                                       row.flags, &clid),
              row.result);
    if (row.result != ZET_OK) {
        EXPECT_EQ(clid, nullptr);
    } else {
        fn<decltype(&Qivapi_FreeAntiMalwareSystem)>("Qivapi_FreeAntiMalwareSystem")(clid);
    }
    if (row.result != ZET_OK && row.result != ZET_E_FAIL) {
        EXPECT_EQ(calls().find("AS_InitializeAnalysisSystem"), std::string::npos);
    }
}

const std::string kIdLine = std::string("muid=") + kTestMachineId + "\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, CreationTest,
    ::testing::Values(CreationRow{"FlagsWithoutBit0", kIdLine, 0, true, ZET_E_UNKNOWN_FUNCTIONALITY},
                      CreationRow{"Placeholder", "muid_calculate=0\nmuid=XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX\n", 1,
                                  true, ZET_E_NO_MACHINE_ID},
                      CreationRow{"MissingFolder", kIdLine, 1, false, ZET_E_INVALID_HANDLE},
                      CreationRow{"CloudAddressWithoutCommunicationLibrary", kIdLine + "ras_url=https://r.example/x\n",
                                  1, true, ZET_E_FAIL},
                      CreationRow{"SampleAddressWithoutCommunicationLibrary", kIdLine + "srf_url=https://s.example/x\n",
                                  1, true, ZET_E_FAIL}),
    [](const ::testing::TestParamInfo<CreationRow>& row) { return std::string(row.param.name); });

TEST_F(LoadedQivapiTest, NameCacheAnswersKnownIdsAndFailsUnknownOnes)
{
    load();
    QIVAPI_CLID clid = newInstance();
    ASSERT_NE(clid, nullptr);
    auto get = fn<decltype(&Qivapi_GetConfigClid)>("Qivapi_GetConfigClid");
    QIVAPI_IEXM entries[2] = {};
    entries[1].DetectionId = 77;
    QIVAPI_CLID_INFO_IEXM query{1, entries};
    EXPECT_EQ(get(clid, QIVAPI_CLID_INFO_IEXM_KIND, &query), ZET_OK);
    EXPECT_STREQ(entries[0].MalwareName, "Suspicious File");
    query.NumIEXM = 2;
    EXPECT_EQ(get(clid, QIVAPI_CLID_INFO_IEXM_KIND, &query), ZET_E_FAIL);
    EXPECT_STREQ(entries[1].MalwareName, "");
    EXPECT_EQ(get(clid, 1, &query), ZET_E_ACCESS_DENIED);
    fn<decltype(&Qivapi_FreeAntiMalwareSystem)>("Qivapi_FreeAntiMalwareSystem")(clid);
}

} // namespace
} // namespace Tivor::QivapiTest
