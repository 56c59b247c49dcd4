/*
 * Runs whole connection strings through CSettings::Init and checks the resulting fields, the
 * rejection messages and the traces left in the temp folder. Most cases go through a fixture that
 * supplies a server address and a writable folder, so a table row names only the key under test.
 * Expected values are those after the web-security group has made its changes, which is why some
 * differ from the default written in Init. The last groups test range parsing, cache sizing and
 * the temp path on their own, and the process-wide authentication flag.
 */
#include "RAVOException.h"
#include "Settings.h"
#include "TempPath.h"

#include "ProbeSupport.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sys/stat.h>

using namespace RAVOSDK;

namespace {

// googletest builds a new fixture for each test, so tests do not share a folder.
class SettingsTest : public ::testing::Test {
protected:
    // A writable TempDir and a server address, so each case names only what it checks.
    CPtr<CSettings> parse(const std::string& extra)
    {
        CPtr<CSettings> settings = MakeObject<CSettings>();
        // The extra text comes last and the first pair of a name wins, so it cannot override
        // ServerAddress or TempDir. Tests that need other values build the whole string
        // themselves.
        settings->Init(("ServerAddress=127.0.0.1;TempDir=" + folder.path() + ";" + extra).c_str());
        return settings;
    }

    // Returns the message of the rejection, or "accepted" when Init succeeds. Only CGeneralError
    // is caught; another exception type would fail the test.
    std::string rejection(const std::string& text)
    {
        CPtr<CSettings> settings = MakeObject<CSettings>();
        try {
            settings->Init(text.c_str());
        } catch (const CGeneralError& e) {
            EXPECT_EQ(e.code, 2);
            return e.description.c_str();
        }
        return "accepted";
    }

    hx::test::TempDir folder;
};

} // namespace

TEST_F(SettingsTest, TransportDefaults)
{
    CPtr<CSettings> s = parse("");
    EXPECT_FALSE(s->m_bPersistentSession);
    // The default of 1 passes through the web-security group unchanged.
    EXPECT_EQ(s->m_nAsyncThreads, 1);
    EXPECT_EQ(s->m_nAsyncConcurrentConnections, 100u);
    EXPECT_EQ(s->m_nAsyncQueueSizeLimit, 500u);
    // True twice over: it is the default, and one async thread forces it.
    EXPECT_TRUE(s->m_bUseLibcurl);
    EXPECT_EQ(s->m_nPort, 80);
    EXPECT_EQ(s->m_sURI, "/ZiroRororeziRA/ZiroRororeziRA.dll?DoNewRequest");
    EXPECT_EQ(s->m_sDnsOverHttpServer, "dns.tivor.example");
    EXPECT_EQ(s->m_nConnectTimeout, 10000);
    EXPECT_EQ(s->m_nConnectRetries, 1);
    EXPECT_EQ(s->m_nRequestRetries, 3);
    EXPECT_EQ(s->m_nProtocolRetries, 5);
    EXPECT_EQ(s->m_nSendTimeout, 5000);
    EXPECT_EQ(s->m_nReceiveTimeout, 10000);
    EXPECT_EQ(s->m_nRequestTimeout, 20000);
    EXPECT_EQ(s->m_nProxyPort, 80u);
    // Init first sets eProxyNoAuth for the missing ProxyAuth key, then overrides it because
    // ProxyAccess is off.
    EXPECT_EQ(s->m_nProxyAuthType, eProxyNone);
    // Init reads the default 1000; the web-security group raises it to 1005.
    EXPECT_EQ(s->m_nHttpConnPoolSize, 1005u);
    // Comes from the pool idle time in m_extSettings, not from a constant in Init.
    EXPECT_EQ(s->m_nHttpConnPoolIdleTime, 3000u);
    // The default 60 times 1000.
    EXPECT_EQ(s->m_nValidateConnectionInterval, 60000u);
    EXPECT_TRUE(s->m_bBackgroundConnection);
    EXPECT_EQ(s->m_nBestCenterTestRetries, 3u);
    EXPECT_EQ(s->m_nPingHistoryWinSize, 1u);
    EXPECT_EQ(s->m_nPingSwapThreshold, 50u);
    EXPECT_TRUE(s->m_bFdSetValidation);
    // Init adds the slash, as the folder was given without one.
    EXPECT_EQ(s->m_sTempDir, folder.path() + "/");
    EXPECT_TRUE(s->GetTicketInfo());
}

