// The verdict cache store on real files: lookup bits, the insert rule, TTL backoff.

#include "QIVCacheFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace Tivor::Testing {
namespace {

// A record of the engine for a file the cloud was asked about, its detection 777 as the cloud value.
QIVAPI_MALWARE cloudAnswer(uint32_t subType, uint32_t technology)
{
    // DetectionId 1 is the engine's own detection and CloudError 777 is the cloud's, so the code
    // read back from the store tells which of the two was kept.
    QIVAPI_MALWARE malware{};
    malware.DetectionId = 1;
    malware.MalwareType = 100;
    malware.MalwareSubType = subType;
    malware.AnalyzedWithRuvela = 1;
    malware.CloudError = 777;
    malware.TechnologyId = technology;
    return malware;
}

// Inserts the engine's record for the file as it stands, as an analysis with the cloud does.
void insertCloudAnswer(QIVCache& cache, const std::string& path, const QIVAPI_MALWARE& malware)
{
    // The file is read with stat just before the insert, so the record carries its present time
    // and size and a later lookup of the unchanged file finds no difference. A failed ASSERT here
    // leaves only this helper; the calling test goes on.
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The two "<non existed>" strings stand for an absent md5 and file id. InsertOfAnEngineResult
    // expects them back as an empty string and -1.
    const analysisResult result{&malware, &status, "<non existed>", "<non existed>"};
    ASSERT_TRUE(cache.insert(path.c_str(), 1, result));
}

// Nothing was inserted and the folder is missing too, so the lookup logs two failures, one for the
// file and one for its directory, yet still returns exactly CACHE_NOT_FOUND with no file
// information bits added.
TEST_F(QIVCacheTest, MissingFileAndFolderIsExactlyNotFound)
{
    auto cache = makeCache();
    hx::test::LogCapture log("qivproxy");
    metadata out;
    out.code = 77;
    EXPECT_EQ(cache->lookup((files / "gone/file").c_str(), 0, &out), CACHE_NOT_FOUND);
    EXPECT_EQ(out.code, 77u) << "a miss leaves the caller's record alone";
    EXPECT_EQ(log.count("failed to stat file(" + files / "gone/file" + ")"), 1u);
    EXPECT_EQ(log.count("failed to stat directory(" + files / "gone" + ")"), 1u);
}

// A local user names the files the cache holds: a name must not start a log line of its own,
// spell an escape or carry a terminal control, on a miss, a changed file or a validation.
TEST_F(QIVCacheTest, FileNamesAreLoggedEscaped)
{
    // The name holds a real newline, a typed backslash followed by n, an ESC byte and the control
    // U+009B as its UTF-8 bytes C2 9B. The literal is split after \x9b because a hex escape takes
    // in all hex digits that follow, and the 2 would become part of it.
    const std::string forged = "x\nERROR [qivproxy] forged \\n \x1b[2J \xc2\x9b"
                               "2J";
    // The backslash is doubled so that a real newline, shown as \n, stays distinct from a typed
    // backslash and n, shown as \\n.
    const std::string escaped = "x\\nERROR [qivproxy] forged \\\\n \\x1b[2J \\u009b2J";
    hx::test::makeFolders(files / forged);
    const std::string touched = makeFile(forged + "/touched");
    const std::string gone = makeFile(forged + "/gone");
    auto cache = makeCache();
    // Both files need a record before they are changed: the lookup can only report a modified
    // time, and validate() a failed stat, for something the store already holds.
    for (const std::string& path : {touched, gone}) {
        metadata m = record(0, false);
        ASSERT_TRUE(cache->insert(path.c_str(), 0, m, 0));
    }
    touch(touched, 1000);
    std::remove(gone.c_str());
    hx::test::LogCapture log("qivproxy");
    metadata out;
    // Neither the file nor its folder "missing" exists, which brings out both of the lookup's stat
    // messages with the forged name in them.
    cache->lookup((files / (forged + "/missing/file")).c_str(), 0, &out);
    cache->lookup(touched.c_str(), 0, &out);
    EXPECT_TRUE(cache->validate());
    const std::string folder = files / escaped;
    for (const std::string& expected : {"lookup: failed to stat file(" + folder + "/missing/file)",
             "lookup: failed to stat directory(" + folder + "/missing)",
             "File(" + folder + "/touched) time was modified",
             "validator: item invalid(" + folder + "/gone) -> stat failed"}) {
        EXPECT_TRUE(log.contains(expected)) << expected;
    }
    // The newline and ESC are single bytes, so find_first_of fits. C2 9B must be searched as a
    // pair, since either byte alone can be part of a harmless UTF-8 character.
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find_first_of("\n\x1b"), std::string::npos) << line;
        EXPECT_EQ(line.find("\xc2\x9b"), std::string::npos) << line;
    }
}

