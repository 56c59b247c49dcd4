// The built libravosdk.so: what it exports, and what a host that loads it by
// path sees, one fresh ravoprobe process per case (load-time state is
// process-wide).

#include "HttpFixture.h"
#include "ProbeSupport.h"
#include "drx/Trace.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// Runs the ravoprobe program against the built library and compares its exit status, output and
// error text with fixed expectations. The fixture gives each test a temporary folder and builds
// connection strings that point at an unused local port, so no centre answers. Probe arguments
// form a sequence of commands carried out in one process, which lets a test check what one command
// leaves behind for the next. The export test is the exception: it compares the names mapNames
// reads from the linker map with what nm lists.
std::set<std::string> mapNames()
{
    std::ifstream file(RAVOSDK_MAP_PATH);
    std::set<std::string> names;
    std::string line;
    // Entry lines are one indented name and a ";".
    while (std::getline(file, line)) {
        size_t first = line.find_first_not_of(' ');
        // Names are indented, so a line starting at the left margin is skipped. The npos test also
        // covers empty lines and must come before line.back(), which needs at least one character.
        if (first == 0 || first == std::string::npos || line.back() != ';')
            continue;
        std::string name = line.substr(first, line.size() - first - 1);
        // Drops what is not a single plain name; the wildcard line "*;" would otherwise be taken
        // for an export.
        if (name.find_first_of(" \"{}") == std::string::npos && name != "local:" && name != "*")
            names.insert(name);
    }
    return names;
}

class LibraryTest : public ::testing::Test {
protected:
    drx::test::ProbeResult probe(const std::vector<std::string>& args, std::vector<std::string> env = {})
    {
        // Files the probe puts in the default temporary directory land in the test's own folder.
        env.push_back("TMPDIR=" + folder.path());
        return drx::test::runProbe(RAVOPROBE_PATH, args, env);
    }

    // unusedPort: background connects would fail at once.
    std::string connection(const std::string& extra = "") const
    {
        return "ServerAddress=127.0.0.1;Port=" + std::to_string(drx::test::unusedPort()) +
               ";BackgroundConnection=0;TempDir=" + folder.path() + ";" + extra;
    }

    // Shared by TMPDIR, TempDir and the trace socket, so everything a test creates stays under one
    // path.
    hx::test::TempDir folder;
};

} // namespace

TEST_F(LibraryTest, ExportsExactlyTheInterface)
{
    std::set<std::string> expected = mapNames();
    // Guards the parser above: if mapNames skipped entries, the comparison below would be made
    // against a list that is too short.
    ASSERT_EQ(expected.size(), 172u); // 171 entries and the codec switch
    // The map writes this C++ variable in readable form while nm prints the mangled symbol, so the
    // expected name is swapped.
    expected.erase("RAVOSDK::CResolverStringCodec::m_bEncode");
    expected.insert("_ZN7RAVOSDK20CResolverStringCodec9m_bEncodeE");

    // Restricts the listing to dynamic symbols the library defines. Undefined symbols have no
    // address column and would shift the three fields read below.
    hx::test::ChildResult nm = hx::test::runChild({"/usr/bin/nm", "-D", "--defined-only", RAVOSDK_PATH});
    ASSERT_TRUE(nm.exited && nm.exitCode == 0) << nm.err;
    std::set<std::string> ours;
    std::istringstream lines(nm.out);
    std::string address;
    std::string kind;
    std::string name;
    while (lines >> address >> kind >> name)
        ours.insert(name);
    // Comparing whole sets catches a missing export as well as an unintended one.
    EXPECT_EQ(ours, expected);
}

TEST_F(LibraryTest, ResolvesEveryHostNameAndReportsTheVersion)
{
    auto result = probe({"version", connection()});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "Brevant-Version-RAVOSDK=8.02.0001.4\n");
    size_t closed = result.err.find("closed in ");
    ASSERT_NE(closed, std::string::npos) << result.err;
    // 10 is the length of "closed in ", so stoi starts at the number and stops at the first
    // character that is no digit. The limit has to leave room for the 500 ms pause in CMain's
    // destructor.
    EXPECT_LT(std::stoi(result.err.substr(closed + 10)), 2000);
}

TEST_F(LibraryTest, MissingLibraryOrNameEndsWithStatusTwo)
{
    auto missing = probe({"--lib", folder / "none.so", "record"});
    EXPECT_EQ(missing.status, 2);
    // A library with none of the names: the first one the host resolves is reported.
    auto other = probe({"--lib", "libz.so.1", "record"});
    EXPECT_EQ(other.status, 2);
    EXPECT_EQ(other.out, "missing symbol CSDKStream_Create\n");
}

