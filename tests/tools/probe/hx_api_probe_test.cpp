// hx_api_probe as a child without readable keys: its message says which folder it read and how
// to point it at the installation, since the README has users switch protection with it.
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(ApiProbe, MissingKeysNameWhereTheyWereLookedFor)
{
    hx::test::TempDir data;
    // The probe appends etc/keys to the data folder, and the expected texts are built with this
    // slash in place.
    const std::string folder = data.path() + "/";
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::string> wanted;
        std::vector<std::string> unwanted;
    };
    // The second case must not mention APP_DATAPATH: with --keys given, changing that variable
    // would not alter the folder that is read.
    const Case cases[] = {
        {"from the data folder", {}, {folder + "etc/keys/server.key", "data folder " + folder, "APP_DATAPATH", "--keys"}, {}},
        {"from --keys", {"--keys", folder + "elsewhere"}, {folder + "elsewhere/server.key", "--keys"}, {"APP_DATAPATH"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{hx::test::programPath("hx_api_probe")};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        // A complete, valid command line gets the probe past its usage checks. The endpoint is
        // never contacted, because the keys are loaded before the client is made.
        for (const char* arg : {"--endpoint", "tcp://127.0.0.1:1", "call", "Configuration", "getBool"})
            argv.push_back(arg);
        hx::test::ChildOptions options;
        options.env.push_back({"APP_DATAPATH", folder});
        const hx::test::ChildResult got = hx::test::runChild(argv, options, 30s);
        ASSERT_TRUE(got.exited) << c.name;
        // Bad usage ends with 2 as well, so only the message checks below show that the keys were
        // the cause.
        EXPECT_EQ(got.exitCode, 2) << c.name << ": " << got.err;
        for (const std::string& text : c.wanted)
            EXPECT_NE(got.err.find(text), std::string::npos) << c.name << ": " << text << "\n" << got.err;
        for (const std::string& text : c.unwanted)
            EXPECT_EQ(got.err.find(text), std::string::npos) << c.name << ": " << text << "\n" << got.err;
    }
}

} // namespace
