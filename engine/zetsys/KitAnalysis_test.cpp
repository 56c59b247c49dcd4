/*
 * Packs a signature set, hands it to the analyzer and checks which memory elements are detected,
 * first alone and then with a scan cache. analyse() opens the bytes as an element, creates a
 * configuration and runs the analysis, which reports back through analysisEntry into the global
 * g_calls. The cached fixture adds a cache whose handle is published in the system configuration,
 * and its tests read or plant 16-byte records there to see whether a verdict came from the cache
 * or from a scan. The set is held by one reference at a time, which TearDown releases, and each
 * configuration from analyse() has to be freed by its caller.
 */
#include "HexBytes.h"
#include "KitHarness.h"
#include "RunChild.h"
#include "ZetsysTestSupport.h"
#include "zetlc.h"
#include "zetutil.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>

#include <pthread.h>

using namespace zetsys_test;

namespace {

constexpr uint32_t kMemory = 0x1000000A;
// Names the set both when it is handed over and when it is released, so the two calls must agree
// on it.
constexpr uint32_t kMagic = 0x10000031;

// A 68-byte test string of the kit's own.
const std::string kTestString = "HALVEX-KIT-TEST-SIGNATURE/this-file-is-harmless/detect-me/0123456789";

struct EntryCalls {
    int count = 0;
    ZETFWDAT_OBJECT* config = nullptr;
    void* record = nullptr;
    pthread_t thread {};
};

// Global because the analyzer calls a plain function that has no access to the fixture. Tests that
// expect an exact count rely on it being reset beforehand.
EntryCalls g_calls;

// Only takes notes; the checks run in the test body once the analysis has returned.
void analysisEntry(ZETFWDAT_OBJECT* config, void* record)
{
    ++g_calls.count;
    g_calls.config = config;
    g_calls.record = record;
    g_calls.thread = pthread_self();
}

class KitAnalysis : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kTestString.size(), 68u);
        // The second field is the detection class, which comes back as 100 in the results. The
        // pattern itself is written as hex digits at the end of the line.
        writeSet("1 100 1 1 0 " + engine_test::hexOf(kTestString) + "\n");
        ASSERT_EQ(handOver(), ZET_OK);
        g_calls = {};
    }
    // Releases the one reference that SetUp took. A test that releases the set itself must hand
    // one over again before it ends.
    void TearDown() override { ANALYZER_FreeFunctionality(kit.analyzer, kMagic, nullptr, 0, 0); }

    // Writes the text list and lets the pack tool turn it into set.sig. The path is the same each
    // time, so a second call replaces the earlier file.
    void writeSet(const std::string& list)
    {
        const std::string listFile = dir.write("set.txt", list);
        setFile = dir.path + "/set.sig";
        const engine_test::ChildResult built
            = engine_test::runChild({HX_BINARY_DIR "/tools/hx_enginepack", "sigset", listFile, setFile});
        ASSERT_EQ(built.status, 0) << built.err;
    }
    // Opens the file at its end to learn the size, and does so on each call because tests rewrite
    // the file in between. The entry and the set are members so that the pointers in them remain
    // valid after the return.
    ZETRESULT handOver()
    {
        std::ifstream in(setFile, std::ios::binary | std::ios::ate);
        entry = {7, setFile.c_str(), static_cast<uint32_t>(in.tellg())};
        set = {0, 1, &entry};
        return ANALYZER_Update(kit.analyzer, kMagic, &set, 4, 0);
    }
    // Analyses a memory element holding `bytes`; the configuration is left for the caller.
    ZETRESULT analyse(const std::string& bytes, ZETFWDAT_OBJECT** config)
    {
        // The buffer borrows the caller's bytes and the element exists only during this call, so
        // nothing may use the element afterwards. The configuration is the one thing that outlives
        // it.
        BufferRecord buffer;
        buffer.address = bytes.data();
        buffer.length = static_cast<uint32_t>(bytes.size());
        OpenParameters open;
        open.record = &buffer;
        OpenedElement element(kit.access, kMemory, nullptr, &open);
        EXPECT_EQ(element.result, ZET_OK);
        EXPECT_EQ(ANALYZER_AnalysisConfigCreate(kit.analyzer, element.element, config), ZET_OK);
        // Starts at 0 and has to be 1 when the analysis returns, whether or not something was
        // detected.
        uint32_t state = 0;
        // The call takes its pointers as 32-bit words. The address of record is passed through
        // untouched and reaches analysisEntry as its second argument.
        const ZETRESULT r = ANALYZER_Analyze(kit.analyzer, element.element, KitClient::word(*config),
            KitClient::word(reinterpret_cast<void*>(&analysisEntry)), KitClient::word(&record),
            KitClient::word(&state));
        EXPECT_EQ(state, 1u);
        return r;
    }

    TempDir dir;
    KitClient kit;
    std::string setFile;
    SIGFILE_ENTRY entry {};
    SIGFILE_SET set {};
    // Its value is never read; only its address matters, as a mark that the callback received the
    // caller's own pointer.
    int record = 0;
};


} // namespace