// A changed or deleted file does not turn a hit into a miss: CACHE_RESULT stays set, the record is
// still copied out, and an extra bit says what is wrong with the file. CACHE_INVALID_FILEINFO
// means the file could not be read while its folder is there; CACHE_DIFF_FILEINFO means its time
// or size differs.
TEST_F(QIVCacheTest, FileInformationBits)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&)> change;
        cache_lookup_t expected;
    };
    const std::vector<Case> cases{
        {"unchanged", [](const std::string&) {}, CACHE_RESULT},
        {"deleted, folder there", [](const std::string& p) { std::remove(p.c_str()); },
         CACHE_RESULT | CACHE_INVALID_FILEINFO},
        {"touched", [](const std::string& p) { touch(p, 1000); }, CACHE_RESULT | CACHE_DIFF_FILEINFO},
        {"size changed, same time", [](const std::string& p) { grow(p); }, CACHE_RESULT | CACHE_DIFF_FILEINFO},
    };
    auto cache = makeCache();
    for (const Case& c : cases) {
        // The case name is also the file name, so the cases share one store without touching each
        // other's records.
        const std::string path = makeFile(std::string("dir/") + c.name);
        metadata m = record(0, false);
        ASSERT_TRUE(cache->insert(path.c_str(), 0, m, 0)) << c.name;
        c.change(path);
        metadata out;
        EXPECT_EQ(cache->lookup(path.c_str(), 0, &out), c.expected) << c.name;
        EXPECT_EQ(out, m) << c.name << ": a hit copies the record out";
    }
    // A null output is accepted by callers that want only the bits.
    EXPECT_EQ(cache->lookup((files / "dir/never-stored").c_str(), 0, nullptr), CACHE_NOT_FOUND);
}

// One record is looked up as type 0 and as type 1, because the two can judge it differently. An
// incomplete ordinary record at the same signature version gives 0x02 for type 0 but 0x12 for type
// 1, while newer signatures give 0x16 for both.
TEST_F(QIVCacheTest, AgeAndFitnessBits)
{
    enum Connection { Offline, Online };
    struct Case {
        const char* name;
        int32_t type;
        bool incomplete;
        uint32_t action;
        uint64_t storeVersion;  // the record is stored at 99
        int64_t later;          // seconds after the insert
        Connection connection;
        cache_lookup_t forType0;
        cache_lookup_t forType1;
    };
    const std::vector<Case> cases{
        {"ordinary, same version", 0, false, 0, 99, 0, Online, 0x02, 0x02},
        {"ordinary incomplete, same version", 0, true, 0, 99, 0, Online, 0x02, 0x12},
        {"ordinary, newer signatures", 0, false, 0, 100, 0, Online, 0x16, 0x16},
        {"ordinary incomplete, newer signatures", 0, true, 0, 100, 0, Online, 0x16, 0x16},
        {"TTL passed, offline", 1, false, 0, 99, 10, Offline, 0x02, 0x02},
        {"TTL passed, online, no action", 1, false, 0, 99, 10, Online, 0x06, 0x06},
        {"TTL passed, online, action set", 1, false, 5, 99, 10, Online, 0x02, 0x12},
        {"TTL passed, online, incomplete", 1, true, 0, 99, 10, Online, 0x02, 0x12},
        {"TTL not passed", 1, false, 5, 99, 0, Online, 0x02, 0x02},
        {"TTL record ignores signatures", 1, false, 0, 100, 0, Online, 0x02, 0x02},
    };
    for (const Case& c : cases) {
        // All cases use the same path, so a new store per case keeps the size check at 1 and stops
        // a record from inheriting the TTL history of the case before it.
        auto cache = makeCache();
        cache->setSignaturesVersion(99);
        const std::string path = makeFile("dir/age");
        metadata m = record(c.type, c.incomplete);
        m.sigsVersion = 99;
        m.recomendedAction = c.action;
        ASSERT_TRUE(cache->insert(path.c_str(), c.type, m, 0)) << c.name;
        // The version moves only after the insert. With 100 the record stamped 99 is older than
        // the store; with 99 the two are equal and the signatures play no part.
        cache->setSignaturesVersion(c.storeVersion);
        setConnected(c.connection == Online);
        // Ten seconds are enough to pass the TTL the record got on insert, and zero seconds are
        // not.
        now += c.later;
        EXPECT_EQ(cache->lookup(path.c_str(), 0, nullptr), c.forType0) << c.name;
        EXPECT_EQ(cache->lookup(path.c_str(), 1, nullptr), c.forType1) << c.name;
        EXPECT_EQ(cache->size(), 1u) << c.name << ": a lookup removes nothing";
    }
}

