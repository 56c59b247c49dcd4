// hx_sysguard_check as a child: os-release fixtures through the real getOSInfo, and the answers
// kept in tests/expected beside them (each line "1 <path>" or "0 <path>" is both the question
// and the expected output).
#include "Tivor/Util/SystemInfo.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

namespace {

using namespace hx::test;
using namespace std::chrono_literals;

// Both folder names end in "/", so a file name can be appended directly.
const std::string Fixtures = sourceDir() + "/service/sysguard/tests/fixtures/";
const std::string Expected = sourceDir() + "/service/sysguard/tests/expected/";

// Runs the tool with the given arguments and returns its exit state and output. The vector is
// taken by value because the program's path is put in front of it.
ChildResult check(std::vector<std::string> args)
{
    args.insert(args.begin(), programPath("hx_sysguard_check"));
    return runChild(args, {}, 60s);
}

// Splits text at line breaks. A final line break adds no empty line and empty text gives an empty
// vector, so the size is the number of lines printed.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// Arguments that describe a Linux machine by an os-release fixture and a kernel release. The
// release matters because it becomes part of the expected kernel module path, so a Fedora caller
// passes its own.
std::vector<std::string> linuxSystem(const std::string& fixture, const std::string& release = "5.4.0-42-generic")
{
    return {"--sysname", "Linux", "--release", release, "--os-release", Fixtures + fixture};
}

// The dump must have the same totals as the guard's own list: 1200, 1535 and 1283 lines. An
// os-release file that does not exist is no error: the exit code stays 0 and nothing is printed.
TEST(SysguardCheck, DumpsPerSystem)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        size_t lines;
        std::string last;
    };
    const Case cases[] = {
        {"ubuntu-20.04", linuxSystem("os-release.ubuntu-20.04"), 1200, "/lib/modules/5.4.0-42-generic/updates/dkms/halvex.ko"},
        {"ubuntu-22.04", linuxSystem("os-release.ubuntu-22.04"), 1200, "/lib/modules/5.4.0-42-generic/updates/dkms/halvex.ko"},
        {"fedora-33", linuxSystem("os-release.fedora-33", "5.8.15-301.fc33.x86_64"), 1535,
         "/lib/modules/5.8.15-301.fc33.x86_64/extra/halvex.ko"},
        {"darwin", {"--sysname", "Darwin"}, 1283, "/Applications/Halvex.app/Contents/xev/lock_file"},
        // The fixture's file says Ubuntu; a kernel that does not call itself Linux is macOS.
        {"darwin-over-ubuntu", {"--os-release", Fixtures + "os-release.ubuntu-20.04", "--sysname", "Darwin"}, 1283,
         "/Applications/Halvex.app/Contents/xev/lock_file"},
        // Debian is of the Ubuntu family; a quoted value is read without its quotes.
        {"debian-12", linuxSystem("os-release.debian-12"), 1200, "/lib/modules/5.4.0-42-generic/updates/dkms/halvex.ko"},
        {"quoted-id", linuxSystem("os-release.quoted-ubuntu"), 1200,
         "/lib/modules/5.4.0-42-generic/updates/dkms/halvex.ko"},
        {"missing", linuxSystem("os-release.missing"), 0, ""},
    };
    for (const Case& c : cases) {
        auto args = c.args;
        args.push_back("--dump");
        const ChildResult got = check(args);
        ASSERT_TRUE(got.exited) << c.name;
        EXPECT_EQ(got.exitCode, 0) << c.name << ": " << got.err;
        EXPECT_EQ(got.err, "") << c.name;
        const auto dumped = lines(got.out);
        EXPECT_EQ(dumped.size(), c.lines) << c.name;
        // The missing case prints no lines, and back() may not be called on an empty vector.
        if (!dumped.empty()) {
            EXPECT_EQ(dumped.back(), c.last) << c.name;
        }
        // One dump holds system files, product block and kernel module path together, so this also
        // finds a path repeated across them.
        EXPECT_EQ(std::set<std::string>(dumped.begin(), dumped.end()).size(), dumped.size()) << c.name;
    }
}

// The paths of an answers file, asked on the described system.
void expectAnswers(const std::vector<std::string>& described, const std::string& answersFile, bool allNo = false)
{
    const std::string expected = readFile(Expected + answersFile);
    std::vector<std::string> args = described;
    // Ends the options, so that what follows is taken as paths to ask.
    args.push_back("--");
    std::string wanted;
    for (const std::string& line : lines(expected)) {
        // Every line needs its digit and space before substr(2) cuts them off: "1 /bin/bash"
        // becomes the question "/bin/bash". A failed assertion leaves only this helper, and the
        // calling test goes on.
        ASSERT_GE(line.size(), 2u) << answersFile;
        args.push_back(line.substr(2));
        wanted += (allNo ? "0" + line.substr(1) : line) + "\n";
    }
    const ChildResult got = check(args);
    ASSERT_TRUE(got.exited) << answersFile;
    EXPECT_EQ(got.exitCode, 0) << got.err;
    // The whole output is compared, so the answers must also come in the order of the questions.
    EXPECT_EQ(got.out, wanted) << answersFile;
}

