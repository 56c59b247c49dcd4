// The managed custom cache against the test centre, in process: the index
// and gzip'ed list files are served from the centre's /files/ with mtimes
// set per step; each run is one pass of the cache's own index downloader,
// and the centre's log, the data folder and lookups show what it did.

#include "RozIzuCustomManagedCache.h"

#include "EffectiveTldService.h"
#include "ProbeSupport.h"
#include "Session.h"
#include "CentreSuite.h"
#include "testing/CustomCacheTesting.h"
#include "UrlCat.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace RAVOSDK {

// Runs what the downloader's thread would run each period, on the caller's
// thread, so that a test sees the pass end.
class ManagedCachePeer {
public:
    // Init creates a downloader only when system-wide lists are on, so this shows whether they
    // were switched off.
    static bool HasDownloader(const CRozIzuCustomManagedCache& cache) { return static_cast<bool>(cache.m_downloader); }
    // Needs a cache that has a downloader; the pointer is not checked.
    static void RunOnce(CRozIzuCustomManagedCache& cache) { cache.m_downloader->DownloadNow(); }
};

namespace {

using nlohmann::json;

// Whole seconds, because HTTP dates carry no fractions and the saved index is compared with these
// values exactly.
constexpr time_t kT1 = 1700000000;
// One day after kT1, so a list served again with this date counts as modified against a saved kT1.
constexpr time_t kT2 = 1700086400;

// The temporary stream is closed at the end of the statement, so the text is in the file when this
// returns. Earlier content is replaced.
void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A missing file reads as an empty string, so a comparison with "" holds for an absent file as
// well as an empty one.
std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

void SetMtime(const std::string& path, time_t when)
{
    // The first entry is the access time, the second the modification time. With the flag below, a
    // link would be dated itself and not its target.
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// System-wide ids 2000 to 2999 are defined; local ones 1 to 1000.
class Validator : public ICategoryValidator {
public:
    bool ValidateCategory(uint16_t id, bool local) override
    {
        // The system-wide lists in these tests use ids from 2000 to 2009, so none of their lines
        // fails for its id.
        return local ? id >= 1 && id <= 1000 : id >= 2000 && id <= 2999;
    }
};

CRefCount<CEffectiveTldService> Tld()
{
    return customtest::BuiltinTld();
}

// An empty string means that the URL has no category in the map in service.
std::string Categories(CRozIzuCustomCache& cache, const std::string& url)
{
    return customtest::CustomCategoriesOf(cache, url);
}

class ManagedCacheTest : public drx::test::CentreSuite {
protected:
    void SetUp() override
    {
        // The centre outlives a single test, so the fixture and the served files of the test
        // before are cleared; otherwise a name meant to give 404 could still be found.
        s_centre->setFixture(json::object());
        for (const std::string& name : drx::test::filesIn(s_centre->filesDir()))
            ::unlink((s_centre->filesDir() + "/" + name).c_str());
        MarkRequests();
    }
    void TearDown() override
    {
        // Null when a test ended before calling Make.
        if (m_cache)
            m_cache->Stop();
    }

    std::string Served(const std::string& name) const { return s_centre->filesDir() + "/" + name; }
    // Ends in a slash, as names are appended directly and the saved index holds paths of exactly
    // this form.
    std::string Folder() const { return m_dir / "vxeng_ccpd/"; }
    // A list file as the centre serves it: gzip'ed, dated when.
    void ServeList(const std::string& name, const std::string& text, time_t when)
    {
        // Compressed on the served side only: the copies in the data folder are compared with the
        // plain text.
        gzFile out = gzopen(Served(name).c_str(), "wb");
        ASSERT_NE(out, nullptr);
        gzwrite(out, text.data(), static_cast<unsigned>(text.size()));
        gzclose(out);
        // Dated after gzclose, whose last write would otherwise set the time to now.
        SetMtime(Served(name), when);
    }
    // Plain text and left undated, since the index is fetched in full on every pass.
    void ServeIndex(const std::string& text) { Write(Served("idx"), text); }

    // The trace since the last call.
    static std::string Drain()
    {
        std::string all;
        for (const std::string& d : drx::test::processTrace().drain(300))
            all += drx::test::datagramText(d) + "\n";
        return all;
    }
    // Searches what the last Make or Run collected, so calling Drain in between does not affect
    // it.
    bool Traced(const std::string& text) const { return m_traces.find(text) != std::string::npos; }

    // A new cache, as a new process would make it, without its thread.
    void Make(const std::string& mode, const std::string& extra = std::string())
    {
        // Throws away earlier traces, so that m_traces holds those of this Init.
        Drain();
        // The old cache has to end before a new one uses the same folder.
        if (m_cache)
            m_cache->Stop();
        // TempDir is the same for every call within a test. A second Make therefore finds the
        // lists and saved index of the first, which is how the tests play a restart.
        std::string conn = "LicenseKey=K;ServerAddress=127.0.0.1;ProxyAccess=0;TempDir=" + m_dir.path() +
                           "/;CustomCategoriesUrl=http://127.0.0.1:" + std::to_string(s_centre->port()) +
                           "/files/idx;CustomCategoriesUrlFilesMode=" + mode + ";" + extra;
        m_session = MakeObject<CSession>();
        m_session->Init(std::string(), std::string(), conn.c_str());
        m_cache = new CRozIzuCustomManagedCache(100, Tld);
        // Set before Init, which already loads the lists named by a saved index.
        m_cache->SetCategoryValidator(&m_validator);
        m_cache->Init(*m_session->GetSettings());
        m_traces = Drain();
    }
    // One pass; the list files the centre was asked for, with its answers.
    std::vector<std::string> Run()
    {
        // The mark and the drain come before the pass, so that Fetched and Traced see this pass
        // alone.
        MarkRequests();
        Drain();
        ManagedCachePeer::RunOnce(*m_cache);
        m_traces = Drain();
        return Fetched();
    }
    // Gives "name status" for each list request since the mark, in the order of arrival. With a
    // header name the request's value for it is added.
    std::vector<std::string> Fetched(const char* header = nullptr) const
    {
        std::vector<std::string> out;
        for (const json& request : RequestsSinceMark()) {
            std::string line = request.value("requestline", std::string());
            size_t at = line.find("/files/");
            if (at == std::string::npos)
                continue;
            // "/files/" has 7 characters. In "GET /files/a.txt HTTP/1.1" it starts at 4 and the
            // next blank is at 16, so the name is the 5 characters from 11 on.
            std::string name = line.substr(at + 7, line.find(' ', at) - at - 7);
            // The index is requested on every pass and would only clutter the expected lists.
            if (name == "idx")
                continue;
            std::string item = name + " " + std::to_string(request.value("status", 0));
            if (header)
                for (const auto& h : request["headers"])
                    if (h[0] == header)
                        item += " " + h[1].get<std::string>();
            out.push_back(item);
        }
        return out;
    }
    std::vector<std::string> FolderNames() const
    {
        std::vector<std::string> names = drx::test::filesIn(Folder());
        // A directory is listed in no fixed order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string SavedIndex() const { return Read(Folder() + "sys_wide_cc.idx"); }

    // Declared before m_cache and so destroyed after it: the folder is there for as long as the
    // cache is.
    hx::test::TempDir m_dir;
    // The cache keeps a bare pointer to it, so it too has to outlive m_cache.
    Validator m_validator;
    CPtr<CSession> m_session;
    CRefCount<CRozIzuCustomManagedCache> m_cache;
    std::string m_traces;
};

using Strings = std::vector<std::string>;

TEST_F(ManagedCacheTest, SnapshotFetchesChangedFilesOnlyAndSurvivesARestart)
{
    ServeList("a.txt", "iu\texample.com/a\t2000\n", kT1);
    // Holds a comment and ends without a line feed, so the id 2001 below shows that the last line
    // still counts.
    ServeList("b.txt", "# b\niu\texample.org/b\t2001", kT1);
    // Mixes in a comment and a blank line and has no final line feed; two requests are expected
    // all the same.
    ServeIndex("# lists\na.txt\n\nb.txt");
    Make("SNAPSHOT");
    ASSERT_TRUE(ManagedCachePeer::HasDownloader(*m_cache));

    EXPECT_EQ(Run(), (Strings{"a.txt 200", "b.txt 200"}));
    EXPECT_EQ(Read(Folder() + "a.txt"), "iu\texample.com/a\t2000\n");
    // The saved numbers are the dates the centre sent, not the time of the download.
    EXPECT_EQ(SavedIndex(), std::to_string(kT1) + ":" + Folder() + "a.txt\n" + std::to_string(kT1) + ":" + Folder() +
                                "b.txt\n");
    // The downloaded index itself is cleaned away.
    EXPECT_EQ(FolderNames(), (Strings{"a.txt", "b.txt", "sys_wide_cc.idx"}));
    // The entry for /a also covers paths below it.
    EXPECT_EQ(Categories(*m_cache, "http://example.com/a/x"), "2000");
    EXPECT_EQ(Categories(*m_cache, "http://example.org/b"), "2001");

    // Nothing changed: both answered 304 and the map in service stays.
    CRefCount<CRozIzuCustomCache::CustomMap> before;
    m_cache->GetCurrent(before);
    EXPECT_EQ(Run(), (Strings{"a.txt 304", "b.txt 304"}));
    CRefCount<CRozIzuCustomCache::CustomMap> after;
    m_cache->GetCurrent(after);
    // The same pointer shows that no map was built at all; equal lookups alone could not tell that
    // from a rebuild.
    EXPECT_EQ(before.get(), after.get());
    EXPECT_TRUE(Traced("No update for custom category was found."));

    // A new process rebuilds from the saved index before any download.
    Make("SNAPSHOT");
    // Checked before Run, so the answer can come from the files on disk alone.
    EXPECT_EQ(Categories(*m_cache, "http://example.org/b"), "2001");
    EXPECT_EQ(Run(), (Strings{"a.txt 304", "b.txt 304"}));

    // One changed file is fetched and the whole cache rebuilt.
    ServeList("b.txt", "iu\texample.org/b\t2002\n", kT2);
    EXPECT_EQ(Run(), (Strings{"a.txt 304", "b.txt 200"}));
    EXPECT_EQ(Categories(*m_cache, "http://example.org/b"), "2002");
    EXPECT_EQ(Categories(*m_cache, "http://example.com/a"), "2000");
    // Only the value of b.txt moves to kT2; the 304 leaves that of a.txt at kT1.
    EXPECT_EQ(SavedIndex(), std::to_string(kT1) + ":" + Folder() + "a.txt\n" + std::to_string(kT2) + ":" + Folder() +
                                "b.txt\n");
}

TEST_F(ManagedCacheTest, SnapshotFetchesEveryLineBeforeFailing)
{
    ServeList("a.txt", "iu\texample.com/a\t2000\n", kT1);
    ServeList("c.txt", "iu\texample.com/c\t2002\n", kT1);
    ServeIndex("a.txt\nmissing.txt\nc.txt\n");
    // Lower case on purpose: the mode is compared without regard to case.
    Make("snapshot");
    // c.txt is still requested after the 404, unlike in delta mode, which stops at the first
    // missing file.
    EXPECT_EQ(Run(), (Strings{"a.txt 200", "missing.txt 404", "c.txt 200"}));
    EXPECT_TRUE(Traced("System wide custom categories will not be updated."));
    // The current list stays empty: nothing saved, nothing published, and
    // the clean-up removes what this run fetched.
    EXPECT_EQ(SavedIndex(), "");
    EXPECT_EQ(Categories(*m_cache, "http://example.com/a"), "");
    EXPECT_EQ(FolderNames(), Strings{});
}

TEST_F(ManagedCacheTest, ServerWithoutLastModifiedIsFetchedInFullEveryRun)
{
    s_centre->setFixture({{"files_without_last_modified", true}});
    ServeList("a.txt", "iu\texample.com/a\t2000\n", kT1);
    ServeIndex("a.txt\n");
    Make("SNAPSHOT");
    // The result is dropped because Fetched reads the same requests again, this time with the
    // header.
    Run();
    // With no recorded time the request carries the value 0, which as an HTTP date is the start of
    // 1970.
    EXPECT_EQ(Fetched("If-Modified-Since"), (Strings{"a.txt 200 Thu, 01 Jan 1970 00:00:00 GMT"}));
    // The 0 is saved as it stands, so the next pass sends the same date and gets the full file
    // again.
    EXPECT_EQ(SavedIndex(), "0:" + Folder() + "a.txt\n");
    EXPECT_EQ(Run(), (Strings{"a.txt 200"}));
    EXPECT_EQ(Categories(*m_cache, "http://example.com/a"), "2000");
    // A saved value of 0 is refused at the next start.
    Make("SNAPSHOT");
    EXPECT_TRUE(Traced("Corrupted locally saved index file"));
    EXPECT_EQ(Categories(*m_cache, "http://example.com/a"), "");
}

TEST_F(ManagedCacheTest, DeltaFetchesSnapshotThenDeltasInOrderAndPatchesACopy)
{
    ServeList("c_SNAPSHOT_a", "iu\texample.com/s\t2000\niep\t^/rule\t2005\n", kT1);
    ServeList("c_DELTA_a_1", "iu\texample.com/d1\t2001\n", kT1);
    ServeList("c_DELTA_a_2", "iu\texample.com/d2\t2002\n", kT1);
    // Listed out of order on purpose: the snapshot must be fetched first and the deltas by number.
    ServeIndex("c_DELTA_a_2\nc_SNAPSHOT_a\nc_DELTA_a_1\n");
    Make("DELTA");
    EXPECT_EQ(Run(), (Strings{"c_SNAPSHOT_a 200", "c_DELTA_a_1 200", "c_DELTA_a_2 200"}));
    EXPECT_EQ(Categories(*m_cache, "http://example.com/d2"), "2002");
    // The rule line names no host, so it matches the path on a host that no list mentions.
    EXPECT_EQ(Categories(*m_cache, "http://x.example.net/rule"), "2005");

    // A new delta alone: only it is fetched and applied to a copy; the map
    // in service before keeps answering as it did, rules included.
    ServeList("c_DELTA_a_3", "iu\texample.com/d3\t2003\ndu\texample.com/d1\t2001\ndep\t^/rule\t2005\n", kT2);
    ServeIndex("c_SNAPSHOT_a\nc_DELTA_a_1\nc_DELTA_a_2\nc_DELTA_a_3\n");
    CRefCount<CRozIzuCustomCache::CustomMap> before;
    // The reference keeps the old map alive after the pass has replaced it.
    m_cache->GetCurrent(before);
    EXPECT_EQ(Run(), (Strings{"c_SNAPSHOT_a 304", "c_DELTA_a_1 304", "c_DELTA_a_2 304", "c_DELTA_a_3 200"}));
    EXPECT_TRUE(Traced("Working in delta mode and changes found. Updating existent custom category cache."));
    EXPECT_EQ(Categories(*m_cache, "http://example.com/d3"), "2003");
    EXPECT_EQ(Categories(*m_cache, "http://example.com/d1"), "");
    EXPECT_EQ(Categories(*m_cache, "http://x.example.net/rule"), "");
    // The snapshot was not applied again, so this entry can only come from the copy.
    EXPECT_EQ(Categories(*m_cache, "http://example.com/s"), "2000");
    CRefCount<CRozIzuCustomCache::CustomMap> after;
    m_cache->GetCurrent(after);
    EXPECT_NE(before.get(), after.get());
    // Puts the old map back to look inside it. If the copy shared its rule sets, the deletion of
    // ^/rule would show here as well.
    m_cache->Install(before);
    EXPECT_EQ(Categories(*m_cache, "http://example.com/d1"), "2001");
    EXPECT_EQ(Categories(*m_cache, "http://x.example.net/rule"), "2005");
    // Restores the map the pass produced, so that the next step starts from the state the cache
    // left.
    m_cache->Install(after);

    // A changed snapshot rebuilds the whole cache from every file in order.
    ServeList("c_SNAPSHOT_a", "iu\texample.com/s\t2009\n", kT2);
    // The deltas answer 304 but are applied again from disk, since the rebuild starts from an
    // empty map.
    EXPECT_EQ(Run(), (Strings{"c_SNAPSHOT_a 200", "c_DELTA_a_1 304", "c_DELTA_a_2 304", "c_DELTA_a_3 304"}));
    EXPECT_TRUE(Traced("snapshot changed. Refreshing the whole custom category cache."));
    EXPECT_EQ(Categories(*m_cache, "http://example.com/s"), "2009");
    // Delta 1 adds this URL and delta 3 deletes it, so an empty answer shows that the deltas ran
    // in order.
    EXPECT_EQ(Categories(*m_cache, "http://example.com/d1"), "");
}

// The whole index is checked before the first request, so one bad line keeps even the good files
// from being fetched.
TEST_F(ManagedCacheTest, DeltaIndexErrorsStopTheRunBeforeAnyDownload)
{
    std::string files = "http://127.0.0.1:" + std::to_string(s_centre->port()) + "/files/";
    struct Row {
        std::string index;
        std::string trace;
    };
    const std::string wrong = "[CRozIzuCustomManagedCache::ProcessIndexFileLineDeltaMode()] Wrong file name format ";
    // The rows cover a gap in the sequence, a number used twice, names whose number is malformed,
    // zero, negative or above the limit, and names that would leave the folder or replace the
    // cache's own files.
    const Row rows[] = {
        {"c_DELTA_a_1\nc_DELTA_a_3\n",
         "[CRozIzuCustomManagedCache::ProcessContentDeltaMode()] The sequence of the delta files is not continuous, "
         "file with sequence number 2 not found."},
        {"c_DELTA_a_1\nc_DELTA_a_2\nc_DELTA_a_3\nc_DELTA_a_4\nc_DELTA_b_4\nc_SNAPSHOT_a\n",
         "[CRozIzuCustomManagedCache::ProcessIndexFileLineDeltaMode()] Two delta files has the same sequence number: "
         "[" + files + "c_DELTA_a_4] and [" + files + "c_DELTA_b_4]"},
        {"c_SNAPSHOT_a\nc_DELTA_a_5.txt\n", wrong + "[c_DELTA_a_5.txt]"},
        {"c_DELTA_a_0\n", wrong + "[c_DELTA_a_0]"},
        {"c_DELTA_a_-2\n", wrong + "[c_DELTA_a_-2]"},
        {"c_DELTA_a_1000001\n", wrong + "[c_DELTA_a_1000001]"},
        {"c_SNAPSHOT_a\n..\n", wrong + "[..]"},
        {"c_SNAPSHOT_a\nsys_wide_cc.idx\n", wrong + "[sys_wide_cc.idx]"},
        {"c_SNAPSHOT_a\nvxengine_custom_cat.index\n", wrong + "[vxengine_custom_cat.index]"},
        {"c_SNAPSHOT_a\nc_DELTA_a_1%2F..\n", wrong + "[c_DELTA_a_1%2F..]"},
    };
    // Served although no row may fetch it: an empty request list then comes from the refusal.
    ServeList("c_SNAPSHOT_a", "iu\texample.com/s\t2000\n", kT1);
    // One cache serves all rows, so a failed pass must leave nothing behind that changes the next.
    Make("DELTA");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        ServeIndex(row.index);
        EXPECT_EQ(Run(), Strings{});
        EXPECT_TRUE(Traced(row.trace));
        EXPECT_TRUE(Traced("System wide custom categories will not be updated."));
        // Not even a saved index is written, and the clean-up has removed the downloaded one.
        EXPECT_EQ(FolderNames(), Strings{});
    }
}

TEST_F(ManagedCacheTest, DeltaStopsAtTheFirstMissingFile)
{
    ServeList("c_SNAPSHOT_a", "iu\texample.com/s\t2000\n", kT1);
    // Served but not expected among the requests: without delta 1 before it, it could not be
    // applied in order.
    ServeList("c_DELTA_a_2", "iu\texample.com/d2\t2002\n", kT1);
    ServeIndex("c_SNAPSHOT_a\nc_DELTA_a_1\nc_DELTA_a_2\n");
    Make("DELTA");
    EXPECT_EQ(Run(), (Strings{"c_SNAPSHOT_a 200", "c_DELTA_a_1 404"}));
    EXPECT_TRUE(Traced("[CRozIzuCustomManagedCache::DownloadFilesDeltaMode()] Cannot download file [http://"));
    // The snapshot was fetched, but a failed pass does not put it in the map.
    EXPECT_EQ(Categories(*m_cache, "http://example.com/s"), "");
}

TEST_F(ManagedCacheTest, CleanUpKeepsListedFilesTheSavedIndexAndTheDump)
{
    ServeList("a.txt", "iu\texample.com/a\t2000\n", kT1);
    ServeIndex("a.txt\n");
    // Init creates the data folder, so the files below can only be written after this. The dump
    // name is configured so that the clean-up has a dump to keep.
    Make("SNAPSHOT", "CustomCategoriesDebugCacheDumpFileName=dump.txt");
    // Stale files go; newer ones, folders and links stay, and a link's
    // target is never touched.
    Write(Folder() + "old.txt", "x");
    // Written just now, yet older than the clean-up's clock at the end of the pass, so it is
    // removed.
    Write(Folder() + "vxengine1234urlist", "x");
    Write(Folder() + "future.txt", "x");
    // An hour ahead, and so later than the clock the clean-up compares with.
    SetMtime(Folder() + "future.txt", ::time(nullptr) + 3600);
    ::mkdir((Folder() + "sub").c_str(), 0700);
    ::mkdir((m_dir / "outside").c_str(), 0700);
    Write(m_dir / "outside/keep.txt", "keep");
    ASSERT_EQ(::symlink((m_dir / "outside/keep.txt").c_str(), (Folder() + "link").c_str()), 0);
    EXPECT_EQ(Run(), (Strings{"a.txt 200"}));
    EXPECT_EQ(FolderNames(), (Strings{"a.txt", "dump.txt", "future.txt", "link", "sub", "sys_wide_cc.idx"}));
    EXPECT_EQ(Read(m_dir / "outside/keep.txt"), "keep");

    // A list the index drops is removed by the next run.
    ServeList("b.txt", "iu\texample.com/b\t2001\n", kT1);
    ServeIndex("b.txt\n");
    EXPECT_EQ(Run(), (Strings{"b.txt 200"}));
    // The unlisted names that stayed the first time stay again; only the dropped list is gone.
    EXPECT_EQ(FolderNames(), (Strings{"b.txt", "dump.txt", "future.txt", "link", "sub", "sys_wide_cc.idx"}));
    // The rebuild starts empty, so the entries of the dropped list disappear with its file.
    EXPECT_EQ(Categories(*m_cache, "http://example.com/a"), "");
    EXPECT_EQ(Categories(*m_cache, "http://example.com/b"), "2001");
}

TEST_F(ManagedCacheTest, PlantedLinkAtTheDataFolderSwitchesTheManagedCacheOff)
{
    ::mkdir((m_dir / "target").c_str(), 0700);
    // These are names the cache itself would write, read or delete. Each file holds its own name,
    // so an overwrite shows as changed content.
    for (const char* name : {"a.txt", "sys_wide_cc.idx", "vxengine_custom_cat.index", "other"})
        Write(m_dir / "target/" + name, name);
    // Gives the target a well-formed saved index. Its content is no longer its name, so the
    // content check at the end leaves it out.
    Write(m_dir / "target/sys_wide_cc.idx", std::to_string(kT1) + ":" + (m_dir / "target/a.txt") + "\n");
    ASSERT_EQ(::symlink((m_dir / "target").c_str(), (m_dir / "vxeng_ccpd").c_str()), 0);
    std::vector<std::string> before = drx::test::filesIn(m_dir / "target");
    ServeList("a.txt", "iu\texample.com/a\t2000\n", kT1);
    ServeIndex("a.txt\n");
    Make("SNAPSHOT", "CustomCategoriesDebugCacheDumpFileName=dump.txt");
    EXPECT_TRUE(Traced("is not a private directory; managed cache off."));
    EXPECT_FALSE(m_cache->IsDataFolderUsable());
    EXPECT_FALSE(ManagedCachePeer::HasDownloader(*m_cache));
    // Without a downloader this starts nothing.
    m_cache->Start();
    // A dump name is configured, so a dump that ignored the folder check would add dump.txt to the
    // target.
    m_cache->PrintCache();
    EXPECT_EQ(drx::test::filesIn(m_dir / "target"), before);
    for (const char* name : {"a.txt", "vxengine_custom_cat.index", "other"})
        EXPECT_EQ(Read(m_dir / "target/" + name), name);
    EXPECT_EQ(Categories(*m_cache, "http://example.com/a"), "");
}

// Init accepted the real folder, so its flag still says usable; the check the downloader makes on
// each pass has to catch the swap.
TEST_F(ManagedCacheTest, AFolderSwappedForALinkAfterInitIsLeftAlone)
{
    ServeList("a.txt", "iu\texample.com/a\t2000\n", kT1);
    ServeIndex("a.txt\n");
    Make("SNAPSHOT");
    ::mkdir((m_dir / "target").c_str(), 0700);
    for (const char* name : {"a.txt", "vxengine_custom_cat.index", "other"})
        Write(m_dir / "target/" + name, name);
    // Succeeds on an empty folder only, so it also shows that Init left no file there.
    ASSERT_EQ(::rmdir((m_dir / "vxeng_ccpd").c_str()), 0);
    ASSERT_EQ(::symlink((m_dir / "target").c_str(), (m_dir / "vxeng_ccpd").c_str()), 0);
    EXPECT_EQ(Run(), Strings{});
    // Fetched leaves out index requests, so this trace is what shows that the index was not
    // downloaded either.
    EXPECT_TRUE(Traced("refused, nothing downloaded"));
    std::vector<std::string> names = drx::test::filesIn(m_dir / "target");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Strings{"a.txt", "other", "vxengine_custom_cat.index"}));
    for (const char* name : {"a.txt", "vxengine_custom_cat.index", "other"})
        EXPECT_EQ(Read(m_dir / "target/" + name), name);
}

