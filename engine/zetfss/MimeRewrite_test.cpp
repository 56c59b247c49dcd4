/*
 * Checks the rewriters that change a mail in place: header fields replaced, a part inserted, an
 * attachment renamed, a part's header block rewritten, the body replaced. Most tests write a mail,
 * run one change, close the file and compare what is on disk with an expected text; mails with an
 * inserted part are also read back by Python's email package. The helpers hand over field lists in
 * one form: name and value pointers in turn, ended by a null in a name's place, passed as the
 * address of a cursor. MemoryContainers runs changes on disk and in memory and compares both.
 */
#include "MailText.h"
#include "MimeScan.h"
#include "OpenFiles.h"
#include "RunChild.h"
#include "zetfss.h"

#include "zetalloc.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace fss_test;

const std::string kFolded = "From: a@example.org\r\n"
                            "Subject: old and\r\n"
                            "\tfolded\r\n"
                            "Content-Type: text/plain\r\n"
                            "\r\n"
                            "body\r\n";

struct MimeRewrite : OpenFilesFixture {
    // Runs the header replacement on a file of `bytes`; its result and the file afterwards.
    std::pair<uint32_t, std::string> replaced(const std::string& bytes, std::vector<const char*> list)
    {
        fileWith(bytes, "mail.eml");
        // list is a copy, so the null that ends it can be added without touching the caller's row.
        // pairs has to live through the call, since its address is what the rewriter gets.
        list.push_back(nullptr);
        const char* const* pairs = list.data();
        const uint32_t result = FSSMIMEReplace(fss, files.back(), nullptr, &pairs);
        closeAll();
        return {result, onDisk("mail.eml")};
    }
};

// A null value removes a field, while a null in the name's place ends the list: {"Content-Type",
// nullptr} and the null added by replaced read as one removal, then the end. Giving Content-Type a
// new value is refused with 1 and leaves the file alone. A replaced field loses its continuation
// lines too, and new fields go in front of the empty line. Folding breaks after a semicolon, but
// not inside quotes, so b="x;y" stays whole.
TEST_F(MimeRewrite, HeaderFields)
{
    const struct {
        const char* what;
        std::vector<const char*> list;
        uint32_t result;
        std::string after;
    } rows[] = {
        {"folded subject", {"Subject", "New"}, 0,
            "From: a@example.org\r\nSubject: New\r\nContent-Type: text/plain\r\n\r\nbody\r\n"},
        {"content field refused", {"Content-Type", "text/html"}, 1, kFolded},
        {"content field removed", {"Content-Type", nullptr}, 0,
            "From: a@example.org\r\nSubject: old and\r\n\tfolded\r\n\r\nbody\r\n"},
        {"fields added in order", {"X-A", "1", "X-B", "2"}, 0,
            "From: a@example.org\r\nSubject: old and\r\n\tfolded\r\nContent-Type: text/plain\r\nX-A: 1\r\nX-B: 2\r\n"
            "\r\nbody\r\n"},
        {"nothing asked", {}, 0, kFolded},
        {"parameters folded", {"X-C", "a; b=\"x;y\"; c"}, 0,
            "From: a@example.org\r\nSubject: old and\r\n\tfolded\r\nContent-Type: text/plain\r\n"
            "X-C: a;\r\n\tb=\"x;y\";\r\n\tc\r\n\r\nbody\r\n"},
    };
    for (const auto& row : rows) {
        const auto [result, after] = replaced(kFolded, row.list);
        EXPECT_EQ(result, row.result) << row.what;
        EXPECT_EQ(after, row.after) << row.what;
    }
}

TEST_F(MimeRewrite, WhatSurroundsTheHeaderStays)
{
    // A message after empty lines and followed by more text keeps both, byte for byte.
    const std::string lead = "\r\n\n";
    // lead mixes a CRLF with a bare LF, so a rewrite that evened out line ends would show in the
    // comparison.
    const auto [result, after] = replaced(lead + kFolded + "\r\ntrailing\r\n", {"Subject", "S"});
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(
        after, lead + "From: a@example.org\r\nSubject: S\r\nContent-Type: text/plain\r\n\r\nbody\r\n\r\ntrailing\r\n");

    // A header that never ends cannot be rewritten.
    const auto [open, unchanged] = replaced("Subject: x\r\n", {"Subject", "S"});
    EXPECT_EQ(open, 1u);
    EXPECT_EQ(unchanged, "Subject: x\r\n");
}

} // namespace

namespace {

using namespace fss_test;

const std::string kSingle = "From: a@example.org\r\n"
                            "Subject: one part\r\n"
                            "Content-Type: text/plain; charset=us-ascii\r\n"
                            "Content-Transfer-Encoding: 7bit\r\n"
                            "\r\n"
                            "old body\r\n";

// Python's email package reads the message from `offset` on: its type, then each part's type
// and decoded payload.
const char kJudge[] = R"(
import sys, email
from email import policy
data = open(sys.argv[1], 'rb').read()[int(sys.argv[2]):]
m = email.message_from_bytes(data, policy=policy.compat32)
print(m.get_content_type())
for p in (m.get_payload() if m.is_multipart() else [m]):
    print(p.get_content_type(), repr(p.get_payload(decode=True).decode('latin-1').strip()))
)";

