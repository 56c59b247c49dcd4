/*
 * Checks how mail data is recognised by its content: archive signatures, mailbox kinds, base64
 * without a header, BinHex headers and HTML. Tests on the fixture put their bytes in an element
 * with fileWith and call closeAll before they make the next one. Stream tests also open and bind a
 * CMP_StreamI, and close it before the same variable is opened again. The signature and HTML tests
 * work on memory and need no fixture.
 */
#include "MailText.h"
#include "OpenFiles.h"
#include "zetfss_mime.h"
#include "zetfss_streams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace fss_test;

using MailRecognition = OpenFilesFixture;

TEST(MailSignatures, ExtensionsOfHeadlessData)
{
    // The two strings before the last one fill 8 and 10 bytes and "xx" two more, which puts the
    // four closing bytes at offset 20. The row that has just the opening text shows that these
    // bytes are required.
    const std::string zooHead = "ZOO 2.10" + std::string(" Archive.\x1A", 10) + "xx" + bytes({0xDC, 0xA7, 0xC4, 0xFD});
    const struct {
        std::string data;
        const char* extension; // null: none
    } rows[] = {
        {bytes({'P', 'K', 3, 4}), "zip"},
        {"PK00", "zip"},
        {bytes({'P', 'K', 5, 6}), nullptr},
        {bytes({'M', 'Z', 0x90, 0}), "exe"},
        {bytes({'M', 'Z', 0x90, 2}), nullptr},
        {bytes({0x1F, 0x8B, 0x08, 0}), "gz"},
        {bytes({0x1F, 0x8B, 0x07, 0}), nullptr},
        {bytes({0x1F, 0x9E, 0, 0}), "F"},
        {"BZh0", "bz2"},
        {"BZh9", nullptr},
        {zooHead, "zoo"},
        {"ZOO 2.10 nothing here at all", nullptr},
        {"xx-lh5-..", "lzh"},
        {"<HTML><body>", "html"},
        {"<!DOCTYPE html>", "html"},
        {"<html", nullptr},
        {"{\\rtf1\\ansi", "rtf"},
        {"1234567**ACE**", "ace"},
        {"X5O!P%@AP", "com"},
        {"plain text", nullptr},
    };
    for (const auto& row : rows) {
        // The size is passed along because the samples may hold zero bytes. Some signatures do not
        // start at the beginning: "-lh5-" is found at offset 2 and "**ACE**" at offset 7.
        const char* found = MMHeadlessExtension(reinterpret_cast<const unsigned char*>(row.data.data()),
            static_cast<uint32_t>(row.data.size()));
        if (row.extension == nullptr)
            EXPECT_EQ(found, nullptr) << row.data;
        else
            EXPECT_STREQ(found, row.extension) << row.data;
    }
}

TEST_F(MailRecognition, ContainerKinds)
{
    // The mark is 22 characters and a zero byte, placed at 86 to 108. The row cut to 108 bytes
    // loses just that zero byte and is refused.
    std::string pegasus(128, ' ');
    pegasus.replace(86, 23, std::string("0123ABCD:00ff:FOL12345") + '\0');
    std::string notPegasus = pegasus;
    // Index 90 is the fifth character of the mark, the A of 0123ABCD; G is no hexadecimal digit.
    notPegasus[90] = 'G';
    const struct {
        std::string bytes;
        int pegasus;
        int anonymous;
    } rows[] = {
        {pegasus, 1, 0},
        {notPegasus, 0, 0},
        {pegasus.substr(0, 108), 0, 0},
        {"From ???@??? Mon Jan  1 00:00:00 2024\n", 0, 1},
        {"From ???@??? ", 0, 1},
        {"From ???@???", 0, 0},
        {"From ann@x.example Mon Jan  1 00:00:00 2024\n", 0, 0},
    };
    for (const auto& row : rows) {
        ZETFWDAT_OBJECT* element = fileWith(row.bytes);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(MMPegasusFolderTest(rig.coordinator, element), row.pegasus) << row.bytes;
        EXPECT_EQ(MMAnonymousMailboxTest(rig.coordinator, element), row.anonymous) << row.bytes;
        closeAll();
    }
}

