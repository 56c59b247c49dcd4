// "qivapi.ini": the reader as a table of lines, and the machine identifier's
// write-back.
#include "LoadedQivapi.h"
#include "src/Internal.h"

#include <sys/stat.h>

namespace Tivor::QivapiTest {
namespace {

// Runs the configuration reader and the identifier's write-back against small ini files. Each
// row's text is written before the library is loaded, and the resulting record or the file itself
// is then compared. The write-back rows go through the system configuration call and also check
// that the file's mode survives. The remaining tests cover the size rules of that call and of its
// reading counterpart, and the placeholder identifier that is replaced during loading.
struct LineRow {
    const char* name;
    std::string lines;
    // Checked on the record after loading.
    bool (*check)(const QIVAPI_CONFIG&);
};

class ConfigLineTest : public LoadedQivapiTest, public ::testing::WithParamInterface<LineRow> {};

TEST_P(ConfigLineTest, RecordHoldsTheLine)
{
    // The file has to exist before the load, since nothing after it asks the library to read the
    // file again.
    writeFile(iniPath, GetParam().lines);
    load();
    const QIVAPI_CONFIG* config = fn<QIVAPI_CONFIG* (*)()>("CONFIG_Get")();
    EXPECT_TRUE(GetParam().check(*config));
}

// A row that expects a line to be ignored checks for the default: product 3403, version 1, client
// id "0" or an empty address. One product_id line fills both product fields.
INSTANTIATE_TEST_SUITE_P(
    Lines, ConfigLineTest,
    ::testing::Values(
        LineRow{"LeadingTab", "\tproduct_id=1234\n",
                [](const QIVAPI_CONFIG& c) { return c.productId == 1234 && c.clientProductId == 1234; }},
        LineRow{"NoLeadingSpace", "product_id=1234\n",
                [](const QIVAPI_CONFIG& c) { return c.productId == 1234 && c.clientProductId == 1234; }},
        LineRow{"CommentIgnored", "#product_id=1234\n", [](const QIVAPI_CONFIG& c) { return c.productId == 3403; }},
        LineRow{"EmptyValueKeepsDefault", "ras_url=\n",
                [](const QIVAPI_CONFIG& c) { return c.cloudQueryUrl[0] == '\0' && c.cloudQueryEnabled == 0; }},
        LineRow{"BadNumberIgnored", "version_id=abc\n", [](const QIVAPI_CONFIG& c) { return c.versionId == 1; }},
        LineRow{"OverlongValueIgnored", "license_id=" + std::string(22, 'L') + "\nproduct_version=1.2\n",
                [](const QIVAPI_CONFIG& c) {
                    // The 22-character value is dropped whole, not cut, and the line after it is
                    // still read.
                    return std::string(c.clientId) == "0" && std::string(c.productVersion) == "1.2";
                }},
        LineRow{"VazUrlIsTheSampleAddress", "vaz_url=https://s.example/ruzo\n",
                [](const QIVAPI_CONFIG& c) {
                    // One address line sets three fields: the upload address, the information
                    // address made by appending "/info", and the enabled flag.
                    return std::string(c.sampleUploadUrl) == "https://s.example/ruzo"
                        && std::string(c.sampleInfoUrl) == "https://s.example/ruzo/info" && c.sampleUploadEnabled == 1;
                }},
        LineRow{"ValueIsFirstWord", "  catalog_url=http://c.example/x trailing\n",
                [](const QIVAPI_CONFIG& c) { return std::string(c.catalogUrl) == "http://c.example/x"; }},
        LineRow{"NoCloudByDefault", "muid=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n",
                [](const QIVAPI_CONFIG& c) {
                    // An identifier alone switches no cloud part on; the three flags stay 0 while
                    // no address is given.
                    return c.cloudQueryEnabled == 0 && c.sampleUploadEnabled == 0 && c.iexmEnabled == 0
                        && std::string(c.muid) == "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
                }}),
    [](const ::testing::TestParamInfo<LineRow>& row) { return std::string(row.param.name); });

struct WriteRow {
    const char* name;
    std::string before;
    std::string after;
};

class WriteBackTest : public LoadedQivapiTest, public ::testing::WithParamInterface<WriteRow> {};

TEST_P(WriteBackTest, OnlyTheIdentifierChanges)
{
    // Mode 0640 differs from an owner-only file, so a rewrite that created a new file with such a
    // mode would show below.
    writeFile(iniPath, GetParam().before, 0640);
    load();
    // The size counts the 36 characters without the terminating null, though the array holds 37.
    std::uint32_t size = 36;
    char id[] = "ABCDEF01-2345-6789-ABCD-EF0123456789";
    EXPECT_EQ(fn<decltype(&Qivapi_SetConfigSystem)>("Qivapi_SetConfigSystem")(QIVAPI_SYSTEM_MACHINE_ID, id, &size),
              ZET_OK);
    EXPECT_EQ(slurp(iniPath), GetParam().after);
    struct stat st{};
    ASSERT_EQ(::stat(iniPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, WriteBackTest,
    ::testing::Values(
        WriteRow{"ThirtySixCharacters", "[Q]\n\tmuid=XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX\r\nnext=1\n",
                 "[Q]\n\tmuid=ABCDEF01-2345-6789-ABCD-EF0123456789\r\nnext=1\n"},
        WriteRow{"ShorterValueKeepsNextLine", "#muid=old\nmuid=abc\nproduct_id=7\n",
                 "#muid=old\nmuid=ABCDEF01-2345-6789-ABCD-EF0123456789\nproduct_id=7\n"},
        WriteRow{"NoMuidLine", "product_id=7\n", "product_id=7\n"}),
    [](const ::testing::TestParamInfo<WriteRow>& row) { return std::string(row.param.name); });

TEST_F(LoadedQivapiTest, WrongIdentifierSizeIsRefusedWithTheNeededSize)
{
    load();
    // The size is read and written: 35 goes in, and the refusal puts the needed 36 in its place.
    std::uint32_t size = 35;
    char id[40] = {};
    EXPECT_EQ(fn<decltype(&Qivapi_SetConfigSystem)>("Qivapi_SetConfigSystem")(QIVAPI_SYSTEM_MACHINE_ID, id, &size),
              QIVAPI_E_WRONG_SIZE);
    EXPECT_EQ(size, 36u);
}

TEST_F(LoadedQivapiTest, VersionRecordWithWrongSizeFieldFails)
{
    load();
    QIVAPI_VERSIONS versions{};
    // Two sizes are checked. The argument is right in both calls, so the first failure comes from
    // the record's own field alone.
    versions.cbSize = 35;
    std::uint32_t size = sizeof versions;
    auto get = fn<decltype(&Qivapi_GetConfigSystem)>("Qivapi_GetConfigSystem");
    EXPECT_EQ(get(QIVAPI_SYSTEM_INFO_VERSIONS, &versions, &size), ZET_E_FAIL);
    versions.cbSize = 36;
    EXPECT_EQ(get(QIVAPI_SYSTEM_INFO_VERSIONS, &versions, &size), ZET_OK);
    EXPECT_STREQ(versions.EngineVersion, "04.06.04.0064");
    EXPECT_STREQ(versions.InterfaceVersion, "01.06.00.0000");
}

TEST_F(LoadedQivapiTest, PlaceholderIsComputedAndWrittenBack)
{
    writeFile(iniPath, "muid_calculate=1\nmuid=XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX\n");
    load();
    const std::string muid = fn<QIVAPI_CONFIG* (*)()>("CONFIG_Get")()->muid;
    EXPECT_NE(muid, "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX");
    // The file must hold the same identifier as the record in memory, with the other line
    // unchanged.
    EXPECT_EQ(slurp(iniPath), "muid_calculate=1\nmuid=" + muid + "\n");
}

} // namespace
} // namespace Tivor::QivapiTest
