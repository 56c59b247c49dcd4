/*
 * Drives the facade's antiviral calls from set-up to the result callback and compares the words
 * that come back. One fixture analyses a memory item with scripted plug-ins, the other analyses
 * files on disk. Both bring up the analysis system, its configuration, the virtual file system and
 * the antiviral subsystem in that order, and close files before freeing the system. An analysis
 * passes the address of a Reports object as callback context, starts the detection and waits on
 * that object before reading it. A separate test checks the number conversions directly.
 */
#include "ScriptedPlugins.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

using namespace zetas_test;

namespace {

// The malware-information records one analysis configuration's callback received.
struct Reports {
    // Guards count and fields, which the callback writes while a test thread may be waiting.
    std::mutex lock;
    std::condition_variable changed;
    int count = 0;
    // Word n of the record is fields[n - 1]; a later report overwrites an earlier one.
    uint32_t fields[12] = {};

    // Static, so that its address is a plain function pointer; the object comes back through the
    // context.
    static void callback(const AVS_DETECTION_RECORD* record, void* context)
    {
        auto* self = static_cast<Reports*>(context);
        std::lock_guard hold(self->lock);
        // Copies 12 words, 48 bytes, so the test does not depend on the record after the callback
        // returns.
        std::memcpy(self->fields, record, sizeof self->fields);
        ++self->count;
        // Notifying under the lock keeps a waiter from returning, and destroying this object,
        // before notify_all has finished.
        self->changed.notify_all();
    }
    bool waitFor(int n)
    {
        std::unique_lock hold(lock);
        // The predicate is tested before sleeping, so a report that came before the wait is not
        // missed. After 60 seconds without n reports the answer is false.
        return changed.wait_for(hold, std::chrono::seconds(60), [&] { return count >= n; });
    }
};

// An analysis configuration of a file, set up as the function interface sets one up.
void* configurationOf(const Facade& f, void* h, void* file, Reports& reports, uint32_t flags = 19)
{
    void* config = nullptr;
    EXPECT_EQ(f.AVS_AnalysisConfigCreate(h, file, &config), 0u);
    const uint32_t mode = 5000;
    const uint32_t zero = 0;
    // Items hold 32-bit words, so the callback and context addresses must fit in 32 bits to
    // survive the trip.
    const auto callback = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&Reports::callback));
    const auto context = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&reports));
    EXPECT_EQ(f.AVS_AnalysisConfigSetItem(h, config, 1, &mode), 0u);
    EXPECT_EQ(f.AVS_AnalysisConfigSetItem(h, config, 2, &zero), 0u);
    EXPECT_EQ(f.AVS_AnalysisConfigSetItem(h, config, 3, &callback), 0u);
    EXPECT_EQ(f.AVS_AnalysisConfigSetItem(h, config, 4, &context), 0u);
    // The flags can be read back from item 6 after a detection, which shows how the settings
    // changed them.
    EXPECT_EQ(f.AVS_AnalysisConfigSetItem(h, config, 6, &flags), 0u);
    return config;
}

struct Antiviral : ::testing::Test {
    Facade f;
    Coordinator c;
    BaseFolder base {true};
    ScriptedPlugins plugins;
    void* h = nullptr;
    void* file = nullptr;
    std::string bytes = "plain bytes of a memory item";
    // Declared after bytes because members are initialised in declaration order and this one reads
    // its size.
    uint32_t length = static_cast<uint32_t>(bytes.size());

    void SetUp() override
    {
        // The skip leaves SetUp with h and file still null, and GoogleTest runs TearDown all the
        // same, hence the null checks there.
        if (!fs::exists(f.engine.library("libZetvfs.so")))
            GTEST_SKIP() << "libZetvfs.so is not built";
        ASSERT_EQ(f.AS_InitializeAnalysisSystem(base.opts.c_str(), 0, &h), 0u);
        configureSystem(f, h);
        ASSERT_EQ(f.VFS_InitializeVirtualFileSystem(h, 0), 0u);
        ASSERT_EQ(f.AVS_InitializeAntiviralSubsystem(h, 0, 0), 0u);
        ASSERT_TRUE(plugins.install());
        file = f.VFS_Open(h, "MEM", bytes.data(), &length);
        ASSERT_NE(file, nullptr);
    }
    void TearDown() override
    {
        // The file is closed through the system handle, so this has to come before the system is
        // freed.
        if (file != nullptr) {
            EXPECT_EQ(f.VFS_Close(h, file), 0u);
        }
        if (h != nullptr)
            f.AS_FreeAnalysisSystem(h);
    }
    void* coordinator() const { return asPointer<void>(recordWord(h, kCoordinator)); }

