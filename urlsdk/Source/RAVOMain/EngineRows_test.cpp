// The URL road end to end: ravoprobe children load the built library and
// classify against the test centre, one process per row where load-time
// state (the TLD provider, the engine's first set-up) matters.

#include "EffectiveTldService.h"
#include "Exports.h"
#include "ProbeSupport.h"
#include "CentreSuite.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <zlib.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

namespace RAVOSDK {
namespace {

using nlohmann::json;

class EngineRowsTest : public drx::test::CentreSuite {
protected:
    void SetUp() override
    {
        MarkRequests();
        s_centre->setFixture(BaseFixture());
    }

    static json BaseFixture()
    {
        return {{"records", {{"example.com", {{"ids", {3, 17}}, {"key", "example.com"}, {"ttl", 3600}, {"revision", 5}}}}}};
    }
    std::string Conn(const std::string& extra = std::string()) const
    {
        return extra + "LicenseKey=K;ServerAddress=127.0.0.1;RozIzuZeroLatencyMode=0;ProxyAccess=0;Port=" +
               std::to_string(s_centre->port()) + ";TempDir=" + m_dir.path() + "/";
    }
    drx::test::ProbeResult Probe(const std::vector<std::string>& args,
                                 const std::vector<std::string>& env = {})
    {
        return drx::test::runProbe(RAVOPROBE_PATH, args, env);
    }
    // The ClassifyUrl ops the centre logged since the test began.
    std::vector<json> Ops22()
    {
        std::vector<json> ops;
        for (const json& request : RequestsSinceMark())
            for (const auto& op : request.value("ops", json::array()))
                if (op.value("code", 0) == 22)
                    ops.push_back(op);
        return ops;
    }
    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }

    hx::test::TempDir m_dir;
};

// Whether text has the shape's characters, each 'D' standing for a digit.
bool MatchesShape(const std::string& text, const std::string& shape)
{
    if (text.size() != shape.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        bool ok = shape[i] == 'D' ? (text[i] >= '0' && text[i] <= '9') : text[i] == shape[i];
        if (!ok)
            return false;
    }
    return true;
}

TEST_F(EngineRowsTest, MainRoad)
{
    auto r = Probe({"classify", Conn(), "http://www.example.com/a"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "3,17 key=example.com flags=0\n");
    auto ops = Ops22();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0]["digest"], "Wrq9YDsieAMC3Y2DSY5Rcg=="); // Base64 of the MD5 of example.com
    EXPECT_EQ(ops[0]["key"], "example.com");

