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

    r = run({"headers", mail, "Subject=New", "X-A=1", "-MIME-Version"});
    EXPECT_EQ(r.out, "result=0\n") << r.err;
    std::string expected = kMixedMail;
    expected.replace(expected.find("Subject: two parts\r\nMIME-Version: 1.0\r\n"), 39, "Subject: New\r\n");
    expected.insert(expected.find("\r\n\r\n") + 2, "X-A: 1\r\n");
    EXPECT_EQ(read(), expected);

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
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>> {{"parts"}, {"walk", mail},
             {"rename", mail, "x", "a"}, {"insert", mail, "--text", "a"}, {"headers", mail, "NoValue"}}) {
        const ChildResult r = run(arguments);
        EXPECT_EQ(r.status, 2) << arguments[0];
        EXPECT_NE(r.err.find("usage:"), std::string::npos);
    }
    EXPECT_EQ(read(), kMixedMail);
    EXPECT_EQ(run({"parts", folder.path + "/missing.eml"}).status, 1);
}

} // namespace
