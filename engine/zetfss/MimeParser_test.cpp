/*
 * Checks what a walk over a mail container finds: how many parts, of which kind, at which byte
 * offsets and under which names. MimeParser::walk does the common work: it writes the bytes to a
 * file, opens it with FindFirstCmp, steps with CMPArchiveMIME_FindNext until CMP_NO_MORE and
 * copies the place of each part before the next step. The tests compare these records with offsets
 * searched in, or counted from, the mail text. Other tests look at the handle itself, at very deep
 * nesting and at the container size limit.
 */
#include "MailText.h"
#include "MimePlace.h"
#include "OpenFiles.h"
#include "zetfss_archive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace fss_test;

// One found part as plain values, so that it can still be compared after the handle is closed.
// partStart and dataStart are byte offsets in the container.
struct Part {
    int32_t kind;
    int32_t partStart;
    int32_t dataStart;
    std::string names;
};

struct MimeParser : OpenFilesFixture {
    // Longest boundary list met on a part of the last walk; walk sets it back to 0 at its start.
    int32_t deepest = 0;

    // The parts a walk of `bytes` finds.
    std::vector<Part> walk(const std::string& bytes)
    {
        fileWith(bytes, "mail.eml");
        CmpHandle* handle = nullptr;
        std::vector<Part> parts;
        deepest = 0;
        uint32_t result = FindFirstCmp(rig.coordinator, &handle, files.back(), 0);
        // A container without parts gives no handle, so only the file is left to close, and the
        // empty list is a valid answer.
        if (result != 0) {
            EXPECT_EQ(result, CMP_NO_MORE);
            EXPECT_EQ(handle, nullptr);
            closeAll();
            return parts;
        }
        EXPECT_EQ(CMPArchiveMIME_GetResult(handle->object), 0u);
        EXPECT_EQ(MIME_GetErrorPos(scanOf(handle->object)), -1);
        // The cap ends a walk that would never stop by itself: result is then still 0, and the
        // CMP_NO_MORE check after the loop fails.
        for (; result == 0 && parts.size() < 100000;
             result = CMPArchiveMIME_FindNext(rig.coordinator, handle->object)) {
            MimeScan* scan = scanOf(handle->object);
            const PartPlace place = placeOf(handle->object);
            std::string names;
            // The names are a run of NUL-terminated strings closed by an empty one, hence the step
            // of strlen + 1. Several names are joined with "|".
            for (const char* n = CMPArchiveMIME_GetName(handle->object); *n != '\0'; n += std::strlen(n) + 1)
                names += (names.empty() ? "" : "|") + std::string(n);
            parts.push_back({place.kind, place.partStart, place.dataStart, names});
            int32_t depth = 0;
            for (const Boundary* b = MIME_GetBoundaryList(scan); b != nullptr; b = b->next)
                ++depth;
            deepest = std::max(deepest, depth);
        }
        EXPECT_EQ(result, CMP_NO_MORE);
        FindCloseCmp(rig.coordinator, handle);
        closeAll();
        return parts;
    }
};

TEST_F(MimeParser, MultipartMixedGivesItsBodyAndEachPart)
{
    const auto parts = walk(kMixedMail);
    // Three parts, not two: the text before the first delimiter is a part of its own. Parts
    // without a name get a numbered one, counted from 0.
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].kind, MIME_KIND_TEXT);
    EXPECT_EQ(parts[0].names, "~0000000.~");
    EXPECT_EQ(parts[0].partStart, static_cast<int32_t>(kMixedMail.find("preamble")));
    EXPECT_EQ(parts[1].kind, MIME_KIND_TEXT);
    EXPECT_EQ(parts[1].names, "~0000001.~");
    EXPECT_EQ(parts[1].partStart, static_cast<int32_t>(kMixedMail.find("hello")));
    EXPECT_EQ(parts[2].kind, MIME_KIND_BASE64);
    EXPECT_EQ(parts[2].names, "a.txt");
    EXPECT_EQ(parts[2].dataStart, static_cast<int32_t>(kMixedMail.find("aGVs")));
}