TEST_F(KitAnalysis, AnElementStartingWithThePatternIsDetected)
{
    ZETFWDAT_OBJECT* config = nullptr;
    ASSERT_EQ(analyse(kTestString + "and more bytes after it", &config), ZET_OK);
    EXPECT_EQ(g_calls.count, 1);
    EXPECT_EQ(g_calls.config, config);
    EXPECT_EQ(g_calls.record, &record);
    // The callback ran on the calling thread, so g_calls needs no lock.
    EXPECT_TRUE(pthread_equal(g_calls.thread, pthread_self()));
    EXPECT_EQ(valueU32(config, 0x04010125), 0u);
    EXPECT_EQ(valueU32(config, 0x04010123), 0u);
    // The item stores the detection's address as a 32-bit number, hence the widening before the
    // cast. The detection is not freed here, only the configuration that refers to it.
    auto* detection = reinterpret_cast<ZETFWDAT_OBJECT*>(static_cast<uintptr_t>(valueU32(config, 0x0401011A)));
    ASSERT_NE(detection, nullptr);
    uint8_t cls = 0;
    // Passes the room in cls, one byte, since the class is a single byte rather than a 32-bit
    // value.
    uint32_t size = 1;
    EXPECT_EQ(ZETFWDAT_GetValue(detection, 0x0402012A, &cls, &size), ZET_OK);
    EXPECT_EQ(cls, 100);
    EXPECT_EQ(valueU32(detection, 0x0402012B), 1u);
    EXPECT_EQ(valueU32(detection, 0x0402012C), 1u);
    EXPECT_EQ(valueU32(detection, 0x0402012D), 1u);
    EXPECT_EQ(valueU32(detection, 0x04020128), 0u);
    EXPECT_EQ(ANALYZER_AnalysisConfigFree(kit.analyzer, config), ZET_OK);
}

// The pattern counts only at the very start: one byte in front hides it. The third input, at five
// bytes, is shorter than the 68-byte pattern.
TEST_F(KitAnalysis, ShiftedOrCleanElementsAreNotDetected)
{
    for (const std::string& bytes : {"x" + kTestString, std::string(4096, 'c'), std::string("short")}) {
        g_calls = {};
        ZETFWDAT_OBJECT* config = nullptr;
        ASSERT_EQ(analyse(bytes, &config), ZET_OK);
        EXPECT_EQ(g_calls.count, 1);
        EXPECT_EQ(valueU32(config, 0x04010125), 0u);
        ZETRESULT r = ZET_OK;
        // Without a detection the item is absent and the read says so, which differs from an item
        // holding 0.
        valueU32(config, 0x0401011A, &r);
        EXPECT_EQ(r, ZET_E_NOT_FOUND);
        EXPECT_EQ(ANALYZER_AnalysisConfigFree(kit.analyzer, config), ZET_OK);
    }
}

