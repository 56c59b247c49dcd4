// Local custom categories end to end: ravoprobe children load the built
// library with a connection string that names a local index and definition
// file, take a session from the test centre, and classify, list and
// validate through the exported interface.

#include "CustomCategoriesEngine.h"
#include "ProbeSupport.h"
#include "RozIzuCustomManagedCache.h"
#include "Session.h"
#include "UrlCat.h"
#include "CentreSuite.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace RAVOSDK {
namespace {

// A fixed modification time for served files, so that it does not depend on when the test runs.
constexpr time_t kT1 = 1700000000;

// The stream is a temporary that closes at the end of the statement, so the text is on disk before
// a child process or the centre reads it.
void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A file that cannot be opened reads as an empty string, so a missing file shows up as a mismatch
// in the comparison.
std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

class LocalCustomTest : public drx::test::CentreSuite {
protected:
    static void SetUpTestSuite()
    {
        // The base suite comes first because s_centre is used right after it.
        CentreSuite::SetUpTestSuite();
        s_centre->setFixture({{"records", nlohmann::json::object()}});
    }
    void SetUp() override
    {
        Write(m_dir / "defs.ini", "[7]\nName=Seven\n[12]\nName=Twelve\n");
        // Each line has a type, a URL and a list of ids, parted by tabs. The ids stand as 12,7
        // while the tests expect 7,12, so the order in the file is not the order of the answer.
        Write(m_dir / "l1.txt", "iu\texample.com/a\t12,7\nies\texample.com/private\t7\n");
        // The newline is part of the joined text: idx holds the full path of l1.txt as one
        // finished line.
        Write(m_dir / "idx", m_dir / "l1.txt\n");
        ::mkdir((m_dir / "tmp").c_str(), 0700);
    }
    std::string Conn(const std::string& index, const std::string& defs) const
    {
        return "LicenseKey=K;ServerAddress=127.0.0.1;ProxyAccess=0;Port=" + std::to_string(s_centre->port()) +
               ";TempDir=" + (m_dir / "tmp/") +
               ";LocalCustomCategories-Enabled=1;LocalCustomCategories-Uri=" + index +
               ";LocalCustomCategories-DefinitionFileUri=" + defs;
    }
    // The index goes in as a file URI and the definitions as a plain path, so the default setup
    // uses both forms.
    std::string Conn() const { return Conn("file://" + (m_dir / "idx"), m_dir / "defs.ini"); }
    drx::test::ProbeResult Probe(const std::vector<std::string>& args)
    {
        return drx::test::runProbe(RAVOPROBE_PATH, args, {});
    }

