/*
 * Checks the loading of ini files and the parsing of command lines against their real functions.
 * The fixture gives each file test a private temporary folder, in which a test writes an ini text,
 * loads it into a DAEMON_CONFIG and compares the fields. The option tests need no files and call
 * parseOptions directly.
 */
#include "DaemonConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

using namespace Tivor::QivapiDaemon;

namespace {

class IniFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/hx-qivapid-ini.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        ::unlink(path().c_str());
        ::unlink((dir + "/qivapi-daemon.ini").c_str());
        ::rmdir(dir.c_str());
    }
    std::string path() const { return dir + "/t.ini"; }
    // An empty file name stands for t.ini in the test's folder. The stream is a temporary, so it
    // is flushed and closed at the end of the statement, before the test loads the file.
    void write(const std::string& text, const std::string& file = "") const
    {
        std::ofstream(file.empty() ? path() : file) << text;
    }
    std::string dir;
};

TEST_F(IniFile, LoadsEveryKey)
{
    // The section line has leading blanks and a carriage return, and one key starts with a tab, so
    // this text also covers the trimming of lines.
    write("# comment\n"
          "\n"
          "  [SYSTEM]\r\n"
          "port=4567\n"
          "debug=1\n"
          "qivapi_path=/opt/x/qivapi/qivapi\n"
          "log_path=/var/log/q.log\n"
          "working_dir=/var/lib/x/qivapi\n"
          "\tinactivitytimeout=600\n"
          "aborttimeout=15\n"
          "sweepinterval=2\n"
          "requesttimeout=7\n"
          "socket=/run/qivapi/q.sock\n"
          "a line without equals sign is ignored\n");
    DAEMON_CONFIG c;
    ASSERT_TRUE(CONFIG_LoadConfiguration(path(), c));
    EXPECT_EQ(c.port, 4567u);
    EXPECT_EQ(c.debug, 1u);
    EXPECT_EQ(c.qivapi_path, "/opt/x/qivapi/qivapi");
    EXPECT_EQ(c.log_path, "/var/log/q.log");
    EXPECT_EQ(c.working_dir, "/var/lib/x/qivapi");
    EXPECT_EQ(c.inactivitytimeout, 600u);
    EXPECT_EQ(c.aborttimeout, 15u);
    EXPECT_EQ(c.sweepinterval, 2u);
    EXPECT_EQ(c.requesttimeout, 7u);
    EXPECT_EQ(c.socket, "/run/qivapi/q.sock");
    // Without the key a stuck request is still abandoned, after a minute.
    EXPECT_EQ(DAEMON_CONFIG{}.requesttimeout, 60u);
}

TEST_F(IniFile, AcceptedAndRefusedFiles)
{
    struct Row {
        const char* text;
        bool loads;
    };
    const Row rows[] = {
        {"port=5\n[SYSTEM]\n", false},             // a key line before the section
        {"[SYSTEM]\nport =5\n", false},             // blank before "=": unknown key
        {"[SYSTEM]\nport= 5\n", true},              // blank after "=": part of the value
        {"[SYSTEM]\ncolour=blue\n", false},         // unknown key
        {"[SYSTEM]\nqivapi_path=\n", false},        // empty value
        {"[OTHER]\nport=5\n", false},               // other section
        {"[SYSTEM]\nport=5\n[SYSTEM]\n", true},     // second [SYSTEM]
        {"[SYSTEM]\nPORT=5\n", true},               // keys are case-insensitive
        {"[SYSTEM]\nlog_path=x\n", true},           // one character is a value
        {"", true},                                 // nothing at all
        {"[SYSTEM]\nworking_dir=/a=b\n", true},     // split at the first "="
    };
    for (const auto& row : rows) {
        write(row.text);
        // Each row gets a fresh object, so no value from the row before can affect the result.
        DAEMON_CONFIG c;
        EXPECT_EQ(CONFIG_LoadConfiguration(path(), c), row.loads) << row.text;
    }
}

