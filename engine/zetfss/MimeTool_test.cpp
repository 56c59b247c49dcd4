/*
 * Drives hx_mimetool through its command line and judges it by exit status, printed lines and the
 * bytes left in the mail file. write() puts the mail at one fixed path, run() starts the tool, and
 * read() fetches the file afterwards. Commands is a chain whose steps edit the same file, so
 * changing a step alters what later ones see. Rows writes the file anew for each row, which keeps
 * its cases apart.
 */
#include "CoordinatorRig.h"
#include "MailText.h"
#include "RunChild.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace engine_test;
using namespace fss_test;

// Runs hx_mimetool as its own process (it starts an engine of its own, so the test starts none).
struct MimeTool : ::testing::Test {
    RigFolder folder;

    std::string write(const std::string& bytes)
    {
        const std::string path = folder.path + "/mail.eml";
        writeFile(path, Bytes(bytes.begin(), bytes.end()));
        return path;
    }
    std::string read()
    {
        const Bytes bytes = fileBytes(folder.path + "/mail.eml");
        return std::string(bytes.begin(), bytes.end());
    }
    ChildResult run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), HX_MIMETOOL);
        return runChild(arguments);
    }
};

TEST_F(MimeTool, Commands)
{
    const std::string mail = write(kMixedMail);
    ChildResult r = run({"parts", mail});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
        "1 kind=1 part=108 data=108 names=~0000000.~\n"
        "2 kind=1 part=152 data=152 names=~0000001.~\n"
        "3 kind=3 part=293 data=293 names=a.txt\n"
        "end parts=3\n");

    // Name=value sets a field and a leading "-" removes one. Subject is replaced where it stands,
    // while the new X-A goes to the end of the header block.
    r = run({"headers", mail, "Subject=New", "X-A=1", "-MIME-Version"});
    EXPECT_EQ(r.out, "result=0\n") << r.err;
    std::string expected = kMixedMail;
    // 39 covers both lines with their line ends, 20 + 19. The + 2 below steps over the last
    // header's line end, so X-A lands before the empty line.
    expected.replace(expected.find("Subject: two parts\r\nMIME-Version: 1.0\r\n"), 39, "Subject: New\r\n");
    expected.insert(expected.find("\r\n\r\n") + 2, "X-A: 1\r\n");
    EXPECT_EQ(read(), expected);

    // Content-Type is refused with result 1, and the file must stay as the step before left it.
    r = run({"headers", mail, "Content-Type=text/html"});
    EXPECT_EQ(r.out, "result=1\n");
    EXPECT_EQ(read(), expected);

    r = run({"rename", mail, "3", "b.txt"});
    EXPECT_EQ(r.out, "result=0\n") << r.err;
    EXPECT_NE(read().find("attachment;\r\n\tfilename=\"b.txt\"\r\n"), std::string::npos);

    r = run({"insert", mail, "--first", "--text", "ALERT", "--type", "text/plain", "--param", "charset=us-ascii"});
    EXPECT_EQ(r.out, "result=0\n") << r.err;
    EXPECT_NE(read().find("\r\n--b1\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nALERT\r\n--b1\r\n"),
        std::string::npos);

    r = run({"parts", mail});
    EXPECT_NE(r.out.find("end parts=4\n"), std::string::npos) << r.out;
}

TEST_F(MimeTool, BadArgumentsAndFiles)
{
    const std::string mail = write(kMixedMail);
    // In order: no file, an unknown command, a part number that is no number, an insertion without
    // --first or --last, and a field with neither "=" nor a leading "-".
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>> {{"parts"}, {"walk", mail},
             {"rename", mail, "x", "a"}, {"insert", mail, "--text", "a"}, {"headers", mail, "NoValue"}}) {
        const ChildResult r = run(arguments);
        EXPECT_EQ(r.status, 2) << arguments[0];
        EXPECT_NE(r.err.find("usage:"), std::string::npos);
    }
    EXPECT_EQ(read(), kMixedMail);
    // A well-formed command on a missing file gives 1, distinct from the 2 for bad usage.
    EXPECT_EQ(run({"parts", folder.path + "/missing.eml"}).status, 1);
}