TEST_F(SettingsTest, TransportNormalisation)
{
    // Each row gives a text, the field to look at and its value after Init. Port=010 is octal and
    // gives 8, and ProxyPort=4294967297 is 2^32 + 1, of which 32 bits keep 1. Rows with two keys
    // show one setting overruling another, such as ForceHttpConnPool bringing back the pool that
    // ProxyAccess removes.
    struct Case {
        std::string text;
        // Each lambda widens its field to int64_t, so that bool, enum and integer members fit one
        // table.
        std::function<int64_t(const CSettings&)> field;
        int64_t expected;
    } cases[] = {
        {"Port=0x1F90", [](auto& s) { return s.m_nPort; }, 8080},
        {"Port=80abc", [](auto& s) { return s.m_nPort; }, 80},
        {"Port=0", [](auto& s) { return s.m_nPort; }, 80},
        {"Port=", [](auto& s) { return s.m_nPort; }, 80},
        {"Port:8080", [](auto& s) { return s.m_nPort; }, 8080},
        {" Port = 8081 ", [](auto& s) { return s.m_nPort; }, 8081},
        {"Port=010", [](auto& s) { return s.m_nPort; }, 8},
        // -3 reads as 0, which zero-latency mode 1 then raises to 1 (a kept -3 would stay -3).
        {"AsyncThreads=-3", [](auto& s) { return s.m_nAsyncThreads; }, 1},
        {"AsyncThreads=4", [](auto& s) { return s.m_nAsyncThreads; }, 4},
        {"AsyncThreads=4;RozIzuZeroLatencyMode=0", [](auto& s) { return s.m_nAsyncThreads; }, 0},
        {"RozIzuZeroLatencyMode=0;UseLibcurl=0", [](auto& s) { return int64_t{s.m_bUseLibcurl}; }, 0},
        {"RozIzuZeroLatencyMode=7", [](auto& s) { return int64_t{s.m_rozIzu.m_nRozIzuZeroLatencyMode}; }, 1},
        {"AsyncQueueSizeLimit=0", [](auto& s) { return int64_t{s.m_nAsyncQueueSizeLimit}; }, 500},
        {"ProxyAccess=1", [](auto& s) { return int64_t{s.m_nHttpConnPoolSize}; }, 0},
        {"ProxyAccess=1;ForceHttpConnPool=yes", [](auto& s) { return int64_t{s.m_nHttpConnPoolSize}; }, 1005},
        {"HttpConnPoolSize=0", [](auto& s) { return int64_t{s.m_nHttpConnPoolSize}; }, 0},
        {"ProxyAuth=basic", [](auto& s) { return int64_t{s.m_nProxyAuthType}; }, eProxyNone},
        {"ProxyAuth=basic;ProxyAccess=true", [](auto& s) { return int64_t{s.m_nProxyAuthType}; }, eProxyBasic},
        {"ProxyAuth=NTLM;ProxyAccess=1", [](auto& s) { return int64_t{s.m_nProxyAuthType}; }, eProxyNTLM},
        {"ProxyAccess=1", [](auto& s) { return int64_t{s.m_nProxyAuthType}; }, eProxyNoAuth},
        {"Trace", [](auto& s) { return int64_t{s.m_bTrace}; }, 0},
        {"Trace=on", [](auto& s) { return int64_t{s.m_bTrace}; }, 0},
        {"Trace=YES", [](auto& s) { return int64_t{s.m_bTrace}; }, 1},
        {"ValidateConnectionInterval=2", [](auto& s) { return int64_t{s.m_nValidateConnectionInterval}; }, 2000},
        {"PingHistoryWinSize=9", [](auto& s) { return int64_t{s.m_nPingHistoryWinSize}; }, 1},
        {"PingHistoryWinSize=9;BestCenterPing=1", [](auto& s) { return int64_t{s.m_nPingHistoryWinSize}; }, 9},
        {"ProxyPort=4294967297", [](auto& s) { return int64_t{s.m_nProxyPort}; }, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.field(*parse(c.text)), c.expected) << c.text;
}

TEST_F(SettingsTest, FirstPairWinsAndQuotesKeepSeparators)
{
    // Built by hand, since parse() would put its own ServerAddress in front of both.
    CPtr<CSettings> s = MakeObject<CSettings>();
    s->Init(("ServerAddress=a;serveraddress=b;TempDir=" + folder.path() +
             ";ProxyPassword=\"p;w=d\";ProxyServerAddress=h:3128")
                .c_str());
    // Names match without regard to case, so the second pair is a duplicate and loses.
    EXPECT_EQ(s->m_sServerAddress, "a");
    // The quotes are removed, and the ';' and '=' between them belong to the value.
    EXPECT_EQ(s->m_sProxyPassword, "p;w=d");
    // The pair splits at its first separator, so the ':' before the port stays in the address.
    EXPECT_EQ(s->m_sProxyAddress, "h:3128");
    EXPECT_EQ(parse("DnsOverHttpServer=doh.test")->m_sDnsOverHttpServer, "doh.test");
    // An empty value counts as missing and brings the default host back.
    EXPECT_EQ(parse("DnsOverHttpServer=")->m_sDnsOverHttpServer, "dns.tivor.example");
}

TEST_F(SettingsTest, RejectedConnectionStrings)
{
    // Starts with ';' so that it can be appended to each text.
    const std::string temp = ";TempDir=" + folder.path();
    EXPECT_EQ(rejection("LicenseKey=k" + temp), "ServerAddress not specified or invalid");
    EXPECT_EQ(rejection("ServerAddress=" + temp), "ServerAddress not specified or invalid");
    // The word is checked although ProxyAccess is off; the next line shows that a known word
    // passes under the same conditions.
    EXPECT_EQ(rejection("ServerAddress=127.0.0.1;ProxyAuth=Digest" + temp), "Invalid proxy authentication");
    EXPECT_EQ(rejection("ServerAddress=127.0.0.1;ProxyAuth=basic" + temp), "accepted");
    // An empty TempDir is an error and does not fall back to the system's folder.
    EXPECT_EQ(rejection("ServerAddress=127.0.0.1;TempDir="),
              "Invalid temprorary directory, please check the access rights to you default temp directory or change "
              "the location using TempDir=<Directory> in the Connection String");
    // The message shows the folder with the slash that Init added.
    EXPECT_EQ(rejection("ServerAddress=127.0.0.1;TempDir=/nonexistent"),
              "Could not access temporary directory /nonexistent/, please check the access rights or change the "
              "location using TempDir=<Directory> in the Connection String");
    // TempDir itself is good here; the message must name ZipTempDir, the key that failed.
    EXPECT_EQ(rejection("ServerAddress=127.0.0.1;ZipTempDir=/nonexistent" + temp),
              "Could not access temporary directory /nonexistent/, please check the access rights or change the "
              "location using ZipTempDir=<Directory> in the Connection String");
}

TEST_F(SettingsTest, WriteTestNeverOpensTheFixedNameAndLeavesNothing)
{
    // A planted link at the fixed name must not be followed.
    std::string target = folder / "victim";
    // The link points to a file that does not exist, so creating a file through it would make
    // "victim" appear.
    ASSERT_EQ(::symlink(target.c_str(), (folder / "vxeng_test.tmp").c_str()), 0);
    parse("");
    struct stat info {};
    // stat failing means that the target was never created.
    EXPECT_NE(::stat(target.c_str(), &info), 0);
    // Only the link is left, so the trial file was removed again.
    EXPECT_EQ(drx::test::filesIn(folder.path()), std::vector<std::string>{"vxeng_test.tmp"});
}

TEST_F(SettingsTest, CredentialText)
{
    // The unknown key X shows that the raw text is passed on, with its comma turned into a blank.
    CPtr<CSettings> s = parse("LicenseKey=KEY;ProxyPassword=secret;ClientInfo=ci;X=a,b");
    // The password's name stays with an empty value, the licence key appears twice, and ClientInfo
    // is repeated after the last ':'.
    EXPECT_EQ(s->m_sCredential, "KEY:SDK_VERSION=8.02.0001.4:SDK_PLATFORM=debian:LOCAL_SETTINGS=ServerAddress=127.0.0.1;"
                                "TempDir=" + folder.path() +
                                    ";LicenseKey=KEY;ProxyPassword=;ClientInfo=ci;X=a b:ci");
    // A key that already ends in ':' gets no second one.
    EXPECT_EQ(parse("LicenseKey=KEY:")->m_sCredential.rfind("KEY:SDK_VERSION=", 0), 0u);
}

TEST_F(SettingsTest, MaskedTextHidesSecretValuesOnly)
{
    // The second key tests three rules at once: its name differs in case, has blanks around it,
    // and its quoted value holds a ';' that must not end the pair.
    EXPECT_EQ(CSettings::MaskSecrets("LicenseKey=K1;ServerAddress=s; proxypassword : \"a;b\";Port=1"),
              "LicenseKey=********;ServerAddress=s; proxypassword :********;Port=1");
}

TEST_F(SettingsTest, WebSecurityCacheSizing)
{
    // In rows sized by memory, budget plus 56 bytes per entry gives the whole amount. Without keys
    // this is 13475840 + 143360 * 56 = 21504000, or 210 units of 102400. The values 5, 10 and -4
    // all end at 449232 + 4778 * 56 = 716800, or 7 units. The last row adds up to 4294967295, the
    // largest 32-bit number.
    struct Case {
        std::string text;
        uint32_t entries;
        int64_t budget;
        uint32_t popSize;
    } cases[] = {
        {"", 143360, 13475840, 1},
        {"RozIzuCacheMaxEntries=1000", 1000, 0, 50},
        {"RozIzuCacheMaxMemory=5", 4778, 449232, 1},
        {"RozIzuCacheMaxMemory=10", 4778, 449232, 1},
        {"RozIzuCacheMaxMemory=-4", 4778, 449232, 1},
        {"RozIzuCacheMaxMemory=0", 0, 0, 0},
        {"RozIzuCacheMaxMemory=0;RozIzuCachePopSize=7", 0, 0, 7},
        // Far beyond 4 GiB the budget is held at what the cache can take, not wrapped.
        {"RozIzuCacheMaxMemory=1000000000", 28633115, 4294967295LL - 28633115LL * 56, 1},
    };
    for (const Case& c : cases) {
        // An explicit 0 is not replaced by the default: it gives 0 entries, and only a given pop
        // size remains.
        CPtr<CSettings> s = parse(c.text);
        EXPECT_EQ(s->m_rozIzu.m_nRozIzuCacheMaxEntries, c.entries) << c.text;
        EXPECT_EQ(s->m_rozIzu.m_nRozIzuCacheMaxMemory, c.budget) << c.text;
        EXPECT_EQ(s->m_rozIzu.m_nRozIzuCachePopSize, c.popSize) << c.text;
    }
}

TEST_F(SettingsTest, WebSecurityThreadsAndSwitches)
{
    CPtr<CSettings> d = parse("");
    EXPECT_EQ(d->m_rozIzu.m_nRozIzuMaxThreads, 1u);
    EXPECT_EQ(d->m_rozIzu.m_nRozIzuInitialThreads, 1u);
    EXPECT_EQ(d->m_rozIzu.m_nRozIzuQueueSize, 40000u);
    // One slash only, because the folder handed over by Init already ends in one.
    EXPECT_EQ(d->m_rozIzu.m_sRozIzuCacheFileName, folder.path() + "/vxengine_rozizu.cache");
    // No key, so the flag beside the value is false.
    EXPECT_FALSE(d->m_rozIzu.m_bCustomCategoriesEnabledSet);
    EXPECT_EQ(d->m_rozIzu.m_nCustomCategoriesInheritanceMode, 1u);
    EXPECT_EQ(d->m_rozIzu.m_nCustomCategoriesCacheMaxEntries, 10000u);
    EXPECT_EQ(d->m_rozIzu.m_nCustomCategoriesMaxSubDomainSegments, 5u);
    EXPECT_EQ(d->m_rozIzu.m_nLocalCustomCategoriesRangeLow, 1u);
    EXPECT_EQ(d->m_rozIzu.m_nLocalCustomCategoriesRangeHigh, 1000u);
    EXPECT_FALSE(d->m_rozIzu.IsCustomCategoriesUrlSet());
    EXPECT_FALSE(d->m_rozIzu.IsStrongTLDValidationSet());

    CPtr<CSettings> s = parse("RozIzuMaxThreads=2000;CustomCategories-Enabled=0;CustomCategoriesInheritanceMode=2;"
                              "CustomCategoriesUrl=http://c/;CustomCategoriesRefreshIntervalMins=7;"
                              "CustomCategoriesUrlFilesMode=snapshot;StrongTLDValidation=no;UseLibIDN=1");
    // 2000 threads lift the pool from the usual 1005 to 2005.
    EXPECT_EQ(s->m_nHttpConnPoolSize, 2005u);
    // The key was given as 0: the flag is true while the value below is false.
    EXPECT_TRUE(s->m_rozIzu.m_bCustomCategoriesEnabledSet);
    EXPECT_FALSE(s->m_rozIzu.m_bCustomCategoriesEnabled);
    EXPECT_EQ(s->m_rozIzu.m_nCustomCategoriesInheritanceMode, 2u);
    EXPECT_EQ(s->m_rozIzu.GetCustomCategoriesUrl(), "http://c/");
    EXPECT_TRUE(s->m_rozIzu.IsCustomCategoriesRefreshIntervalMinsSet());
    EXPECT_EQ(s->m_rozIzu.GetCustomCategoriesRefreshIntervalMins(), 7u);
    // Giving one refresh interval does not mark the other as set.
    EXPECT_FALSE(s->m_rozIzu.IsCustomCategoriesFullRefreshIntervalMinsSet());
    EXPECT_TRUE(s->m_rozIzu.IsCustomCategoriesUrlFilesModeSet());
    EXPECT_TRUE(s->m_rozIzu.IsStrongTLDValidationSet());
    EXPECT_FALSE(s->m_rozIzu.GetStrongTLDValidation());
    EXPECT_TRUE(s->m_rozIzu.m_bUseLibIDN);

    CPtr<CSettings> bad = parse("CustomCategoriesUrlFilesMode=FULL");
    // The rejected text stays readable, so a caller must ask the flag before using it.
    EXPECT_EQ(bad->m_rozIzu.GetCustomCategoriesUrlFilesMode(), "FULL");
    EXPECT_FALSE(bad->m_rozIzu.IsCustomCategoriesUrlFilesModeSet());
}

TEST_F(SettingsTest, LocalCustomCategories)
{
    // The enabling key is not enough; both URIs have to be there, as the three cases show step by
    // step.
    EXPECT_FALSE(parse("LocalCustomCategories-Enabled=1")->m_rozIzu.m_bLocalCustomCategoriesEnabled);
    EXPECT_FALSE(parse("LocalCustomCategories-Enabled=1;LocalCustomCategories-Uri=u")
                     ->m_rozIzu.m_bLocalCustomCategoriesEnabled);
    CPtr<CSettings> on = parse("LocalCustomCategories-Enabled=1;LocalCustomCategories-Uri=u;"
                               "LocalCustomCategories-DefinitionFileUri=d;LocalCustomCategoriesRange=100-200");
    EXPECT_TRUE(on->m_rozIzu.m_bLocalCustomCategoriesEnabled);
    EXPECT_EQ(on->m_rozIzu.m_nLocalCustomCategoriesRangeLow, 100u);
    EXPECT_EQ(on->m_rozIzu.m_nLocalCustomCategoriesRangeHigh, 200u);
}

// Calls the static parser directly. The bounds must differ and rise, an empty left side reads as
// 0, and the full 32-bit range is accepted.
TEST(RozIzuSettings, ParseRange)
{
    struct Case {
        const char* text;
        bool accepted;
        uint32_t low;
        uint32_t high;
    } cases[] = {
        {"100-200", true, 100, 200}, {"5-5", false, 0, 0},   {"9-3", false, 0, 0},
        {"1-2-3", false, 0, 0},      {"12", false, 0, 0},    {"-5", true, 0, 5},
        {"0-4294967295", true, 0, 4294967295u},
    };
    for (const Case& c : cases) {
        uint32_t low = 0;
        uint32_t high = 0;
        EXPECT_EQ(CRozIzuSettings::ParseRange(c.text, low, high), c.accepted) << c.text;
        // For a refused text the test says nothing about the two outputs.
        if (c.accepted) {
            EXPECT_EQ(low, c.low) << c.text;
            EXPECT_EQ(high, c.high) << c.text;
        }
    }
}

TEST(RozIzuSettings, AdjustCacheSizeAlone)
{
    CRozIzuSettings s;
    s.m_nRozIzuCacheMaxEntries = 0;
    // Too small a budget to keep; the result equals the default sizing in WebSecurityCacheSizing.
    s.m_nRozIzuCacheMaxMemory = 300;
    s.AdjustCacheSize();
    EXPECT_EQ(s.m_nRozIzuCacheMaxEntries, 143360u);
    EXPECT_EQ(s.m_nRozIzuCacheMaxMemory, 13475840);
}

TEST(TempPath, FirstExistingFolder)
{
    hx::test::TempDir folder;
    std::string file = folder / "plain";
    hx::test::writeFile(file, "x");
    const char* saved = std::getenv("TMPDIR");
    // Copied before the first setenv, since that call may invalidate the pointer from getenv.
    std::string keep = saved ? saved : "";
    ::setenv("TMPDIR", folder.path().c_str(), 1);
    // Returned as given, without a slash; Init adds it.
    EXPECT_EQ(GetTempPath(), folder.path());
    ::setenv("TMPDIR", file.c_str(), 1);
    // The variable now names a plain file, so it is passed over and the next folder is taken.
    EXPECT_EQ(GetTempPath(), "/var/tmp/");
    // Puts the environment back for later tests and keeps an unset variable apart from an empty
    // one. The checks above do not stop the test, so this runs even when they fail.
    if (saved)
        ::setenv("TMPDIR", keep.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

TEST_F(SettingsTest, BlockFirstAuthenticationIsOneFlagForTheProcess)
{
    parse("BlockFirstAuthentication=0");
    EXPECT_FALSE(g_bBlockFirstAuthentication.load());
    // A second object without the key sets the shared flag back to true, which also leaves the
    // default for tests that follow.
    parse("");
    EXPECT_TRUE(g_bBlockFirstAuthentication.load());
}