TEST(CustomDataFolderCleanUp, AFolderNoLongerPrivateIsNotCleaned)
{
    hx::test::TempDir dir;
    ::mkdir((dir / "open").c_str(), 0700);
    // Written while the folder is still private. The mode is then opened with chmod, because the
    // umask could remove bits from a mode given to mkdir.
    Write(dir / "open/a", "a");
    ::chmod((dir / "open").c_str(), 0777);
    ::mkdir((dir / "real").c_str(), 0700);
    Write(dir / "real/b", "b");
    ASSERT_EQ(::symlink((dir / "real").c_str(), (dir / "link").c_str()), 0);
    int calls = 0;
    EXPECT_FALSE(RemoveFilesExcept(dir / "open/", {}, FileClockNow(), [&] { ++calls; }));
    EXPECT_FALSE(RemoveFilesExcept(dir / "link/", {}, FileClockNow(), [&] { ++calls; }));
    // No call means that both folders were refused before any of their files was handled.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Read(dir / "open/a"), "a");
    EXPECT_EQ(Read(dir / "real/b"), "b");
    // A name to keep that does not exist is no error.
    EXPECT_TRUE(RemoveFilesExcept(dir / "real/", {"keep"}, FileClockNow(), [&] { ++calls; }));
    // One file in the folder, one call.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(drx::test::filesIn(dir / "real"), Strings{});
}