struct MimeInsert : OpenFilesFixture {
    // Position 0 puts the text in front of the first part, UINT32_MAX behind the last. The second
    // UINT32_MAX stands for the text's length and leaves the text to end at its NUL.
    std::pair<uint32_t, std::string> inserted(const std::string& bytes, uint32_t position, const char* text,
        const char* encoding = nullptr, const char* type = nullptr, std::vector<const char*> list = {})
    {
        fileWith(bytes, "mail.eml");
        list.push_back(nullptr);
        const char* const* pairs = list.data();
        const uint32_t result = FSSMIMEInsertAlertEx(fss, files.back(), position, text, UINT32_MAX,
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(encoding)), type, &pairs);
        closeAll();
        return {result, onDisk("mail.eml")};
    }
    // Reads the mail.eml that the last call of inserted left on disk, so it has to come after one.
    // The result is the type of the whole mail and then one line for each part; repr puts the
    // payload in quotes, and strip drops the line ends around it.
    std::string judged(size_t offset = 0)
    {
        const ChildResult judge
            = runChild({"/usr/bin/python3", "-c", kJudge, rig.folder.path + "/mail.eml", std::to_string(offset)});
        EXPECT_EQ(judge.status, 0) << judge.err;
        return judge.out;
    }
};

TEST_F(MimeInsert, IntoMultipartMixed)
{
    // Both positions are taken from the unchanged mail: a part added last goes in front of the
    // closing delimiter, one added first in front of the first delimiter.
    const size_t closing = kMixedMail.find("--b1--");
    const size_t first = kMixedMail.find("--b1\r\n");
    // Without type, encoding and list the part has an empty header block, which Python reports as
    // text/plain, the default type.
    const std::string part = "--b1\r\n\r\nALERT\r\n";
    auto [result, after] = inserted(kMixedMail, UINT32_MAX, "ALERT");
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(after, kMixedMail.substr(0, closing) + part + kMixedMail.substr(closing));
    const std::string before = "multipart/mixed\ntext/plain 'hello'\napplication/octet-stream 'hello world'\n";
    EXPECT_EQ(judged(), before + "text/plain 'ALERT'\n");

    std::tie(result, after) = inserted(kMixedMail, 0, "ALERT");
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(after, kMixedMail.substr(0, first) + part + kMixedMail.substr(first));
    // "multipart/mixed" and its newline are 16 characters, so substr(16) leaves the two old parts,
    // now behind the new one.
    EXPECT_EQ(judged(), "multipart/mixed\ntext/plain 'ALERT'\n" + before.substr(16));

    const std::string text(100, 'x');
    // The end of a name tells what its pair becomes: charset gives a plain parameter, name= a
    // quoted one, and X-Alert: a header field of its own.
    std::tie(result, after) = inserted(kMixedMail, UINT32_MAX, text.c_str(), "base64", "text/plain",
        {"charset", "us-ascii", "name=", "alert.txt", "X-Alert:", "yes"});
    EXPECT_EQ(result, 0u);
    EXPECT_NE(after.find("Content-Type: text/plain; charset=us-ascii; name=\"alert.txt\"\r\n"
                         "Content-Transfer-Encoding: base64\r\nX-Alert: yes\r\n\r\n"),
        std::string::npos);
    // Three x encode to eHh4. The 100 bytes make 136 characters: a full line of 76 from the first
    // 57 bytes and 60 more from the other 43. The padding therefore belongs to the second line,
    // and the first must not contain a "=".
    const size_t data = after.find("eHh4");
    ASSERT_NE(data, std::string::npos);
    const size_t lineEnd = after.find("\r\n", data);
    EXPECT_EQ(lineEnd - data, 76u);
    EXPECT_EQ(after.substr(data, lineEnd - data).find('='), std::string::npos);
    EXPECT_EQ(judged(), before + "text/plain '" + text + "'\n");

    // An unknown encoding is refused with 1, and the file keeps its old bytes.
    std::tie(result, after) = inserted(kMixedMail, UINT32_MAX, "x", "x-unknown");
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(after, kMixedMail);
}