// Each row gives a container and the parts expected from it, in order. The offsets are counted
// from the literals. In "uu run" the header block takes 14 bytes and "see below" with its line end
// 11 more, so the uu part starts at 25; its begin line of 17 bytes puts the data at 42.
TEST_F(MimeParser, Walks)
{
    std::string pegasus(128, ' ');
    // 22 characters and a NUL fill exactly the 23 bytes replaced at offset 86, so the block stays
    // 128 bytes long and the mail behind it starts at 128.
    pegasus.replace(86, 23, std::string("0123ABCD:00ff:FOL12345") + '\0');
    // The literal is split after \x1A because a hex escape takes in every hex digit that follows,
    // and the F of From is one.
    const std::string pegasusHeader = "Subject: in a folder\x1A"
                                      "From: b@example.org\r\n\r\n";
    // A full uu line: M is 77, and 77 - 32 = 45 bytes, which take 15 groups of four characters.
    std::string uuLine = "M";
    for (int i = 0; i < 15; ++i)
        uuLine += "86%A";
    uuLine += "\r\n";
    const std::string zip = base64Of(std::string("PK\x03\x04", 4) + std::string(60, 'z'));
    const std::string binhex = "Subject: s\r\n\r\n" + binhexFile("b.txt", 0);
    const std::string binhexBadCrc = "Subject: s\r\n\r\n" + binhexFile("b.txt", 1);
    // The search finds the line end before the colon that opens the BinHex data; adding 2 steps
    // onto the colon.
    const auto binhexAt = static_cast<int32_t>(binhex.find("\r\n:") + 2);
    // The third byte of a gzip header is the method, 8 for deflate. With 7 the text is not taken
    // for a gzip file but for a header block without an end.
    const std::string gz = base64Of(std::string("\x1F\x8B\x07", 3) + std::string(60, 'z'));
    // Kind -1 with data offset -1 goes with a header block that is cut off: by the end of the file
    // at 21 in the first row, by the next delimiter at 76 in the last. The last row also shows
    // that an empty preamble still counts as a part, at 45, where the first delimiter stands. In
    // "declared uu without uu lines" the text starts at 80, the word "after", behind the next
    // empty line.
    const struct {
        const char* what;
        std::string bytes;
        std::vector<Part> parts; // data -2: not compared
    } rows[] = {
        {"header block never ends", "Subject: x\r\nFrom: y\r\n", {{-1, 21, -1, "~0000000.~"}}},
        {"headless zip", zip + "\r\n", {{3, 0, 0, "~.zip"}}},
        {"headless gzip of a wrong method is a message", gz + "\r\n",
            {{-1, static_cast<int32_t>(gz.size() + 2), -1, "~0000000.~"}}},
        {"pegasus folder", pegasus + pegasusHeader + "body\r\n",
            {{1, static_cast<int32_t>(128 + pegasusHeader.size()), -2, "~0000000.~"}}},
        {"uu run", "Subject: s\r\n\r\nsee below\r\nbegin 644 x.bin\r\n" + uuLine + uuLine + uuLine + "`\r\nend\r\n",
            {{1, 14, -2, "~0000000.~"}, {5, 25, 42, "x.bin"}}},
        {"table of one repeated character",
            "Subject: s\r\n\r\ntable\r\n" + std::string(32, 'a') + "\r\n" + std::string(32, 'a')
                + "\r\nbegin 644 y.bin\r\n" + uuLine + uuLine + uuLine + "`\r\nend\r\n",
            {{1, 14, -2, "~0000000.~"}, {5, 89, -2, "y.bin"}}},
        {"declared uu without uu lines",
            "Subject: s\r\nContent-Transfer-Encoding: x-uuencode\r\n\r\nplain words\r\nmore words\r\n\r\nafter\r\n",
            {{1, 80, -2, "~0000000.~"}}},
        {"uu run in an html page",
            "<html><body><pre>\r\nbegin 644 h.bin\r\n" + uuLine + uuLine + uuLine
                + "`\r\nend\r\n</pre></body></html>\r\n",
            {{5, 19, 36, "h.bin"}}},
        {"binhex", binhex, {{1, 14, -2, "~0000000.~"}, {4, binhexAt, binhexAt, "b.txt"}}},
        {"binhex with its crc one bit off", binhexBadCrc, {{1, 14, -2, "~0000000.~"}}},
        {"boundary inside a part's header block",
            "Content-Type: multipart/mixed; boundary=q\r\n\r\n--q\r\nContent-Type: "
            "text/plain\r\n--q\r\n\r\nx\r\n--q--\r\n",
            {{1, 45, -2, "~0000000.~"}, {-1, 76, -1, "~0000001.~"}, {1, 83, -2, "~0000002.~"}}},
    };
    for (const auto& row : rows) {
        const auto parts = walk(row.bytes);
        ASSERT_EQ(parts.size(), row.parts.size()) << row.what;
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].kind, row.parts[i].kind) << row.what << " " << i;
            EXPECT_EQ(parts[i].partStart, row.parts[i].partStart) << row.what << " " << i;
            if (row.parts[i].dataStart != -2) {
                EXPECT_EQ(parts[i].dataStart, row.parts[i].dataStart) << row.what << " " << i;
            }
            EXPECT_EQ(parts[i].names, row.parts[i].names) << row.what << " " << i;
        }
    }
}