// The requested type is not always the stored one. Type 1 stays 1 and gets a TTL only without a
// cloud error and with a technology in the range tested at its edges: 0x80 and 0xFF are in, 0x7F
// and 0x100 are out and fall back to type 0. With cloud error 5 the record becomes type 0 and
// incomplete; types 0 and 2 keep their type but are stored as incomplete.
TEST_F(QIVCacheTest, InsertOfAnEngineResult)
{
    struct Case {
        cache_type_t type;
        uint32_t cloudError;
        uint32_t technology;
        bool incomplete;
        int32_t storedType;
        bool hasTTL;
    };
    const std::vector<Case> cases{
        {0, 0, 200, true, 0, false},   {2, 0, 200, true, 2, false},   {1, 5, 200, true, 0, false},
        {1, 0, 200, false, 1, true},   {1, 0, 0x80, false, 1, true},  {1, 0, 0xFF, false, 1, true},
        {1, 0, 0x7F, false, 0, false}, {1, 0, 0x100, false, 0, false},
    };
    auto cache = makeCache();
    cache->setSignaturesVersion(42);
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = makeFile("dir/engine" + std::to_string(n++), 33);
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        QIVAPI_MALWARE malware{};
        malware.RecommendedAction = 3;
        malware.DetectionId = 11;
        malware.MalwareType = 100;
        malware.MalwareSubType = 108;
        malware.AnalyzedWithRuvela = 2;
        malware.CloudError = c.cloudError;
        malware.IsStored = 1;
        malware.MalwareId = 9;
        malware.TechnologyId = c.technology;
        // The counter was already raised when the path was made, so the first case (n = 1) has an
        // md5 and a file id, the second (n = 2) lacks them, and so on in turn.
        const bool absent = n % 2 == 0;
        const analysisResult result{&malware, &status, absent ? "<non existed>" : "d41d8cd9",
                                    absent ? "<non existed>" : "1234"};
        ASSERT_TRUE(cache->insert(path.c_str(), c.type, result));
        metadata out;
        ASSERT_EQ(cache->lookup(path.c_str(), 0, &out) & CACHE_RESULT, CACHE_RESULT);
        const std::string label = "type " + std::to_string(c.type) + " technology " + std::to_string(c.technology);
        EXPECT_EQ(out.incomplete, c.incomplete) << label;
        EXPECT_EQ(out.type, c.storedType) << label;
        EXPECT_EQ(out.hasTTL, c.hasTTL) << label;
        EXPECT_EQ(out.fsize, 33);
        // The time is kept in nanoseconds: 5 s and 7 ns give 5000000007. The cast comes before the
        // multiplication so that it is done in 64 unsigned bits.
        EXPECT_EQ(out.mtime, static_cast<uint64_t>(status.st_mtim.tv_sec) * 1000000000u + status.st_mtim.tv_nsec);
        // The engine's detection 11 is expected even in the case with cloud error 5, because
        // subtype 108 is a local detection.
        EXPECT_EQ(out.code, 11u);
        EXPECT_EQ(out.category, 100u);
        EXPECT_EQ(out.detectionType, 108u);
        EXPECT_EQ(out.recomendedAction, 3u);
        EXPECT_EQ(out.malwareId, 9u);
        // The engine's value is 2, not 1: anything other than zero has to read back as true.
        EXPECT_TRUE(out.ruvelaAnalyzed);
        EXPECT_TRUE(out.isStored);
        EXPECT_EQ(out.sigsVersion, 42u);
        EXPECT_EQ(out.md5, absent ? "" : "d41d8cd9");
        EXPECT_EQ(out.fileId, absent ? -1 : 1234);
        // The test's clock is not moved between insert and lookup, so a first insert has equal
        // creation and update times.
        EXPECT_EQ(out.creationTime, now.load());
        EXPECT_EQ(out.updateTime, now.load());
    }
}

