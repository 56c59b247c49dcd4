// The query packet's layout, the verdicts read back from the library's response data, and the
// once-a-minute failure report.
#include "CloudBackOff.h"
#include "FailureNotice.h"
#include "FileQuery.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace Zetras;

// Copies the four bytes out, which works at any offset, where a cast pointer would have to be
// aligned.
uint32_t u32At(const std::vector<uint8_t>& bytes, std::size_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Fills each hash with one repeated byte, so a test can tell from a single byte which hash landed
// where. A sha of 0 gives the all-zero SHA-256 that the packet leaves out.
FileHashes hashes(uint8_t md5, uint8_t sha)
{
    FileHashes f;
    f.md5.fill(md5);
    f.sha256.fill(sha);
    return f;
}

TEST(QueryPacket, RecordsCarryTheIdentityAtTheOffsetsTheLibraryReads)
{
    QueryIdentity identity;
    // The first byte is 0x0F and the last 0xF0, so checking those two pins both ends of the field.
    identity.machine = machineBytes("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    identity.product = 0x11223344;
    // 258 is 0x0102, so the last part must come out as the bytes 2, 1: a swapped byte order would
    // show.
    identity.version = versionBytes("4.3.2.258");
    const FileHashes files[] = {hashes(0xAA, 0x11), hashes(0xBB, 0)};
    const std::vector<uint8_t> packet = queryPacket(identity, files, 2);

    // Two records: 28 + 17 + 33 bytes, then 28 + 17.
    ASSERT_EQ(packet.size(), 22u + 78 + 45);
    EXPECT_EQ(packet[20] | (packet[21] << 8), 2);
    // A record starts after the 22-byte header and holds the machine from its byte 2, so the field
    // spans 24 to 39. The product follows at 22 + 18 = 40 and the version at 22 + 22 = 44.
    EXPECT_EQ(packet[24], 0x0F);
    EXPECT_EQ(packet[39], 0xF0);
    EXPECT_EQ(u32At(packet, 40), 0x11223344u);
    EXPECT_EQ(std::vector<uint8_t>(packet.begin() + 44, packet.begin() + 49), (std::vector<uint8_t> {4, 3, 2, 2, 1}));
    // Byte 27 of a record counts its hashes. Each hash then follows its type byte: the MD5 type at
    // 28 with the hash at 29 to 44, the SHA-256 type at 45 with the hash from 46 on.
    EXPECT_EQ(packet[22 + 27], 2);
    EXPECT_EQ(packet[22 + 28], 0x80);
    EXPECT_EQ(packet[22 + 29], 0xAA);
    EXPECT_EQ(packet[22 + 45], 0x8A);
    EXPECT_EQ(packet[22 + 46], 0x11);
    // The first record takes 78 bytes because it has both hashes, so the second one starts at 100.
    const std::size_t second = 22 + 78;
    EXPECT_EQ(packet[second + 27], 1) << "an all-zero SHA-256 is not sent";
    EXPECT_EQ(packet[second + 28], 0x80);
    EXPECT_EQ(packet[second + 29], 0xBB);
    EXPECT_EQ(packet[second + 2], 0x0F) << "every record carries the identity";
}

TEST(QueryPacket, IdentityTextsTable)
{
    struct Row {
        const char* version;
        std::array<uint8_t, 5> bytes;
    };
    // Parts the text lacks stay zero, and 65535 fills both bytes of the last part.
    const Row rows[] = {
        {"1.2.3.4", {1, 2, 3, 4, 0}},
        {"1.2", {1, 2, 0, 0, 0}},
        {"", {0, 0, 0, 0, 0}},
        {"10.20.30.65535", {10, 20, 30, 0xFF, 0xFF}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(versionBytes(row.version), row.bytes) << row.version;
    // A short identifier leaves the rest zero; a text longer than 32 digits is cut.
    std::array<uint8_t, 16> expected {};
    // The dash is dropped before the digits are paired, so "AB-0C" reads as AB and 0C.
    expected[0] = 0xAB;
    expected[1] = 0x0C;
    EXPECT_EQ(machineBytes("AB-0C"), expected);
    EXPECT_EQ(machineBytes(std::string(40, 'f')), (std::array<uint8_t, 16> {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// Builds response data as verdictsFor reads it: a 16-bit count, then for each answer a 16-bit
// index and an 84-byte verdict. Only the low byte of the count is written, so keep to fewer than
// 256 answers.
std::vector<uint8_t> responseData(const std::vector<std::pair<uint8_t, uint32_t>>& answers)
{
    std::vector<uint8_t> data {static_cast<uint8_t>(answers.size()), 0};
    uint16_t index = 0;
    for (const auto& [md5, classification] : answers) {
        data.push_back(static_cast<uint8_t>(index));
        // The index moves on here, after its low byte has gone out on the line before.
        data.push_back(static_cast<uint8_t>(index++ >> 8));
        Verdict v {};
        std::memset(v.data(), md5, 16);
        // The classification sits right behind the 16 bytes of the MD5, which is why the tests
        // look at byte 16 of a verdict.
        std::memcpy(v.data() + 16, &classification, 4);
        data.insert(data.end(), v.begin(), v.end());
    }
    return data;
}

TEST(Verdicts, EachFileGetsTheVerdictForItsMd5)
{
    const FileHashes files[] = {hashes(0xAA, 0), hashes(0xBB, 0), hashes(0xCC, 0)};
    // The answers come in another order than the files, include 0xDD, which nobody asked about,
    // and leave out 0xBB, whose verdict must stay zero.
    const std::vector<uint8_t> data = responseData({{0xCC, 3}, {0xDD, 4}, {0xAA, 2}});
    std::vector<Verdict> verdicts;
    ASSERT_TRUE(verdictsFor(data.data(), data.size(), files, 3, verdicts));
    ASSERT_EQ(verdicts.size(), 3u);
    EXPECT_EQ(verdicts[0][0], 0xAA);
    EXPECT_EQ(verdicts[0][16], 2);
    EXPECT_EQ(verdicts[1], Verdict {});
    EXPECT_EQ(verdicts[2][16], 3);
}

TEST(Verdicts, ShortDataIsRefusedAndLeavesNoVerdict)
{
    const FileHashes files[] = {hashes(0xAA, 0)};
    const std::vector<uint8_t> whole = responseData({{0xAA, 2}});
    // One answer makes 2 + 86 = 88 bytes. Sizes 0 and 1 are too short even for the count, and 87
    // cuts off the last byte of the verdict.
    for (std::size_t size : {std::size_t {0}, std::size_t {1}, whole.size() - 1}) {
        std::vector<Verdict> verdicts;
        EXPECT_FALSE(verdictsFor(whole.data(), size, files, 1, verdicts)) << size;
        ASSERT_EQ(verdicts.size(), 1u);
        EXPECT_EQ(verdicts[0], Verdict {}) << size;
    }
    // The same data at its full size is accepted, so the refusals above come from the length
    // alone.
    std::vector<Verdict> verdicts;
    EXPECT_TRUE(verdictsFor(whole.data(), whole.size(), files, 1, verdicts));
}

TEST(FailureNotice, WritesAtMostOnceAMinuteWithTheCountKeptQuiet)
{
    using namespace std::chrono;
    steady_clock::time_point now {};
    std::vector<std::string> lines;
    // Both lambdas hold references, so the test moves the time by assigning to now and reads the
    // written lines directly.
    FailureNotice notice([&now] { return now; }, [&lines](const std::string& line) { lines.push_back(line); });
    // The failure at 0 is written, those at 10 and 59 are only counted. At 60 a full minute has
    // passed, so a line goes out with "2 more"; 61 is quiet again, and 200 writes with "1 more".
    const int seconds[] = {0, 10, 59, 60, 61, 200};
    const std::size_t linesAfter[] = {1, 1, 1, 2, 2, 3};
    for (std::size_t i = 0; i < std::size(seconds); ++i) {
        now = steady_clock::time_point {} + std::chrono::seconds(seconds[i]) + hours(1);
        notice.failed("result -256");
        EXPECT_EQ(lines.size(), linesAfter[i]) << seconds[i];
    }
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("result -256"), std::string::npos);
    // Nothing was kept quiet before the first line, so it has no count.
    EXPECT_EQ(lines[0].find("more"), std::string::npos);
    EXPECT_NE(lines[1].find("2 more"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("1 more"), std::string::npos) << lines[2];
}

} // namespace

namespace {

// Each failure in a row doubles the pause up to its ceiling; an answer ends the pause at once,
// and the next failure starts again from the first pause.
TEST(CloudBackOff, PausesGrowWithEachFailureAndAnAnswerEndsThem)
{
    using namespace std::chrono;
    steady_clock::time_point now = steady_clock::time_point {} + hours(1);
    CloudBackOff backOff([&now] { return now; });
    EXPECT_TRUE(backOff.mayAsk());
    struct Row {
        const char* step;
        seconds after; // since the previous row
        bool mayAsk;
    };
    // The pauses run 15, 30, 60, 120 and 240 seconds, and the sixth failure stays at 240. Each
    // pause is probed one second before its end or failed again just as it ends. The failure after
    // "answered" is back at 15.
    const Row rows[] = {
        {"failed", seconds(0), false},
        {"", seconds(14), false},
        {"", seconds(1), true},
        {"failed", seconds(0), false},
        {"", seconds(29), false},
        {"", seconds(1), true},
        {"failed", seconds(0), false},
        {"failed", seconds(60), false},
        {"failed", seconds(120), false},
        {"failed", seconds(240), false},
        {"", seconds(239), false},
        {"", seconds(1), true},
        {"answered", seconds(0), true},
        {"failed", seconds(0), false},
        {"", seconds(15), true},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        // Time moves before the step is taken, so a failure in this row starts its pause at the
        // new time.
        now += rows[i].after;
        if (std::string(rows[i].step) == "failed")
            backOff.failed();
        else if (std::string(rows[i].step) == "answered")
            backOff.answered();
        // Many rows have an empty step, so the row number is what identifies a mismatch.
        EXPECT_EQ(backOff.mayAsk(), rows[i].mayAsk) << "row " << i;
    }
}

} // namespace
