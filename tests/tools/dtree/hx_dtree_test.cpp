/*
 * Runs the built hx_dtree as a child process and compares its exit code, standard output and
 * standard error with stored files or exact text. The walks start with a small document, go on to
 * the shipped tree and vary the detection count; failing input and bad command lines follow. The
 * last test provisions a data folder, reads the catalog back through another program and feeds it
 * to the dump. The tests share only fixed paths and the dtree helper, and those that write files
 * use a temporary folder of their own.
 */
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

using namespace hx::test;
using namespace std::chrono_literals;

namespace {

// A document and its dump, shared with the decision-tree library's tests.
const std::string TestData = sourceDir() + "/service/decisions/bllibrary/testdata/";

// Takes the arguments by value because the program path is put in front of them. An empty list
// runs the tool with no arguments at all.
ChildResult dtree(std::vector<std::string> args)
{
    args.insert(args.begin(), programPath("hx_dtree"));
    return runChild(args, {}, 30s);
}

std::string shippedTree()
{
    return sourceDir() + "/install/catalogs/decision_tree.xml";
}

TEST(HxDtree, DumpAndWalkOfSmallDocument)
{
    const std::string small = TestData + "small_tree.xml";
    const ChildResult dumped = dtree({"--dump", small});
    EXPECT_EQ(dumped.exitCode, 0);
    EXPECT_EQ(dumped.err, "");
    // The whole dump is compared, so a change in its format needs a new small_tree.dump as well.
    EXPECT_EQ(dumped.out, readFile(TestData + "small_tree.dump"));

    const ChildResult infected = dtree({"--walk", small, "infected=1"});
    EXPECT_EQ(infected.exitCode, 0);
    EXPECT_EQ(infected.out, "INTERCEPTION_ACTION_DENY\n");
    const ChildResult clean = dtree({"--walk", small});
    EXPECT_EQ(clean.exitCode, 0);
    // The tool puts a space before each parameter and nothing inside a value, so the comma is part
    // of the value printed.
    EXPECT_EQ(clean.out, "INTERCEPTION_ACTION_ALLOW kernel_cache_ttl=1,500\n");
}

TEST(HxDtree, WalksOfTheShippedTree)
{
    // Each case pairs the assignments with the actions in the order they are executed. For an
    // infected file, adding is_critical=true removes just the QUARANTINE line, and so does
    // changing the type to quarantine.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"type=file"}, "INTERCEPTION_ACTION_ALLOW kernel_cache_ttl=60000\n"},
        {{"type=file", "infected=1"}, "INTERCEPTION_ACTION_DENY\nQUARANTINE\nADD_TO_REPORT\nSHOW_TO_USER\n"},
        {{"type=file", "infected=1", "is_critical=true"}, "INTERCEPTION_ACTION_DENY\nADD_TO_REPORT\nSHOW_TO_USER\n"},
        {{"type=quarantine", "infected=1"}, "INTERCEPTION_ACTION_DENY\nADD_TO_REPORT\nSHOW_TO_USER\n"},
        {{"type=url", "recommended_action=deny"}, "REDIRECT\nADD_TO_REPORT\nSHOW_TO_USER\n"},
        {{"type=url", "recommended_action=allow"}, "INTERCEPTION_ACTION_ALLOW\n"},
    };
    for (const auto& [parameters, expected] : cases) {
        std::vector<std::string> args{"--walk", shippedTree()};
        args.insert(args.end(), parameters.begin(), parameters.end());
        const ChildResult got = dtree(args);
        // The label is the first assignment, so a case needs at least one.
        EXPECT_EQ(got.exitCode, 0) << parameters.front();
        // Without --verbose the tool logs from WARN upwards, so empty standard error means the
        // tree built and ran without a warning.
        EXPECT_EQ(got.err, "");
        EXPECT_EQ(got.out, expected) << parameters.front();
    }
}

