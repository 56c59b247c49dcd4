/*
 * Runs the line encoders and the run tests on small files. The fixture gives two ways in:
 * written() sends an input file through a bound stream pair and hands back what reached the disk,
 * and runOf() reads the first line and leaves the stream just behind it for the test. The layout
 * and round-trip tests also compare the text with Size_of_B64_UUE_XXE, so predicted and written
 * size have to change together. The round trip then feeds the encoder's lines to MMValidData and
 * MMDecodeLine.
 */
#include "OpenFiles.h"
#include "zetfss_mime.h"
#include "zetfss_streams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace fss_test;

struct MimeStreamEncodings : OpenFilesFixture {

    // Runs a writer from a file of `input` into an empty file; its result and output.
    template <typename Writer>
    std::pair<uint32_t, std::string> written(const std::string& input, Writer writer)
    {
        ZETFWDAT_OBJECT* from = fileWith(input, "in.bin");
        ZETFWDAT_OBJECT* to = fileWith("", "out.bin");
        CMP_StreamS pair;
        // Non-fatal checks, because a gtest ASSERT needs a function that returns void.
        EXPECT_EQ(CMP_Stream_S_OpenText(rig.coordinator, &pair, 1024, 64), 0u);
        EXPECT_EQ(CMP_Stream_S_Bind(rig.coordinator, &pair, from, to), 0u);
        const uint32_t result = writer(&pair);
        // The stream pair and the files are closed before out.bin is read, so the comparison sees
        // what is really on disk.
        CMP_Stream_S_Close(rig.coordinator, &pair);
        closeAll();
        return {result, onDisk("out.bin")};
    }

    // Whether the run test accepts `text` (its first line already read, as the parser does).
    template <typename Test>
    int runOf(const std::string& text, Test test)
    {
        ZETFWDAT_OBJECT* element = fileWith(text, "run.txt");
        CMP_StreamI in;
        EXPECT_EQ(CMP_Stream_I_Open(&in, 512), 0u);
        EXPECT_EQ(CMP_Stream_I_Bind(rig.coordinator, &in, element), 0u);
        char first[256];
        // An empty file yields no line, and the test then gets a null first line.
        const bool any = CMP_Stream_I_Gets(rig.coordinator, first, 255, &in) != nullptr;
        const int result = test(&in, any ? first : nullptr);
        CMP_Stream_I_Close(rig.coordinator, &in);
        return result;
    }
};

std::string repeatLine(const std::string& line, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += line;
    return text;
}

TEST_F(MimeStreamEncodings, UuLayout)
{
    // 45 bytes fill the first line and one is left over. The count is written as 32 + n, so 45
    // gives "M" and 1 gives "!". "aaa" splits into 24, 22, 5 and 33, which gives "86%A"; the lone
    // byte gives "80" and two zeros, written as grave accents instead of spaces. A zero count ends
    // the output: 63 + 7 + 3 = 73 characters.
    const std::string input(46, 'a');
    const auto [result, text] = written(input, [&](CMP_StreamS* pair) {
        return Encode_B64_UUE_XXE(rig.coordinator, pair, 46, 1, 45, "\r\n", nullptr);
    });
    EXPECT_EQ(result, 0u);
    const std::string full = "M" + repeatLine("86%A", 15) + "\r\n";
    EXPECT_EQ(text, full + "!80``\r\n" + "`\r\n");
    EXPECT_EQ(text.size(), Size_of_B64_UUE_XXE(46, 1, 45, "\r\n"));
}