// A delimiter is the boundary followed by white space only (and "--" when it closes): a text line
// that merely starts with the boundary neither ends the multipart nor opens a part. A multipart
// whose header names no boundary is split at the one its first delimiter line shows, as mail
// readers split it.
TEST_F(MimeParser, DelimitersAreReadAsMailReadersReadThem)
{
    const std::string data = base64Of("the attached bytes, long enough to be a run of Base64 lines");
    const std::string attachment = "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        + data + "\r\n";
    const struct {
        const char* what;
        std::string mail;
        const char* text; // where the text part starts
    } rows[] = {
        {"lines that only start with the boundary",
            "Content-Type: multipart/mixed; boundary=q\r\n\r\n--q\r\nContent-Type: text/plain\r\n\r\n"
            "x\r\n--q--more\r\n--qq\r\n--q \t\r\n"
                + attachment + "--q-- \t\r\n",
            "x\r\n--q--more"},
        {"no boundary parameter",
            "Content-Type: multipart/mixed\r\n\r\n--guess-me\r\nContent-Type: text/plain\r\n\r\nhello\r\n"
            "--guess-me\r\n"
                + attachment + "--guess-me--\r\n",
            "hello"},
    };
    for (const auto& row : rows) {
        const auto parts = walk(row.mail);
        // Part 0 is the empty preamble, so the text is part 1 and the attachment part 2. If
        // --q--more or --qq were read as a delimiter, the count would no longer be three.
        ASSERT_EQ(parts.size(), 3u) << row.what;
        EXPECT_EQ(parts[1].kind, MIME_KIND_TEXT) << row.what;
        EXPECT_EQ(parts[1].partStart, static_cast<int32_t>(row.mail.find(row.text))) << row.what;
        EXPECT_EQ(parts[2].kind, MIME_KIND_BASE64) << row.what;
        EXPECT_EQ(parts[2].dataStart, static_cast<int32_t>(row.mail.find(data))) << row.what;
    }
}

TEST_F(MimeParser, DeepNestingIsBoundedAndLinear)
{
    constexpr int kLevels = 10000;
    std::string mail;
    // Names of one length, so that none is a prefix of another.
    auto name = [](int level) {
        char text[16];
        std::snprintf(text, sizeof text, "lv%05d", level);
        return std::string(text);
    };
    // Each level is the only part of the one around it. A level takes 64 bytes to open and 13 to
    // close, so the mail is about 770 KB long.
    for (int i = 0; i < kLevels; ++i)
        mail += "Content-Type: multipart/mixed; boundary=\"" + name(i) + "\"\r\n\r\n--" + name(i) + "\r\n";
    mail += "Content-Type: text/plain\r\n\r\ninnermost\r\n";
    for (int i = kLevels - 1; i >= 0; --i)
        mail += "--" + name(i) + "--\r\n";
    const auto started = std::chrono::steady_clock::now();
    const auto parts = walk(mail);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, std::chrono::seconds(1));
    // However deep the mail nests, the boundary list stops at MIME_MAX_BOUNDARIES, and the number
    // of parts follows from that limit and not from kLevels.
    EXPECT_EQ(deepest, MIME_MAX_BOUNDARIES);
    ASSERT_EQ(parts.size(), static_cast<size_t>(MIME_MAX_BOUNDARIES + 1));
    for (const auto& part : parts)
        EXPECT_EQ(part.kind, MIME_KIND_TEXT);
}