TEST_F(KitAnalysis, ObjectsComeBackAfterManyAnalyses)
{
    // Counted after SetUp, so the objects of the held set are part of the baseline. Half of the
    // 1000 runs detect something, and their detections must go away with the configuration.
    const uint32_t before = kit.liveObjects();
    for (int i = 0; i < 1000; ++i) {
        ZETFWDAT_OBJECT* config = nullptr;
        ASSERT_EQ(analyse(i % 2 == 0 ? kTestString : "clean", &config), ZET_OK);
        ASSERT_EQ(ANALYZER_AnalysisConfigFree(kit.analyzer, config), ZET_OK);
    }
    EXPECT_EQ(kit.liveObjects(), before);
    EXPECT_EQ(g_calls.count, 1000);
}

TEST_F(KitAnalysis, BadSetsAreRefusedAndTheEarlierPatternsStay)
{
    // Another version, and an entry running past the end of the file.
    for (const std::string& bytes : {std::string("HXSG\x02\0\0\0\0\0\0\0", 12),
             std::string("HXSG\x01\0\0\0\x01\0\0\0" "abcdefgh", 20)}) {
        // The temporary stream is closed at the end of this statement, so handOver sees the full
        // size. The inputs carry explicit lengths because they contain zero bytes: 12 for a bare
        // header, 20 for a header that announces one entry followed by only eight bytes.
        std::ofstream(setFile, std::ios::binary | std::ios::trunc) << bytes;
        EXPECT_EQ(handOver(), ZET_E_BAD_FORMAT);
    }
    // The file on disk now holds the last refused bytes, so a detection can only come from the
    // patterns taken over in SetUp.
    ZETFWDAT_OBJECT* config = nullptr;
    ASSERT_EQ(analyse(kTestString, &config), ZET_OK);
    EXPECT_EQ(valueU32(config, 0x0401011A, nullptr) != 0, true);
    EXPECT_EQ(ANALYZER_AnalysisConfigFree(kit.analyzer, config), ZET_OK);
    // A set without any kit file is declined and maps nothing.
    std::ofstream(setFile, std::ios::binary | std::ios::trunc) << "not a kit set";
    // Gives back SetUp's reference first, so that a mapping left over from it cannot disturb the
    // count below.
    ANALYZER_FreeFunctionality(kit.analyzer, kMagic, nullptr, 0, 0);
    EXPECT_EQ(handOver(), ZET_W_NOT_HANDLED);
    EXPECT_EQ(mappingsOf(setFile), 0);
    // Put a reference back for TearDown's release.
    writeSet("1 100 1 1 0 " + engine_test::hexOf(kTestString) + "\n");
    ASSERT_EQ(handOver(), ZET_OK);
}

namespace {

using Key = std::array<uint8_t, 16>;
using Record = std::array<uint8_t, 16>;

// Digest of the whole content, used as the cache key. It must equal the key the plug-in computes,
// or stored() and plant() would address a different entry.
Key md5Of(const std::string& bytes)
{
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, bytes.data(), bytes.size());
    Key key {};
    MD5Final(key.data(), &context);
    return key;
}

// CRC-32 (reflected, 0xEDB88320), bit by bit.
uint32_t crc32Of(const std::string& bytes)
{
    // Starting with all ones and inverting at the end are both part of the standard form;
    // "123456789" gives 0xCBF43926.
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // Without the cast a byte of 0x80 or more could be sign-extended and change the upper 24
        // bits as well.
        crc ^= static_cast<uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1u ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// Covers the four-byte length and at most the first 4096 bytes. A content of 100068 bytes
// therefore feeds 4100 bytes into the CRC, and two contents of equal length that differ only
// further on share one quick id.
uint32_t quickIdOf(const std::string& bytes)
{
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    std::string input(reinterpret_cast<const char*>(&size), 4);
    input += bytes.substr(0, 4096);
    return crc32Of(input);
}

// Copies instead of casting because fields begin at odd offsets such as 1 and 7. The offset may be
// 12 at most.
uint32_t u32At(const Record& r, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, r.data() + at, 4);
    return v;
}