// A mail that is not a multipart gets a multipart/mixed header with a new boundary. Its content
// fields move with the old body into a part of their own, and the alert becomes the other part,
// before or behind it by position.
TEST_F(MimeInsert, SinglePartBecomesAnEnvelope)
{
    for (const uint32_t position : {UINT32_MAX, 0u}) {
        const auto [result, after] = inserted(kSingle, position, "ALERT");
        EXPECT_EQ(result, 0u);
        const size_t at = after.find("boundary=\"");
        ASSERT_NE(at, std::string::npos) << after;
        // The search text is 10 characters long, so the boundary runs from at + 10 up to the next
        // quote.
        const std::string boundary = after.substr(at + 10, after.find('"', at + 10) - at - 10);
        EXPECT_EQ(boundary.size(), 47u);
        // With position 0 rfind can only match at the very start, so this tests for a prefix.
        EXPECT_EQ(boundary.rfind("==_3_", 0), 0u);
        EXPECT_NE(after.find("--" + boundary
                      + "\r\nContent-Type: text/plain; charset=us-ascii\r\n"
                        "Content-Transfer-Encoding: 7bit\r\n\r\nold body\r\n"),
            std::string::npos);
        // The closing line is the boundary and 6 characters more: two dashes on each side and
        // CRLF. Found at that distance from the end, it is the last thing in the file.
        EXPECT_EQ(after.rfind("--" + boundary + "--\r\n"), after.size() - boundary.size() - 6);
        EXPECT_EQ(judged(),
            position == 0 ? "multipart/mixed\ntext/plain 'ALERT'\ntext/plain 'old body'\n"
                          : "multipart/mixed\ntext/plain 'old body'\ntext/plain 'ALERT'\n");
    }
}

TEST_F(MimeInsert, WhatPrecedesTheMessageStays)
{
    std::string pegasus(128, ' ');
    pegasus.replace(86, 23, std::string("0123ABCD:00ff:FOL12345") + '\0');
    // The message starts at lead.size() in both cases, and Python has to start reading there too:
    // it would take the bytes in front for the beginning of the message.
    for (const std::string& lead : {pegasus, std::string("\r\n\r\n")}) {
        const auto [result, after] = inserted(lead + kSingle, UINT32_MAX, "ALERT");
        EXPECT_EQ(result, 0u);
        EXPECT_EQ(after.substr(0, lead.size()), lead);
        EXPECT_EQ(judged(lead.size()), "multipart/mixed\ntext/plain 'old body'\ntext/plain 'ALERT'\n");
    }
}

