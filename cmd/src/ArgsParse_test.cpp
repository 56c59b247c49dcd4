/*
 * Checks option lookup, program name and path, and styled output against tables of expected
 * results. Args turns a list of words into the argc and argv that ArgsParse reads, so each row can
 * state its own command line. The output test switches the global textOutput and captures standard
 * output, so it has to put the flag back for the tests that follow.
 */
#include "hx/cmd/ArgsParse.h"

#include <gtest/gtest.h>

#include <vector>

namespace hx::cmd {
namespace {

// The pointers lead into storage of the same object, so a copy of Args would still point at the
// words of the original. Unlike a real argv, the array has no null pointer after the last word, so
// code under test must respect argc.
struct Args {
    explicit Args(std::vector<std::string> words) : storage(std::move(words))
    {
        for (std::string& word : storage) {
            // Taken only after storage is complete; growing the vector later could move the
            // strings and leave these pointers dangling.
            pointers.push_back(word.data());
        }
        parse.argc = static_cast<int>(pointers.size());
        parse.argv = pointers.data();
    }
    std::vector<std::string> storage;
    std::vector<char*> pointers;
    ArgsParse parse;
};

TEST(ArgsParse, FindsOptionsAndTheirValues)
{
    struct Case {
        std::vector<std::string> argv;
        std::string option;
        // Expected position, with -1 for not found; the expectation for hasOption is derived from
        // it.
        int index;
        std::string value;
    };
    const Case cases[] = {
        {{"--info", "x"}, "--info", 0, "x"},                        // element 0 counts too
        {{"hx_cmd", "--pname"}, "--pname", 1, "dflt"},              // last argument: no value
        {{"hx_cmd", "--maxvir", "-5"}, "--maxvir", 1, "dflt"},      // "-" starts no value
        {{"hx_cmd", "--pname", ""}, "--pname", 1, ""},              // an empty value is a value
        {{"hx_cmd", "--pname", "a", "--pname", "b"}, "--pname", 1, "a"},
        {{"hx_cmd", "--Info"}, "--info", -1, "dflt"},
    };
    for (const Case& c : cases) {
        Args args(c.argv);
        EXPECT_EQ(args.parse.findOption(c.option), c.index) << c.argv.size();
        EXPECT_EQ(args.parse.hasOption(c.option), c.index != -1);
        EXPECT_EQ(args.parse.getOptionValue(c.option, "dflt"), c.value);
    }
    // An ArgsParse that was given no command line has to answer as if it were empty.
    ArgsParse none;
    EXPECT_FALSE(none.hasOption("--info"));
    EXPECT_EQ(none.getCurrentProcessName(), "");
}

TEST(ArgsParse, NameAndPathOfTheProgram)
{
    Args full({"/opt/x/bin/hx_cmd"});
    EXPECT_EQ(full.parse.getCurrentProcessName(), "hx_cmd");
    EXPECT_EQ(full.parse.getCurrentProcessPath(), "/opt/x/bin/");
    // A program started by bare name has no slash in argv[0], so its path is empty, not "./".
    Args bare({"hx_cmd"});
    EXPECT_EQ(bare.parse.getCurrentProcessName(), "hx_cmd");
    EXPECT_EQ(bare.parse.getCurrentProcessPath(), "");
}

TEST(OutputStyles, WrapTheTextUnlessTextOutputIsSet)
{
    struct Case {
        Style style;
        std::string styled;
    };
    const Case cases[] = {
        {Style::Bold, "\x1b[1mhi\x1b[0;39m\n"},
        {Style::Underline, "\x1b[4mhi\x1b[0;39m\n"},
        {Style::Red, "\x1b[31mhi\x1b[0;39m\n"},
        {Style::Error, "\x1b[1m\x1b[31mhi\x1b[0;39m\x1b[0;39m\n"},
    };
    for (const Case& c : cases) {
        // Each style runs both ways: plain must give the bare text with its newline, styled the
        // exact escape bytes, including the doubled reset of Error.
        for (bool plain : {false, true}) {
            textOutput = plain;
            testing::internal::CaptureStdout();
            writeStyled(c.style, "hi");
            EXPECT_EQ(testing::internal::GetCapturedStdout(), plain ? "hi\n" : c.styled);
        }
    }
    // The last pass of the loop left the flag true. EXPECT_EQ does not leave the function on a
    // mismatch, so this line is reached even then.
    textOutput = false;
}

} // namespace
} // namespace hx::cmd
