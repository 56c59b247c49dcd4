/*
 * Checks ScanHeaderLine, which takes one header field from a stream and joins its folded lines in
 * the caller's buffer. Both tests open a stream, bind it to an element made from a text, read,
 * then close the stream. The first test also closes its files before the next row.
 */
#include "OpenFiles.h"
#include "zetfss_mime.h"
#include "zetfss_streams.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace fss_test;

using HeaderLines = OpenFilesFixture;

TEST_F(HeaderLines, FieldsAreUnfolded)
{
    // The value overruns the buffer: the field is cut to 1023 characters, the three of "X: " and
    // 1020 of the value. The rest is read over, so the next call starts at Y.
    const std::string longValue(1500, 'v');
    const struct {
        std::string text;
        std::vector<std::optional<std::string>> fields; // nullopt: the end of the data
    } rows[] = {
        {"Subject: a\r\n  b\r\nTo: x\r\n\r\nbody", {"Subject: a b", "To: x", "\r\n", "body", std::nullopt}},
        {"Subject: a \t\r\n\tb  \r\n", {"Subject: a b", std::nullopt}},
        {"  X: y\n", {"X: y", std::nullopt}},
        {"X: " + longValue + "\r\nY: z\r\n", {"X: " + longValue.substr(0, 1020), "Y: z", std::nullopt}},
        {"\n\n", {"\n", "\n", std::nullopt}},
        {"A: 1\r\n b", {"A: 1 b", std::nullopt}},
    };
    for (const auto& row : rows) {
        ZETFWDAT_OBJECT* element = fileWith(row.text);
        CMP_StreamI in;
        ASSERT_EQ(CMP_Stream_I_Open(&in, 64), 0u);
        ASSERT_EQ(CMP_Stream_I_Bind(rig.coordinator, &in, element), 0u);
        std::vector<std::optional<std::string>> got;
        for (size_t i = 0; i < row.fields.size(); ++i) {
            char buffer[MM_FIELD_ROOM];
            // -1 says that no line is in the buffer yet.
            char* end = ScanHeaderLine(&in, rig.coordinator, nullptr, buffer, -1, nullptr, nullptr);
            got.push_back(end != nullptr ? std::optional<std::string>(std::string(buffer, end)) : std::nullopt);
        }
        EXPECT_EQ(got, row.fields) << row.text.substr(0, 40);
        CMP_Stream_I_Close(rig.coordinator, &in);
        closeAll();
    }
}

TEST_F(HeaderLines, FirstLineAlreadyRead)
{
    ZETFWDAT_OBJECT* element = fileWith("Subject: a\r\n b\r\n\r\n");
    CMP_StreamI in;
    ASSERT_EQ(CMP_Stream_I_Open(&in, 64), 0u);
    ASSERT_EQ(CMP_Stream_I_Bind(rig.coordinator, &in, element), 0u);
    char buffer[MM_FIELD_ROOM];
    char* end = CMP_Stream_I_Gets(rig.coordinator, buffer, 255, &in);
    ASSERT_NE(end, nullptr);
    int64_t position = -1;
    end = ScanHeaderLine(&in, rig.coordinator, nullptr, buffer, static_cast<int32_t>(end - buffer), nullptr, &position);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(std::string(buffer, end), "Subject: a b");
    EXPECT_EQ(position, 0);
    // The first line has 12 bytes and the folded one 4, so the blank line after them is still
    // unread.
    EXPECT_EQ(CMP_Stream_I_Tell(&in), 16);
    CMP_Stream_I_Close(rig.coordinator, &in);
}

} // namespace