TEST(ManagedIndexGrammar, FileNamesOfTheDeltaMode)
{
    // The second part selects the kind, in any case, and must be followed by more: "_SNAPSHOT_"
    // passes and "__SNAPSHOT" does not. A delta's number is a whole part of its own, so
    // "_7_part.txt" gives 7 while "_7.txt" is refused. Blanks around the number are ignored, and
    // 1000000 is the highest accepted.
    const std::pair<const char*, int32_t> rows[] = {
        {"cats_SNAPSHOT_base.txt", 0}, {"c_snapshot_a", 0},         {"cats_delta_x_7", 7},
        {"cats_DELTA_20200101_7_part.txt", 7}, {"c_Delta_a_5", 5}, {"c_DELTA_a_ 12 ", 12},
        {"cats_DELTA_20200101_7.txt", -1}, {"cats_DELTA_x_0", -1},  {"cats_DELTA_x", -1},
        {"c_DELTA_a_-2", -2},           {"c_DELTA_a_1000000", 1000000}, {"c_DELTA_a_1000001", -1},
        {"c_DELTA_a_99999999999999999999", -1}, {"c_DELTA_a_", -1}, {"c_DELTA_a_-", -1},
        {"ab", -1},                     {"a_b", -1},                {"a_OTHER_b_1", -1},
        {"a\\_DELTA_b_1", -1},          {"a_DEL\\TA_b_3", 3},       {"__SNAPSHOT", -1},
        {"_SNAPSHOT_", 0},
    };
    // The exact negative value is compared here: "-2" comes back as -2, other refusals as -1. For
    // a caller any negative value means a wrong format.
    for (const auto& [name, expected] : rows)
        EXPECT_EQ(CRozIzuCustomManagedCache::ValidateFilenameFormat(name), expected) << name;
}