    void* configuration(Reports& reports, uint32_t flags = 19) { return configurationOf(f, h, file, reports, flags); }
    // One analysis: the record its callback received.
    std::vector<uint32_t> analyse()
    {
        // A local whose address the configuration holds, so the function must wait for the report
        // before it returns.
        Reports reports;
        void* config = configuration(reports);
        EXPECT_EQ(f.AVS_DetectVirus(h, file, config), 0u);
        EXPECT_TRUE(reports.waitFor(1));
        EXPECT_EQ(reports.count, 1);
        // Word 2 of the record names the configuration it belongs to, compared here as a 32-bit
        // address.
        EXPECT_EQ(reports.fields[1], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(config)));
        f.AVS_AnalysisConfigFree(h, config);
        return std::vector<uint32_t>(reports.fields, reports.fields + 12);
    }
};

// Numbers count from 1, as in the record: 3 picks fields[2], the malware type. They must lie
// between 1 and the size of fields, and the result follows the order given.
std::vector<uint32_t> pick(const std::vector<uint32_t>& fields, std::initializer_list<int> numbers)
{
    std::vector<uint32_t> picked;
    for (const int n : numbers)
        picked.push_back(fields[static_cast<size_t>(n - 1)]);
    return picked;
}

using Fields = std::vector<uint32_t>;

TEST_F(Antiviral, ACloudVerdictIsReportedAsItsOwnDetection)
{
    plugins.analysis.verdictSet = 1;
    plugins.analysis.verdict = 2;
    // Verdict 2 gives type 100, id 116 and sub-type 32 with word 9 at 0. Below, verdict 1 gives id
    // 115 with sub-type 31, and verdict 3 gives id 117 with sub-type 32.
    EXPECT_EQ(pick(analyse(), {1, 3, 4, 6, 7, 8, 9}), (Fields {3, 100, 116, 1, 1, 32, 0}));
    plugins.analysis.verdict = 1;
    EXPECT_EQ(pick(analyse(), {3, 4, 8, 9}), (Fields {100, 115, 31, 0}));
    plugins.analysis.verdict = 3;
    EXPECT_EQ(pick(analyse(), {3, 4, 8, 9}), (Fields {100, 117, 32, 0}));
    // The counter runs on across the three calls, so 3 means one plug-in analysis for each.
    EXPECT_EQ(plugins.analysis.analyses, 3u);
}

TEST_F(Antiviral, DetectionRecordRows)
{
    struct Row {
        const char* what;
        uint32_t keepSuspicious; // setting 10
        HXT_ANALYSIS_SCRIPT script;
        Fields fields;           // 3 to 9
    };
    // In a script the fifth to tenth values come back as words 3 to 8, so 20 in fifth place is the
    // type and 40 in tenth the sub-type. Word 9 tells the empty results apart: a dropped suspicion
    // leaves it 0, while a failed status or a missing or unknown verdict sets it to 1.
    const Row rows[] = {
        {"a detection with its details", 1, {1, 0, 1, 0, 7, 8, 9, 10, 11, 12, 0}, {7, 8, 9, 10, 11, 12, 0}},
        {"type 20 / sub-type 40 dropped", 0, {1, 0, 1, 0, 20, 5, 6, 7, 8, 40, 0}, {0, 0, 0, 0, 0, 0, 0}},
        {"type 20 / sub-type 23 dropped", 0, {1, 0, 1, 0, 20, 5, 6, 7, 8, 23, 0}, {0, 0, 0, 0, 0, 0, 0}},
        {"type 20 / sub-type 40 kept", 1, {1, 0, 1, 0, 20, 5, 6, 7, 8, 40, 0}, {20, 5, 6, 7, 8, 40, 0}},
        {"a negative status", 1, {1, 0, 1, 0xC0000001, 7, 8, 9, 10, 11, 12, 0}, {0, 0, 0, 0, 0, 0, 1}},
        {"no verdict item", 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 1}},
        {"a verdict without a detection", 1, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 1}},
        {"an unknown verdict", 1, {1, 9, 1, 0, 7, 8, 9, 10, 11, 12, 0}, {0, 0, 0, 0, 0, 0, 1}},
    };
    for (const Row& row : rows) {
        // The setting stays in the instance from row to row, so each row sets it again before its
        // analysis.
        ASSERT_EQ(f.AVS_SetConfigInt(h, 10, row.keepSuspicious), 0u);
        plugins.analysis = row.script;
        EXPECT_EQ(pick(analyse(), {3, 4, 5, 6, 7, 8, 9}), row.fields) << row.what;
    }
}

