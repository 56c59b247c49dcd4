// The test file in every form a mail reader reads, through a real daemon and hx_qivscan: RFC 2046
// delimiters exactly, any line end, a boundary missing from the header, encoded runs in any plain
// text (preamble and epilogue too), a body that is only Base64. A part that cannot be decoded is
// reported as not analysed, while a run cut short is read as far as it goes; no form is called
// clean. The corpus is written at run time by
// tests/tools/corpus/mail_corpus.py.
#include "DaemonFixture.h"
#include "KitDaemon.h"
#include "KitInstallation.h"

#include <string>

namespace Tivor::QivapiTest {
namespace {

const std::string kDetected = ": detected class=100 type=101 id=1 action=1\n";

class MailForms : public KitDaemonTest {
protected:
    void SetUp() override
    {
        KitDaemonTest::SetUp();
        if (HasFatalFailure())
            return;
        corpus = dir + "/mail";
        const std::string testFile = writeSample("test.com", testString);
        const Run made = runProgram("/bin/mkdir", {"-p", corpus});
        ASSERT_EQ(made.status, 0) << made.err;
        const Run written =
            runProgram("/usr/bin/python3", {HX_SOURCE_DIR "/tests/tools/corpus/mail_corpus.py", corpus, testFile});
        ASSERT_EQ(written.status, 0) << written.err;
    }

    Run scan(const std::string& name)
    {
        return runProgram(HX_QIVSCAN, {"--engine", engineFolder, "--option", "4=1", corpus + "/" + name});
    }

    std::string corpus;
};

TEST_F(MailForms, EveryFormIsDetectedOrNotAnalysedNeverClean)
{
    struct Row {
        const char* name;
        int status;
        const char* line;
    };
    const Row rows[] = {
        {"boundary-prefix.eml", 1, kDetected.c_str()},
        {"nested-prefix.eml", 1, kDetected.c_str()},
        {"cr-only.eml", 1, kDetected.c_str()},
        {"lf-only.eml", 1, kDetected.c_str()},
        {"mixed-eol.eml", 1, kDetected.c_str()},
        {"no-boundary-parameter.eml", 1, kDetected.c_str()},
        {"binhex-in-text.eml", 1, kDetected.c_str()},
        {"uuencode-in-epilogue.eml", 1, kDetected.c_str()},
        {"uuencode-in-preamble.eml", 1, kDetected.c_str()},
        {"begin-base64-in-text.eml", 1, kDetected.c_str()},
        {"delimiter-whitespace.eml", 1, kDetected.c_str()},
        {"close-delimiter-whitespace.eml", 1, kDetected.c_str()},
        {"uuencode-in-html-pre.eml", 1, kDetected.c_str()},
        {"base64-only.b64", 1, kDetected.c_str()},
        {"many-runs.eml", 1, kDetected.c_str()},
        {"uuencode-foreign.eml", 0, ": not analysed [eicar.com] (not opened)\n"},
        {"uuencode-cut.eml", 1, kDetected.c_str()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Run run = scan(row.name);
        EXPECT_EQ(run.status, row.status) << run.err;
        EXPECT_EQ(run.out, corpus + "/" + row.name + row.line);
    }
}

} // namespace
} // namespace Tivor::QivapiTest