// The walks of every container kind, the mended insertion and the rename of a fixed-size
// mailbox, each through the tool as its own process.
TEST_F(MimeTool, Rows)
{
    std::string pegasus(128, ' ');
    // 22 characters and a NUL replace 23 spaces, so the block keeps its 128 bytes and the mail
    // header starts right behind it.
    pegasus.replace(86, 23, std::string("0123ABCD:00ff:FOL12345") + '\0');
    const std::string pegasusHeader = "Subject: in a folder\r\n\r\n";
    std::string uuLine = "M";
    for (int i = 0; i < 15; ++i)
        uuLine += "86%A";
    uuLine += "\r\n";
    const std::string uu = "begin 644 x.bin\r\n" + uuLine + uuLine + "`\r\nend\r\n";
    const std::string zip = base64Of(std::string("PK\x03\x04", 4) + std::string(60, 'z')) + "\r\n";
    // The third byte of a gzip header is the compression method, normally 8. With 7 the text is
    // not taken for an archive, and the part is placed at the end of the file.
    const std::string gz = base64Of(std::string("\x1F\x8B\x07", 3) + std::string(60, 'z')) + "\r\n";
    // A rename here must keep the file's size: "x.y" is filled up with two spaces to the length of
    // "x.bin", while the longer "abcde.bin" gives 99 and changes nothing.
    const std::string mailbox = "From ???@??? Mon Jan  1 00:00:00 2024\r\nSubject: s\r\n\r\n" + uu;
    const std::string single = "Subject: s\r\nContent-Type: text/plain\r\n\r\nold body\r\n";
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> command; // the file goes after the first word
        // Compared as a prefix, which lets the folder row leave its data offset open.
        std::string out;
        std::string kept; // a prefix the file keeps
    } rows[] = {
        {"header block never ends", "Subject: x\r\nFrom: y\r\n", {"parts"},
            "1 kind=-1 part=21 data=-1 names=~0000000.~\nend parts=1\n", ""},
        {"headless zip", zip, {"parts"}, "1 kind=3 part=0 data=0 names=~.zip\nend parts=1\n", ""},
        {"headless gzip of another method", gz, {"parts"},
            "1 kind=-1 part=" + std::to_string(gz.size()) + " data=-1 names=~0000000.~\nend parts=1\n", ""},
        {"pegasus folder", pegasus + pegasusHeader + "body\r\n", {"parts"},
            "1 kind=1 part=" + std::to_string(128 + pegasusHeader.size()) + " data=", ""},
        {"uu run", "Subject: s\r\n\r\n" + uu, {"parts"},
            "1 kind=1 part=14 data=14 names=~0000000.~\n2 kind=5 part=14 data=31 names=x.bin\nend parts=2\n", ""},
        {"insertion keeps a folder's first 128 bytes", pegasus + pegasusHeader + "body\r\n",
            {"insert", "--last", "--text", "ALERT"}, "result=0\n", pegasus},
        {"insertion keeps empty lines before the message", "\r\n\r\n" + single,
            {"insert", "--last", "--text", "ALERT"}, "result=0\n", "\r\n\r\nSubject: s\r\nContent-Type: multipart/mixed"},
        {"longer name in a fixed-size mailbox", mailbox, {"rename", "2", "abcde.bin"}, "result=99\n", mailbox},
        {"shorter name in a fixed-size mailbox", mailbox, {"rename", "2", "x.y"}, "result=0\n",
            "From ???@??? Mon Jan  1 00:00:00 2024\r\nSubject: s\r\n\r\nbegin 644 x.y  \r\n"},
    };
    for (const auto& row : rows) {
        std::vector<std::string> command = row.command;
        command.insert(command.begin() + 1, write(row.bytes));
        const ChildResult r = run(command);
        // A refused rename still exits with 0; the refusal shows only in the printed result=99.
        EXPECT_EQ(r.status, 0) << row.what << ": " << r.err;
        EXPECT_EQ(r.out.substr(0, row.out.size()), row.out) << row.what << ": " << r.out;
        const std::string after = read();
        EXPECT_EQ(after.substr(0, row.kept.size()), row.kept) << row.what;
        if (row.command[0] == "insert") {
            EXPECT_NE(after.find("ALERT"), std::string::npos) << row.what;
        }
    }
}

} // namespace