TEST_F(Antiviral, AnalysisFlagsAndTheSettingsThatChangeThem)
{
    plugins.analysis.verdictSet = 1;
    struct Row {
        uint32_t keepFlags;  // setting 11
        uint32_t heuristics; // setting 8
        uint32_t setting12;
        uint32_t read;
        uint32_t written;
    };
    // Non-zero flags become 19 unless setting 11 keeps them; then setting 8 adds 4 and setting 12
    // adds 8. So 1 turns into 19 + 4 = 23, or 1 + 4 = 5 when kept, and 7 turns into 19 + 8 = 27.
    // Zero stays zero even with both settings on.
    const Row rows[] = {
        {0, 1, 0, 1, 23}, {1, 1, 0, 1, 5}, {0, 0, 1, 7, 27}, {0, 1, 1, 0, 0}, {1, 0, 0, 19, 19},
    };
    for (const Row& row : rows) {
        ASSERT_EQ(f.AVS_SetConfigInt(h, 11, row.keepFlags), 0u);
        ASSERT_EQ(f.AVS_SetConfigInt(h, 8, row.heuristics), 0u);
        ASSERT_EQ(f.AVS_SetConfigInt(h, 12, row.setting12), 0u);
        Reports reports;
        void* config = configuration(reports, row.read);
        ASSERT_EQ(f.AVS_DetectVirus(h, file, config), 0u);
        ASSERT_TRUE(reports.waitFor(1));
        uint32_t flags = 0;
        uint32_t size = sizeof flags;
        // Reading item 6 from the same configuration shows that the detection writes the changed
        // flags back into it.
        ASSERT_EQ(f.AVS_AnalysisConfigGetItem(h, config, 6, &flags, &size), 0u);
        EXPECT_EQ(flags, row.written) << row.keepFlags << row.heuristics << row.setting12 << " " << row.read;
        f.AVS_AnalysisConfigFree(h, config);
    }
}

TEST_F(Antiviral, DeletionAndDisinfectionGoThroughTheActuationLayer)
{
    Reports reports;
    void* config = configuration(reports);
    struct Row {
        bool remove;
        uint32_t performed;
        uint32_t requested;
        uint32_t outcome;
    };
    // Columns are the call, what the plug-in reports, the code it must be asked for and the
    // caller's outcome. Report 7 is unknown and gives 0. In the last row a disinfection reports 0,
    // deleted, so the outcome is 1 although deletion was not requested.
    const Row rows[] = {{true, 0, 0, 1}, {true, 7, 0, 0}, {false, 1, 1, 2}, {false, 0, 1, 1}};
    for (const Row& row : rows) {
        plugins.actuation.performed = row.performed;
        // A value that no row expects, so an outcome that was never written cannot pass for a real
        // 0.
        uint32_t outcome = 0xEEEE;
        const uint32_t r = row.remove ? f.AVS_DeleteMalware(h, file, config, &outcome)
                                      : f.AVS_DisinfectVirus(h, file, config, &outcome);
        EXPECT_EQ(r, 0u);
        EXPECT_EQ(plugins.actuation.requested, row.requested);
        EXPECT_EQ(outcome, row.outcome) << row.remove << " " << row.performed;
    }
    // One actuation for each row; this is checked before the refused calls below.
    EXPECT_EQ(plugins.actuation.actuations, 4u);
    uint32_t untouched = 0xEEEE;
    // Missing arguments answer 3 here, whereas ActuateDisinfectDelete itself answers 1 for them.
    EXPECT_EQ(f.AVS_DeleteMalware(h, file, config, nullptr), 3u);
    EXPECT_EQ(f.AVS_DeleteMalware(h, nullptr, config, &untouched), 3u);
    EXPECT_EQ(untouched, 0xEEEEu);
    f.AVS_AnalysisConfigFree(h, config);
}