TEST_F(MimeStreamEncodings, Base64LayoutAndShortInput)
{
    // "ABC" fills a line and "D" is padded on the next. The closing empty line counts too: 5 + 5 +
    // 1 = 11.
    const auto [result, text] = written("ABCD", [&](CMP_StreamS* pair) {
        return Encode_B64_UUE_XXE(rig.coordinator, pair, 4, 0, 3, "\n", nullptr);
    });
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(text, "QUJD\nRA==\n\n");
    EXPECT_EQ(text.size(), Size_of_B64_UUE_XXE(4, 0, 3, "\n"));
    // Announcing 4 bytes for a file of 2 is a read error, not a short success.
    const auto [shortResult, ignored] = written("AB", [&](CMP_StreamS* pair) {
        return Encode_B64_UUE_XXE(rig.coordinator, pair, 4, 0, 57, "\n", nullptr);
    });
    EXPECT_EQ(shortResult, CMP_STREAM_READ_ERROR);
    // Here the count fits the file, and the zero bytes per line are what is refused.
    const auto [badResult, none] = written("AB", [&](CMP_StreamS* pair) {
        return Encode_B64_UUE_XXE(rig.coordinator, pair, 2, 1, 0, "\n", nullptr);
    });
    EXPECT_EQ(badResult, CMP_STREAM_SEEK_ERROR);
}

TEST_F(MimeStreamEncodings, WrittenLinesAreValidAndDecodeBack)
{
    // 7919 is odd, so the product alone passes through all 256 byte values, and i / 13 keeps the
    // pattern from simply repeating. 1000 bytes leave a short last line: 31 after 17 lines of 57,
    // or 10 after 22 lines of 45.
    std::string input;
    for (int i = 0; i < 1000; ++i)
        input += static_cast<char>((i * 7919 + i / 13) & 0xFF);
    const struct {
        uint32_t mode;
        uint32_t bytesPerLine;
        uint32_t lineClass;
        const unsigned char* xlat;
    } modes[] = {{0, 57, MM_CLASS_B64, B64xlat}, {1, 45, MM_CLASS_UU, UUxlat}, {2, 45, MM_CLASS_XX, XXxlat}};
    for (const auto& mode : modes) {
        const auto [result, text] = written(input, [&](CMP_StreamS* pair) {
            return Encode_B64_UUE_XXE(rig.coordinator, pair, static_cast<uint32_t>(input.size()), mode.mode,
                mode.bytesPerLine, "\r\n", nullptr);
        });
        ASSERT_EQ(result, 0u);
        EXPECT_EQ(text.size(), Size_of_B64_UUE_XXE(static_cast<uint32_t>(input.size()), mode.mode != 0,
                                   mode.bytesPerLine, "\r\n"));
        std::string decoded;
        size_t at = 0;
        for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
            std::string line = text.substr(at, end - at);
            // Base64 ends with an empty line, the other two with a lone zero count; neither holds
            // data.
            if (line.empty() || (mode.mode != 0 && line.size() == 1))
                continue;
            EXPECT_NE(MMValidData(mode.lineClass, line.c_str(), nullptr, nullptr) & mode.lineClass, 0u) << line;
            unsigned char bytes[128];
            // UU and XX lines carry their byte count first; the groups may pad beyond it.
            const size_t skip = mode.mode != 0 ? 1 : 0;
            const int32_t n = MMDecodeLine(line.data() + skip, nullptr, bytes, mode.xlat);
            // The last UU line holds 10 bytes in 4 groups, which have room for 12, so its count
            // decides how many are kept. Base64 has no count and relies on n.
            const size_t count = mode.mode != 0 ? mode.xlat[static_cast<unsigned char>(line[0])] : static_cast<size_t>(n);
            ASSERT_GE(static_cast<size_t>(n), count);
            decoded.append(reinterpret_cast<char*>(bytes), count);
        }
        EXPECT_EQ(decoded, input) << "mode " << mode.mode;
    }
}