// One insertion uses the object up: the next insertion answers 90 and an update 0x8000. The handle
// still has to be closed.
TEST_F(MimeInsert, SecondInsertionIntoOneObjectIsRefused)
{
    fileWith(kMixedMail, "mail.eml");
    CmpHandle* handle = OpenMessage(rig.coordinator, files.back());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(InsertBodyPartMIME_va(rig.coordinator, handle, UINT32_MAX, "a", UINT32_MAX, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(InsertBodyPartMIME_va(rig.coordinator, handle, UINT32_MAX, "b", UINT32_MAX, 0, nullptr, nullptr), 90u);
    EXPECT_EQ(CMPArchiveMIME_Update(rig.coordinator, handle->object, nullptr), 0x8000u);
    FindCloseCmp(rig.coordinator, handle);
}

} // namespace

namespace {

using namespace fss_test;

struct MimeRename : OpenFilesFixture {
    // Walks to part `n` (from 1) of a file of `bytes` and renames it; the result and the file.
    std::pair<uint32_t, std::string> renamed(const std::string& bytes, int n, const char* name)
    {
        fileWith(bytes, "mail.eml");
        CmpHandle* handle = nullptr;
        uint32_t result = FindFirstCmp(rig.coordinator, &handle, files.back(), 0);
        EXPECT_EQ(result, 0u);
        // FindFirstCmp already stands on part 1, so n - 1 steps follow. A step that fails ends the
        // loop, and its result is returned in place of a rename.
        for (int i = 1; i < n && result == 0; ++i)
            result = CMPArchiveMIME_FindNext(rig.coordinator, handle->object);
        EXPECT_EQ(result, 0u);
        if (result == 0)
            result = CMPArchiveMIME_Rename(rig.coordinator, handle->object, name);
        FindCloseCmp(rig.coordinator, handle);
        closeAll();
        return {result, onDisk("mail.eml")};
    }
};

// Three full uu lines of 45 bytes each, then the backquote line that stands for zero bytes, then
// end.
std::string uuLines()
{
    std::string line = "M";
    for (int i = 0; i < 15; ++i)
        line += "86%A";
    return line + "\r\n" + line + "\r\n" + line + "\r\n`\r\nend\r\n";
}

TEST_F(MimeRename, Parts)
{
    const std::string mailbox
        = "From ???@??? Mon Jan  1 00:00:00 2024\r\nSubject: s\r\n\r\nbegin 644 a.bin\r\n" + uuLines();
    const std::string resizable = "Subject: s\r\n\r\nbegin 644 a.bin\r\n" + uuLines();
    // Changes the first match only. A text that does not contain from makes std::string::replace
    // throw, so a mistyped row cannot pass unnoticed.
    auto replace = [](std::string text, const std::string& from, const std::string& to) {
        return text.replace(text.find(from), from.size(), to);
    };
    // The new name is put into the same charset and Q wrapper as the old one, and the rewritten
    // field is folded with one parameter to a line. The same file name in its RFC 2231 form,
    // filename*=, is refused with 99.
    const std::string qWord = "Subject: s\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                              "Content-Type: application/octet-stream\r\n"
                              "Content-Disposition: attachment; filename=\"=?ISO-8859-1?Q?caf=E9.txt?=\"; size=3\r\n"
                              "\r\nabc\r\n--b--\r\n";
    const std::string rfc2231
        = replace(qWord, "filename=\"=?ISO-8859-1?Q?caf=E9.txt?=\"", "filename*=iso-8859-1''caf%E9.txt");
    // Full lines of 45 bytes in the table's alphabet ("t" is its 45th character).
    std::string tableLines;
    for (int i = 0; i < 3; ++i)
        tableLines += "t" + std::string(60, 'A') + "\r\n";
    // The table's 64 characters stand in two lines of 32 in front of the begin line. Renaming a uu
    // part that brings its own table answers 12 and changes nothing.
    const std::string table = "Subject: s\r\n\r\ntable\r\n" + std::string(B64table, 32) + "\r\n"
        + std::string(B64table + 32, 32) + "\r\nbegin 644 t.bin\r\n" + tableLines + "end\r\n";
    // Part 1 is what precedes the attachment, even when that is empty, so the attachment is part
    // 2. Part 1 of the multipart mail has no name to change, which gives 99.
    const struct {
        const char* what;
        std::string bytes;
        int part;
        const char* name;
        uint32_t result;
        std::string after;
    } rows[] = {
        {"longer name in a fixed-size mailbox", mailbox, 2, "abcde.bin", 99, mailbox},
        {"shorter name in a fixed-size mailbox", mailbox, 2, "x.y", 0, replace(mailbox, "a.bin", "x.y  ")},
        {"longer name in a message", resizable, 2, "abcde.bin", 0, replace(resizable, "a.bin", "abcde.bin")},
        {"q word", qWord, 2, "new.txt", 0,
            replace(qWord, "attachment; filename=\"=?ISO-8859-1?Q?caf=E9.txt?=\"; size=3",
                "attachment;\r\n\tfilename=\"=?ISO-8859-1?Q?new.txt?=\";\r\n\tsize=3")},
        {"rfc 2231 filename", rfc2231, 2, "new.txt", 99, rfc2231},
        {"no name to change", qWord, 1, "new.txt", 99, qWord},
        {"uu with a table", table, 2, "x.bin", 12, table},
    };
    for (const auto& row : rows) {
        const auto [result, after] = renamed(row.bytes, row.part, row.name);
        EXPECT_EQ(result, row.result) << row.what;
        EXPECT_EQ(after, row.after) << row.what;
    }
}

} // namespace

namespace {

using namespace fss_test;

using HeaderWriters = OpenFilesFixture;

TEST_F(HeaderWriters, OverStreams)
{
    CMP_StreamS pair;
    ASSERT_EQ(CMP_Stream_S_Open(rig.coordinator, &pair, 64, 64), 0u);
    // Lead and its line end take 6 bytes, so the offset 6 given to FilterHeaders below is where
    // the field A begins.
    ZETFWDAT_OBJECT* from = fileWith("Lead\r\nA: 1\r\nB: 2\r\n\tmore\r\nC: 3\r\n\r\nbody", "from.eml");
    ZETFWDAT_OBJECT* to = fileWith("", "to.eml");
    ASSERT_EQ(CMP_Stream_S_Bind(rig.coordinator, &pair, from, to), 0u);
    // Only the listed fields, byte for byte, folded lines included.
    EXPECT_EQ(FilterHeaders(&pair, rig.coordinator, 6, "\r\n", nullptr, nullptr, -1, "b", "", "C", "",
                  static_cast<const char*>(nullptr)),
        0u);
    // This call answers 99 and writes nothing: in the output the folded X field directly follows
    // C: 3.
    EXPECT_EQ(FilterHeaders(&pair, rig.coordinator, 6, "\r\n", nullptr, nullptr, 0, "Content-Type", "x",
                  static_cast<const char*>(nullptr)),
        99u);
    // The last argument is the length to fill. "X: a;" and its newline are 6 characters, the tab
    // and b make 8, three spaces bring it to 11, and the final newline gives the 12 that come
    // back.
    EXPECT_EQ(FoldHeader(rig.coordinator, &pair.out, "X", "a; b", "\n", 12), 12);
    // A value of 1100 characters is refused with -1, and no part of the field reaches the output.
    EXPECT_EQ(WriteHeader(rig.coordinator, &pair.out, "Y", std::string(1100, 'y').c_str(), "\n"), -1);
    EXPECT_EQ(SPutEOL(rig.coordinator, &pair.out, ""), 0u);
    const char* const noList = nullptr;
    const char* const* list = &noList;
    // The part refused for its encoding leaves nothing in the stream, not even a delimiter, so the
    // output holds a single --b line, from the call after it.
    EXPECT_EQ(build_part(&pair.out, rig.coordinator, "b", "\n", "t", 1, "x-gzip", nullptr, &list), 2u);
    EXPECT_EQ(build_part(&pair.out, rig.coordinator, "b", "\n", "t\r\n", 3, "quoted-printable", nullptr, &list), 0u);
    CMP_Stream_S_Close(rig.coordinator, &pair);
    closeAll();
    // SPutEOL contributes the NUL in the middle. It is appended as a character, because a
    // std::string made from a literal ends at the first NUL.
    EXPECT_EQ(onDisk("to.eml"),
        std::string("B: 2\r\n\tmore\r\nC: 3\r\nX: a;\n\tb   \n") + '\0'
            + "--b\nContent-Transfer-Encoding: quoted-printable\n\nt\n\n");
}

} // namespace

namespace {

using namespace fss_test;

// The rewriters on a message held in a memory file of the access layer, which grows and shrinks
// as a file does: each change gives the same result and the same bytes as on a file on disk.
struct MemoryContainers : OpenFilesFixture {
    using Change = std::function<uint32_t(FSSClid*, COORD_CLID*, FichComp*)>;

    FichComp* inMemory(const std::string& bytes)
    {
        // No buffer and a size of 0 open a memory file that can grow, unlike the caller's buffer
        // in ACallersBufferKeepsItsSize.
        const uint32_t empty = 0;
        FichComp* file = VFSOpen(rig.vfs, "MEM", nullptr, &empty);
        EXPECT_NE(file, nullptr);
        if (file != nullptr && !bytes.empty()) {
            EXPECT_EQ(VFSWrite(rig.vfs, bytes.data(), 1, static_cast<uint32_t>(bytes.size()), file),
                static_cast<int32_t>(bytes.size()));
        }
        return file;
    }
};

uint32_t replaceHeaders(FSSClid* fss, FichComp* file, std::vector<const char*> list)
{
    list.push_back(nullptr);
    const char* const* pairs = list.data();
    return FSSMIMEReplace(fss, file, nullptr, &pairs);
}

// Appends the text behind the last part. The list holds nothing but its end, so no parameters or
// extra fields are added.
uint32_t insertLast(FSSClid* fss, FichComp* file, const char* text, const char* encoding)
{
    const char* const noList = nullptr;
    const char* const* pairs = &noList;
    return FSSMIMEInsertAlertEx(fss, file, UINT32_MAX, text, UINT32_MAX,
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(encoding)), nullptr, &pairs);
}

// Walks as MimeRename::renamed does but without expectations of its own, so that a failure comes
// back as the result and the test can compare it for both kinds of file.
uint32_t renamePart(COORD_CLID* engine, FichComp* file, int part, const char* name)
{
    CmpHandle* handle = nullptr;
    uint32_t result = FindFirstCmp(engine, &handle, file, 0);
    for (int i = 1; i < part && result == 0; ++i)
        result = CMPArchiveMIME_FindNext(engine, handle->object);
    if (result == 0)
        result = CMPArchiveMIME_Rename(engine, handle->object, name);
    // A walk that fails after the first part still has an open handle to close; only when
    // FindFirstCmp finds nothing is it null.
    if (handle != nullptr)
        FindCloseCmp(engine, handle);
    return result;
}

// ReplaceHeadersMIME_va takes a pointer to a va_list, and only a variadic function can start one.
// The single argument expected behind handle is the address of the pairs cursor, a const char*
// const**.
uint32_t replacePartHeaders(COORD_CLID* engine, CmpHandle* handle, ...)
{
    va_list args;
    va_start(args, handle);
    const uint32_t result = ReplaceHeadersMIME_va(engine, handle, &args);
    va_end(args);
    return result;
}

// Walks to part `part` and rewrites its header block.
uint32_t rewritePart(COORD_CLID* engine, FichComp* file, int part, std::vector<const char*> list)
{
    list.push_back(nullptr);
    const char* const* pairs = list.data();
    CmpHandle* handle = nullptr;
    uint32_t result = FindFirstCmp(engine, &handle, file, 0);
    for (int i = 1; i < part && result == 0; ++i)
        result = CMPArchiveMIME_FindNext(engine, handle->object);
    if (result == 0)
        result = replacePartHeaders(engine, handle, &pairs);
    if (handle != nullptr)
        FindCloseCmp(engine, handle);
    return result;
}

// Each row names one change, which runs first on a file on disk and then on a memory file with the
// same start bytes. The disk result is the expected text for the memory run, so no row spells out
// its outcome.
TEST_F(MemoryContainers, ChangesAsOnDisk)
{
    const std::string alternative = "Subject: s\r\nContent-Type: multipart/alternative; boundary=\"b2\"\r\n\r\n"
                                    "--b2\r\nContent-Type: text/plain\r\n\r\nplain\r\n--b2--\r\n";
    const std::string uu = "Subject: s\r\n\r\nbegin 644 a.bin\r\nM" + std::string(60, 'A') + "\r\n`\r\nend\r\n";
    const struct {
        const char* what;
        std::string bytes;
        MemoryContainers::Change change;
    } rows[] = {
        {"folded field made shorter", kFolded,
            [](FSSClid* s, COORD_CLID*, FichComp* f) { return replaceHeaders(s, f, {"Subject", "New"}); }},
        {"fields added, many times the old block's length", kFolded,
            [](FSSClid* s, COORD_CLID*, FichComp* f) {
                // Three values of 900 bytes meet a header block of 76 bytes, so the body has to
                // move by many times the block's length. value must outlive the call, since the
                // list holds only pointers to its characters.
                const std::string value(900, 'a');
                return replaceHeaders(
                    s, f, {"X-A", value.c_str(), "X-B", value.c_str(), "X-C", value.c_str(), "From", nullptr});
            }},
        {"part before the closing boundary", kMixedMail,
            [](FSSClid* s, COORD_CLID*, FichComp* f) { return insertLast(s, f, "ALERT", "base64"); }},
        {"envelope around another multipart", alternative,
            [](FSSClid* s, COORD_CLID*, FichComp* f) {
                return insertLast(s, f, std::string(5000, 'x').c_str(), "quoted-printable");
            }},
        {"longer name", uu, [](FSSClid*, COORD_CLID* e, FichComp* f) { return renamePart(e, f, 2, "abcdefgh.bin"); }},
        {"shorter name", uu, [](FSSClid*, COORD_CLID* e, FichComp* f) { return renamePart(e, f, 2, "b"); }},
        {"part header block", kMixedMail,
            [](FSSClid*, COORD_CLID* e, FichComp* f) {
                // In a part's header block a content field may get a new value, while
                // FSSMIMEReplace refuses one for the message's Content-Type.
                return rewritePart(e, f, 3, {"Content-Transfer-Encoding", "quoted-printable", "X-P", "1"});
            }},
    };
    for (const auto& row : rows) {
        fileWith(row.bytes, "mail.eml");
        const uint32_t onFile = row.change(fss, rig.coordinator, files.back());
        closeAll();
        const std::string expected = onDisk("mail.eml");
        // The disk run has to succeed and really change the mail. Otherwise two calls that did
        // nothing would compare as equal.
        ASSERT_EQ(onFile, 0u) << row.what;
        ASSERT_NE(expected, row.bytes) << row.what;

        FichComp* memory = inMemory(row.bytes);
        ASSERT_NE(memory, nullptr);
        EXPECT_EQ(row.change(fss, rig.coordinator, memory), 0u) << row.what;
        EXPECT_EQ(content(memory), expected) << row.what;
        close(memory);
    }
}

// A caller's buffer keeps its size, so a rewrite that needs more room fails, and one that keeps
// the length still works.
TEST_F(MemoryContainers, ACallersBufferKeepsItsSize)
{
    // A copy of its own for the memory file, because kFolded is const and other tests use it.
    std::string bytes = kFolded;
    const auto size = static_cast<uint32_t>(bytes.size());
    FichComp* file = VFSOpen(rig.vfs, "MEM", bytes.data(), &size);
    ASSERT_NE(file, nullptr);
    // "X-Long: value" and its line end need 15 bytes more than the buffer has, so the rewrite
    // answers 1.
    EXPECT_EQ(replaceHeaders(fss, file, {"X-Long", "value"}), 1u);
    EXPECT_EQ(content(file).size(), kFolded.size());
    close(file);
}

} // namespace