TEST_F(IniFile, NumbersStopAtTheFirstNonDigit)
{
    // The digits of 12ab end at the letter and give 12, while x7 has no leading digit and gives 0.
    // Neither makes the load fail.
    write("[SYSTEM]\nport=12ab\ninactivitytimeout=x7\nworking_dir=/a=b\n");
    DAEMON_CONFIG c;
    ASSERT_TRUE(CONFIG_LoadConfiguration(path(), c));
    EXPECT_EQ(c.port, 12u);
    EXPECT_EQ(c.inactivitytimeout, 0u);
    EXPECT_EQ(c.working_dir, "/a=b");
}

TEST_F(IniFile, MissingFileFallsBackToTheCurrentFolder)
{
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    // The fallback file is looked up in the current folder, so the test moves into its own. That
    // folder belongs to the whole process and is restored at the end; the checks in between are
    // EXPECTs, which do not leave the test early.
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    DAEMON_CONFIG c;
    EXPECT_FALSE(CONFIG_LoadConfiguration(dir + "/missing.ini", c)) << "neither file exists";
    write("[SYSTEM]\nport=77\n", dir + "/qivapi-daemon.ini");
    EXPECT_TRUE(CONFIG_LoadConfiguration(dir + "/missing.ini", c));
    EXPECT_EQ(c.port, 77u);
    // An empty path, as parseOptions leaves it without -c, reaches the same fallback file.
    EXPECT_TRUE(CONFIG_LoadConfiguration("", c));
    ASSERT_EQ(::chdir(old), 0);
}

TEST_F(IniFile, ReloadClearsEarlierValues)
{
    write("[SYSTEM]\nport=9\nsocket=/x\nsweepinterval=1\n");
    DAEMON_CONFIG c;
    ASSERT_TRUE(CONFIG_LoadConfiguration(path(), c));
    write("[SYSTEM]\ndebug=0\n");
    // The second file names only debug, so the port goes from 9 to 0, the socket from /x to empty
    // and the sweep interval from 1 to its default of 30.
    ASSERT_TRUE(CONFIG_LoadConfiguration(path(), c));
    EXPECT_EQ(c.port, 0u);
    EXPECT_EQ(c.socket, "");
    EXPECT_EQ(c.sweepinterval, 30u) << "the product's sweep interval";
}

TEST(DaemonOptions, CommandLines)
{
    using A = DaemonOptions::Action;
    struct Row {
        // The first entry plays the program name, which parseOptions skips.
        std::vector<std::string> args;
        A action;
        bool nodaemon;
        std::string config;
        std::string badFlag;
    };
    const Row rows[] = {
        {{"d"}, A::Run, false, "", ""},
        {{"d", "--nodaemon", "-c", "/a.ini"}, A::Run, true, "/a.ini", ""},
        {{"d", "-c", "/a.ini", "--stop"}, A::Stop, false, "/a.ini", ""},
        {{"d", "-c"}, A::Run, false, "", ""},                       // -c last: no path
        {{"d", "-config", "/b.ini"}, A::Run, false, "/b.ini", ""},  // only the second character counts
        {{"d", "-h", "-q"}, A::Help, false, "", ""},
        {{"d", "-v"}, A::Version, false, "", ""},
        {{"d", "-q"}, A::BadFlag, false, "", "-q"},
        {{"d", "--other", "plain"}, A::Run, false, "", ""},         // ignored
    };
    for (const auto& row : rows) {
        const DaemonOptions o = parseOptions(row.args);
        EXPECT_EQ(o.action, row.action) << row.args.size();
        EXPECT_EQ(o.nodaemon, row.nodaemon);
        EXPECT_EQ(o.configPath, row.config);
        EXPECT_EQ(o.badFlag, row.badFlag);
    }
}

TEST(DaemonOptions, ConfigPathIsCutToItsBuffer)
{
    // The limit is the buffer size of 1024 less one, so 2000 characters shrink to 1023.
    const DaemonOptions o = parseOptions({"d", "-c", std::string(2000, 'a')});
    EXPECT_EQ(o.configPath.size(), 1023u);
}

} // namespace