// The analysis plug-in with the engine's scan cache published in its system configuration, as
// the analysis-system facade publishes it.
class KitCachedAnalysis : public KitAnalysis {
protected:
    // The folder and the size limit are set before ZETLC_Initialize, and the handle is published
    // only once the cache is ready for use.
    void SetUp() override
    {
        KitAnalysis::SetUp();
        ASSERT_EQ(ZETLC_CreateCache(&cache), ZETLC_OK);
        ASSERT_EQ(ZETLC_SetPropertyCache(cache, ZETLC_CACHE_PROP_FOLDER, cacheDir.path.c_str(),
                                         static_cast<DWORD>(cacheDir.path.size() + 1)),
                  ZETLC_OK);
        const DWORD size = 1024 * 1024;
        ASSERT_EQ(ZETLC_SetPropertyCache(cache, ZETLC_CACHE_PROP_SIZE, &size, 4), ZETLC_OK);
        ASSERT_EQ(ZETLC_Initialize(cache), ZETLC_OK);
        publish(cache);
    }
    // The base class releases the patterns while the cache still exists; the cache goes last.
    void TearDown() override
    {
        KitAnalysis::TearDown();
        ZETLC_ReleaseCache(cache);
    }
    // The 12 bytes are the eleven characters of the library name and its terminator. A null handle
    // is stored as the word 0, which turns caching off for later analyses.
    void publish(void* handle)
    {
        ASSERT_EQ(ZETFWDAT_SetValue(kit.sysConfig(), 0x0102003A, "libZetlc.so", 12, nullptr, 1), ZET_OK);
        const uint32_t word = KitClient::word(handle);
        ASSERT_EQ(ZETFWDAT_SetValue(kit.sysConfig(), 0x01020028, &word, 4, nullptr, 1), ZET_OK);
    }
    // The record the cache holds for the content; nullopt when it holds none.
    std::optional<Record> stored(const std::string& bytes)
    {
        // Searches by the MD5 key alone, on the cache directly, so it also works while no handle
        // is published.
        void* o = nullptr;
        ZETLC_CreateObject(&o);
        const Key key = md5Of(bytes);
        ZETLC_SetPropertyObject(o, ZETLC_OBJECT_PROP_KEY, key.data(), 16);
        std::optional<Record> found;
        if (ZETLC_Action(cache, ZETLC_ACTION_SEARCH, o) == ZETLC_OK) {
            Record r {};
            DWORD length = 16;
            EXPECT_EQ(ZETLC_GetPropertyObject(o, ZETLC_OBJECT_PROP_DATA, r.data(), &length), ZETLC_OK);
            EXPECT_EQ(length, 16u);
            // Starts at a value the check rejects, so a read that wrote nothing would be noticed.
            unsigned char colour = 9;
            length = 1;
            ZETLC_GetPropertyObject(o, ZETLC_OBJECT_PROP_COLOUR, &colour, &length);
            EXPECT_EQ(colour, 0);
            found = r;
        }
        ZETLC_ReleaseObject(o);
        return found;
    }
    // Puts data of the test's own for the content into the cache.
    void plant(const std::string& bytes, const std::string& data)
    {
        // Tries an update first because an earlier verdict() may have stored an entry for the same
        // content, and inserts only if there is none. The data may have any length, which lets a
        // test plant a record of the wrong size.
        void* o = nullptr;
        ZETLC_CreateObject(&o);
        const Key key = md5Of(bytes);
        const DWORD quick = quickIdOf(bytes);
        const unsigned char colour = 0;
        ZETLC_SetPropertyObject(o, ZETLC_OBJECT_PROP_KEY, key.data(), 16);
        ZETLC_SetPropertyObject(o, ZETLC_OBJECT_PROP_QUICK_ID, &quick, 4);
        ZETLC_SetPropertyObject(o, ZETLC_OBJECT_PROP_COLOUR, &colour, 1);
        ZETLC_SetPropertyObject(o, ZETLC_OBJECT_PROP_DATA, data.data(), static_cast<DWORD>(data.size()));
        ZETRESULT r = ZETLC_Action(cache, ZETLC_ACTION_UPDATE, o);
        if (r == ZETLC_ERROR_NOT_FOUND)
            r = ZETLC_Action(cache, ZETLC_ACTION_INSERT, o);
        EXPECT_EQ(r, ZETLC_OK);
        ZETLC_ReleaseObject(o);
    }
    void plant(const std::string& bytes, const Record& planted)
    {
        plant(bytes, std::string(reinterpret_cast<const char*>(planted.data()), planted.size()));
    }
    // Analyses the content; the detection's class, or -1 when nothing was detected.
    int verdict(const std::string& bytes)
    {
        ZETFWDAT_OBJECT* config = nullptr;
        EXPECT_EQ(analyse(bytes, &config), ZET_OK);
        ZETRESULT r = ZET_OK;
        auto* detection = reinterpret_cast<ZETFWDAT_OBJECT*>(static_cast<uintptr_t>(valueU32(config, 0x0401011A, &r)));
        // Classes come from one unsigned byte, 0 to 255, so -1 cannot be mistaken for one.
        int cls = -1;
        if (r == ZET_OK && detection != nullptr) {
            uint8_t c = 0;
            uint32_t size = 1;
            EXPECT_EQ(ZETFWDAT_GetValue(detection, 0x0402012A, &c, &size), ZET_OK);
            cls = c;
        }
        EXPECT_EQ(ANALYZER_AnalysisConfigFree(kit.analyzer, config), ZET_OK);
        return cls;
    }
    // Sets no key in the search object, so a hit shows that the entry was stored with this quick
    // id.
    bool quickFound(const std::string& bytes)
    {
        void* o = nullptr;
        ZETLC_CreateObject(&o);
        const DWORD quick = quickIdOf(bytes);
        ZETLC_SetPropertyObject(o, ZETLC_OBJECT_PROP_QUICK_ID, &quick, 4);
        const bool found = ZETLC_Action(cache, ZETLC_ACTION_SEARCH, o) == ZETLC_OK;
        ZETLC_ReleaseObject(o);
        return found;
    }