    hx::test::TempDir m_dir;
};

TEST_F(LocalCustomTest, ClassifiesFindsAndListsLocalCategories)
{
    std::string conn = Conn();
    drx::test::ProbeResult r = Probe({"custom", conn, "http://example.com/a/b", "foundincat", conn,
                                      "http://example.com/a/b", "12", "foundincat", conn, "http://example.com/a/b", "3",
                                      "custom", conn, "http://www.x.example.com/private/1", "custom", conn,
                                      "http://example.com/b", "localcat", conn, "customcat", conn});
    // In order: both ids for a path below example.com/a, found for 12, not found for 3, then 7 for
    // a subdomain through the "ies" line, and an empty line for a URL in no list. The local list
    // shows 12 before 7 because section names sort as text. No kit is configured, so the last
    // command ends in the general error with code 1.
    EXPECT_EQ(r.out, "7,12\n1\n0\n7\n\n12 Twelve \n7 Seven \nend -1\n"
                     "type=1 code=1 desc=CRozIzuEngine::GetRozIzuCustomCatList() - Replacement categories not "
                     "initialized\n")
        << r.err;
}

TEST_F(LocalCustomTest, ReplacementKitFromTheCentreListsItsEntries)
{
    // The kit is served gzip'ed, as the centre's files are.
    std::string kit = s_centre->filesDir() + "/kit.ini";
    gzFile out = gzopen(kit.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::string text = "[2000]\nName=Two thousand\n[2001]\nName=Next\n";
    gzwrite(out, text.data(), static_cast<unsigned>(text.size()));
    // Closing writes out the rest of the compressed data, so it must come before the probe asks
    // for the kit.
    gzclose(out);
    // The centre names the kit beside its custom lists.
    std::string files = "http://127.0.0.1:" + std::to_string(s_centre->port()) + "/files/";
    s_centre->setFixture({{"records", nlohmann::json::object()},
                          {"x_settings", "X-CustomCategoriesUrl: " + files + "idx\r\nX-CustomCategoriesReplKitUrl: " +
                                             files + "kit.ini\r\n"}});
    // No waiting is needed: EnsureInit downloads the first kit itself before it starts the
    // downloader's thread.
    drx::test::ProbeResult r = Probe({"customcat", Conn()});
    // The centre is shared by the tests of the suite, so the plain fixture goes back before the
    // next one runs.
    s_centre->setFixture({{"records", nlohmann::json::object()}});
    EXPECT_EQ(r.out, "2000 Two thousand \n2001 Next \nend -1\n") << r.err;
}

// The reverse of the default setup: here the index is a plain path and the definitions are a file
// URI.
TEST_F(LocalCustomTest, AbsoluteIndexPathWorksLikeFileUri)
{
    drx::test::ProbeResult r =
        Probe({"custom", Conn(m_dir / "idx", "file://" + (m_dir / "defs.ini")), "http://example.com/a"});
    EXPECT_EQ(r.out, "7,12\n") << r.err;
}

TEST_F(LocalCustomTest, BlankLinesAndAnUnterminatedLastLineAreRead)
{
    // The blank lines come in both forms, a bare newline and a carriage return with newline, and
    // the entry for /c ends without any.
    Write(m_dir / "l1.txt", "iu\texample.com/a\t12\n\niu\texample.com/b\t7\n\r\niu\texample.com/c\t12,7");
    Write(m_dir / "l2.txt", "iu\texample.com/d\t7");
    // The index has the same gaps: a blank first line, one between the paths, and no newline at
    // the end. The answer for /d proves that the second list was reached.
    Write(m_dir / "idx", "\n" + (m_dir / "l1.txt") + "\n\n" + (m_dir / "l2.txt"));
    std::string conn = Conn();
    drx::test::ProbeResult r = Probe({"custom", conn, "http://example.com/a", "custom", conn, "http://example.com/b",
                                      "custom", conn, "http://example.com/c", "custom", conn, "http://example.com/d"});
    EXPECT_EQ(r.out, "12\n7\n7,12\n7\n") << r.err;
}

TEST_F(LocalCustomTest, CustomCountersAreKnownBeforeAnyCustomClassification)
{
    // Each command is a fresh main object, whose first question registers the counters.
    drx::test::ProbeResult r = Probe({"counter", Conn(), "RozIzuTotalCustomClassifyUrlRequests", "counter", Conn(),
                                      "RozIzuCustomCategoryTotalUnknown", "counter", Conn(), "NoSuchCounter"});
    // A known name prints 1 and its value, here 0 as nothing has been classified; an unknown one
    // prints 0 and -1.
    EXPECT_EQ(r.out, "1 0\n1 0\n0 -1\n") << r.err;
}

TEST_F(LocalCustomTest, IdsOutsideTheDefinitionsAreRefused)
{
    // Id 9 has no section in defs.ini, so ValidateCategory refuses it and /b ends up without a
    // category. The good line before it still counts.
    Write(m_dir / "l1.txt", "iu\texample.com/a\t12,7\niu\texample.com/b\t9\n");
    drx::test::ProbeResult r = Probe({"custom", Conn(), "http://example.com/a", "custom", Conn(), "http://example.com/b"});
    EXPECT_EQ(r.out, "7,12\n\n") << r.err;
}

TEST_F(LocalCustomTest, ValidateReportsTheFailingLineAndUri)
{
    // The first line is valid and the second is an expression without its argument, so the message
    // has to name the second.
    Write(m_dir / "l2.txt", "iu\texample.com/a\t12\nie\tfoo\n");
    // One string with two index lines: a list with a bad line, then a list that does not exist.
    Write(m_dir / "idx2", m_dir / "l2.txt\n/nonexistent/list.txt\n");
    Write(m_dir / "idx3", m_dir / "l2.txt\n");
    std::string conn = Conn();
    drx::test::ProbeResult r =
        Probe({"validate", conn, "file://" + (m_dir / "idx3"), m_dir / "defs.ini", "validate", conn, "ftp://h/idx",
               m_dir / "defs.ini", "validate", conn, "rel/idx", m_dir / "defs.ini", "validate", conn,
               "file://" + (m_dir / "idx"), m_dir / "defs.ini", "validate", conn, "file://" + (m_dir / "idx2"),
               m_dir / "defs.ini", "validate", conn, "file://" + (m_dir / "idx"), m_dir / "none.ini"});
    // One result for each of the six calls, in order. The fourth is empty because its files are
    // good. In the fifth, the message for the missing list carries the earlier parse error behind
    // it. The last stops at the definition file, and its text ends in a full stop and a space
    // because there is no further reason to add.
    EXPECT_EQ(r.out,
              "In file [" + (m_dir / "l2.txt") +
                  "]. Failed to parse line [ie\tfoo]. Argument character must be provided when working with "
                  "expression (type = e) \n"
                  "Cannot access local custom categories index file [ftp://h/idx]. Unsupported protocol scheme [ftp] "
                  "in URI [ftp://h/idx]\n"
                  "Cannot access local custom categories index file [rel/idx]. Illegal URI [rel/idx]\n"
                  "\n"
                  "Cannot access one of local custom categories URL files [/nonexistent/list.txt]. In file [" +
                  (m_dir / "l2.txt") +
                  "]. Failed to parse line [ie\tfoo]. Argument character must be provided when working with "
                  "expression (type = e) \n"
                  "Cannot access local custom categories definition file [" + (m_dir / "none.ini") + "]. \n")
        << r.err;
}

// The engine over the managed cache: the index and gzip'ed list files are
// served from the centre's /files/.
class ManagedListsEngineTest : public drx::test::CentreSuite {
protected:
    void SetUp() override
    {
        s_centre->setFixture(nlohmann::json::object());
        // Files served by an earlier test would otherwise still be there for this one.
        for (const std::string& name : drx::test::filesIn(s_centre->filesDir()))
            ::unlink((s_centre->filesDir() + "/" + name).c_str());
        MarkRequests();
    }

    std::string Served(const std::string& name) const { return s_centre->filesDir() + "/" + name; }
    // The folder below the temporary directory where the engine keeps its copies of the downloaded
    // lists.
    std::string Folder() const { return m_dir / "vxeng_ccpd/"; }
    // A list file as the centre serves it: gzip'ed, dated when.
    void ServeList(const std::string& name, const std::string& text, time_t when)
    {
        gzFile out = gzopen(Served(name).c_str(), "wb");
        // A failed ASSERT leaves only this helper; the calling test goes on and fails later on
        // what it expects.
        ASSERT_NE(out, nullptr);
        gzwrite(out, text.data(), static_cast<unsigned>(text.size()));
        gzclose(out);
        // Both times are set after the file is closed, since writing to it would change the
        // modification time again.
        struct timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, Served(name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << name;
    }
    // The index is served as plain text, unlike the lists and the kit.
    void ServeIndex(const std::string& text) { Write(Served("idx"), text); }

    hx::test::TempDir m_dir;
};

TEST_F(ManagedListsEngineTest, TheEngineStartsTheDownloaderAndClassifiesWithTheLists)
{
    std::string files = "http://127.0.0.1:" + std::to_string(s_centre->port()) + "/files/";
    ServeList("kit.ini", "[2000]\nName=Two thousand\n", kT1);
    // The kit defines 2000 but not 2999, so the same list holds one line to accept and one to
    // refuse.
    ServeList("a.txt", "iu\texample.com/a\t2000\niu\texample.com/b\t2999\n", kT1);
    ServeIndex("a.txt\n");
    // No local options are given, so the categories can only come from the downloaded lists and
    // the kit.
    std::string conn = "LicenseKey=K;ServerAddress=127.0.0.1;ProxyAccess=0;TempDir=" + m_dir.path() +
                       "/;CustomCategoriesUrl=" + files + "idx;CustomCategoriesUrlFilesMode=SNAPSHOT;"
                       "CustomCategoriesReplKitUrl=" + files + "kit.ini";
    CPtr<CSession> session = MakeObject<CSession>();
    session->Init(std::string(), std::string(), conn.c_str());
    CRefCount<CCustomCategoriesEngine> engine(new CCustomCategoriesEngine());
    // The kit is in place when this returns, but the lists may not be, which is why the test polls
    // below.
    engine->EnsureInit(session);
    // The first pass runs at once on the downloader's thread.
    auto ids = [&](const char* url) {
        CPtr<CUrlCat> result = engine->CustomClassifyUrl(url);
        const uint16_t* found = nullptr;
        uint16_t count = 0;
        result->GetCategories(found, count);
        // Gives the id itself for exactly one category and otherwise the number of categories, so
        // "0" means that none was found.
        return count == 1 ? std::to_string(found[0]) : std::to_string(count);
    };
    // Polls every 50 ms for at most 20 seconds. Running out of time does not fail by itself; the
    // check after the loop reports it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ids("http://example.com/a") != "2000" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ids("http://example.com/a"), "2000");
    // An id the kit does not define is refused.
    EXPECT_EQ(ids("http://example.com/b"), "0");
    engine->Stop();
    // The copy on disk is the unpacked text and still has the refused line for /b: ids are checked
    // when a list is loaded, not when it is stored.
    EXPECT_EQ(Read(Folder() + "a.txt"), "iu\texample.com/a\t2000\niu\texample.com/b\t2999\n");
}

TEST(CustomFileAccess, UriTable)
{
    struct Row {
        const char* uri;
        bool made;
        const char* error;
    };
    // The scheme is compared with its case, so "HTTP" is refused although "http" is accepted, and
    // a path without a scheme must be absolute. The objects are made but not opened here, so the
    // rows need neither the file nor a server.
    const Row rows[] = {
        {"/data/list.txt", true, ""},
        {"file:///data/list.txt", true, ""},
        {"http://127.0.0.1:1/list.txt", true, ""},
        {"https://h/list.txt", false, "Unsupported protocol scheme [https] in URI [https://h/list.txt]"},
        {"HTTP://h/list.txt", false, "Unsupported protocol scheme [HTTP] in URI [HTTP://h/list.txt]"},
        {"data/list.txt", false, "Illegal URI [data/list.txt]"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.uri);
        // New for each row, because a success is expected to leave it empty.
        std::string error;
        CRefCount<drx::IFileAccess> access =
            CRozIzuCustomManagedCache::CreateFileAccess(row.uri, ProxyInfo(), "/tmp/", error);
        EXPECT_EQ(static_cast<bool>(access), row.made);
        EXPECT_EQ(error, row.error);
    }
}

TEST(CustomDefinitions, IniTable)
{
    CPtr<CUrlCatList> list = MakeObject<CUrlCatList>();
    std::string error;
    std::string ini = "[9]\nName=Nine\n[10]\nName=Ten\nDescription=d\n[5]\nDescription=x\n";
    // True although section 5 has no name: a bad section is skipped and only reported through
    // error.
    EXPECT_TRUE(CCustomCategoriesEngine::LoadUrlCatListFromBuffer(ini.data(), ini.size(), *list, error));
    // Sections in name order as text: 10, 5 (skipped, keeps its place), 9.
    ASSERT_EQ(list->GetCount(), 2u);
    EXPECT_EQ(list->GetAt(0)->name, "Ten");
    EXPECT_EQ(list->GetAt(0)->description, "d");
    // The count is 2, yet the positions run to 2, because the skipped section left a hole at 1.
    // Code that walks the list by position has to expect null.
    EXPECT_EQ(list->GetAt(1), nullptr);
    EXPECT_EQ(list->GetAt(2)->name, "Nine");
    EXPECT_EQ(error, "Invalid custom category definition: [Id=5, Name=, Description=x]");

    CPtr<CUrlCatList> twice = MakeObject<CUrlCatList>();
    // "07" and "7" are different sections with the same id 7. Both are stored, which makes the
    // count 2, and a lookup by id gives the later one. "abc" converts to 0 and is refused.
    std::string text = "[07]\nName=Early\n[7]\nName=Late\n[abc]\nName=Word\n";
    CCustomCategoriesEngine::LoadUrlCatListFromBuffer(text.data(), text.size(), *twice, error);
    EXPECT_EQ(twice->GetCount(), 2u);
    EXPECT_EQ(twice->Get(7)->name, "Late");
    // error still held the text about section 5 from the first list; the new one replaces it.
    EXPECT_EQ(error, "Invalid custom category definition: [Id=0, Name=Word, Description=]");
}

TEST(CustomDataFolder, OnlyAPrivateDirectoryOfThisUserIsUsed)
{
    hx::test::TempDir dir;
    EXPECT_TRUE(EnsurePrivateFolder(dir / "made/"));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "made").c_str(), &st), 0);
    // Only the permission bits are compared; st_mode also holds the file type.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ::mkdir((dir / "target").c_str(), 0700);
    Write(dir / "target/keep.txt", "keep");
    ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
    // The target alone would pass, being a 0700 directory of this user, so the refusal comes from
    // the link. With the slash at the end an ordinary stat would follow the link and see only the
    // target.
    EXPECT_FALSE(EnsurePrivateFolder(dir / "link/"));

    ::mkdir((dir / "open").c_str(), 0777);
    ::chmod((dir / "open").c_str(), 0777);
    // mkdir applies the umask, for example 0777 with 022 gives 0755, so the chmod is what really
    // opens the folder to others. An existing folder like this is refused.
    EXPECT_FALSE(EnsurePrivateFolder(dir / "open/"));
    // The refused link must also leave what is in its target untouched.
    EXPECT_EQ(::access((dir / "target/keep.txt").c_str(), F_OK), 0);
}

} // namespace
} // namespace RAVOSDK
