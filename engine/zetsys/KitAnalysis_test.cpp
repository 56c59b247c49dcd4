#include "HexBytes.h"
#include "KitHarness.h"
#include "RunChild.h"
#include "ZetsysTestSupport.h"

#include <gtest/gtest.h>

#include <pthread.h>

using namespace zetsys_test;

namespace {

constexpr uint32_t kMemory = 0x1000000A;
constexpr uint32_t kMagic = 0x10000031;

// A 68-byte test string of the kit's own.
const std::string kTestString = "HALVEX-KIT-TEST-SIGNATURE/this-file-is-harmless/detect-me/0123456789";

struct EntryCalls {
    int count = 0;
    ZETFWDAT_OBJECT* config = nullptr;
    void* record = nullptr;
    pthread_t thread {};
};

EntryCalls g_calls;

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
        writeSet("1 100 1 1 0 " + engine_test::hexOf(kTestString) + "\n");
        ASSERT_EQ(handOver(), ZET_OK);
        g_calls = {};
    }
    void TearDown() override { ANALYZER_FreeFunctionality(kit.analyzer, kMagic, nullptr, 0, 0); }

    void writeSet(const std::string& list)
    {
        const std::string listFile = dir.write("set.txt", list);
        setFile = dir.path + "/set.sig";
        const engine_test::ChildResult built
            = engine_test::runChild({HX_BINARY_DIR "/tools/hx_enginepack", "sigset", listFile, setFile});
        ASSERT_EQ(built.status, 0) << built.err;
    }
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
        BufferRecord buffer;
        buffer.address = bytes.data();
        buffer.length = static_cast<uint32_t>(bytes.size());
        OpenParameters open;
        open.record = &buffer;
        OpenedElement element(kit.access, kMemory, nullptr, &open);
        EXPECT_EQ(element.result, ZET_OK);
        EXPECT_EQ(ANALYZER_AnalysisConfigCreate(kit.analyzer, element.element, config), ZET_OK);
        uint32_t state = 0;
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
    EXPECT_TRUE(pthread_equal(g_calls.thread, pthread_self()));
    EXPECT_EQ(valueU32(config, 0x04010125), 0u);
    EXPECT_EQ(valueU32(config, 0x04010123), 0u);
    auto* detection = reinterpret_cast<ZETFWDAT_OBJECT*>(static_cast<uintptr_t>(valueU32(config, 0x0401011A)));
    ASSERT_NE(detection, nullptr);
    uint8_t cls = 0;
    uint32_t size = 1;
    EXPECT_EQ(ZETFWDAT_GetValue(detection, 0x0402012A, &cls, &size), ZET_OK);
    EXPECT_EQ(cls, 100);
    EXPECT_EQ(valueU32(detection, 0x0402012B), 1u);
    EXPECT_EQ(valueU32(detection, 0x0402012C), 1u);
    EXPECT_EQ(valueU32(detection, 0x0402012D), 1u);
    EXPECT_EQ(valueU32(detection, 0x04020128), 0u);
    EXPECT_EQ(ANALYZER_AnalysisConfigFree(kit.analyzer, config), ZET_OK);
}

TEST_F(KitAnalysis, ShiftedOrCleanElementsAreNotDetected)
{
    for (const std::string& bytes : {"x" + kTestString, std::string(4096, 'c'), std::string("short")}) {
        g_calls = {};
        ZETFWDAT_OBJECT* config = nullptr;
        ASSERT_EQ(analyse(bytes, &config), ZET_OK);
        EXPECT_EQ(g_calls.count, 1);
        EXPECT_EQ(valueU32(config, 0x04010125), 0u);
        ZETRESULT r = ZET_OK;
        valueU32(config, 0x0401011A, &r);
        EXPECT_EQ(r, ZET_E_NOT_FOUND);
        EXPECT_EQ(ANALYZER_AnalysisConfigFree(kit.analyzer, config), ZET_OK);
    }
}

TEST_F(KitAnalysis, ObjectsComeBackAfterManyAnalyses)
{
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
        std::ofstream(setFile, std::ios::binary | std::ios::trunc) << bytes;
        EXPECT_EQ(handOver(), ZET_E_BAD_FORMAT);
    }
    ZETFWDAT_OBJECT* config = nullptr;
    ASSERT_EQ(analyse(kTestString, &config), ZET_OK);
    EXPECT_EQ(valueU32(config, 0x0401011A, nullptr) != 0, true);
    EXPECT_EQ(ANALYZER_AnalysisConfigFree(kit.analyzer, config), ZET_OK);
    // A set without any kit file is declined and maps nothing.
    std::ofstream(setFile, std::ios::binary | std::ios::trunc) << "not a kit set";
    ANALYZER_FreeFunctionality(kit.analyzer, kMagic, nullptr, 0, 0);
    EXPECT_EQ(handOver(), ZET_W_NOT_HANDLED);
    EXPECT_EQ(mappingsOf(setFile), 0);
    // Put a reference back for TearDown's release.
    writeSet("1 100 1 1 0 " + engine_test::hexOf(kTestString) + "\n");
    ASSERT_EQ(handOver(), ZET_OK);
}