TEST(ManagedIndexGrammar, LinesResolveToUrlAndLocalName)
{
    // Neither Start nor a pass is run, so nothing is requested from the host named below; Init is
    // needed for the base URL and the names to refuse.
    CRefCount<CRozIzuCustomManagedCache> cache(new CRozIzuCustomManagedCache(10, Tld));
    hx::test::TempDir dir;
    CPtr<CSession> session = MakeObject<CSession>();
    std::string conn = "LicenseKey=K;ServerAddress=127.0.0.1;TempDir=" + dir.path() +
                       "/;CustomCategoriesUrl=http://lists.example.com:8080/cc/index.txt;"
                       "CustomCategoriesDebugCacheDumpFileName=dump.txt";
    session->Init(std::string(), std::string(), conn.c_str());
    cache->Init(*session->GetSettings());
    struct Row {
        const char* line;
        bool url;
        const char* fileUrl;
        const char* name;
        bool safe;
    };
    // A line counts as a URL with a scheme, or with a dotted first part followed by a slash.
    // "dir/list.txt" has no dot in that part and "a.b" has no slash, so both are appended to the
    // base. The local name is what follows the last slash.
    const Row rows[] = {
        {"list.txt", false, "http://lists.example.com:8080/cc/list.txt", "list.txt", true},
        {"dir/list.txt", false, "http://lists.example.com:8080/cc/dir/list.txt", "list.txt", true},
        {"lists/a.txt", false, "http://lists.example.com:8080/cc/lists/a.txt", "a.txt", true},
        {"other.example.org/x/b.txt", true, "other.example.org/x/b.txt", "b.txt", true},
        {"http://other.example.org/x/c.txt", true, "http://other.example.org/x/c.txt", "c.txt", true},
        {"https://other.example.org/d.txt", true, "https://other.example.org/d.txt", "d.txt", true},
        {"a.b", false, "http://lists.example.com:8080/cc/a.b", "a.b", true},
        {"dir/", false, "http://lists.example.com:8080/cc/dir/", "", false},
        {"..", false, "http://lists.example.com:8080/cc/..", "..", false},
        {"x/.", false, "http://lists.example.com:8080/cc/x/.", ".", false},
        {"sys_wide_cc.idx", false, "http://lists.example.com:8080/cc/sys_wide_cc.idx", "sys_wide_cc.idx", false},
        {"dump.txt", false, "http://lists.example.com:8080/cc/dump.txt", "dump.txt", false},
        {"bad\tname", false, "http://lists.example.com:8080/cc/bad\tname", "bad\tname", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(CRozIzuCustomManagedCache::IsUrl(row.line), row.url);
        std::string url;
        std::string name;
        // Succeeds for unsafe names as well: resolving a line and judging its name are separate
        // steps, and a caller needs both.
        ASSERT_TRUE(cache->GetUrlistFileUrlAndName(row.line, url, name));
        EXPECT_EQ(url, row.fileUrl);
        EXPECT_EQ(name, row.name);
        EXPECT_EQ(cache->IsSafeLocalName(name), row.safe);
    }
    // The port and the final slash are kept, so a relative name can be appended as it is.
    EXPECT_EQ(cache->GetUrlWithoutFileFromUrl("http://lists.example.com:8080/cc/index.txt"),
              "http://lists.example.com:8080/cc/");
    // An escaped slash is no separator: the last segment is "b%2Fc", one name without a slash.
    EXPECT_EQ(cache->GetFileNameFromUrl("http://h.example.com/a/b%2Fc"), "b%2Fc");
    cache->Stop();
}

} // namespace
} // namespace RAVOSDK
