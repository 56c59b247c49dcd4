// Analysis over the scripted analysis system: each row is a directive block in
// the item's content, the options set, the answers the caller gives, and what
// the caller must see.
#include "LoadedQivapi.h"

#include <gmock/gmock.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace Tivor::QivapiTest {
namespace {

// One callback as the caller saw it. Records and text are copied, so the checks after the analysis
// do not depend on how long the library keeps its buffers. A pre-scanning callback fills only the
// kind and the text.
struct Seen {
    std::uint32_t kind;
    std::vector<QIVAPI_MALWARE> records;
    std::string text;
    std::uint32_t textLength;
};

// Passed through the analysis as the context pointer: the callback reads its answers from here and
// appends what it was given. An answer of 0 lets the analysis go on; the rows below use 1 to abort
// and, before scanning, 2 to skip the item.
struct Caller {
    std::uint32_t preAnswer = 0;
    std::uint32_t resultAnswer = 0;
    std::vector<Seen> seen;
};

std::uint32_t record(QIVAPI_CLID, QIVAPI_ITEM, std::uint32_t kind, void* data, void* context)
{
    // The analysis hands the context back untyped, so analyse must pass a Caller and nothing else.
    auto* caller = static_cast<Caller*>(context);
    Seen s{kind, {}, {}, 0};
    // The kind decides which struct data points to, so it has to be tested before either cast.
    if (kind == QIVAPI_CALLBACK_KIND_PRE_SCANNING) {
        const auto* pre = static_cast<const QIVAPI_PRE_SCANNING_INFO*>(data);
        s.text = pre->Path;
        caller->seen.push_back(s);
        return caller->preAnswer;
    }
    const auto* info = static_cast<const QIVAPI_INFO_MALWARE*>(data);
    // The record count bounds the copy, and a count of zero gives an empty list.
    s.records.assign(info->Malware, info->Malware + info->NumMalware);
    // Taken by length and not up to a NUL, so the text compared is exactly what the library
    // announced.
    s.text.assign(info->Text, info->TextLength);
    s.textLength = info->TextLength;
    caller->seen.push_back(s);
    return caller->resultAnswer;
}

struct Row {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique in its table.
    const char* name;
    std::string directives;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> options;
    // Only the two answers matter here; the test works on a copy and fills the list of callbacks
    // there.
    Caller caller;
    ZETRESULT result;
    // Callbacks in order: kind, then for results the records' type flags.
    std::vector<std::uint32_t> kinds;
    // When empty, neither the flags nor the text is checked. That suits rows without a result
    // callback, and also CleanWithNotifyAll, where only the kind is compared.
    std::vector<std::uint32_t> typeFlags;  // of the last result callback
    std::string textStart;                 // of the last result callback, when not the path
};

using Options = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// One analysis of a file holding the directives, in a new instance with the options set.
class ScriptedAnalysis : public LoadedQivapiTest {
protected:
    // Loads the library, creates an instance, sets the options, and only then writes and opens the
    // file. Any iniLines must be set beforehand, because they are appended to the ini before the
    // library is loaded.
    void analyse(const std::string& directives, const Options& options, Caller& caller, ZETRESULT result)
    {
        LibraryFiles files;
        if (!iniLines.empty()) {
            std::ofstream(iniPath, std::ios::app) << iniLines;
            files.communication = true;
        }
        load(files);
        path = dir + "/sample.bin";
        QIVAPI_CLID clid = newInstance();
        ASSERT_NE(clid, nullptr);
        auto setOption = fn<decltype(&Qivapi_SetConfigAnalysis)>("Qivapi_SetConfigAnalysis");
        for (const auto& [option, value] : options)
            ASSERT_EQ(setOption(clid, QIVAPI_ANTIMALWARE_FUNCTIONALITY, option, value), ZET_OK) << option;
        // The directives come first; the line behind them keeps the file from being empty when a
        // row has none.
        writeFile(path, directives + "payload\n");
        QIVAPI_ITEM item = openFile(clid, path);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(fn<decltype(&Qivapi_AntiMalwareAnalysis)>("Qivapi_AntiMalwareAnalysis")(clid, item, record, &caller),
                  result);
        // The item is closed before its instance is freed, the reverse of how they were made. The
        // checks are EXPECT, so both calls still happen when the analysis gave an unexpected
        // result.
        EXPECT_EQ(fn<decltype(&Qivapi_CloseItem)>("Qivapi_CloseItem")(clid, &item), ZET_OK);
        EXPECT_EQ(fn<decltype(&Qivapi_FreeAntiMalwareSystem)>("Qivapi_FreeAntiMalwareSystem")(clid), ZET_OK);
    }

