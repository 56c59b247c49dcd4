#include "Tivor/Base/Logger.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <Poco/RegularExpression.h>

#include <iostream>
#include <map>
#include <sstream>
#include <sys/stat.h>

namespace {

using Tivor::Logger;

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Logger::instance().initWithLogFile(_dir / "hx_service.log"), 0); }

    static std::map<std::string, int> levels()
    {
        std::map<std::string, int> result;
        std::istringstream in(Logger::instance().getModulesLogLevel());
        std::string entry;
        while (std::getline(in, entry, ',')) {
            const auto colon = entry.rfind(':');
            result[entry.substr(0, colon)] = std::stoi(entry.substr(colon + 1));
        }
        return result;
    }

    hx::test::TempDir _dir;
};

TEST_F(LoggerTest, InitCreatesEveryModuleLoggerSwitchedOff)
{
    const auto all = levels();
    ASSERT_EQ(Logger::moduleNames().size(), 46u);
    for (const auto& name : Logger::moduleNames()) {
        ASSERT_EQ(all.count(name), 1u) << name;
        EXPECT_EQ(all.at(name), 6) << name;
    }
    EXPECT_EQ(Logger::instance().getModulesLogLevel().back() != ',', true);
}

TEST_F(LoggerTest, ParseAcceptsOnlyKnownNamesAndLevelsZeroToSix)
{
    struct Case {
        const char* text;
        bool valid;
        const char* name;
        int level;
    };
    const Case cases[] = {
        {"main:0", true, "main", 0},
        {"main:6", true, "main", 6},
        {"config:3", true, "config", 3},
        {"all:2", true, "all", 2},
        {"main:1:4", true, "main", 4},
        {"main::4", true, "main", 4},
        {"main:7", false, "", 0},
        {"main:-1", false, "", 0},
        {"main:x", false, "", 0},
        {"main:2x", false, "", 0},
        {"main: 2", false, "", 0},
        {"main:", false, "", 0},
        {"main", false, "", 0},
        {"", false, "", 0},
        {"mian:2", false, "", 0},
        {" main:2", false, "", 0},
        {"Main:2", false, "", 0},
    };
    for (const auto& c : cases) {
        const Logger::item it = Logger::parse(c.text);
        EXPECT_EQ(it.valid, c.valid) << '"' << c.text << '"';
        if (c.valid) {
            EXPECT_EQ(it.name, c.name) << c.text;
            EXPECT_EQ(it.level, c.level) << c.text;
        }
    }
}

TEST_F(LoggerTest, SettingsApplyLeftToRight)
{
    struct Case {
        const char* setting;
        int main;
        int config;
    };
    const Case cases[] = {
        {"all:6,main:2", 2, 6},
        {"main:2,all:6", 6, 6},
        {"main:1:4", 4, 6},
        {"main:0", 0, 6},
        {"main:2,config:3", 2, 3},
        {",,main:2,,", 2, 6},
        {"main:7,mian:2, main:2,main", 6, 6},
        {"", 6, 6},
    };
    for (const auto& c : cases) {
        Logger::instance().setModulesLogLevel("all:6");
        EXPECT_TRUE(Logger::instance().setModulesLogLevel(c.setting));
        EXPECT_EQ(Logger::instance().getModuleLogLevel("main"), c.main) << c.setting;
        EXPECT_EQ(Logger::instance().getModuleLogLevel("config"), c.config) << c.setting;
    }
}

TEST_F(LoggerTest, AllReachesLoggersOfOtherNamesAndUnknownNamesGiveMinusOne)
{
    log4cplus::Logger::getInstance("hx_other_module");
    EXPECT_EQ(Logger::instance().getModuleLogLevel("hx_other_module"), 0);
    EXPECT_EQ(Logger::instance().getModuleLogLevel("no_such_logger"), -1);
    Logger::instance().setModulesLogLevel("all:2");
    EXPECT_EQ(Logger::instance().getModuleLogLevel("hx_other_module"), 2);
    EXPECT_EQ(levels().at("hx_other_module"), 2);
    EXPECT_EQ(Logger::instance().getModuleLogLevel("no_such_logger"), -1);
}

TEST(LoggerLevels, ConvertBothWays)
{
    struct Case {
        int simple;
        int standard;
    };
    const Case toStandard[] = {
        {0, 0}, {1, 10000}, {2, 20000}, {3, 30000}, {4, 40000}, {5, 50000}, {6, 60000},
        {7, 10000}, {-1, 10000}, {-6, 10000}, {60000, 10000},
    };
    for (const auto& c : toStandard)
        EXPECT_EQ(Logger::convertLogLevelToStandard(c.simple), c.standard) << c.simple;

    const Case toSimple[] = {
        {0, 0}, {1, 10000}, {2, 20000}, {3, 30000}, {4, 40000}, {5, 50000}, {6, 60000},
        {0, -1}, {0, 15000}, {0, 70000}, {0, -10000}, {0, 2},
    };
    for (const auto& c : toSimple)
        EXPECT_EQ(Logger::convertToSimpleLogLevel(c.standard), c.simple) << c.standard;
}

