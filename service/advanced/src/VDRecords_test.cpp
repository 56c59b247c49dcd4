// The records a reporting pass hands the engine, read back from the stand-in daemon's journal,
// and the encodings and mappings they are made of.

#include "VdFixture.h"

#include "Tivor/Configuration/ConfigurationKeys.h"

#include "service_api/service_api.pb.h"

#include "hx/test/LogCapture.h"

#include <Poco/Base64Encoder.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace hx::test::advanced;
using Tivor::Sample;
using Tivor::Verdane::VdTaskProcessor;
using VDTaskSample = VdTaskProcessor::VDTaskSample;
using VDTech = VdTaskProcessor::VDTech;

namespace {

// The detected() samples carry no digest of their own, as NoDigestNoRecord shows, so a test that
// wants records for a file first caches this one for its path.
const char* const FileMd5 = "fedcba9876543210fedcba9876543210";

// An alias of the shared engine fixture, so that these tests are listed under their own suite
// name.
class VDRecords : public VdEngineTest {};

// Each record's type, its journal code (level 0 1638, level 1 1639) and its field count.
std::vector<std::string> shapes(const std::vector<std::string>& lines)
{
    // The result keeps the journal's order, so comparing it with an expected list checks the
    // sequence of the records as well as their number.
    std::vector<std::string> result;
    for (const auto& line : lines) {
        const std::string record = recordOf(line);
        const auto fields = fieldsOf(record);
        // The search for the tab starts at index 4, just behind "LOG" and its own tab, so the cut
        // falls at the tab after the code. A line "LOG", 1638, 3 and a record 50 of 15 fields
        // becomes "LOG\t1638 50/15".
        result.push_back(line.substr(0, line.find('\t', 4)) + " " + fields[0] + "/" + std::to_string(fields.size()));
    }
    return result;
}

// Checks which records each flag brings and in which order. Bit 1 asks for record 1 and bit 2 for
// records 50 and 99, with record 40 in front when the performed action is 3. With both bits set,
// the records of bit 2 come first.
TEST_F(VDRecords, RecordsPerFlags)
{
    const std::string path = "/srv/files/report.doc";
    cacheFile(path, FileMd5);
    struct Row {
        unsigned char flags;
        int performed;
        std::vector<std::string> expected;
    };
    // Only the last row changes the action: getActionCategory turns 3 into 1, which calls for
    // record 40, but turns 1 into 2, so that pass starts with record 50.
    const std::vector<Row> rows = {
        {1, 3, {"LOG\t1638 1/33"}},
        {2, 3, {"LOG\t1638 40/6", "LOG\t1638 50/15", "LOG\t1638 99/33"}},
        {3, 3, {"LOG\t1638 40/6", "LOG\t1638 50/15", "LOG\t1638 99/33", "LOG\t1638 1/33"}},
        {2, 1, {"LOG\t1638 50/15", "LOG\t1638 99/33"}},
    };
    for (const Row& row : rows) {
        Sample sample = detected(path);
        sample.set(Sample::PERFORMED_ACTION, row.performed);
        bool result = false;
        const auto lines = run(sample, row.flags, &result);
        EXPECT_EQ(shapes(lines), row.expected) << "flags " << int(row.flags) << " action " << row.performed;
        // The pass reports success because the file was cached with both of its times;
        // ElementBlockedNeedsBothCacheTimes covers the other case.
        EXPECT_TRUE(result);
        for (const auto& line : lines)
            EXPECT_EQ(line.rfind("LOG\t1638\t3\t", 0), 0u) << line;
    }
    Sample sample = detected(path);
    const auto lines = run(sample, 2);
    ASSERT_EQ(lines.size(), 3u);
    // Record 40 is first in this pass, so index 1 is record 50. Its three dates are masked for the
    // comparison of the whole text, and the two that come from the cache are then checked exactly
    // from the unmasked fields.
    const auto blocked = fieldsOf(recordOf(lines[1]));
    EXPECT_EQ(withoutDate(withoutDate(withoutDate(recordOf(lines[1]), 1), 10), 11),
              std::string("50;<date>;") + ProcessMd5 + ";3|" + ProcessPath + ";" + FileMd5 + ";3|" + path +
                  ";7;9;77;0;<date>;<date>;0;6;0");
    // Cache times are whole seconds, so the fraction is zero: six digits for microseconds and one
    // fixed zero behind them.
    EXPECT_EQ(blocked[10], "11/14/2023 22:13:20.0000000");
    EXPECT_EQ(blocked[11], "11/14/2023 22:15:00.0000000");
}

// Leaving out either time drops record 50 and makes the pass report failure, yet the records
// around it still go out. A zero time counts as missing.
TEST_F(VDRecords, ElementBlockedNeedsBothCacheTimes)
{
    const std::string path = "/srv/files/untimed.doc";
    for (const auto& [created, updated] : std::vector<std::pair<int64_t, int64_t>>{{0, CacheUpdated}, {CacheCreated, 0}}) {
        cacheFile(path, FileMd5, UINT64_MAX / 2, created, updated);
        hx::test::LogCapture log("vd_tech");
        // Starts as true so that the false expected below must have been written by the pass.
        bool result = true;
        const auto lines = run(detected(path), 3, &result);
        EXPECT_EQ(shapes(lines), (std::vector<std::string>{"LOG\t1638 40/6", "LOG\t1638 99/33", "LOG\t1638 1/33"}));
        EXPECT_FALSE(result);
        EXPECT_TRUE(log.contains("ERROR Sample cache data is not available"));
    }
}

// The file is never cached, so no digest can be found for it. The pass then stops before its first
// record, although flags 3 ask for all of them.
TEST_F(VDRecords, NoDigestNoRecord)
{
    hx::test::LogCapture log("vd_tech");
    bool result = true;
    EXPECT_TRUE(run(detected("/srv/files/unknown.doc"), 3, &result).empty());
    EXPECT_FALSE(result);
    EXPECT_TRUE(log.contains("WARN Skip processing verdane task, sample data is not available."));
}

// Record 1 places the process ids by profile. For profile 1 the ninth field is the parent, 1234,
// and the twelfth the process itself, 4321. For another profile the ninth is the process and the
// twelfth stays empty.
TEST_F(VDRecords, ProcessIdsByProfile)
{
    const std::string path = "/srv/files/opened.doc";
    cacheFile(path, FileMd5);
    for (const auto& [profile, field9, field12] :
         std::vector<std::tuple<int, std::string, std::string>>{{1, "1234", "4321"}, {2, "4321", ""}}) {
        const auto lines = run(detected(path, profile), 1);
        ASSERT_EQ(lines.size(), 1u);
        // Indexes count from zero while the names in the loop count from one, so field9 is
        // compared with fields[8] and field12 with fields[11].
        const auto fields = fieldsOf(recordOf(lines[0]));
        ASSERT_EQ(fields.size(), 33u);
        EXPECT_EQ(fields[1], profile == 1 ? "0" : "3");
        EXPECT_EQ(fields[8], field9) << "profile " << profile;
        EXPECT_EQ(fields[11], field12) << "profile " << profile;
        EXPECT_EQ(fields[29], "root");
    }
}

// The "[ESC]" mark appears as soon as one replacement was made, even when it leaves no percent
// code behind, as with the line break that becomes a space. Text that already looks escaped is
// escaped again, so "%3B" turns into "%253B" and stays distinct from a real semicolon. Empty text
// gets no prefix at all.
TEST_F(VDRecords, EscapedTexts)
{
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"a;b=c%d", "[ESC]3|a%3Bb%3Dc%25d"},
        {"plain", "3|plain"},
        {"two\nlines", "[ESC]3|two lines"},
        {"%3B", "[ESC]3|%253B"},
        {"", ""},
    };
    for (const auto& [text, expected] : rows)
        EXPECT_EQ(VDTech::_escapeText(text), expected) << text;
}