    TempDir cacheDir;
    void* cache = nullptr;
};

// Needs at least 20 characters, because one test turns its first 20 into a pattern.
const std::string kClean = "plain clean text of the cache rows\n";

} // namespace

TEST_F(KitCachedAnalysis, EachVerdictIsStoredUnderTheContentsKeyAndQuickId)
{
    // 100068 bytes, well past the part the quick id covers, to show that long content is cached as
    // well.
    const std::string large = kTestString + std::string(100000, 'z');
    for (const std::string* bytes : {&kTestString, &kClean, &large})
        EXPECT_EQ(verdict(*bytes), bytes == &kClean ? -1 : 100);
    const auto detected = stored(kTestString);
    const auto clean = stored(kClean);
    ASSERT_TRUE(detected && clean && stored(large));
    // class, detection id, action, type, malware id, winning technology, then the set stamp.
    EXPECT_EQ((*detected)[0], 100);
    // The fields are packed without gaps: class at 0, detection id at 1 to 4, action at 5, type at
    // 6, malware id at 7 to 10, technology at 11 and stamp at 12 to 15.
    EXPECT_EQ(u32At(*detected, 1), 1u);
    EXPECT_EQ((*detected)[5], 1);
    EXPECT_EQ((*detected)[6], 1);
    EXPECT_EQ(u32At(*detected, 7), 1u);
    EXPECT_EQ((*detected)[11], 8);
    // A verdict without detection is all zero except for the stamp, which is blanked in a copy
    // before comparing.
    EXPECT_EQ(Record {}, [&] { Record r = *clean; std::memset(r.data() + 12, 0, 4); return r; }());
    EXPECT_NE(u32At(*detected, 12), 0u);
    EXPECT_EQ(u32At(*detected, 12), u32At(*clean, 12)) << "one stamp for the sets held";
    for (const std::string* bytes : {&kTestString, &kClean, &large})
        EXPECT_TRUE(quickFound(*bytes));
}