TEST_F(LibraryTest, RejectedConnectionStrings)
{
    // The later rows all supply ServerAddress, so they get past the first row's error and fail on
    // the proxy or temporary directory setting. The last row also shows that the directory is
    // reported with a slash appended.
    struct Case {
        std::string connection;
        std::string output;
    } cases[] = {
        {"LicenseKey=k", "type=1 code=2 desc=ServerAddress not specified or invalid"},
        {"ServerAddress=127.0.0.1;ProxyAuth=Digest;TempDir=" + folder.path(),
         "type=1 code=2 desc=Invalid proxy authentication"},
        {"ServerAddress=127.0.0.1;TempDir=",
         "type=1 code=2 desc=Invalid temprorary directory, please check the access rights to you default temp "
         "directory or change the location using TempDir=<Directory> in the Connection String"},
        {"ServerAddress=127.0.0.1;TempDir=/nonexistent",
         "type=1 code=2 desc=Could not access temporary directory /nonexistent/, please check the access rights or "
         "change the location using TempDir=<Directory> in the Connection String"},
    };
    for (const Case& c : cases) {
        auto result = probe({"create", c.connection});
        EXPECT_EQ(result.status, 1) << c.connection;
        EXPECT_EQ(result.out, c.output + "\n") << c.connection;
    }
    // The counterpart to the rejected Digest: basic is accepted, also in lower case.
    auto basic = probe({"create", connection("ProxyAuth=basic")});
    EXPECT_EQ(basic.status, 0) << basic.out;
}

TEST_F(LibraryTest, ErrorRecordKeepsTheLastFailure)
{
    auto fresh = probe({"record"});
    EXPECT_EQ(fresh.status, 0);
    EXPECT_EQ(fresh.out, "type=0 code=0 desc=\n");

    // A successful command sits between the failure and the reading of the record, which shows
    // that success doesn't clear it. The exit status stays 1 although the later commands succeed.
    auto kept = probe({"create", "LicenseKey=k", "version", connection(), "record"});
    EXPECT_EQ(kept.status, 1);
    EXPECT_EQ(kept.out, "type=1 code=2 desc=ServerAddress not specified or invalid\n"
                        "Brevant-Version-RAVOSDK=8.02.0001.4\n"
                        "type=1 code=2 desc=ServerAddress not specified or invalid\n");
}

TEST_F(LibraryTest, AuthenticationWithoutACentre)
{
    auto result = probe({"auth", connection()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "type=3 code=202 desc=Connection to center failed: error 7\n");
    auto status = probe({"commstatus", connection()});
    EXPECT_EQ(status.status, 0);
    // CMain::GetCommStatus catches the failed session and answers 2, so the command itself
    // succeeds, whereas auth passes the same failure on.
    EXPECT_EQ(status.out, "2\n");
}

// Repeats cases of the unit test through the exported entries, which adds the char* conversion in
// both directions.
TEST_F(LibraryTest, KeyFunctions)
{
    struct Case {
        std::vector<std::string> args;
        std::string output;
    } cases[] = {
        {{"keyport", "example.com:8080/a/b"}, "8080"}, {{"keyport", "example.com/a:99"}, "80"},
        {{"keyport", "example.com"}, "80"},            {{"keypath", "h:81/p/q"}, "/p/q"},
        {{"keypath", "h"}, ""},                        {{"keysub", "1", "l1.l2.l3.l4/x"}, "l1.l2"},
        {{"keysub", "2", "l1.l2.l3.l4/x"}, "l1"},      {{"keysub", "1", "a.b"}, ""},
        {{"keysub", "0", "a.b.c"}, ""},
    };
    // All cases are joined into one command line and run in a single process; the expected lines
    // must stay in the same order as the commands.
    std::vector<std::string> args;
    std::string expected;
    for (const Case& c : cases) {
        args.insert(args.end(), c.args.begin(), c.args.end());
        expected += c.output + "\n";
    }
    auto result = probe(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, expected);
}

TEST_F(LibraryTest, SecretsReachNeitherTraceNorLogSink)
{
    // Must exist before the probe starts, because its socket path is passed to the probe in the
    // environment.
    drx::test::TraceCollector trace(folder / "trace");
    // The first object installs the probe's log sink; the second logs a
    // settings warning through it while it parses both secrets.
    auto result = probe({"create", connection(), "create",
                         connection("LicenseKey=K1SECRET;ProxyPassword=P1SECRET;CustomCategoriesUrlFilesMode=FULL")},
                        {"WIRN_TRACE_SOCKET_NAME=" + trace.path()});
    EXPECT_EQ(result.status, 0) << result.out;
    // Shows that the log sink was active while the second string was parsed; without this the
    // later searches of the error text would prove nothing.
    EXPECT_NE(result.err.find("log 1 [Init()] Invalid value [FULL] for CustomCategoriesUrlFilesMode"),
              std::string::npos)
        << result.err;
    std::vector<std::string> datagrams = trace.drain();
    // Records whether the connection string trace arrived at all. With no datagrams the loop would
    // check nothing and the test would pass without evidence.
    bool sawConnection = false;
    for (const std::string& d : datagrams) {
        std::string text = drx::test::datagramText(d);
        EXPECT_EQ(text.find("K1SECRET"), std::string::npos) << text;
        EXPECT_EQ(text.find("P1SECRET"), std::string::npos) << text;
        sawConnection = sawConnection || text.find("CSettings::Init() - Connection string:") != std::string::npos;
    }
    EXPECT_TRUE(sawConnection);
    EXPECT_EQ(result.err.find("K1SECRET"), std::string::npos);
    EXPECT_EQ(result.err.find("P1SECRET"), std::string::npos);
}