// Builds the text a sample carries in QUAR_DISCARD_INFO: the serialized message in Base64.
std::string discardInfo(uint32_t flags, uint64_t size, uint32_t crc, const std::string& hash)
{
    Tivor::ServiceAPI::QuarantineItemDiscardInfo info;
    info.set_flags(flags);
    info.set_size(size);
    info.set_crc32(crc);
    info.set_hash(hash);
    std::ostringstream out;
    Poco::Base64Encoder encoder(out);
    // Zero switches off the line breaks Poco puts into long output by default.
    encoder.rdbuf()->setLineLength(0);
    encoder << info.SerializeAsString();
    // Closing writes the last, possibly padded, group of characters; reading the stream before
    // this could lose the end of the text.
    encoder.close();
    return out.str();
}

// Follows the message from the sample's Base64 text into the fixed layout in the fourth field of
// record 40. Text that cannot be decoded leaves that field empty and logs an error, but the record
// is still sent.
TEST_F(VDRecords, DiscardInfo)
{
    const std::string path = "/srv/files/quarantined.doc";
    cacheFile(path, FileMd5);
    struct Row {
        std::string text;
        std::string expected;
    };
    // The size 4294967297 is 2^32 + 1. The layout has 32 bits for it, so only the low part, 1,
    // remains.
    const std::vector<Row> rows = {
        {discardInfo(1, 4294967297ull, 2, std::string(32, '0')), "AQAAAAEAAAACAAAAAAAAAAAAAAAAAAAAAAAAAA=="},
        // A digest that is not 32 hexadecimal digits leaves its bytes zero.
        {discardInfo(1, 4294967297ull, 2, "xyz"), "AQAAAAEAAAACAAAAAAAAAAAAAAAAAAAAAAAAAA=="},
        {discardInfo(0, 0, 0, "000102030405060708090a0b0c0d0e0f"), "AAAAAAAAAAAAAAAAAAECAwQFBgcICQoLDA0ODw=="},
        {"!!not base64", ""},
    };
    for (const Row& row : rows) {
        Sample sample = detected(path);
        sample.set(Sample::QUAR_DISCARD_INFO, row.text);
        hx::test::LogCapture log("vd_tech");
        // Flag 2 with the detected sample's own action puts record 40 at the head of the pass,
        // which the assertion on field 0 confirms.
        const auto lines = run(sample, 2);
        ASSERT_FALSE(lines.empty());
        const auto fields = fieldsOf(recordOf(lines[0]));
        ASSERT_EQ(fields[0], "40");
        EXPECT_EQ(fields[3], row.expected) << row.text;
        // The error has to appear exactly in the rows that expect an empty field, so a row that
        // parses must not log it.
        EXPECT_EQ(log.contains("ERROR Error of parsing DiscardInfo message for file: " + path), row.expected.empty());
    }
}

