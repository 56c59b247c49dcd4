// The cloud address on its way into the engine library's settings file, read back as the
// engine's line matcher reads it: only a clean URL becomes its one "ras_url" line.
#include "Tivor/QIVAPI/EngineCloudAddress.h"

#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace Tivor::QIVAPI {
namespace {

using hx::test::readFile;
using hx::test::TempDir;
using hx::test::writeFile;

TEST(EngineCloudAddress, OnlyHttpsOrALoopbackHttpUrlInOneCleanWordIsAccepted)
{
    struct Row {
        const char* url;
        bool accepted;
    };
    const Row rows[] = {
        {"https://cloud.example/zeve/files", true},
        {"https://cloud.example:8443/zeve/files?x=1", true},
        {"http://127.0.0.1:4711/zeve/files", true},
        {"http://[::1]:4711/zeve/files", true},
        {"http://cloud.example/zeve/files", false},
        {"http://10.0.0.1/zeve/files", false},
        {"ftp://cloud.example/zeve/files", false},
        {"https:///zeve/files", false},
        {"/zeve/files", false},
        {"https://cloud.example/zeve/files\n\tmuid=00000000-0000-0000-0000-000000000000", false},
        {"https://cloud.example/zeve/files\r", false},
        {"https://cloud.example/zeve files", false},
        {"https://cloud.example/zeve\tfiles", false},
        {"https://user:secret@cloud.example/zeve/files", false},
        {"https://cloud.example/zeve/files#part", false},
        {"https://cloud.example/\xc3\xa9", false},
        {"", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(EngineCloudAddress::acceptable(row.url), row.accepted) << row.url;
    EXPECT_TRUE(EngineCloudAddress::acceptable("https://c.example/" + std::string(EngineCloudAddress::MaxLength - 18, 'a')));
    EXPECT_FALSE(EngineCloudAddress::acceptable("https://c.example/" + std::string(EngineCloudAddress::MaxLength - 17, 'a')));
}

TEST(EngineCloudAddress, TheAddressLineReplacesEveryEarlierOneAndTheOtherLinesStay)
{
    struct Row {
        const char* name;
        std::string settings;
        std::string url;
        std::string expected;
    };
    const std::string head = "# settings\n[QIVAPI]\n\tmuid_calculate=1\n\tmuid=XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX\n";
    const Row rows[] = {
        {"added", head, "https://c.example/zeve/files", head + "\tras_url=https://c.example/zeve/files\n"},
        {"replaced wherever it stood",
         "\tras_url=https://old.example/a\n" + head + "   ras_url=https://older.example/b\n",
         "https://c.example/zeve/files", head + "\tras_url=https://c.example/zeve/files\n"},
        {"taken out", head + "ras_url=https://old.example/a\n", "", head},
        {"a comment naming it stays", head + "#\tras_url=https://old.example/a\n", "",
         head + "#\tras_url=https://old.example/a\n"},
        {"a last line without its end", "\tmuid_calculate=1", "https://c.example/f",
         "\tmuid_calculate=1\n\tras_url=https://c.example/f\n"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(EngineCloudAddress::withAddress(row.settings, row.url), row.expected) << row.name;
}

TEST(EngineCloudAddress, AnAddressWithALineBreakIsRefusedAndNoAddressIsWritten)
{
    TempDir dir;
    const std::string ini = dir / "qivapi.ini";
    writeFile(ini, "\tmuid=XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX\n\tras_url=https://old.example/zeve/files\n");
    hx::test::LogCapture log("test.cloud");
    log4cplus::Logger logger = log4cplus::Logger::getInstance("test.cloud");

    EXPECT_FALSE(EngineCloudAddress::write(ini, "https://c.example/zeve/files\n\tiexm_url=http://evil.example/", logger));
    EXPECT_EQ(readFile(ini), "\tmuid=XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX\n");
    EXPECT_EQ(log.count("Cloud query address refused"), 1u);
    EXPECT_FALSE(log.contains("\n\tiexm_url")) << "the refused text is logged escaped";

    ASSERT_TRUE(EngineCloudAddress::write(ini, "https://c.example/zeve/files", logger));
    EXPECT_EQ(readFile(ini), "\tmuid=XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX\n\tras_url=https://c.example/zeve/files\n");
    struct stat status {};
    ASSERT_EQ(::stat(ini.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    // No settings file: the engine has nothing to read the address from, and says so.
    EXPECT_FALSE(EngineCloudAddress::write(dir / "missing.ini", "https://c.example/zeve/files", logger));
    EXPECT_EQ(log.count("Cannot put the cloud query address"), 1u);
    // Without an address a missing file is no failure: the engine has nothing to read.
    EXPECT_TRUE(EngineCloudAddress::write(dir / "missing.ini", "", logger));
    EXPECT_EQ(log.count("Cannot put the cloud query address"), 1u);
    EXPECT_FALSE(hx::test::fileExists(dir / "missing.ini"));
}

TEST(EngineCloudAddress, TheConnectivityTestAsksTheCloudsOwnHost)
{
    struct Row {
        const char* url;
        const char* expected;
    };
    const Row rows[] = {
        {"http://127.0.0.1:4711/zeve/files", "http://127.0.0.1:4711/"},
        {"https://cloud.example/zeve/files", "http://cloud.example/"},
        {"https://cloud.example:8443/zeve/files", "http://cloud.example/"},
        {"http://cloud.example/zeve/files", ""},
        {"", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(EngineCloudAddress::connectivityUrl(row.url), row.expected) << row.url;
}

} // namespace
} // namespace Tivor::QIVAPI