    // Set by analyse; the tests compare it with the reported text.
    std::string path;
    std::string iniLines;
};

class AnalysisTest : public ScriptedAnalysis, public ::testing::WithParamInterface<Row> {};

TEST_P(AnalysisTest, CallerSeesWhatTheAnalysisSystemReported)
{
    const Row& row = GetParam();
    // The parameter is const and shared, while the callback has to append to the list.
    Caller caller = row.caller;
    analyse(row.directives, row.options, caller, row.result);

    std::vector<std::uint32_t> kinds;
    for (const Seen& s : caller.seen)
        kinds.push_back(s.kind);
    // The whole list is compared, so a missing, extra or misplaced callback fails the row.
    EXPECT_EQ(kinds, row.kinds);
    // The second condition guards the back() calls below: without any callback the list of kinds
    // has already failed the test.
    if (!row.typeFlags.empty() && !caller.seen.empty()) {
        std::vector<std::uint32_t> flags;
        for (const auto& r : caller.seen.back().records)
            flags.push_back(r.TypeFlags);
        EXPECT_EQ(flags, row.typeFlags);
        // Only the beginning is compared: the path of the file itself, or the given start for
        // members of an archive.
        const std::string expected = row.textStart.empty() ? path : row.textStart;
        EXPECT_EQ(caller.seen.back().text.substr(0, expected.size()), expected);
    }
}

// The same constant serves twice: as the functionality whose options are set, and as the kind
// under which results reach the callback.
constexpr std::uint32_t R = QIVAPI_ANTIMALWARE_FUNCTIONALITY;
constexpr std::uint32_t P = QIVAPI_CALLBACK_KIND_PRE_SCANNING;
// Class 100 with type 105 is reported with type flags 5; elsewhere in the table type 101 gives 1
// and type 106 gives 4. The closing newline lets further directives be appended.
const std::string kDetect = "@zetas detect class=100 type=105 action=1 id=7\n";

// Most rows come in pairs that differ in one thing. Class 30 stays silent until option 11 is set;
// extra2=42 silences class 20 while 41 reports it with flag 0x200. A skip answered before scanning
// still ends in ZET_OK, but an abort does not. A failed deletion changes the result and not the
// report: the detection arrives with flags 5 all the same. Members that could not be scanned have
// flags of their own: state 4 gives 0x101, 5 gives 0x100 and 6 gives 0x102.
INSTANTIATE_TEST_SUITE_P(
    Rows, AnalysisTest,
    ::testing::Values(
        Row{"CleanIsSilent", "", {}, {}, ZET_OK, {}, {}, ""},
        Row{"CleanWithNotifyAll", "", {{13, 1}}, {}, ZET_OK, {R}, {}, ""},
        Row{"Detection", kDetect, {}, {}, ZET_OK, {R}, {5}, ""},
        Row{"PreScanningSkip", kDetect, {{10, 1}}, {2, 0, {}}, ZET_OK, {P}, {}, ""},
        Row{"PreScanningAbort", kDetect, {{10, 1}}, {1, 0, {}}, ZET_E_ABORTED, {P}, {}, ""},
        Row{"PreScanningThenResult", kDetect, {{10, 1}}, {}, ZET_OK, {P, R}, {5}, ""},
        Row{"ResultAnswerAborts", kDetect, {}, {0, 1, {}}, ZET_E_ABORTED, {R}, {5}, ""},
        Row{"Class20With42IsClean", "@zetas detect class=20 type=3 extra2=42\n", {}, {}, ZET_OK, {}, {}, ""},
        Row{"Class20IsDetection", "@zetas detect class=20 type=3 extra2=41\n", {}, {}, ZET_OK, {R}, {0x200}, ""},
        Row{"GoodwareHidden", "@zetas detect class=30 type=1\n", {}, {}, ZET_OK, {}, {}, ""},
        Row{"GoodwareShown", "@zetas detect class=30 type=1\n", {{11, 1}}, {}, ZET_OK, {R}, {0x400}, ""},
        Row{"DeletionFails", kDetect + "@zetas fail delete\n", {{1, 1}}, {}, ZET_E_ACTION_FAILED, {R}, {5}, ""},
        Row{"DeletionWorks", kDetect, {{1, 1}}, {}, ZET_OK, {R}, {5}, ""},
        Row{"DisinfectOtherTypeFails", "@zetas detect class=100 type=105 action=2 id=3\n", {{1, 1}}, {},
            ZET_E_ACTION_FAILED, {R}, {5}, ""},
        Row{"DisinfectionRunsAnotherPass", "@zetas detect class=100 type=101 action=2 id=3\n", {{1, 1}}, {}, ZET_OK,
            {R}, {1}, ""},
        Row{"PackedMemberUnopenable",
            "@zetas prop 4=1 5=1\n@zetas member state=0 path=a.zip[one]\n@zetas member state=4 path=a.zip[two.exe]\n",
            {}, {}, ZET_OK, {R}, {0x101}, "[two.exe]"},
        Row{"PackedMemberTooLarge", "@zetas prop 4=1 5=1\n@zetas member state=5 path=a.zip[big]\n", {}, {}, ZET_OK,
            {R}, {0x100}, "[big]"},
        Row{"PackedMemberEncrypted", "@zetas prop 4=1 5=1\n@zetas member state=6 path=a.zip[dir/secret]\n", {}, {},
            ZET_OK, {R}, {0x102}, "[dir/secret]"},
        Row{"PackedMemberDetected", "@zetas prop 4=1 5=1\n@zetas member state=0 path=a.zip[x] class=100 type=106 id=9\n",
            {}, {}, ZET_OK, {R}, {4}, "a.zip[x]"},
        Row{"ArchiveNotWalkedWithoutOption4", "@zetas prop 4=1 5=1\n@zetas member state=4 path=a.zip[two]\n",
            {{4, 0}}, {}, ZET_OK, {}, {}, ""},
        Row{"MailWalkNeedsItemFormat1", "@zetas prop 4=1 5=0 200=6\n@zetas part state=0 path=m.eml[part] class=100 type=107 id=2\n",
            {}, {}, ZET_OK, {}, {}, ""}),
    [](const ::testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

// The second detection, in mode 6000, when the first answer lacks the cloud's word: its
// cloud fields go into the first answer, and a cloud answer of a weightier class replaces it.
struct CloudRow {
    const char* name;
    std::string directives;
    // Option 12 switches the cloud on or off for the instance; the ini line written by the test is
    // needed as well.
    Options options;
    // The one record reported: class, type, cloud flag, cloud value; class 0 for no report.
    std::uint32_t detectionClass;
    // The type as reported, which can differ from the directive: the goodware row scripts type=1
    // and expects 0.
    std::uint32_t detectionType;
    std::uint32_t cloudFlag;
    std::uint32_t cloudValue;
};

class SecondCloudDetectionTest : public ScriptedAnalysis, public ::testing::WithParamInterface<CloudRow> {};

TEST_P(SecondCloudDetectionTest, TheCloudsAnswerIsCopiedOrReplacesTheFirst)
{
    const CloudRow& row = GetParam();
    // The cloud switch is on when the library has a cloud-query address; nothing is sent to it
    // here, the scripted analysis system answers for the cloud.
    iniLines = "\tras_url=http://127.0.0.1:9/zeve/files\n";
    // Has to stand before analyse, which writes the line to the ini and then loads the library.
    Caller caller;
    analyse(row.directives, row.options, caller, ZET_OK);
    if (row.detectionClass == 0) {
        EXPECT_TRUE(caller.seen.empty());
    } else {
        // ASSERT, because the lines below index the first callback and its first record.
        ASSERT_EQ(caller.seen.size(), 1u);
        ASSERT_EQ(caller.seen[0].records.size(), 1u);
        const QIVAPI_MALWARE& r = caller.seen[0].records[0];
        // The record is packed: its fields are read by value.
        const std::uint32_t seen[] = {r.DetectionClass, r.DetectionType, r.CloudFlag, r.CloudValue};
        // In the same order as the array above, because the two are compared position by position.
        const std::uint32_t expected[] = {row.detectionClass, row.detectionType, row.cloudFlag, row.cloudValue};
        EXPECT_THAT(seen, ::testing::ElementsAreArray(expected));
    }
}

const Options kCloudOn = {{12, 1}};
// Option 11 is needed wherever class 30 could win: without it such a result is hidden, and a
// replaced detection would look like no report at all.
const Options kCloudAndGoodware = {{12, 1}, {11, 1}};
const std::string kLocal = "@zetas detect class=100 type=105 id=7\n";

// The rows fix which class wins when the second answer has cloud=1: 30 replaces 100, and 100
// replaces 10, 20 and 200, but 200 does not replace 100. With cloud=0 nothing is replaced: class
// 20 type 3 stays and only the value 5 is copied in. The second detection does not happen at all
// when the first answer already has cloud=1, when there is no first answer, when option 12 is 0,
// or when property 7 is 12; the cloud fields then stay as the first answer had them.
INSTANTIATE_TEST_SUITE_P(
    Rows, SecondCloudDetectionTest,
    ::testing::Values(
        CloudRow{"SameClassKeepsTheFirstWithTheCloudFields", kLocal + "@zetas second class=100 type=116 cloud=1 cloudvalue=9\n",
            kCloudOn, 100, 105, 1, 9},
        CloudRow{"SuspiciousIsReplacedByCloudMalware",
            "@zetas detect class=20 type=3\n@zetas second class=100 type=116 cloud=1 cloudvalue=9\n", kCloudOn, 100, 116,
            1, 9},
        CloudRow{"WithoutTheCloudFlagOnlyTheFieldsAreCopied",
            "@zetas detect class=20 type=3\n@zetas second class=100 type=116 cloud=0 cloudvalue=5 cloud2=1\n", kCloudOn,
            20, 3, 0, 5},
        CloudRow{"NotADetectionIsReplacedByCloudMalware",
            "@zetas detect class=10 type=1\n@zetas second class=100 type=117 cloud=1 cloudvalue=4\n", kCloudOn, 100, 117,
            1, 4},
        CloudRow{"CloudGoodwareOutweighsALocalDetection", kLocal + "@zetas second class=30 type=1 cloud=1 cloudvalue=3\n",
            kCloudAndGoodware, 30, 0, 1, 3},
        CloudRow{"MalwareOutweighsClass200",
            "@zetas detect class=200 type=2\n@zetas second class=100 type=116 cloud=1 cloudvalue=8\n", kCloudOn, 100, 116,
            1, 8},
        CloudRow{"Class200DoesNotReplaceMalware", kLocal + "@zetas second class=200 type=2 cloud=1 cloudvalue=8\n",
            kCloudOn, 100, 105, 1, 8},
        CloudRow{"AFirstAnswerWithTheCloudsWordIsNotAskedAgain",
            "@zetas detect class=100 type=105 cloud=1 cloudvalue=2\n@zetas second class=30 type=1 cloud=1 cloudvalue=3\n",
            kCloudAndGoodware, 100, 105, 1, 2},
        CloudRow{"WithoutTheCloudThereIsNoSecondDetection", kLocal + "@zetas second class=30 type=1 cloud=1 cloudvalue=3\n",
            {{12, 0}, {11, 1}}, 100, 105, 0, 0},
        CloudRow{"AFileTypeOutsideTheCloudsIsNotAskedAgain",
            "@zetas prop 7=12\n" + kLocal + "@zetas second class=30 type=1 cloud=1 cloudvalue=3\n", kCloudAndGoodware,
            100, 105, 0, 0},
        CloudRow{"NoSecondAnswerLeavesTheFirst", kLocal, kCloudOn, 100, 105, 0, 0},
        CloudRow{"NoFirstAnswerIsNotAskedAgain", "@zetas second class=100 type=116 cloud=1 cloudvalue=9\n", kCloudOn, 0,
            0, 0, 0}),
    [](const ::testing::TestParamInfo<CloudRow>& row) { return std::string(row.param.name); });

} // namespace
} // namespace Tivor::QivapiTest
