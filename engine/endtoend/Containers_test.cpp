// The test file inside every archive and mail form the kit walks, through a real daemon and
// hx_qivscan: found with packed files on, not looked for with them off; members the engine
// cannot take out are reported as not analysed, never as clean; bombs end within their bounds.
// The corpus is written at run time by tests/tools/corpus/container_corpus.py.
#include "DaemonFixture.h"
#include "KitDaemon.h"
#include "KitInstallation.h"

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace Tivor::QivapiTest {
namespace {

const std::string kDetected = ": detected class=100 type=101 id=1 action=1\n";

class Containers : public KitDaemonTest {
protected:
    void SetUp() override
    {
        KitDaemonTest::SetUp();
        if (HasFatalFailure())
            return;
        corpus = dir + "/corpus";
        const std::string testFile = writeSample("test.com", testString);
        const Run made = runProgram("/bin/mkdir", {"-p", corpus});
        ASSERT_EQ(made.status, 0) << made.err;
        const Run written =
            runProgram("/usr/bin/python3", {HX_SOURCE_DIR "/tests/tools/corpus/container_corpus.py", corpus, testFile});
        ASSERT_EQ(written.status, 0) << written.err;
    }

    Run scan(const std::string& name, const std::string& packed)
    {
        return runProgram(HX_QIVSCAN, {"--engine", engineFolder, "--option", "4=" + packed, corpus + "/" + name});
    }

    std::string corpus;
};

// Every form that holds the test file where the kit can reach it.
const char* const kFound[] = {
    "stored.zip",    "deflated.zip",   "deflate64.zip", "nested.zip",   "eicar.com.gz", "descriptor.zip",
    "zip64.zip",     "prefixed.zip",  "commented.zip", "base64.eml",   "quoted.eml",    "uuencoded.eml", "binhex.eml",
    "rfc822.eml",    "mailbox.mbox",  "compound.doc",
    // Behind a self-extractor's program or other bytes, with offsets as written or adjusted, and
    // with a false end record in the comment.
    "stub16.zip", "stub-program.zip", "stub-program-adjusted.zip", "stub-text.zip", "stub-zip-tool.zip",
    "false-end.zip",
    // GZIP with every optional header field, several members, and zeros after the last.
    "extra.gz", "named-commented.gz", "header-crc.gz", "members.gz", "zero-padded.gz",
};

TEST_F(Containers, TheTestFileIsFoundInEveryFormWhilePackedFilesAreAnalysed)
{
    for (const char* name : kFound) {
        SCOPED_TRACE(name);
        const Run run = scan(name, "1");
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.out, corpus + "/" + name + kDetected);
    }
}

TEST_F(Containers, WithPackedFilesOffOnlyThePlainFileIsFound)
{
    for (const char* name : kFound) {
        SCOPED_TRACE(name);
        const Run run = scan(name, "0");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, corpus + "/" + name + ": clean\n");
    }
    const Run plain = scan("eicar.com", "0");
    EXPECT_EQ(plain.out, corpus + "/eicar.com" + kDetected);
}

// Each detected member is its own record: an archive with two infected members gives two,
// and the clean member between them none.
TEST_F(Containers, EveryInfectedMemberOfAnArchiveIsReported)
{
    const std::string twice = corpus + "/twice.zip";
    const Run run = scan("twice.zip", "1");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, twice + kDetected + twice + kDetected);
    EXPECT_EQ(scan("twice.zip", "0").out, twice + ": clean\n");
}

// A member the reader does not take out is named with the reason, and the container is not
// called clean by that line's absence.
TEST_F(Containers, MembersNotTakenOutAreReportedNotAnalysed)
{
    struct Row {
        const char* name;
        const char* line;
    };
    const Row rows[] = {
        {"encrypted.zip", ": not analysed [dir/eicar.com] (encrypted)\n"},
        {"aes.zip", ": not analysed [dir/eicar.com] (encrypted)\n"},
        {"bzip2.zip", ": not analysed [dir/eicar.com] (not opened)\n"},
        // The trailer's length bounds nothing: what the member inflates to is compared with it.
        {"claims4g.gz", ": not analysed [content] (not opened)\n"},
        {"inflates-past-64m.gz", ": not analysed [content] (too large)\n"},
        {"trailing.gz", ": not analysed [data after the compressed content] (not opened)\n"},
        {"split.z01", ": not analysed [split archive] (not opened)\n"},
        {"split.zip", ": not analysed [split archive] (not opened)\n"},
        {"split-member.zip", ": not analysed [split archive] (not opened)\n"},
        {"split.z02", ": not analysed [split archive] (not opened)\n"},
        {"split-comment.zip", ": not analysed [split archive] (not opened)\n"},
        {"damaged.hqx.eml", ": not analysed [eicar.hqx] (not opened)\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Run run = scan(row.name, "1");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, corpus + "/" + row.name + row.line);
    }
}

// A container the depth limit keeps the walk out of is named "too deep", and so the archive
// holding it is never clean; a nest within the limit is walked to the bottom.
TEST_F(Containers, TheContainerAtTheDepthLimitIsReportedTooDeep)
{
    const Run within = scan("nest17.zip", "1");
    EXPECT_EQ(within.status, 1) << within.err;
    EXPECT_EQ(within.out, corpus + "/nest17.zip" + kDetected);
    for (const char* name : {"nest50.zip", "deep.zip"}) {
        SCOPED_TRACE(name);
        const Run run = scan(name, "1");
        const std::string start = corpus + "/" + name + ": not analysed [";
        const std::string end = "] (too deep)\n";
        EXPECT_EQ(run.out.rfind(start, 0), 0u) << run.out;
        ASSERT_GE(run.out.size(), end.size());
        EXPECT_EQ(run.out.substr(run.out.size() - end.size()), end) << run.out;
        EXPECT_EQ(run.out.find("clean"), std::string::npos);
    }
}

// Each bomb ends within 2 s and leaves the daemon answering, grown by at most 64 MiB.
TEST_F(Containers, BombsEndWithinTheirBounds)
{
    const std::string eicar = corpus + "/eicar.com";
    ASSERT_EQ(runProgram(HX_QIVSCAN, {"--engine", engineFolder, eicar}).status, 1);
    const long idle = rssKiB();
    for (const char* name : {"claims4g.gz", "deep.zip", "overlap.zip"}) {
        SCOPED_TRACE(name);
        const auto start = std::chrono::steady_clock::now();
        const Run run = scan(name, "1");
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_NE(run.status, 3) << run.out << run.err;
        EXPECT_LT(took, std::chrono::seconds(2));
        EXPECT_LT(rssKiB() - idle, 64 * 1024);
        const Run after = runProgram(HX_QIVSCAN, {"--engine", engineFolder, eicar});
        EXPECT_EQ(after.out, eicar + kDetected);
    }
}

} // namespace
} // namespace Tivor::QivapiTest