TEST_F(MimeStreamEncodings, QuotedPrintable)
{
    // A bare "\n" also comes out as "\r\n". In the "\xFF" row the three characters of "=FF" move
    // to the next line together instead of being split.
    const struct {
        std::string input;
        std::string output;
    } rows[] = {
        {"a=b\tc\r\nd\xE9\n", "a=3Db\tc\r\nd=E9\r\n"},
        // A "." at column 72 stays on the line; any other character there goes to the next.
        {std::string(72, 'x') + ".yz", std::string(72, 'x') + ".=\r\nyz"},
        {std::string(72, 'x') + "yz", std::string(72, 'x') + "=\r\nyz"},
        {std::string(70, 'x') + "\xFF", std::string(70, 'x') + "=\r\n=FF"},
        // A NUL ends the piece the line reader gave, not the output line.
        {std::string("a\0b\nc", 5), "ab\r\nc"},
    };
    for (const auto& row : rows) {
        const auto [result, text] = written(row.input, [&](CMP_StreamS* pair) {
            return Encode_QP(pair, rig.coordinator, "\r\n");
        });
        EXPECT_EQ(result, 0u);
        EXPECT_EQ(text, row.output) << row.input;
    }
}

TEST_F(MimeStreamEncodings, RunThresholds)
{
    // 76 valid characters without the line end: two lines give 152, still under the limit of 159,
    // and three give 228.
    const std::string line76 = repeatLine("QUJD", 19) + "\r\n";
    const std::string boundary = "--b1\r\n";
    const char* const boundaries[] = {"b1", nullptr};
    auto base64 = [&](const std::string& text) {
        return runOf(text, [&](CMP_StreamI* in, const char* first) {
            return Scan_B64(nullptr, rig.coordinator, in, first, boundaries);
        });
    };
    const std::string invalid30 = std::string(30, '!') + "\r\n";
    EXPECT_EQ(base64(repeatLine(line76, 3) + boundary), 1);
    EXPECT_EQ(base64(repeatLine(line76, 2) + boundary), 1);
    // Under the limit invalid characters count: 152 valid out of 182 are not enough, even before a
    // boundary.
    EXPECT_EQ(base64(repeatLine(line76, 2) + invalid30 + boundary), 0);
    EXPECT_EQ(base64(repeatLine(line76, 4) + invalid30), 1);
    // More than 159 valid characters make a run whatever follows: three full lines and an invalid
    // line stop the test at 258 characters with 228 of them valid.
    EXPECT_EQ(base64(repeatLine(line76, 3) + invalid30 + boundary), 1);
    EXPECT_EQ(base64("QUJD\r\n\r\n" + boundary), 0);
    // 48 valid characters do not decide by themselves. A listed boundary or the end of the file
    // accepts them, an unknown "--other" line does not.
    EXPECT_EQ(base64(repeatLine("QUJDQUJDQUJD\r\n", 4) + "\r\n" + "--other\r\n"), 0);
    EXPECT_EQ(base64(repeatLine("QUJDQUJDQUJD\r\n", 4) + "\r\n" + boundary), 1);
    EXPECT_EQ(base64(repeatLine("QUJDQUJDQUJD\r\n", 4)), 1);
    EXPECT_EQ(base64(repeatLine("Hello, this is a plain text line of a mail.\r\n", 8)), 0);

    const std::string uuLine = "M" + repeatLine("86%A", 15) + "\r\n";
    auto uu = [&](const std::string& text, const unsigned char* xlat) {
        return runOf(text, [&](CMP_StreamI* in, const char* first) {
            return Scan_UU(rig.coordinator, nullptr, in, first, nullptr, xlat, nullptr);
        });
    };
    EXPECT_EQ(uu(repeatLine(uuLine, 3) + "`\r\nend\r\n", UUxlat), 1);
    // One full line directly before "end" is enough, but a stray line between them spoils the run.
    EXPECT_EQ(uu(uuLine + "end\r\n", UUxlat), 1);
    EXPECT_EQ(uu(uuLine + "text\r\n" + "end\r\n", UUxlat), 0);
    EXPECT_EQ(uu("Just words here\r\nend\r\n", UUxlat), 0);
    // In the XX alphabet "h" is 45, which matches the 60 characters after it. As UU it would be
    // 104 - 32 = 72, more than six bits hold.
    const std::string xxLine = "h" + std::string(60, '-') + "\r\n";
    EXPECT_EQ(uu(repeatLine(xxLine, 4), XXxlat), 1);
    EXPECT_EQ(uu(repeatLine(xxLine, 4), UUxlat), 0);
}

} // namespace