TEST_F(MailRecognition, HeadlessBase64)
{
    // The data is 64 bytes, or 88 characters of base64. The first cut, after 6 characters, falls
    // two into the second group, so the test must carry a part group over to the next line.
    const std::string zip = base64Of(bytes({'P', 'K', 3, 4}) + std::string(60, 'z'));
    const struct {
        std::string text;
        const char* extension;
    } rows[] = {
        // Lines cut inside a group, with white space to remove and an empty line between.
        {zip.substr(0, 6) + "\r\n  \r\n" + zip.substr(6, 30) + " \r\n" + zip.substr(36) + "\r\n", "zip"},
        {base64Of(bytes({0x1F, 0x8B, 0x07}) + std::string(40, 'a')) + "\r\n", nullptr},
        {"UEs=\r\nnot base64 at all!\r\n", nullptr},
        {"Subject: hello\r\n\r\nbody\r\n", nullptr},
    };
    for (const auto& row : rows) {
        ZETFWDAT_OBJECT* element = fileWith(row.text);
        CMP_StreamI in;
        ASSERT_EQ(CMP_Stream_I_Open(&in, 64), 0u);
        ASSERT_EQ(CMP_Stream_I_Bind(rig.coordinator, &in, element), 0u);
        const char* extension = "unset";
        EXPECT_EQ(MMHeadlessBase64Test(rig.coordinator, &in, &extension), row.extension != nullptr ? 1 : 0);
        if (row.extension != nullptr) {
            EXPECT_STREQ(extension, row.extension);
        } else {
            // A failed test overwrites the caller's pointer with null and puts the stream back at
            // its start, so that another reader can begin from there.
            EXPECT_EQ(extension, nullptr);
            EXPECT_EQ(CMP_Stream_I_Tell(&in), 0);
        }
        CMP_Stream_I_Close(rig.coordinator, &in);
        closeAll();
    }
}

// Collects lines until the reader returns null. The buffer has one byte more than the size it
// passes, and lines are copied up to the returned end, so a zero byte inside a line would not
// shorten it.
std::vector<std::string> readAll(COORD_CLID* engine, CMP_StreamI* in,
    char* (*reader)(COORD_CLID*, char*, int32_t, CMP_StreamI*), int32_t size)
{
    std::vector<std::string> lines;
    std::vector<char> buffer(static_cast<size_t>(size) + 1);
    for (char* end; (end = reader(engine, buffer.data(), size, in)) != nullptr;)
        lines.emplace_back(buffer.data(), end);
    return lines;
}

TEST_F(MailRecognition, SpecialLineReaders)
{
    ZETFWDAT_OBJECT* element = fileWith("one\x1Atwo\r\nthree\r\n");
    CMP_StreamI in;
    ASSERT_EQ(CMP_Stream_I_Open(&in, 8), 0u);
    ASSERT_EQ(CMP_Stream_I_Bind(rig.coordinator, &in, element), 0u);
    // The 0x1A byte ends a line and is dropped, while ordinary line ends are kept.
    EXPECT_EQ(readAll(rig.coordinator, &in, Pegasus_gets, 255), (std::vector<std::string> {"one", "two\r\n", "three\r\n"}));
    CMP_Stream_I_Close(rig.coordinator, &in);
    closeAll();

    element = fileWith("<p class=\"a\nb\">x &lt;y&gt; &#65;&#x42;&#300;&amp;&amp c&unknown;</p>\r\n<b>z</b>\r\n");
    ASSERT_EQ(CMP_Stream_I_Open(&in, 16), 0u);
    ASSERT_EQ(CMP_Stream_I_Bind(rig.coordinator, &in, element), 0u);
    // The line end inside the quoted attribute goes away with its tag and does not split the line.
    // &#65; and &#x42; become A and B, and 300, too large for one byte, becomes #. &amp is decoded
    // even without its semicolon, but an unknown name stays as written.
    EXPECT_EQ(readAll(rig.coordinator, &in, html_gets, 255),
        (std::vector<std::string> {"x <y> AB#&& c&unknown;\r\n", "z\r\n"}));
    CMP_Stream_I_Close(rig.coordinator, &in);
    closeAll();

    // A long tag is read over in pieces of the buffer; data that ends inside a tag ends the reading.
    element = fileWith("a<" + std::string(40, 'b') + "\n" + std::string(20, 'c') + ">d\ne<f");
    ASSERT_EQ(CMP_Stream_I_Open(&in, 16), 0u);
    ASSERT_EQ(CMP_Stream_I_Bind(rig.coordinator, &in, element), 0u);
    // The tag holds 61 characters against a size of 10, yet a and d still form one line. The e
    // before the unfinished tag is not returned.
    EXPECT_EQ(readAll(rig.coordinator, &in, html_gets, 10), (std::vector<std::string> {"ad\n"}));
    CMP_Stream_I_Close(rig.coordinator, &in);
}