// The subtype counts only beside type 30: the first row gives a subtype without a type, and the
// "0" row gives one beside another type, and both end in category 0.
TEST(VDMappings, MalwareCategoryAndActionCode)
{
    struct Row {
        const char* type;
        const char* subtype;
        int category;
    };
    for (const Row& row : std::vector<Row>{{nullptr, "31", 0}, {"30", "31", 1}, {"30", "32", 5}, {"30", "33", 7},
                                           {"30", "34", 8}, {"30", "35", 0}, {"0", "31", 0}, {"10", nullptr, 0},
                                           {"40", nullptr, 0}, {"20", nullptr, 3}, {"100", nullptr, 2},
                                           {"200", nullptr, 6}, {"7", nullptr, 0}}) {
        Sample sample;
        if (row.type != nullptr)
            sample.set(Sample::MALWARE_TYPE, row.type);
        if (row.subtype != nullptr)
            sample.set(Sample::MALWARE_SUBTYPE, row.subtype);
        // The copy reads its values while it is constructed, so the sample has to be filled before
        // this line.
        const VDTaskSample copy(&sample, false, 0, {});
        FakeVerdictCache cache;
        // No engine is needed here: the mappings read nothing but the copied sample.
        EXPECT_EQ(VDTech(&copy, nullptr, cache, "/nonexistent/")._getMalwareCategory(), row.category)
            << (row.type ? row.type : "-") << "/" << (row.subtype ? row.subtype : "-");
    }
    // Absent, "0" and values above 5 share code 0.
    const std::vector<std::pair<const char*, int>> actions = {{nullptr, 0}, {"0", 0}, {"1", 5}, {"2", 6}, {"3", 7},
                                                              {"4", 10}, {"5", 1}, {"6", 0}, {"9", 0}};
    for (const auto& [performed, code] : actions) {
        Sample sample;
        if (performed != nullptr)
            sample.set(Sample::PERFORMED_ACTION, performed);
        const VDTaskSample copy(&sample, false, 0, {});
        FakeVerdictCache cache;
        EXPECT_EQ(VDTech(&copy, nullptr, cache, "/nonexistent/")._getActionCode(), code) << (performed ? performed : "-");
    }
}