    MarkRequests();
    r = Probe({"stats", Conn(), "http://www.example.com/a", "http://example.com/b"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* line : {"TotalClassifyUrlRequests 2", "TotalClassifyUrlCenterRequests 1", "CacheTotalHits 1",
                             "CacheTotalMisses 1", "RozIzuTotalClassifyUrlCurrRequests 0"})
        EXPECT_NE(r.out.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << r.out;
    EXPECT_EQ(Ops22().size(), 1u);
}

TEST_F(EngineRowsTest, PrivateAddresses)
{
    auto r = Probe({"classify", Conn(), "http://192.168.1.1/x"});
    EXPECT_EQ(r.out, "174 key=192.168.1.1 flags=0\n") << r.err;
    EXPECT_TRUE(Ops22().empty());
    json fixture = BaseFixture();
    fixture["x_settings"] = "x-rozizu-privateipcat: 33\r\n";
    s_centre->setFixture(fixture);
    r = Probe({"classify", Conn(), "http://192.168.1.1/x"});
    EXPECT_EQ(r.out, "33 key=192.168.1.1 flags=0\n") << r.err;
    r = Probe({"classify", Conn(), "http://172.32.0.1/"});
    auto ops = Ops22();
    ASSERT_EQ(ops.size(), 1u) << r.out;
    EXPECT_EQ(ops[0]["key"], "172.32.0.1");
    r = Probe({"parse", Conn(), "http://10.1.2.3:8080/x"});
    EXPECT_NE(r.out.find("isip 1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("port 8080\n"), std::string::npos) << r.out;
}

TEST_F(EngineRowsTest, ParseGivesTheKeyTheCentreIsAsked)
{
    auto r = Probe({"parse", Conn(), "http://a.b.example.co.uk:8080/x/y/z.html"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* line : {"fld example.co.uk", "subdomain a.b", "tldtokens 2", "hosttokens 5", "key example.co.uk"})
        EXPECT_NE(r.out.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << r.out;
    auto ops = Ops22();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0]["key"], "example.co.uk");
    r = Probe({"parse", Conn(), "http://www.example.com/"});
    for (const char* line : {"www 1", "host example.com", "hosttokens 2"})
        EXPECT_NE(r.out.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << r.out;
}

TEST_F(EngineRowsTest, ChildOfTheCentresRecord)
{
    json fixture = BaseFixture();
    fixture["x_settings"] = "X-RozIzu-Disassembles: 99,99\r\n";
    fixture["records"]["example.com"]["childs"] = {{{"op", 1}, {"ids", {9}}, {"prefix", "m"}, {"port", 80}, {"path", "/x"}}};
    s_centre->setFixture(fixture);
    auto r = Probe({"classify", Conn(), "http://m.example.com/x"});
    EXPECT_EQ(r.out, "9 key=m.example.com/x flags=0\n") << r.err;
}

// The category is the one of the host the browser connects to: what comes
// before the last "@" is user information, escaped slash or not.
TEST_F(EngineRowsTest, TheHostTheBrowserConnectsToIsTheOneClassified)
{
    json fixture = BaseFixture();
    fixture["records"]["allowed.example"] = {{"ids", {3}}, {"key", "allowed.example"}, {"ttl", 3600}, {"revision", 5}};
    fixture["records"]["denied.example"] = {{"ids", {66}}, {"key", "denied.example"}, {"ttl", 3600}, {"revision", 5}};
    s_centre->setFixture(fixture);
    struct Row {
        const char* url;
        const char* ids;
        const char* key;
    };
    for (const Row& row : {Row{"http://allowed.example%2f@denied.example/", "66", "denied.example"},
                           Row{"http://allowed.example%2F@denied.example/x", "66", "denied.example"},
                           Row{"http://allowed.example@denied.example/", "66", "denied.example"},
                           Row{"http://u:p%40denied.example@allowed.example/", "3", "allowed.example"}}) {
        SCOPED_TRACE(row.url);
        MarkRequests();
        auto r = Probe({"classify", Conn(), row.url});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out, std::string(row.ids) + " key=" + row.key + " flags=0\n");
        const auto ops = Ops22();
        ASSERT_EQ(ops.size(), 1u);
        EXPECT_EQ(ops[0]["key"], row.key);
    }
}

TEST_F(EngineRowsTest, ZeroLatencyModes)
{
    // Mode 1: the placeholder at once, the request in the background, the
    // record on the next classification once it is in.
    std::vector<std::string> args{"classify", "--pause-ms", "200", Conn("RozIzuZeroLatencyMode=1;")};
    args.insert(args.end(), 40, "http://www.example.com/a");
    auto r = Probe(args);
    auto lines = Lines(r.out);
    ASSERT_FALSE(lines.empty()) << r.err;
    EXPECT_EQ(lines.front(), "0 key=example.com flags=0") << r.out;
    // Within eight seconds the answer is in; the URL is asked only once.
    EXPECT_EQ(lines.back(), "3,17 key=example.com flags=0") << r.out;
    EXPECT_EQ(Ops22().size(), 1u);
    MarkRequests();
    r = Probe({"classify", Conn("RozIzuZeroLatencyMode=2;"), "http://www.example.com/a"});
    EXPECT_EQ(r.out, "0 key=example.com flags=0\n") << r.err;
    EXPECT_TRUE(Ops22().empty());
}

TEST_F(EngineRowsTest, RefusalsCarryTheirErrorRecord)
{
    auto r = Probe({"classify", Conn("StrongTLDValidation=1;"), "http://a.b.notatld/"});
    EXPECT_EQ(r.out, "type=2 code=3 desc=Unsupported TLD\n");
    r = Probe({"classify", Conn(), "h"});
    EXPECT_EQ(r.out.rfind("type=2 code=3 desc=CNewUrlParser::parseUrlStr() - URL too short", 0), 0u) << r.out;
    // No centre at all: the port of a centre that is not there.
    std::string stopped = "LicenseKey=K;ServerAddress=127.0.0.1;RozIzuZeroLatencyMode=0;ProxyAccess=0;Port=9;TempDir=" +
                          m_dir.path() + "/";
    r = Probe({"classify", "BlockFirstAuthentication=0;" + stopped, "http://www.example.com/a"});
    EXPECT_EQ(r.out, "type=3 code=201 desc=still unable to connect\n");
}

TEST_F(EngineRowsTest, CacheFileThroughTheInterface)
{
    std::string file = m_dir.path() + "/saved.cache";
    auto r = Probe({"save-cache", Conn(), file, "http://www.example.com/a"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::ifstream in(file);
    std::string header;
    std::getline(in, header);
    EXPECT_TRUE(MatchesShape(header, "1,01.01.02,DDDD-DD-DD DD:DD:DD,,")) << header;
    MarkRequests();
    r = Probe({"classify", "--load-cache", file, Conn(), "http://www.example.com/a"});
    EXPECT_EQ(r.out, "3,17 key=example.com flags=0\n") << r.err;
    EXPECT_TRUE(Ops22().empty());

    std::string preloaded = m_dir.path() + "/preloaded.cache";
    r = Probe({"save-cache", Conn(), preloaded, "--preloaded"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::ifstream pre(preloaded);
    std::getline(pre, header);
    EXPECT_EQ(header.rfind("0,01.01.02,", 0), 0u) << header;

    // The cache file's load errors reach the caller as the cache words them.
    const std::pair<const char*, std::string> loadErrors[] = {
        {"3,01.01.02,x,y,\n", "because the file format is incorrect (3)"},
        {"2,01.01.03,x,,\n", "because of version incompatibility (01.01.03)"},
        {"", "because cache file " + m_dir.path() + "/bad.cache is empty"},
    };
    for (const auto& [content, text] : loadErrors) {
        hx::test::writeFile(m_dir.path() + "/bad.cache", content);
        r = Probe({"load-cache", Conn(), m_dir.path() + "/bad.cache"});
        EXPECT_EQ(r.out, "type=1 code=1 desc=CRozIzuCache::Load() - Unable to load cache " + text + "\n");
        EXPECT_EQ(r.status, 1);
    }
    r = Probe({"load-cache", Conn(), m_dir.path() + "/none.cache"});
    EXPECT_EQ(r.out.rfind("type=1 code=1 desc=CRozIzuCache::Load() - Unable to load cache due to cache file accessibility", 0), 0u)
        << r.out;
}

TEST_F(EngineRowsTest, KitNamesTheCategories)
{
    std::ofstream(s_centre->filesDir() + "/kit.ini") << "[10]\nName=Ten\n[2]\nName=Two\nDescription=d\n";
    json fixture = BaseFixture();
    fixture["x_settings"] = "X-URLFReplKitUrl: http://127.0.0.1:" + std::to_string(s_centre->port()) + "/files/kit.ini\r\n";
    s_centre->setFixture(fixture);
    auto r = Probe({"catlist", Conn()});
    EXPECT_EQ(r.out, "10 Ten \n2 Two d\nend -1\n") << r.err;
    struct stat info {};
    ASSERT_EQ(::stat((m_dir.path() + "/vxengine_repl_kit_1.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    // Without a kit URL and without a saved kit there is no list.
    s_centre->setFixture(BaseFixture());
    hx::test::TempDir fresh;
    r = Probe({"catlist", "TempDir=" + fresh.path() + "/;" + Conn()});
    EXPECT_EQ(r.out, "type=1 code=1 desc=CRozIzuEngine::GetRozIzuCatList() - Replacement categories not initialized\n");
}

// The list the centre publishes: gzip'ed, then scrambled.
std::string PublishedTldList(const std::string& rules)
{
    std::string gz(compressBound(static_cast<uLong>(rules.size())) + 64, '\0');
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rules.data()));
    z.avail_in = static_cast<uInt>(rules.size());
    z.next_out = reinterpret_cast<Bytef*>(gz.data());
    z.avail_out = static_cast<uInt>(gz.size());
    deflate(&z, Z_FINISH);
    gz.resize(z.total_out);
    deflateEnd(&z);
    return gz;
}

TEST_F(EngineRowsTest, DownloadedTldListChangesTheSplit)
{
    std::string rules = "com\nuk\nco.uk\nonlythislist.test\n";
    ScrambleTldBytes(rules);
    std::ofstream(s_centre->filesDir() + "/tld0.1", std::ios::binary) << PublishedTldList(rules);
    json fixture = BaseFixture();
    std::string listUrl = "http://127.0.0.1:" + std::to_string(s_centre->port()) + "/files/tld%d";
    fixture["x_settings"] = "X-RozIzu-MozillaTLDEnabled: 1\r\nX-RozIzu-MozillaURLList: " + listUrl + "\r\n";
    s_centre->setFixture(fixture);
    auto r = Probe({"parse", Conn(), "http://a.b.onlythislist.test/"});
    EXPECT_NE(r.out.find("fld b.onlythislist.test\n"), std::string::npos) << r.out << r.err;
    EXPECT_TRUE(hx::test::fileExists(m_dir.path() + "/vxengine_tld.dat"));

    // The saved copy serves a process whose download fails.
    fixture["x_settings"] = "X-RozIzu-MozillaTLDEnabled: 1\r\nX-RozIzu-MozillaURLList: http://127.0.0.1:9/tld%d\r\n";
    s_centre->setFixture(fixture);
    r = Probe({"parse", Conn(), "http://a.b.onlythislist.test/"});
    EXPECT_NE(r.out.find("fld b.onlythislist.test\n"), std::string::npos) << r.out << r.err;

    // Format characters in the list's address are text, never a format.
    for (const char* hostile : {"/files/tld%s%n%d", "/files/%n%n%n"}) {
        fixture["x_settings"] = "X-RozIzu-MozillaTLDEnabled: 1\r\nX-RozIzu-MozillaURLList: http://127.0.0.1:" +
                                std::to_string(s_centre->port()) + hostile + "\r\n";
        s_centre->setFixture(fixture);
        hx::test::TempDir fresh;
        std::string conn = "LicenseKey=K;ServerAddress=127.0.0.1;RozIzuZeroLatencyMode=0;ProxyAccess=0;Port=" +
                           std::to_string(s_centre->port()) + ";TempDir=" + fresh.path() + "/";
        r = Probe({"classify", conn, "http://www.example.com/a"});
        EXPECT_EQ(r.out, "type=1 code=1 desc=CRozIzuEngine::ClassifyUrl Unable to load static content\n")
            << hostile << r.err;
    }
}

// Eight host threads through the exported entries while the centre answers
// slowly: every call ends with a result or a typed error, and the counters
// add up.
TEST_F(EngineRowsTest, ThreadsClassifyWhileTheCentreIsSlow)
{
    json fixture = BaseFixture();
    fixture["default_record"] = {{"ids", {5}}, {"ttl", 3600}};
    fixture["centres"] = {{"127.0.0.1", {{"delay_ms", 20}}}};
    s_centre->setFixture(fixture);
    CMain* main = CSDKMain_Create(Conn().c_str());
    ASSERT_NE(main, nullptr);
    constexpr int kThreads = 8;
    constexpr int kUrls = 10000;
    std::atomic<int> results{0};
    std::atomic<int> typedErrors{0};
    std::atomic<int> untyped{0};
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i; (i = next.fetch_add(1)) < kUrls;) {
                // One URL in a hundred does not parse; the rest share 300 families.
                std::string url = i % 100 == 99 ? "h" : "http://www.d" + std::to_string(i % 300) + ".com/p" + std::to_string(i);
                if (CUrlCat* result = CSDKMain_ClassifyUrl(main, url.c_str())) {
                    ++results;
                    CSDKUrlCat_Close(result);
                } else if (CSDKException_GetType() >= 1 && CSDKException_GetType() <= 5) {
                    ++typedErrors;
                } else {
                    ++untyped;
                }
            }
            CSDKThread_Detach();
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(results + typedErrors, kUrls);
    EXPECT_EQ(untyped, 0);
    EXPECT_EQ(typedErrors, kUrls / 100);
    auto counter = [&](const char* name) {
        int32_t value = -1;
        CSDKMain_GetCounterInt(main, name, &value);
        return value;
    };
    EXPECT_EQ(counter("RozIzuTotalClassifyUrlRequests"), kUrls);
    EXPECT_EQ(counter("RozIzuTotalClassifyUrlRequests"),
              counter("RozIzuCacheParentHits") + counter("RozIzuCacheParentMisses") + typedErrors.load());
    EXPECT_EQ(counter("RozIzuTotalClassifyUrlCurrRequests"), 0);
    EXPECT_GE(counter("RozIzuCacheParentMisses"), 300);
    CSDKMain_Close(main);
}

TEST_F(EngineRowsTest, InternationalHostsAskedInAsciiWithoutTouchingTheHostsLocale)
{
    // The locale is built into the test's folder; the system need not have it.
    hx::test::TempDir locales;
    const char* localedef = "/usr/bin/localedef";
    std::string target = locales / "de_DE.UTF-8";
    std::vector<std::string> argvText{localedef, "-i", "de_DE", "-f", "UTF-8", target};
    std::vector<char*> argv;
    for (std::string& a : argvText)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    char* noEnv[] = {nullptr};
    ASSERT_EQ(posix_spawn(&pid, localedef, nullptr, nullptr, argv.data(), noEnv), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(hx::test::fileExists(target + "/LC_CTYPE")) << "localedef failed";

    auto r = Probe({"locale", "parse", Conn("UseLibIDN=1;"), "http://b\xc3\xbc" "cher.example/", "locale"},
                   {"LOCPATH=" + locales.path(), "LANG=de_DE.UTF-8"});
    auto ops = Ops22();
    ASSERT_EQ(ops.size(), 1u) << r.out << r.err;
    EXPECT_EQ(ops[0]["key"], "xn--bcher-kva.example");
    auto lines = Lines(r.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "LC_NUMERIC=C LC_TIME=C");
    EXPECT_EQ(lines.back(), "LC_NUMERIC=C LC_TIME=C");
}

} // namespace
} // namespace RAVOSDK