// A verdict the cloud gave is kept under the cloud's detection, so that a verdict read back
// names what the cloud named; a local detection keeps its own.
TEST_F(QIVCacheTest, ACloudVerdictIsKeptUnderTheCloudsDetection)
{
    // Both records carry detection 1 and cloud value 777, and only the subtype differs: 116 is
    // stored as 777, 108 as 1.
    struct Case {
        uint32_t subType;
        uint32_t code;
    };
    auto cache = makeCache();
    int n = 0;
    for (const Case& c : {Case{116, 777}, Case{108, 1}}) {
        const std::string path = makeFile("dir/cloud" + std::to_string(n++), 8);
        insertCloudAnswer(*cache, path, cloudAnswer(c.subType, 0));
        metadata out;
        ASSERT_EQ(cache->lookup(path.c_str(), 0, &out) & CACHE_RESULT, CACHE_RESULT);
        EXPECT_EQ(out.code, c.code) << c.subType;
    }
}

// A verdict the cloud gave answers a look-up that would ask the cloud, so the unchanged file is
// not sent to the cloud again; a changed file, and for a verdict without a TTL a signature
// update, ask again. A local detection with a cloud value is still provisional.
TEST_F(QIVCacheTest, AStoredCloudVerdictAnswersTheCloudsLookUpUntilTheFileOrTheSignaturesChange)
{
    // The subtype decides whether a non-zero cloud value makes the record provisional: 116 and 115
    // do not ask for a rescan at once, 108 does. The technology then decides on the TTL, and with
    // it whether a signature update matters.
    struct Case {
        const char* name;
        uint32_t subType;
        uint32_t technology;
        bool rescanAtOnce;
        bool rescanAfterSignatures;
    };
    const Case cases[] = {
        {"cloud verdict with a TTL", 116, 0x80, false, false},
        {"cloud verdict without a TTL", 115, 0, false, true},
        {"local detection with a cloud value", 108, 0x80, true, true},
    };
    auto cache = makeCache();
    setConnected(true);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before left the version at 43, so it is set back for the record to be stamped
        // with 42 and then become older at 43.
        cache->setSignaturesVersion(42);
        const std::string path = makeFile("dir/asked" + std::to_string(n++), 8);
        QIVAPI_MALWARE malware = cloudAnswer(c.subType, c.technology);
        malware.RecommendedAction = 2;
        insertCloudAnswer(*cache, path, malware);
        metadata out;
        EXPECT_EQ(cache->lookup(path.c_str(), 1, &out),
                  c.rescanAtOnce ? CACHE_RESULT | CACHE_REQUIRE_RESCAN : CACHE_RESULT);
        EXPECT_EQ(out.incomplete, c.rescanAtOnce);

        cache->setSignaturesVersion(43);
        // Only the rescan bit is compared, as newer signatures can set further bits for a record
        // without a TTL.
        EXPECT_EQ((cache->lookup(path.c_str(), 1, &out) & CACHE_REQUIRE_RESCAN) != 0, c.rescanAfterSignatures);

        // The real clock is used here, not the test's, because the file has just been given a real
        // modification time; a minute ahead is sure to differ from it.
        touch(path, std::time(nullptr) + 60);
        EXPECT_NE(cache->lookup(path.c_str(), 1, &out) & CACHE_DIFF_FILEINFO, 0);
    }
}