// A cache hit gives 1 whatever technology the sample names. Without one, 127 is the last id that
// maps to 9 and 128 the first that maps to 2.
TEST(VDMappings, DetectionSource)
{
    struct Row {
        bool cacheHit;
        const char* technology;
        int source;
    };
    for (const Row& row : std::vector<Row>{{true, "9", 1}, {false, nullptr, 0}, {false, "9", 9}, {false, "127", 9},
                                           {false, "128", 2}, {false, "200", 2}}) {
        Sample sample;
        if (row.technology != nullptr)
            sample.set(Sample::MALWARE_TECHNOLOGY_ID, row.technology);
        const VDTaskSample copy(&sample, row.cacheHit, 0, {});
        FakeVerdictCache cache;
        EXPECT_EQ(VDTech(&copy, nullptr, cache, "/nonexistent/")._getDetectionSource(), row.source)
            << row.cacheHit << " " << (row.technology ? row.technology : "-");
    }
}

// An absent or empty field gives -1 without a log entry, while text that std::stoi rejects or that
// does not fit an int gives -1 with one. Because stoi skips leading blanks and stops at the first
// character that is no digit, "12ab" is read as 12.
TEST(VDMappings, SampleFieldInt)
{
    struct Row {
        const char* text;
        int value;
        bool error;
    };
    for (const Row& row : std::vector<Row>{{nullptr, -1, false}, {"", -1, false}, {"x", -1, true}, {"12ab", 12, false},
                                           {" 7", 7, false}, {"99999999999", -1, true}}) {
        Sample sample;
        if (row.text != nullptr)
            sample.set(Sample::DETECTION_ID, row.text);
        hx::test::LogCapture log("vd_tech");
        EXPECT_EQ(VDTaskSample::getSampleFieldInt(&sample, Sample::DETECTION_ID), row.value)
            << (row.text ? row.text : "absent");
        EXPECT_EQ(log.contains("ERROR Caught exception during stoi"), row.error) << (row.text ? row.text : "absent");
    }
}

// The type "vd_file" decides the kind before the profile is looked at, so it gives 52 for profiles
// 1 and 5 alike. An old file name changes only profile 5, from 2 to 7.
TEST(VDMappings, EventKindsAndActionCategories)
{
    struct Kind {
        int profile;
        const char* type;
        bool renamed;
        int kind;
    };
    for (const Kind& row : std::vector<Kind>{{1, "process", false, 0}, {2, "file", false, 3}, {5, "file", false, 2},
                                             {5, "file", true, 7}, {3, "file", false, -1}, {1, "vd_file", false, 52},
                                             {5, "vd_file", true, 52}}) {
        Sample sample;
        sample.profile = row.profile;
        sample.set(Sample::TYPE, row.type);
        if (row.renamed)
            sample.set(Sample::KEY_FILENAME_OLD, "/old");
        EXPECT_EQ(VDTaskSample::getEventKind(&sample), row.kind) << row.profile << " " << row.type;
    }
    // Only 3 gives category 1; 1, 2, 4 and 5 give 2, and the rest, a negative number included,
    // give 0.
    for (const auto& [performed, category] : std::vector<std::pair<const char*, int>>{
             {nullptr, 0}, {"0", 0}, {"1", 2}, {"2", 2}, {"3", 1}, {"4", 2}, {"5", 2}, {"6", 0}, {"7", 0}, {"-5", 0}}) {
        Sample sample;
        if (performed != nullptr)
            sample.set(Sample::PERFORMED_ACTION, performed);
        EXPECT_EQ(VDTaskSample::getActionCategory(&sample), category) << (performed ? performed : "-");
    }
}

// Uses the test's own process as the parent, because its executable can be read back from /proc
// for comparison.
TEST(VDMappings, ProcessPathFallsBackToParent)
{
    Sample sample;
    sample.set(Sample::PPID, static_cast<int>(::getpid()));
    const VDTaskSample copy(&sample, false, 0, {});
    char self[4096] = {};
    // readlink writes no terminator, so one byte is held back and the zero-filled buffer supplies
    // it.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    EXPECT_EQ(copy.processPath, self);
    // The parent id is still set, so this also shows that a given process name wins over the
    // lookup.
    sample.set(Sample::KEY_PROCESS_NAME, "/given");
    EXPECT_EQ(VDTaskSample(&sample, false, 0, {}).processPath, "/given");
}

} // namespace