TEST_F(MimeParser, ArchiveHandle)
{
    fileWith(kMixedMail, "mail.eml");
    // Starts as a non-null value, so the null check after the refused call proves that
    // FindFirstCmp wrote to it.
    CmpHandle* handle = reinterpret_cast<CmpHandle*>(1);
    EXPECT_EQ(FindFirstCmp(rig.coordinator, &handle, files.back(), 0x123), CMP_NOT_ARCHIVE);
    EXPECT_EQ(handle, nullptr);
    ASSERT_EQ(FindFirstCmp(rig.coordinator, &handle, files.back(), 0), 0u);
    EXPECT_EQ(CmpGetType(handle), CMP_TYPE_MIME);
    EXPECT_EQ(handle->count, 1u);
    EXPECT_EQ(handle->size, -1);
    EXPECT_STREQ(handle->memberNames, "~0000000.~");
    MsgHeader* record = CMPArchiveMIME_GetHeaderMsg(handle->object);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->subject.decoded, "two parts");
    EXPECT_STREQ(record->from.text, "a@example.org");
    EXPECT_STREQ(record->contentType, "multipart/mixed");
    // The message offset is handed out once: the first call answers 0, the next one -1.
    EXPECT_EQ(MIME_GetOffsetMsg(scanOf(handle->object)), 0);
    EXPECT_EQ(MIME_GetOffsetMsg(scanOf(handle->object)), -1);
    EXPECT_STREQ(MIME_GetEOL(scanOf(handle->object)), "\r\n");

    uint32_t seen = 0;
    // The address of context is passed on, and the callback receives the pointer stored there,
    // which is &seen.
    void* context = &seen;
    auto anomaly = [](void* c, uint32_t code, int32_t, int32_t) -> uint32_t {
        *static_cast<uint32_t*>(c) = code;
        return 5;
    };
    // Without a callback the answer is 0x8000. With one, its own 5 comes back, and it sees code 3
    // with the top bit set, 0x80000003.
    EXPECT_EQ(CMPArchive_ReportAnomaly(handle->object, 3, 0, 0), 0x8000u);
    FindCloseCmp(rig.coordinator, handle);
    ASSERT_EQ(FindFirstCmpAnomalies(rig.coordinator, &handle, files.back(), 0, anomaly, &context), 0u);
    EXPECT_EQ(CMPArchive_ReportAnomaly(handle->object, 3, 0, 0), 5u);
    EXPECT_EQ(seen, 0x80000003u);
    EXPECT_EQ(CmpSize(-1), -2);
    EXPECT_EQ(CmpSize(0), 0);
    FindCloseCmp(rig.coordinator, handle);

    // Empty lines alone hold no part; the answer is CMP_NO_MORE and not CMP_NOT_ARCHIVE.
    fileWith("\r\n\r\n", "empty.eml");
    EXPECT_EQ(FindFirstCmp(rig.coordinator, &handle, files.back(), 0), CMP_NO_MORE);
    EXPECT_EQ(handle, nullptr);
}

} // namespace

namespace {

using namespace fss_test;

using LargeContainer = OpenFilesFixture;

TEST_F(LargeContainer, TwoGibibytesAreRefused)
{
    // Parts are found at 32-bit offsets; a larger container is no mail archive. The file is sparse.
    const std::string path = rig.folder.path + "/large.mbox";
    writeFile(path, textOf(kMixedMail));
    // 2147483648 is the first length that int32_t cannot hold. The mail stays at the start, and
    // the added bytes read as zero.
    std::filesystem::resize_file(path, uint64_t {1} << 31);
    FichComp* file = VFSOpen(rig.vfs, "DIS", path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    files.push_back(file);
    CmpHandle* handle = nullptr;
    EXPECT_EQ(FindFirstCmp(rig.coordinator, &handle, file, 0), CMP_NOT_ARCHIVE);
    EXPECT_EQ(handle, nullptr);
    closeAll();
    // One byte less, 2147483647, still fits and is accepted. The file is closed before its length
    // changes and then opened anew.
    std::filesystem::resize_file(path, (uint64_t {1} << 31) - 1);
    file = VFSOpen(rig.vfs, "DIS", path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    files.push_back(file);
    EXPECT_EQ(FindFirstCmp(rig.coordinator, &handle, file, 0), 0u);
    FindCloseCmp(rig.coordinator, handle);
}

} // namespace