TEST_F(MailRecognition, BinHexHeaderNeedsItsCrc)
{
    for (const int flip : {0, 1}) {
        ZETFWDAT_OBJECT* element = fileWith(binhexFile("name-of-a-file-that-is-long.txt", flip));
        CMP_StreamI in;
        ASSERT_EQ(CMP_Stream_I_Open(&in, 64), 0u);
        ASSERT_EQ(CMP_Stream_I_Bind(rig.coordinator, &in, element), 0u);
        char text[512];
        std::vector<std::string> lines;
        while (CMP_Stream_I_Gets(rig.coordinator, text, 255, &in) != nullptr)
            lines.emplace_back(text);
        CMP_Stream_I_Close(rig.coordinator, &in);
        std::string all;
        for (const auto& line : lines)
            all += line;
        // The lines are joined with their line ends, so the distance to the colon in this string
        // is also the offset in the file, and the second pass can seek to it.
        const char* first = SkipCommentBinhex(all.c_str());
        ASSERT_EQ(*first, ':');

        ASSERT_EQ(CMP_Stream_I_Open(&in, 64), 0u);
        ASSERT_EQ(CMP_Stream_I_Bind(rig.coordinator, &in, element), 0u);
        ASSERT_EQ(CMP_Stream_I_Seek(rig.coordinator, &in, first - all.c_str(), 0), 0u);
        char line[256];
        ASSERT_NE(CMP_Stream_I_Gets(rig.coordinator, line, 255, &in), nullptr);
        char header[MM_BINHEX_HEADER_ROOM];
        ASSERT_EQ(ScanHeaderBinhex(rig.coordinator, &in, line, header), 1);
        EXPECT_GT(std::strlen(header), 115u);
        char name[64] = {};
        uint32_t data = 0;
        uint32_t resource = 0;
        // 51 counts the header bytes before the CRC: the name's length byte, its 31 characters and
        // 19 bytes after them. With one CRC bit changed the header is refused.
        EXPECT_EQ(ParseHeaderBinhex(header, name, &data, &resource), flip == 0 ? 51 : -1);
        if (flip == 0) {
            EXPECT_STREQ(name, "name-of-a-file-that-is-long.txt");
            EXPECT_EQ(data, 256u);
        }
        CMP_Stream_I_Close(rig.coordinator, &in);
        closeAll();
    }
}

// The state goes from line to line. A document type is not enough by itself, but a comment on the
// next line settles it. In the fourth row a quoted attribute runs over the line end, so the
// "<html" inside it does not count.
TEST(MailSignatures, HtmlWatching)
{
    const struct {
        std::vector<std::string> lines;
        int switchesAt; // -1: never
    } rows[] = {
        {{"<HTML>"}, 0},
        {{"<!DOCTYPE html>", "<head>", "<html lang=en>"}, 2},
        {{"<!DOCTYPE html>", "<!-- c -->"}, 1},
        {{"<a title='", "<html'>", "<html>"}, 2},
        {{"<p>", "text"}, -1},
    };
    for (const auto& row : rows) {
        MMHtmlWatchState state {0, 0};
        int at = -1;
        // MMHtmlWatch stands first in the condition, so it sees the later lines too after the
        // switch, while "at" keeps the first one.
        for (size_t i = 0; i < row.lines.size(); ++i)
            if (MMHtmlWatch(&state, row.lines[i].c_str()) != 0 && at < 0)
                at = static_cast<int>(i);
        EXPECT_EQ(at, row.switchesAt) << row.lines[0];
    }
    // References are decoded in place. One without digits becomes a zero byte, so the end of the
    // text has to come from the returned pointer and not from strlen.
    char line[] = "&#;&#x;&";
    EXPECT_EQ(MMHtmlDecodeReferences(line), line + 3);
    EXPECT_EQ(std::string(line, 3), std::string("\0\0&", 3));
}

} // namespace