TEST_F(Antiviral, ASampleIsSentThroughTheActuationLayer)
{
    auto init = f.engine.zetas<uint32_t (*)(void*)>("SSND_InitializeSampleSendingSubystem");
    auto send = f.engine.zetas<uint32_t (*)(void*, void*, const void*, uint32_t*)>("SSND_SendSample");
    auto lastError = f.engine.zetas<uint32_t (*)(void*, uint32_t*)>("SSND_GetLastError");
    ASSERT_EQ(f.AS_SetConfigString(h, 0x40000001, "x", 2), 0u);
    ASSERT_EQ(init(h), 0u);
    // Byte 0 holds a number, the name starts at byte 1 and the path at byte 22. Each copy of 5
    // bytes includes the terminator, and the rest stays zero.
    char sample[40] = {};
    sample[0] = 5;
    std::memcpy(sample + 1, "name", 5);
    std::memcpy(sample + 22, "path", 5);
    plugins.actuation.resultSize = 4;
    plugins.actuation.results[0] = 11;
    plugins.actuation.results[1] = 22;
    uint32_t result[2] = {};
    EXPECT_EQ(send(h, file, sample, result), 0u);
    // Code 2 is what ConvertActionRequested gives for the caller's action 9, send.
    EXPECT_EQ(plugins.actuation.requested, 2u) << "send";
    EXPECT_EQ(result[0], 11u);
    EXPECT_EQ(result[1], 22u);
    // A result read that delivers other than 4 bytes fails the sending.
    plugins.actuation.resultSize = 2;
    EXPECT_EQ(send(h, file, sample, result), 4u);
    uint32_t code = 0;
    EXPECT_EQ(lastError(h, &code), 0u);
    EXPECT_EQ(code, 4u);
}

TEST_F(Antiviral, InstanceSettingsStayInTheInstanceAndMappedItemsGoToTheCoordinator)
{
    using GetLastError = uint32_t (*)(void*);
    auto lastError = f.engine.loaded<GetLastError>("libZetcoord.so", "COORD_GetLastError");
    ASSERT_NE(lastError, nullptr);
    uint32_t value = 0;
    // A failed coordinator call marks the last result; a setting kept in the instance leaves it.
    c.item(coordinator(), 0x0AAAAAAA);
    const uint32_t marked = lastError(coordinator());
    // The mark must be non-zero, or the equality check below would prove nothing.
    ASSERT_NE(marked, 0u);
    EXPECT_EQ(f.AVS_SetConfigInt(h, 10, 1), 0u);
    EXPECT_EQ(lastError(coordinator()), marked);
    // Item 10 can be set but not read back: it has no coordinator number, as the item table below
    // shows with -1.
    EXPECT_EQ(f.AVS_GetConfigInt(h, 10, &value), 1u);
    for (const uint32_t refused : {5u, 1010u, 15u}) {
        EXPECT_EQ(f.AVS_SetConfigInt(h, refused, 1), 1u) << refused;
        EXPECT_EQ(f.AVS_GetConfigInt(h, refused, &value), 1u) << refused;
    }
    EXPECT_EQ(f.AVS_SetConfigInt(h, 6, 1), 0u);
    EXPECT_EQ(f.AVS_GetConfigInt(h, 6, &value), 1u) << "item 6 is read from the coordinator, which has none";
    EXPECT_EQ(f.AVS_SetConfigInt(h, 1009, 4), 0u);
    // The value is read straight from the coordinator under 0x01020035, the number that 1009 maps
    // to, and then again through the facade.
    EXPECT_EQ(c.word(coordinator(), 0x01020035), 4u);
    EXPECT_EQ(f.AVS_GetConfigInt(h, 1009, &value), 0u);
    EXPECT_EQ(value, 4u);
}