namespace {

using namespace fss_test;

using RewriterPieces = OpenFilesFixture;

// Takes over text: copies it and hands it to Pfree, so the caller must not use the pointer again.
// A null result turns into "<null>" and can be compared like any other string.
std::string taken(char* text)
{
    std::string copy = text != nullptr ? text : "<null>";
    Pfree(text);
    return copy;
}

// A plain name gives name=value, a name ending in "=" puts the value in quotes, and a name ending
// in ":" is passed over here, since it is a field and not a parameter. With a null value only the
// name remains, without its "=", so "name=" and null give "; name".
TEST_F(RewriterPieces, HeaderValues)
{
    const struct {
        const char* what;
        const char* type;
        std::vector<const char*> list;
        std::string value;
    } rows[] = {
        {"no list", "text/plain", {}, "text/plain"},
        {"plain parameter", "text/plain", {"charset", "us-ascii"}, "text/plain; charset=us-ascii"},
        {"quoted parameter", "application/x", {"name=", "a b.txt"}, "application/x; name=\"a b.txt\""},
        {"quoted parameter without a value", "application/x", {"name=", nullptr}, "application/x; name"},
        {"parameter alone", "text/plain", {"flowed", nullptr}, "text/plain; flowed"},
        {"extra fields are no parameters", "text/plain", {"X-A:", "1", "format", "fixed"}, "text/plain; format=fixed"},
    };
    for (const auto& row : rows) {
        std::vector<const char*> list = row.list;
        list.push_back(nullptr);
        const char* const* pairs = list.data();
        EXPECT_EQ(taken(mime_assemble_header_value(row.type, &pairs)), row.value) << row.what;
    }
    EXPECT_EQ(taken(mime_assemble_header_value(nullptr, nullptr)), "<null>");
    EXPECT_EQ(taken(NewHeader("==_3_x")), "multipart/mixed; boundary=\"==_3_x\"");
}

// As text, a CRLF and a lone CR both become the line end asked for, and long lines are not
// wrapped: the expected 98 + 2 characters are the same 100 in one line. Base64 keeps the text's
// own line ends as data, so the six bytes of ab, CR, LF, cd give YWINCmNk. An encoding that is not
// known answers 2 and writes nothing.
TEST_F(RewriterPieces, EncodingsAndFields)
{
    const struct {
        const char* what;
        const char* encoding;
        std::string text;
        uint32_t result;
        std::string out;
    } rows[] = {
        {"text", nullptr, "ab\r\ncd", 0, "ab\ncd"},
        {"8bit is text", "8bit", "ab\rcd\n", 0, "ab\ncd\n"},
        {"long text line", "binary", std::string(100, 'x'), 0, std::string(98, 'x') + "xx"},
        {"base64", "base64", "ab\r\ncd", 0, "YWINCmNk\n\n"},
        {"base64 of nothing", "base64", "", 0, "\n"},
        {"quoted-printable", "quoted-printable", "t=\r\n", 0, "t=3D\n"},
        {"other", "x-gzip", "ab", 2, ""},
    };
    for (const auto& row : rows) {
        CMP_StreamO out;
        ASSERT_EQ(CMP_Stream_O_Open(&out, 16), 0u);
        ASSERT_EQ(CMP_Stream_O_Bind(rig.coordinator, &out, fileWith("", "out.txt")), 0u);
        EXPECT_EQ(encode_content(rig.coordinator, &out, row.text.data(), static_cast<uint32_t>(row.text.size()),
                      row.encoding, "\n"),
            row.result)
            << row.what;
        // The order matters for the comparison: the stream is flushed and closed, then the file is
        // closed, and only then are its bytes read from disk.
        EXPECT_EQ(CMP_Stream_O_Flush(rig.coordinator, &out), 0u);
        CMP_Stream_O_Close(&out);
        closeAll();
        EXPECT_EQ(onDisk("out.txt"), row.out) << row.what;
    }

    // The text's memory file holds its bytes, up to its NUL when no size is given.
    MemFile* text = nullptr;
    ASSERT_EQ(VOpenStrZ(rig.coordinator, &text, "mail\0more", UINT32_MAX), 0u);
    EXPECT_EQ(COORD_VFilelength(rig.coordinator, text->access), 4);
    VCloseMEM_COORD(rig.coordinator, text);

    // Only the list's extra fields are written as fields.
    CMP_StreamO out;
    ASSERT_EQ(CMP_Stream_O_Open(&out, 16), 0u);
    ASSERT_EQ(CMP_Stream_O_Bind(rig.coordinator, &out, fileWith("", "fields.txt")), 0u);
    // The first null is the value of X-B: and the second one ends the list. charset is passed over
    // as a parameter, and X-B: is written with nothing behind its colon and space.
    const char* const list[] = {"charset", "x", "X-A:", "1", "X-B:", nullptr, nullptr};
    const char* const* pairs = list;
    EXPECT_EQ(mime_build_header(rig.coordinator, &out, "\r\n", &pairs), 0u);
    EXPECT_EQ(build_field(rig.coordinator, &out, "X-C:", "3", "\n"), 0u);
    EXPECT_EQ(CMP_Stream_O_Flush(rig.coordinator, &out), 0u);
    CMP_Stream_O_Close(&out);
    closeAll();
    EXPECT_EQ(onDisk("fields.txt"), "X-A: 1\r\nX-B: \r\nX-C: 3\n");
}

TEST_F(RewriterPieces, PartWrittenIntoTheContainer)
{
    fileWith("0123456789", "mail.eml");
    MimeScan scan {};
    // The three bytes go in at 3. part_start lies before that point and stays, next_start lies
    // exactly on it and moves from 3 to 6, and msg_end moves from 10 to 13.
    scan.part_start = 2;
    scan.next_start = 3;
    scan.msg_end = 10;
    MemFile* part = nullptr;
    ASSERT_EQ(VOpenStrZ(rig.coordinator, &part, "abc", 3), 0u);
    EXPECT_EQ(write_part(&scan, rig.coordinator, files.back(), 3, part), 0u);
    VCloseMEM_COORD(rig.coordinator, part);
    closeAll();
    EXPECT_EQ(onDisk("mail.eml"), "012abc3456789");
    // Positions from the insertion point on move with the bytes.
    EXPECT_EQ(scan.part_start, 2);
    EXPECT_EQ(scan.next_start, 6);
    EXPECT_EQ(scan.msg_end, 13);
}

// The kind follows the new encoding, and field names match in any case. A uu part made base64 also
// gets its data start moved back from 55 to the body start, 40, so that the data no longer begins
// behind a begin line. x-uue still counts as uu and keeps 55, and a base64 part that loses the
// field becomes text.
TEST_F(RewriterPieces, ANewTransferEncodingChangesThePartsKind)
{
    const struct {
        const char* what;
        int32_t kind;
        const char* name;
        const char* value;
        int32_t newKind;
        int32_t dataStart;
    } rows[] = {
        {"uu part made base64", MIME_KIND_UU, "Content-Transfer-Encoding", "base64", MIME_KIND_BASE64, 40},
        {"uu part kept", MIME_KIND_UU, "content-transfer-encoding", "x-uue", MIME_KIND_UU, 55},
        {"removed", MIME_KIND_BASE64, "Content-Transfer-Encoding", nullptr, MIME_KIND_TEXT, 55},
        {"other field", MIME_KIND_UU, "Content-Type", "text/plain", MIME_KIND_UU, 55},
    };
    for (const auto& row : rows) {
        MimeScan scan {};
        scan.kind = row.kind;
        scan.body_start = 40;
        scan.data_start = 55;
        scan.data_end = 70;
        ContentHeaderUpdate(&scan, row.name, row.value);
        EXPECT_EQ(scan.kind, row.newKind) << row.what;
        EXPECT_EQ(scan.data_start, row.dataStart) << row.what;
    }
}

} // namespace

