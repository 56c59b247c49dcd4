// Analysis over the scripted analysis system: each row is a directive block in
// the item's content, the options set, the answers the caller gives, and what
// the caller must see.
#include "LoadedQivapi.h"

#include <gmock/gmock.h>

#include <cstring>
#include <vector>

namespace Tivor::QivapiTest {
namespace {

struct Seen {
    std::uint32_t kind;
    std::vector<QIVAPI_MALWARE> records;
    std::string text;
    std::uint32_t textLength;
};

struct Caller {
    std::uint32_t preAnswer = 0;
    std::uint32_t resultAnswer = 0;
    std::vector<Seen> seen;
};

std::uint32_t record(QIVAPI_CLID, QIVAPI_ITEM, std::uint32_t kind, void* data, void* context)
{
    auto* caller = static_cast<Caller*>(context);
    Seen s{kind, {}, {}, 0};
    if (kind == QIVAPI_CALLBACK_KIND_PRE_SCANNING) {
        const auto* pre = static_cast<const QIVAPI_PRE_SCANNING_INFO*>(data);
        s.text = pre->Path;
        caller->seen.push_back(s);
        return caller->preAnswer;
    }
    const auto* info = static_cast<const QIVAPI_INFO_MALWARE*>(data);
    s.records.assign(info->Malware, info->Malware + info->NumMalware);
    s.text.assign(info->Text, info->TextLength);
    s.textLength = info->TextLength;
    caller->seen.push_back(s);
    return caller->resultAnswer;
}

struct Row {
    const char* name;
    std::string directives;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> options;
    Caller caller;
    ZETRESULT result;
    // Callbacks in order: kind, then for results the records' type flags.
    std::vector<std::uint32_t> kinds;
    std::vector<std::uint32_t> typeFlags;  // of the last result callback
    std::string textStart;                 // of the last result callback, when not the path
};

class AnalysisTest : public LoadedQivapiTest, public ::testing::WithParamInterface<Row> {};

TEST_P(AnalysisTest, CallerSeesWhatTheAnalysisSystemReported)
{
    const Row& row = GetParam();
    load();
    QIVAPI_CLID clid = newInstance();
    ASSERT_NE(clid, nullptr);
    auto setOption = fn<decltype(&Qivapi_SetConfigAnalysis)>("Qivapi_SetConfigAnalysis");
    for (const auto& [option, value] : row.options)
        ASSERT_EQ(setOption(clid, QIVAPI_ANTIMALWARE_FUNCTIONALITY, option, value), ZET_OK) << option;
    const std::string path = dir + "/sample.bin";
    writeFile(path, row.directives + "payload\n");
    QIVAPI_ITEM item = openFile(clid, path);
    ASSERT_NE(item, nullptr);

    Caller caller = row.caller;
    EXPECT_EQ(fn<decltype(&Qivapi_AntiMalwareAnalysis)>("Qivapi_AntiMalwareAnalysis")(clid, item, record, &caller),
              row.result);

    std::vector<std::uint32_t> kinds;
    for (const Seen& s : caller.seen)
        kinds.push_back(s.kind);
    EXPECT_EQ(kinds, row.kinds);
    if (!row.typeFlags.empty() && !caller.seen.empty()) {
        std::vector<std::uint32_t> flags;
        for (const auto& r : caller.seen.back().records)
            flags.push_back(r.TypeFlags);
        EXPECT_EQ(flags, row.typeFlags);
        const std::string expected = row.textStart.empty() ? path : row.textStart;
        EXPECT_EQ(caller.seen.back().text.substr(0, expected.size()), expected);
    }
    EXPECT_EQ(fn<decltype(&Qivapi_CloseItem)>("Qivapi_CloseItem")(clid, &item), ZET_OK);
    EXPECT_EQ(fn<decltype(&Qivapi_FreeAntiMalwareSystem)>("Qivapi_FreeAntiMalwareSystem")(clid), ZET_OK);
}

constexpr std::uint32_t R = QIVAPI_ANTIMALWARE_FUNCTIONALITY;
constexpr std::uint32_t P = QIVAPI_CALLBACK_KIND_PRE_SCANNING;
const std::string kDetect = "@zetas detect class=100 type=105 action=1 id=7\n";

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

} // namespace
} // namespace Tivor::QivapiTest