TEST(AntiviralTables, ItemMapAndActionCodes)
{
    Facade f;
    BaseFolder base;
    void* h = nullptr;
    ASSERT_EQ(f.AS_InitializeAnalysisSystem(base.opts.c_str(), 0, &h), 0u);
    configureSystem(f, h);
    ASSERT_EQ(f.AVS_InitializeAntiviralSubsystem(h, 0, 0), 0u);
    // The conversions are exports of libZetavs, so they are looked up only once the subsystem has
    // been initialised.
    auto convert = f.engine.loaded<int32_t (*)(uint32_t)>("libZetavs.so", "COORD_ITem_convert");
    auto requested = f.engine.loaded<int32_t (*)(uint32_t)>("libZetavs.so", "ConvertActionRequested");
    auto performed = f.engine.loaded<uint32_t (*)(uint32_t)>("libZetavs.so", "ConvertActionPerformed");
    ASSERT_NE(convert, nullptr);
    // Pairs of antiviral item and coordinator item. The last four have no counterpart and must
    // give -1, among them 10, which is kept in the instance.
    const std::pair<uint32_t, int32_t> items[] = {{1, 0x401011D}, {2, 0x401011C}, {3, 0x4010121}, {4, 0x4010122},
        {6, 0x401011F}, {7, 0x401011E}, {8, 0x4010120}, {9, 0x1020033}, {1008, 0x1020034}, {1009, 0x1020035},
        {1011, 0x1020036}, {1012, 0x1020037}, {1013, 0x1020038}, {1014, 0x1020039}, {5, -1}, {1010, -1}, {0, -1},
        {10, -1}};
    for (const auto& [item, mapped] : items)
        EXPECT_EQ(convert(item), mapped) << item;
    // Code 0 is a real action, delete, so unknown actions need -1.
    const std::pair<uint32_t, int32_t> actions[] = {{1, 0}, {2, 1}, {9, 2}, {0, -1}, {3, -1}};
    for (const auto& [action, code] : actions)
        EXPECT_EQ(requested(action), code) << action;
    // Outcomes are shifted by one to leave 0 for reports that are neither deletion nor
    // disinfection, such as 2 and 7.
    const std::pair<uint32_t, uint32_t> outcomes[] = {{0, 1}, {1, 2}, {2, 0}, {7, 0}};
    for (const auto& [value, outcome] : outcomes)
        EXPECT_EQ(performed(value), outcome) << value;
    f.AS_FreeAnalysisSystem(h);
}

// The kit's own analysis plug-in behind the whole facade, on disk files opened by path.
struct Detection : ::testing::Test {
    Facade f;
    BaseFolder base;
    void* h = nullptr;

    void SetUp() override
    {
        if (!fs::exists(f.engine.library("libZetvfs.so")))
            GTEST_SKIP() << "libZetvfs.so is not built";
        ASSERT_EQ(f.AS_InitializeAnalysisSystem(base.opts.c_str(), 0, &h), 0u);
        configureSystem(f, h);
        ASSERT_EQ(f.VFS_InitializeVirtualFileSystem(h, 0), 0u);
        ASSERT_EQ(f.AVS_InitializeAntiviralSubsystem(h, 0, 0), 0u);
    }
    void TearDown() override
    {
        if (h != nullptr)
            f.AS_FreeAnalysisSystem(h);
    }
    std::vector<uint32_t> analyseFile(const std::string& content, void** configOut = nullptr)
    {
        const std::string path = base.root + "/sample.bin";
        writeText(path, content);
        void* file = f.VFS_Open(h, "DIS", path.c_str(), "rb");
        EXPECT_NE(file, nullptr);
        // ASSERT macros cannot be used in a function that returns a value, so a failed open
        // returns an empty vector. Callers check for 12 words before they index.
        if (file == nullptr)
            return {};
        Reports reports;
        void* config = configurationOf(f, h, file, reports);
        EXPECT_EQ(f.AVS_DetectVirus(h, file, config), 0u);
        EXPECT_TRUE(reports.waitFor(1));
        EXPECT_EQ(reports.count, 1);
        // The configuration is freed just below, so the caller may compare this address but must
        // not use it to reach the object.
        if (configOut != nullptr)
            *configOut = config;
        f.AVS_AnalysisConfigFree(h, config);
        EXPECT_EQ(f.VFS_Close(h, file), 0u);
        return std::vector<uint32_t>(reports.fields, reports.fields + 12);
    }
};