TEST(LoggerLevels, ValidateLevelText)
{
    for (const char* good : {"0", "3", "6", "06"})
        EXPECT_TRUE(Logger::validateLogLevel(good)) << good;
    for (const char* bad : {"", "7", "-1", "+1", " 1", "1 ", "x", "1.0", "99999999999999999999"})
        EXPECT_FALSE(Logger::validateLogLevel(bad)) << bad;
}

TEST_F(LoggerTest, FileLinesCarryTimeThreadLevelLoggerAndSource)
{
    Logger::instance().setModulesLogLevel("all:6,main:2");
    log4cplus::Logger main = log4cplus::Logger::getInstance("main");
    log4cplus::Logger config = log4cplus::Logger::getInstance("config");
    LOG4CPLUS_INFO(main, "first line");
    LOG4CPLUS_DEBUG(main, "hidden debug line");
    LOG4CPLUS_ERROR(config, "hidden config line");
    LOG4CPLUS_WARN(main, "second line");

    const std::string text = hx::test::readFile(_dir / "hx_service.log");
    // std::regex trips a false -Wmaybe-uninitialized of g++ 12 under the sanitizers.
    const Poco::RegularExpression line(
        R"(^\d\d/\d\d/\d\d \d\d:\d\d:\d\d:\d\d\d \(\S+\s*\) (INFO |WARN ) \[      main\] (first|second) line \(Logger_test\.cpp:\d+\)$)");
    std::istringstream in(text);
    std::string each;
    int count = 0;
    while (std::getline(in, each)) {
        EXPECT_TRUE(line.match(each)) << each;
        ++count;
    }
    EXPECT_EQ(count, 2) << text;
    EXPECT_EQ(text.find("hidden"), std::string::npos);
}

mode_t modeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(LoggerTest, EveryLogFileIsPrivateEvenAfterARollover)
{
    // A umask that would leave the files readable by everybody.
    const mode_t previous = ::umask(022);
    const std::string path = _dir / "private.log";
    hx::test::writeFile(path, "an older run\n", 0644);
    ASSERT_EQ(Logger::instance().initWithLogFile(path), 0);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(hx::test::readFile(path), "an older run\n");

    Logger::instance().setModulesLogLevel("main:0");
    log4cplus::Logger main = log4cplus::Logger::getInstance("main");
    const std::string chunk(64 * 1024, 'x');
    for (int i = 0; i < 10 * 16 + 2 && !hx::test::fileExists(path + ".1"); ++i)
        LOG4CPLUS_INFO(main, chunk);
    LOG4CPLUS_INFO(main, "after the rollover");
    ::umask(previous);

    ASSERT_TRUE(hx::test::fileExists(path + ".1"));
    EXPECT_NE(hx::test::readFile(path).find("after the rollover"), std::string::npos);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(path + ".1"), 0600u);
}

TEST_F(LoggerTest, ThresholdsFilterEachOutput)
{
    Logger::instance().setModulesLogLevel("main:0");
    log4cplus::Logger main = log4cplus::Logger::getInstance("main");

    ::testing::internal::CaptureStdout();
    LOG4CPLUS_INFO(main, "info to the file only");
    LOG4CPLUS_WARN(main, "warning everywhere");
    Logger::instance().setConsoleThreshold(log4cplus::DEBUG_LOG_LEVEL);
    Logger::instance().setFileThreshold(log4cplus::ERROR_LOG_LEVEL);
    LOG4CPLUS_TRACE(main, "trace nowhere");
    LOG4CPLUS_DEBUG(main, "debug to the console only");
    std::cout.flush();
    const std::string console = ::testing::internal::GetCapturedStdout();
    const std::string file = hx::test::readFile(_dir / "hx_service.log");

    EXPECT_EQ(console, "WARN  [      main] warning everywhere\nDEBUG [      main] debug to the console only\n");
    EXPECT_NE(file.find("info to the file only"), std::string::npos);
    EXPECT_NE(file.find("warning everywhere"), std::string::npos);
    EXPECT_EQ(file.find("trace nowhere"), std::string::npos);
    EXPECT_EQ(file.find("debug to the console only"), std::string::npos);
}

TEST_F(LoggerTest, DefaultLogFileLiesInTheDataFoldersLogFolder)
{
    const std::string dir = Logger::getLoggerDir();
    ASSERT_GE(dir.size(), 5u);
    EXPECT_EQ(dir.substr(dir.size() - 5), "/log/");
    EXPECT_EQ(dir.find("//"), std::string::npos);
}

} // namespace