// "infected" carries the number of detections: every count above zero is a threat, for a file
// and for an archive whose members were detected; zero and no count at all are clean.
TEST(HxDtree, ShippedTreeCountsDetections)
{
    const std::string threat = "INTERCEPTION_ACTION_DENY\nQUARANTINE\nADD_TO_REPORT\nSHOW_TO_USER\n";
    const std::string kept = "INTERCEPTION_ACTION_DENY\nADD_TO_REPORT\nSHOW_TO_USER\n";
    const std::string clean = "INTERCEPTION_ACTION_ALLOW kernel_cache_ttl=60000\n";
    struct Case {
        std::string type;
        std::string count;
        std::string expected;
    };
    std::vector<Case> cases;
    for (const std::string type : {"file", "archive"}) {
        // An empty count stands for leaving "infected" out, which is a different input from
        // passing 0.
        cases.push_back({type, "", clean});
        cases.push_back({type, "0", clean});
        // A condition that tested for exactly 1 would pass the first count and fail at 2. The last
        // is the largest unsigned 32-bit value, 2^32 - 1.
        for (const std::string count : {"1", "2", "9", "10", "17", "4294967295"})
            cases.push_back({type, count, threat});
    }
    cases.push_back({"quarantine", "2", kept});
    cases.push_back({"quarantine", "0", clean});
    for (const Case& c : cases) {
        std::vector<std::string> args{"--walk", shippedTree(), "type=" + c.type};
        // Passing "infected=" would set an empty value instead of leaving the parameter unset.
        if (!c.count.empty())
            args.push_back("infected=" + c.count);
        const ChildResult got = dtree(args);
        EXPECT_EQ(got.exitCode, 0) << c.type << " " << c.count << got.err;
        EXPECT_EQ(got.out, c.expected) << c.type << " " << c.count;
    }
    const ChildResult critical = dtree({"--walk", shippedTree(), "type=file", "infected=17", "is_critical=true"});
    EXPECT_EQ(critical.out, kept);
}

TEST(HxDtree, Failures)
{
    TempDir dir;
    writeFile(dir / "bad.xml", "not xml at all");
    const ChildResult bad = dtree({"--dump", dir / "bad.xml"});
    EXPECT_EQ(bad.exitCode, 1);
    // Only a fragment is sought, because the log layout puts the level and logger name before the
    // message.
    EXPECT_NE(bad.err.find("Error during parsing memory stream: Exception message is:"), std::string::npos);

    // Well-formed XML with a constant that is not a number: the build still succeeds and the dump
    // exits with 0, so the log is the only sign of the error.
    writeFile(dir / "number.xml", R"(<adm><conditions><condition id="n">
        <c left="constant://UINT32:abc" op="equal" right="constant://UINT32:1"/></condition></conditions>
        <actions><action id="A" condition="n"/></actions></adm>)");
    const ChildResult number = dtree({"--dump", dir / "number.xml"});
    EXPECT_EQ(number.exitCode, 0);
    size_t errors = 0;
    // Each search starts one character after the last hit. The count of one below also shows that
    // the bad constant is not reported repeatedly.
    for (size_t at = number.err.find("ERROR"); at != std::string::npos; at = number.err.find("ERROR", at + 1))
        ++errors;
    EXPECT_EQ(errors, 1u) << number.err;
    EXPECT_NE(number.err.find("constant://UINT32:abc"), std::string::npos);

    // In turn an unknown parameter, an unknown option, no arguments and a profile that is not a
    // number. Each is refused before logging is set up or a tree is built, so standard error holds
    // the single usage line.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--walk", shippedTree(), "colour=red"}, {"--frobnicate"}, {}, {"--walk", shippedTree(), "--profile", "x"}}) {
        const ChildResult usage = dtree(args);
        EXPECT_EQ(usage.exitCode, 2);
        EXPECT_EQ(std::count(usage.err.begin(), usage.err.end(), '\n'), 1);
    }
}

// Provisioning stores the shipped tree as catalog 1, byte for byte, and its dump is that of
// the shipped file.
TEST(HxDtree, CatalogOneFromProvisionedDataFolder)
{
    TempDir dir;
    const std::string data = dir / "data";
    const ChildResult provisioned =
        runChild({"/bin/bash", sourceDir() + "/install/provision.sh", data, HX_BINARY_DIR}, {}, 60s);
    // The later steps read this folder, so the test stops here if provisioning failed.
    ASSERT_EQ(provisioned.exitCode, 0) << provisioned.err;
    const ChildResult stored = runChild({programPath("hx_xmlcatalog"), "get", "1"}, {{{"APP_DATAPATH", data}}, {}}, 60s);
    ASSERT_EQ(stored.exitCode, 0) << stored.err;
    EXPECT_EQ(stored.out, readFile(shippedTree()));
    // The tool reads documents from files only, so the stored text is written out before it can be
    // dumped.
    writeFile(dir / "catalog1.xml", stored.out);
    const ChildResult fromCatalog = dtree({"--dump", dir / "catalog1.xml"});
    const ChildResult fromFile = dtree({"--dump", shippedTree()});
    EXPECT_EQ(fromCatalog.exitCode, 0);
    EXPECT_EQ(fromCatalog.out, fromFile.out);
    EXPECT_EQ(fromFile.err, "");
}

} // namespace