namespace {

using namespace fss_test;

// The same kind of va_list wrapper as replacePartHeaders, with the file of the new body in front
// of the list.
uint32_t replaceMessage(COORD_CLID* engine, CmpHandle* handle, FichComp* body, ...)
{
    va_list args;
    va_start(args, body);
    const uint32_t result = ReplaceMsgMIME_va(engine, handle, body, &args);
    va_end(args);
    return result;
}

// The body replaced by a text: the old content fields go, the text's line ends become the
// message's, and the message is done with: a later insertion answers 90, an update 0x8000.
uint32_t replaceBody(COORD_CLID* engine, FichComp* file, FichComp* body, std::vector<const char*> list)
{
    list.push_back(nullptr);
    const char* const* pairs = list.data();
    CmpHandle* handle = OpenMessage(engine, file);
    if (handle == nullptr)
        return 1;
    uint32_t result = replaceMessage(engine, handle, body, &pairs);
    const char* const noList = nullptr;
    const char* const* none = &noList;
    // 1000 means that the later insertion was not refused with 90, and 1001 that the update did
    // not answer 0x8000, so a failing test shows which check broke. Both run only after a
    // replacement that succeeded.
    if (result == 0 && InsertBodyPartMIME_va(engine, handle, 0, "x", 1, 0, nullptr, &none) != 90)
        result = 1000;
    if (result == 0 && CMPArchiveMIME_Update(engine, handle->object, nullptr) != 0x8000)
        result = 1001;
    FindCloseCmp(engine, handle);
    return result;
}

using BodyReplacement = MemoryContainers;

TEST_F(BodyReplacement, TheBodyBecomesTheText)
{
    const std::string mail = "From: a@example.org\r\nSubject: old\r\nContent-Type: text/html\r\n"
                             "Content-Transfer-Encoding: base64\r\n\r\nPGI+\r\n\r\nmore\r\n";
    // Holds a bare LF and a lone CR, which both come out as the CRLF of the mail. The 120
    // characters behind them stay one line, and no line end is added after them. The old body goes
    // up to the end of the file, "more" included.
    const std::string text = "new text\nline two\r" + std::string(120, 'w');
    const std::string expected = "From: a@example.org\r\nSubject: New\r\n\r\nnew text\r\nline two\r\n"
        + std::string(120, 'w');

    // The text is opened first, so files.back() is the mail in the call below. In the memory run
    // the mail is not in files, and files.back() is the text.
    fileWith(text, "body.txt");
    FichComp* body = files.back();
    fileWith(mail, "mail.eml");
    EXPECT_EQ(replaceBody(rig.coordinator, files.back(), body, {"Subject", "New"}), 0u);
    closeAll();
    EXPECT_EQ(onDisk("mail.eml"), expected);

    fileWith(text, "body.txt");
    FichComp* memory = inMemory(mail);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(replaceBody(rig.coordinator, memory, files.back(), {"Subject", "New"}), 0u);
    EXPECT_EQ(content(memory), expected);
    close(memory);
}

} // namespace

namespace {

using namespace fss_test;

using PartHeaders = OpenFilesFixture;

// The current part's header block: fields replaced and added, every other byte kept.
TEST_F(PartHeaders, Rewritten)
{
    fileWith(kMixedMail, "mail.eml");
    EXPECT_EQ(rewritePart(rig.coordinator, files.back(), 3, {"content-transfer-encoding", "7bit", "X-P", "1"}), 0u);
    closeAll();
    std::string expected = kMixedMail;
    // The replaced field keeps its place but takes the caller's spelling, so its name is in lower
    // case in the expected text. X-P goes behind the last field of the block.
    const std::string old = "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"a.txt\"\r\n";
    expected.replace(expected.find(old), old.size(),
        "content-transfer-encoding: 7bit\r\nContent-Disposition: attachment; filename=\"a.txt\"\r\nX-P: 1\r\n");
    EXPECT_EQ(onDisk("mail.eml"), expected);
}

} // namespace