// A current entry is the verdict: its detection comes back for content that holds no pattern.
TEST_F(KitCachedAnalysis, ACurrentEntryGivesTheVerdictWithoutComparing)
{
    ASSERT_EQ(verdict(kTestString), 100);
    const Record real = *stored(kTestString);
    // The copy keeps the real stamp, which makes the entry current. No pattern in the set has
    // class 42, so that answer can only come from the cache.
    Record planted = real;
    planted[0] = 42;
    plant(kClean, planted);
    EXPECT_EQ(verdict(kClean), 42);
    // And a clean entry for the pattern's content hides the pattern.
    Record clean {};
    std::memcpy(clean.data() + 12, real.data() + 12, 4);
    plant(kTestString, clean);
    EXPECT_EQ(verdict(kTestString), -1);
}

// An entry reached with other sets is a miss: the content is scanned and the entry updated.
TEST_F(KitCachedAnalysis, AStaleEntryIsScannedAgainAndUpdated)
{
    ASSERT_EQ(verdict(kTestString), 100);
    const Record real = *stored(kTestString);
    Record stale {};
    // Adding one gives a different stamp for any value, even if the sum wraps to 0.
    const uint32_t other = u32At(real, 12) + 1;
    std::memcpy(stale.data() + 12, &other, 4);
    plant(kTestString, stale);
    EXPECT_EQ(verdict(kTestString), 100);
    EXPECT_EQ(*stored(kTestString), real);
    // A record of another size is not ours either.
    ASSERT_EQ(verdict(kClean), -1);
    // Twelve bytes with 8 at offset 11, where a full record keeps the technology. If the size were
    // ignored, this could pass for a detection; the final check sees 0 there, so the entry was
    // replaced.
    plant(kClean, std::string(11, '\x07') + '\x08');
    EXPECT_EQ(verdict(kClean), -1);
    EXPECT_EQ((*stored(kClean))[11], 0);
}

// New sets make a new stamp, so that what the old ones decided is decided again.
TEST_F(KitCachedAnalysis, OtherSetsMakeAnotherStamp)
{
    ASSERT_EQ(verdict(kClean), -1);
    const uint32_t before = u32At(*stored(kClean), 12);
    // Drops the only reference before the new set comes, and the hand-over below supplies the one
    // TearDown will release.
    ANALYZER_FreeFunctionality(kit.analyzer, kMagic, nullptr, 0, 0);
    writeSet("2 77 1 1 0 " + engine_test::hexOf(kClean.substr(0, 20)) + "\n");
    ASSERT_EQ(handOver(), ZET_OK);
    // The stored verdict for this content was "nothing detected", so 77 proves that the old entry
    // was passed over.
    EXPECT_EQ(verdict(kClean), 77);
    const Record now = *stored(kClean);
    EXPECT_NE(u32At(now, 12), before);
    EXPECT_EQ(now[0], 77);
}

// Without a cache handle (the facade publishes 0 when it releases the cache) nothing is stored.
TEST_F(KitCachedAnalysis, NoHandleNoCache)
{
    // Only the published handle is cleared. The cache itself stays open, so stored() can look into
    // it and find nothing.
    publish(nullptr);
    EXPECT_EQ(verdict(kTestString), 100);
    EXPECT_FALSE(stored(kTestString));
    publish(cache);
    EXPECT_EQ(verdict(kTestString), 100);
    EXPECT_TRUE(stored(kTestString));
}
