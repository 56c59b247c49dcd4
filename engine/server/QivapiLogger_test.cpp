/*
 * Checks the logger through its public functions: what reaches standard output or a log file in
 * each tested mode, how text is escaped and wrapped, and how the monotonic clock counts. Output is
 * caught by pointing descriptor 1 at a temporary file or by reading the log file back, then
 * compared exactly or by pattern. The tests set the modes they need but do not restore them, so
 * they count on starting with fresh logger state.
 */
#include "QivapiLogger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <regex.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each test runs in a process of its own (one ctest entry per test), so the
// process-wide logger state never leaks between them.

std::string tempPath(const char* name)
{
    // The process id in the name keeps tests that run at the same time from sharing a file.
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/" + name + "." + std::to_string(::getpid());
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs fn with stdout redirected into a file and gives what it wrote.
template <typename F>
std::string captureStdout(F fn)
{
    const std::string path = tempPath("logger-stdout");
    // Text already buffered must go to the real standard output, or it would land in the capture
    // file after the switch.
    std::fflush(stdout);
    const int saved = ::dup(1);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    ::close(fd);
    fn();
    // Flush while descriptor 1 still points at the file; after the restore, anything left in the
    // buffer would miss the capture.
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    const std::string out = slurp(path);
    ::unlink(path.c_str());
    return out;
}

// POSIX extended regular expression over the whole text (std::regex trips
// a false maybe-uninitialized warning of g++ 12 at -O2).
bool wholeMatch(const std::string& text, const std::string& pattern)
{
    regex_t re;
    // Without REG_NEWLINE a line break is an ordinary character, so the anchors hold only at the
    // ends of the whole text and a pattern can span several log lines.
    if (::regcomp(&re, ("^" + pattern + "$").c_str(), REG_EXTENDED) != 0)
        return false;
    const bool ok = ::regexec(&re, text.c_str(), 0, nullptr, 0) == 0;
    ::regfree(&re);
    return ok;
}

std::string clean(const char* text)
{
    char* out = nullptr;
    EXPECT_EQ(LOGGER_clean_output(text, &out), 0);
    std::string s = out ? out : "";
    std::free(out);
    return s;
}

TEST(DaemonLog, OffWritesNothing)
{
    LOGGER_set_output_mode(LOGGER_MODE_STDOUT);
    LOGGER_EnableLog(0);
    EXPECT_EQ(captureStdout([] { LOGGER_log("hidden %d", 1); }), "");
}

TEST(DaemonLog, StandardOutputLineFormat)
{
    LOGGER_EnableLog(1);
    LOGGER_set_output_mode(LOGGER_MODE_STDOUT);
    const std::string out = captureStdout([] {
        LOGGER_log("value %d", 42);
        // A message that is just a newline still gets its prefix, and no second newline is added.
        LOGGER_log("\n");
        LOGGER_log("ends in newline\n");
    });
    const std::string pid = std::to_string(::getpid());
    EXPECT_TRUE(wholeMatch(out, "\\[PID: " + pid + " TID: 0x[0-9a-f]+\\] value 42\n"
                                "\\[PID: " + pid + " TID: 0x[0-9a-f]+\\] \n"
                                "\\[PID: " + pid + " TID: 0x[0-9a-f]+\\] ends in newline\n"))
        << out;
}

TEST(DaemonLog, FileLineFormatAndPrivateMode)
{
    // A leftover file is removed first, because the 0600 given to open() applies only to a file it
    // creates.
    const std::string path = tempPath("logger-file");
    ::unlink(path.c_str());
    LOGGER_EnableLog(1);
    LOGGER_set_output_mode(LOGGER_MODE_FILE);
    ASSERT_EQ(LOGGER_set_logfile(path.c_str()), 0);
    LOGGER_log("qivapi-daemon: %s", "Finished OK");
    // printf formatting turns this into "100% done", then the cleaning step doubles the sign
    // again, so the file holds two.
    LOGGER_log("100%% done");
    LOGGER_close_logfile();
    const std::string out = slurp(path);
    EXPECT_TRUE(wholeMatch(out, "\\[[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{1,3} [0-9]+\\.[0-9]{9} PID: [0-9]+ "
                                "TID: 0x[0-9a-f]+\\] qivapi-daemon: Finished OK\n"
                                "\\[[^]]+\\] 100%% done\n"))
        << out;
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::unlink(path.c_str());
}

TEST(DaemonLog, FileModeWithoutFileWritesNothingAndDoesNotFail)
{
    LOGGER_EnableLog(1);
    LOGGER_set_output_mode(LOGGER_MODE_FILE);
    LOGGER_close_logfile();
    EXPECT_EQ(LOGGER_get_file(), nullptr);
    EXPECT_EQ(captureStdout([] { EXPECT_EQ(LOGGER_log("dropped"), 0); }), "");
}

TEST(DaemonLog, UnknownModeGoesToStandardOutput)
{
    LOGGER_EnableLog(1);
    LOGGER_set_output_mode(9);
    EXPECT_EQ(captureStdout([] { LOGGER_log("x"); }), "LOGGER-Default: x\n");
}

TEST(DaemonLog, LogfileThatCannotBeOpenedFails)
{
    // O_CREAT makes the file but not its parent folder, so the open fails and the stream stays
    // null.
    EXPECT_EQ(LOGGER_set_logfile("/nonexistent-folder/x.log"), -1);
    EXPECT_EQ(LOGGER_get_file(), nullptr);
}

TEST(DaemonLog, PercentIsDoubled)
{
    EXPECT_EQ(clean("50% of %d"), "50%% of %%d");
    EXPECT_EQ(clean(""), "");
}

TEST(DaemonLog, WrapSettingsQueryWithNegative)
{
    EXPECT_EQ(LOGGER_set_wrap(3), 3);
    EXPECT_EQ(LOGGER_set_wrap(-1), 3);
    EXPECT_EQ(LOGGER_set_wraplength(20), 20);
    EXPECT_EQ(LOGGER_set_wraplength(-5), 20);
}

TEST(DaemonLog, WrappingBreaksBeforeWordsThatWouldCrossTheLength)
{
    LOGGER_set_wrap(1);
    LOGGER_set_wraplength(10);
    EXPECT_EQ(clean("aaaa bbbb cccc"), "aaaa bbbb\n cccc");
    // A word with no blank is cut hard once the column reaches 10.
    EXPECT_EQ(clean("0123456789abcdefghij"), "0123456789\nabcdefghij");
    // The newline in the text resets the column, so the second "short" ends at 5; the blank and
    // "again" would reach 11, hence the break.
    EXPECT_EQ(clean("short\nshort again"), "short\nshort\n again");
    // The length is still 10 here; switching wrap off is enough to disable breaking.
    LOGGER_set_wrap(0);
    EXPECT_EQ(clean("aaaa bbbb cccc dddd eeee"), "aaaa bbbb cccc dddd eeee");
}

TEST(DaemonLog, MonotonicClockStartsAtZeroAndGrows)
{
    // The first call sets the origin itself, so whole seconds must be 0; the sleep below is then
    // measured from it.
    const timespec first = orwl_gettime();
    EXPECT_EQ(first.tv_sec, 0);
    ::usleep(20000);
    timespec later{};
    EXPECT_EQ(Myclock_gettime(&later), &later);
    const long long ns = later.tv_sec * 1000000000LL + later.tv_nsec;
    EXPECT_GE(ns, 20000000LL);
    EXPECT_LT(later.tv_nsec, 1000000000L);
}

} // namespace