// Repeated complete verdicts of one category climb the list one step at a time and then stay on
// its last step. The list is configured as 24, 1, 4, and the store is expected to sort it before
// use.
TEST_F(QIVCacheTest, TtlBackoff)
{
    ASSERT_TRUE(configuration->setUInt64List(P0, Configuration::engine_cache_ttl_backoff_sequense_hours, {24, 1, 4},
                                             false, false));
    auto cache = makeCache();
    EXPECT_EQ(cache->backoff(), (std::vector<uint64_t>{1, 4, 24}));
    const std::string path = makeFile("dir/cloud");
    const int64_t first = now.load();
    auto insert = [&](uint32_t category, bool incomplete = false) {
        metadata m = record(1, incomplete, category);
        EXPECT_TRUE(cache->insert(path.c_str(), 1, m, 0));
        metadata out;
        cache->lookup(path.c_str(), 1, &out);
        return out;
    };
    // The four inserts get 1, 4, 24 and again 24 hours. The creation time stays that of the first
    // insert, made 60 seconds after the start, while the update time moves on.
    for (const int64_t hours : {1, 4, 24, 24}) {
        now += 60;
        const metadata out = insert(0);
        EXPECT_EQ(out.ttl - out.updateTime, hours * 3600);
        EXPECT_EQ(out.creationTime, first + 60);
    }
    const metadata kept = insert(0);
    // The clock moves before the incomplete insert, so a record that was rewritten would show
    // another update time and fail the comparison.
    now += 60;
    const metadata unchanged = insert(0, true);
    EXPECT_EQ(unchanged, kept) << "an incomplete verdict leaves the TTL record as it was";

    now += 60;
    EXPECT_EQ(insert(20).ttl - now.load(), 3600) << "another category starts again";

    // The category is still 20, so without the new file time this insert would take the second
    // step, 4 hours. The changed file puts it back to 1 hour and renews the creation time as well.
    touch(path, 5000);
    now += 60;
    const metadata changed = insert(20);
    EXPECT_EQ(changed.ttl - now.load(), 3600) << "a changed file starts again";
    EXPECT_EQ(changed.creationTime, now.load());
}

TEST_F(QIVCacheTest, TtlByCategory)
{
    // This store is made before the list is configured and must go on without it afterwards: the
    // list is taken when the store is made, not at each calculation.
    auto empty = makeCache();
    ASSERT_TRUE(configuration->setUInt64List(P0, Configuration::engine_cache_ttl_backoff_sequense_hours, {1, 4, 24},
                                             false, false));
    auto listed = makeCache();
    const int64_t t = 1000;
    struct Case {
        uint32_t category;
        uint32_t detectionType;
        int64_t withEmptyList;
        int64_t withList;
    };
    const int64_t far = 2144880000;  // 2037-12-20 00:00:00 UTC
    // Category 30 ignores the list and goes by detection type: 31 gets the far date, 34 two hours,
    // 1 nothing. Category 50 gets nothing either way. The others take the first step when there is
    // a list, here 1000 + 3600 = 4600, and otherwise expire at once.
    const std::vector<Case> cases{
        {30, 31, far, far},      {30, 34, t + 7200, t + 7200}, {30, 1, t, t},
        {0, 0, t, t + 3600},     {10, 0, t, t + 3600},         {20, 0, t, t + 3600},
        {40, 0, t, t + 3600},    {100, 0, t, t + 3600},        {200, 0, t, t + 3600},
        {50, 0, t, t},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(empty->calculateTTL(c.category, c.detectionType, t, 0), c.withEmptyList) << c.category;
        EXPECT_EQ(listed->calculateTTL(c.category, c.detectionType, t, 0), c.withList) << c.category;
    }
    // The last argument is the previous length in hours. 0 leads to the first step, while 30 is
    // beyond the longest step of 24 and is kept.
    EXPECT_EQ(listed->calculateTTL(0, 0, t, 30), t + 30 * 3600) << "past the list, the last length stays";
}

} // namespace
} // namespace Tivor::Testing