TEST_F(Detection, TheTestStringIsDetectedThroughTheFacade)
{
    void* config = nullptr;
    // Text follows the test string, so the detection cannot depend on the file holding nothing
    // else.
    const Fields fields = analyseFile(kTestString + " and the rest of the file", &config);
    ASSERT_EQ(fields.size(), 12u);
    EXPECT_EQ(fields, (Fields {3, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(config)), 100, 1, 1, 1, 0, 0, 0,
                          0, 0, 0}));
}

TEST_F(Detection, ACleanFileIsReportedWithoutDetection)
{
    const Fields fields = analyseFile("nothing to see in here, only plain text");
    ASSERT_EQ(fields.size(), 12u);
    // Without a detection, type and id are 0 and word 9 is 1; a suspicion dropped by setting 10
    // leaves that word 0 instead.
    EXPECT_EQ(pick(fields, {1, 3, 4, 9}), (Fields {3, 0, 0, 1}));
}

// Eight threads analyse through one instance while a ninth makes and frees a second one.
TEST_F(Detection, AnalysesAndInstancesComeAndGoOnSeveralThreads)
{
    const std::string path = base.root + "/shared.bin";
    writeText(path, kTestString + " shared");
    // Shared by all the threads: the first failure stops the other loops early, and the main
    // thread checks it once after joining.
    std::atomic<bool> failed {false};
    std::vector<std::thread> analysers;
    for (int t = 0; t < 8; ++t) {
        analysers.emplace_back([&] {
            for (int i = 0; i < 25 && !failed; ++i) {
                void* file = f.VFS_Open(h, "DIS", path.c_str(), "rb");
                Reports reports;
                void* config = nullptr;
                const auto callback = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&Reports::callback));
                const auto context = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&reports));
                const uint32_t flags = 19;
                // The chain stops at the first step that fails, so config stays null if the file
                // did not open. Items 1 and 2 are not set on this path.
                const bool ok = file != nullptr && f.AVS_AnalysisConfigCreate(h, file, &config) == 0
                    && f.AVS_AnalysisConfigSetItem(h, config, 3, &callback) == 0
                    && f.AVS_AnalysisConfigSetItem(h, config, 4, &context) == 0
                    && f.AVS_AnalysisConfigSetItem(h, config, 6, &flags) == 0 && f.AVS_DetectVirus(h, file, config) == 0
                    && reports.waitFor(1);
                if (!ok || reports.count != 1 || reports.fields[2] != 100)
                    failed = true;
                // Runs after a failed step too, and releases only what was obtained, the
                // configuration before its file.
                if (config != nullptr)
                    f.AVS_AnalysisConfigFree(h, config);
                if (file != nullptr)
                    f.VFS_Close(h, file);
            }
        });
    }
    // Makes and frees up to 100 further systems while the eight analysers make up to 25 analyses
    // each on h.
    std::thread churn([&] {
        for (int i = 0; i < 100 && !failed; ++i) {
            void* other = nullptr;
            if (f.AS_InitializeAnalysisSystem(base.opts.c_str(), 0, &other) != 0) {
                failed = true;
                break;
            }
            f.AS_FreeAnalysisSystem(other);
        }
    });
    // Every thread must be done before h is freed, since the analysers use it to the end of their
    // loops.
    for (std::thread& t : analysers)
        t.join();
    churn.join();
    EXPECT_FALSE(failed);
    f.AS_FreeAnalysisSystem(h);
    // Cleared so that TearDown does not free the system a second time. It is freed here so that
    // the count below can be zero.
    h = nullptr;
    EXPECT_EQ(f.ZETAS_LiveHandleCount(nullptr), 0u);
}

} // namespace