// Three descriptions of the Ubuntu family share one answers file, since the family selects the
// table and not the distribution or its version.
TEST(SysguardCheck, Answers)
{
    expectAnswers(linuxSystem("os-release.ubuntu-20.04"), "ubuntu.answers");
    expectAnswers(linuxSystem("os-release.ubuntu-22.04"), "ubuntu.answers");
    expectAnswers(linuxSystem("os-release.debian-12"), "ubuntu.answers");
    expectAnswers(linuxSystem("os-release.fedora-33", "5.8.15-301.fc33.x86_64"), "fedora.answers");
    expectAnswers({"--sysname", "Darwin"}, "macos.answers");
}

// This machine runs Debian, of the Ubuntu family: the guard holds that family's table here.
TEST(SysguardCheck, TheUbuntuFamilyTableHoldsOnThisMachine)
{
    // The added line break lets an ID on the first line match as well. Searching with a break on
    // both sides keeps "VERSION_ID=" and longer values from matching.
    const std::string release = "\n" + readFile("/etc/os-release");
    if (release.find("\nID=debian\n") == std::string::npos && release.find("\nID=ubuntu\n") == std::string::npos)
        GTEST_SKIP() << "this machine runs neither Debian nor Ubuntu";
    // No os-release file is named, so the tool describes this machine. The kernel release is still
    // given, because the running one would change the last path and the two dumps would differ.
    const ChildResult dumped = check({"--release", "5.4.0-42-generic", "--dump"});
    EXPECT_EQ(dumped.exitCode, 0) << dumped.err;
    EXPECT_EQ(dumped.out, check({"--os-release", Fixtures + "os-release.ubuntu-20.04", "--release",
                                 "5.4.0-42-generic", "--dump"})
                              .out);
    expectAnswers({"--release", "5.4.0-42-generic"}, "ubuntu.answers");
}

// On a merged-/usr machine the canonical paths the on-access road reports are protected like
// the table's own; elsewhere they are not, since nothing links them.
TEST(SysguardCheck, ThisMachinesCanonicalPathsAreProtected)
{
    std::error_code error;
    // With an error code these calls do not throw. A folder that cannot be resolved gives an empty
    // path, which equals neither target, so the machine counts as not merged.
    const bool merged = std::filesystem::is_symlink("/bin", error) &&
                        std::filesystem::canonical("/bin", error) == "/usr/bin" &&
                        std::filesystem::canonical("/lib/x86_64-linux-gnu", error) == "/usr/lib/x86_64-linux-gnu";
    const std::string flag = merged ? "1 " : "0 ";
    // The fixture fixes the table to the Ubuntu family on any machine, while the links are this
    // machine's own. Only the first two answers depend on them: "/bin/bash" is written in the
    // table, and "/usr/bin/" is shorter than any entry below it.
    const ChildResult got = check({"--os-release", Fixtures + "os-release.debian-12", "--", "/usr/bin/bash",
                                   "/usr/lib/x86_64-linux-gnu/libc.so.6", "/bin/bash", "/usr/bin/"});
    ASSERT_TRUE(got.exited);
    EXPECT_EQ(got.exitCode, 0) << got.err;
    EXPECT_EQ(got.out, flag + "/usr/bin/bash\n" + flag + "/usr/lib/x86_64-linux-gnu/libc.so.6\n1 /bin/bash\n0 /usr/bin/\n");
}

// Bad arguments give exit code 2, the usage on the error stream and an empty standard output, so a
// caller cannot take part of an answer for a result. The 100-character values are longer than a
// Linux utsname field, which has 65 bytes with its terminator.
TEST(SysguardCheck, BadArgumentsShowTheUsage)
{
    const std::vector<std::string> cases[] = {
        {},
        {"--dump", "/bin/bash"},
        {"--frobnicate", "/bin/bash"},
        {"/bin/bash", "--os-release"},
        {"--sysname", std::string(100, 'L'), "--dump"},
        {"--release", std::string(100, '5'), "--dump"},
    };
    for (const auto& args : cases) {
        const ChildResult got = check(args);
        ASSERT_TRUE(got.exited);
        EXPECT_EQ(got.exitCode, 2) << (args.empty() ? "(none)" : args.front());
        EXPECT_EQ(got.out, "");
        EXPECT_NE(got.err.find("usage: hx_sysguard_check"), std::string::npos) << got.err;
    }
}

} // namespace
