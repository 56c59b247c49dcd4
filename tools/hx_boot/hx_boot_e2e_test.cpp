// A real hx_boot in a test installation, each run inside private mount and network namespaces
// with a tmpfs on /run and recorders bound over nft and pkill, so that its clean-up reaches
// none of the machine's processes, pid files or tables. The stub service records what it was
// given and whether the engine's pid file was still there.
#include "Cleanup.h"
#include "CrashList.h"

#include <hx/test/TestSupport.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <cctype>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Blank lines in the middle are kept, but a final line feed adds no empty line, and empty text
// gives no lines at all. Entry counts below therefore equal the number of written lines.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        result.push_back(line);
    return result;
}

// Uses the crash list's own formatting, so prepared entries have the same form as those the
// launcher writes.
std::string stampAgo(long seconds)
{
    return Tivor::Boot::crashStamp(std::time(nullptr) - seconds);
}

// "dd/dd/dd dd:dd:dd", d a digit.
bool isStamp(const std::string& text)
{
    const std::string shape = "00/00/00 00:00:00";
    if (text.size() != shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        // A '0' in the shape accepts any digit and other characters must be equal, so this checks
        // the form and not the date: "99/99/99 99:99:99" passes. The cast is needed because
        // isdigit is undefined for negative char values.
        if (shape[i] == '0' ? std::isdigit(static_cast<unsigned char>(text[i])) == 0 : text[i] != shape[i])
            return false;
    }
    return true;
}

// Gives each test its own small installation with a stub in place of the service. start() runs the
// launcher in it, the recorder and the stub leave files in the temporary folder, and the tests
// read these after the child has ended. A file that is absent is evidence too: without "argv" the
// service was not started, and without "recorded" no clean-up command ran.
class HxBootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The namespaces and mounts need root. A skip in SetUp also keeps the test body from
        // running.
        if (::geteuid() != 0 || ::access("/usr/bin/unshare", X_OK) != 0)
            GTEST_SKIP() << "needs root and unshare";
        hx::test::makeFolders(dir / "app/bin");
        hx::test::makeFolders(dir / "data/log");
        hx::test::makeFolders(dir / "data/run");
        hx::test::makeFolders(dir / "data/xev");
        // Writes one line per call: the path it was called by, then each argument after a '|'.
        // Since it is mounted over both programs, "$0" tells them apart, and appending to one file
        // preserves the order of the calls.
        hx::test::writeFile(dir / "recorder",
                            "#!/bin/sh\n{ printf '%s' \"$0\"; for a in \"$@\"; do printf '|%s' \"$a\"; done; echo; } >> " +
                                dir / "recorded" + "\n",
                            0755);
        // The first line of "argv" is the stub's process id, followed by its path and arguments.
        // The environment is read from /proc, which holds it as passed at exec, before the shell
        // could add to it. The tools have full paths because one test leaves PATH empty.
        hx::test::writeFile(service(),
                            "#!/bin/sh\n{ echo \"$$\"; for a in \"$0\" \"$@\"; do echo \"$a\"; done; } > " + dir / "argv" +
                                "\n/usr/bin/tr '\\0' '\\n' < /proc/$$/environ > " + dir / "environ" +
                                "\nif [ -e " HX_QIVAPI_RUN_DIR "/.pid/.qivapi-daemon.pid ]; then echo present; else echo gone; fi > " +
                                dir / "enginepid" + "\n/usr/bin/readlink /proc/$$/fd/$HX_INSTANCE_LOCK_FD > " +
                                dir / "lockfd" + "\n",
                            0755);
    }

    std::string app() const { return dir / "app/"; }
    std::string data() const { return dir / "data/"; }
    std::string service() const { return dir / "app/bin/hx_service"; }
    std::string crashList() const { return dir / "data/log/crash_list"; }

    // hx_boot with these arguments, in its namespaces, started by a shell that becomes it.
    hx::test::ChildProcess start(const std::vector<std::string>& arguments = {},
                                 hx::test::ChildOptions options = {})
    {
        // The steps are joined with "&&", so the launcher does not start if a mount fails;
        // otherwise it could reach the machine's real pid files and processes. The engine's pid
        // file is created after the tmpfs is mounted and so exists inside the namespace alone. The
        // final exec keeps the process id.
        std::string command = "/usr/bin/mount -t tmpfs tmpfs /run"
                              " && /usr/bin/mount --bind " + dir / "recorder" + " /usr/sbin/nft"
                              " && /usr/bin/mount --bind " + dir / "recorder" + " /usr/bin/pkill"
                              " && /usr/bin/mkdir -p " HX_QIVAPI_RUN_DIR "/.pid"
                              " && echo 1 > " HX_QIVAPI_RUN_DIR "/.pid/.qivapi-daemon.pid"
                              " && exec \"$0\" \"$@\"";
        // After "-c" and the command, the shell takes the next argument as "$0", here the
        // launcher's path, and the rest as "$@".
        std::vector<std::string> argv = {"/usr/bin/unshare", "-m", "-n", "/bin/sh", "-c", command,
                                         hx::test::programPath("hx_boot")};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // Added to the caller's entries in every run, so a test passes just the variables it is
        // about.
        options.env.push_back({"APP_PATH", app()});
        options.env.push_back({"APP_DATAPATH", data()});
        return hx::test::ChildProcess(argv, options);
    }

    // The time limit leaves ample room for the ten seconds that a launcher which gives up takes.
    hx::test::ChildResult run(const std::vector<std::string>& arguments = {}, hx::test::ChildOptions options = {})
    {
        hx::test::ChildProcess child = start(arguments, std::move(options));
        return child.wait(60s);
    }

    std::vector<std::string> environment() const { return lines(hx::test::readFile(dir / "environ")); }
    // The entry that hands the folder lock on: the same descriptor number the service received.
    std::string lockEntry() const
    {
        for (const std::string& entry : environment()) {
            // The name with its '=' is 20 characters long. A longer entry has a value, and from
            // position 20 on it may hold digits only.
            if (entry.rfind("HX_INSTANCE_LOCK_FD=", 0) == 0 && entry.size() > 20 &&
                entry.find_first_not_of("0123456789", 20) == std::string::npos)
                return entry;
        }
        // Not an entry the service received, so the comparison fails and shows what was missing.
        return "HX_INSTANCE_LOCK_FD=<missing>";
    }

    hx::test::TempDir dir;
};

TEST_F(HxBootTest, ExtensionSwitchesEndWithZeroAndOtherArgumentsWith255AndNothingIsTouched)
{
    // A witness: the clean-up removes this file, so finding it afterwards shows that no clean-up
    // ran.
    hx::test::writeFile(dir / "data/xev/xevengine-daemon.pid", "1\n");
    const std::pair<const char*, int> rows[] = {{"--loadSext", 0}, {"--unloadSext", 0}, {"--help", 255}};
    // All three runs share one folder, so the checks after the loop cover each of them.
    for (const auto& [argument, status] : rows) {
        const hx::test::ChildResult result = run({argument});
        EXPECT_TRUE(result.exited) << argument;
        EXPECT_EQ(result.exitCode, status) << argument << result.err;
        EXPECT_EQ(result.out + result.err, "") << argument;
    }
    EXPECT_FALSE(hx::test::fileExists(dir / "recorded"));
    EXPECT_FALSE(hx::test::fileExists(crashList()));
    EXPECT_FALSE(hx::test::fileExists(dir / "argv"));
    EXPECT_TRUE(hx::test::fileExists(dir / "data/xev/xevengine-daemon.pid"));
}

TEST_F(HxBootTest, TheServiceReplacesTheLauncherWithFourEnvironmentEntriesAndTheFolderLock)
{
    hx::test::ChildOptions options;
    // LANG, TZ and HOME are set so that their absence from the service's environment shows that
    // they are dropped, while PATH is handed on.
    options.env = {{"PATH", "/usr/bin:/bin"}, {"LANG", "de_DE.UTF-8"}, {"TZ", "UTC"}, {"HOME", "/root"}};
    hx::test::ChildProcess child = start({}, options);
    const hx::test::ChildResult result = child.wait(60s);
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out + result.err, "");

    // Equal process ids show that the launcher became the service instead of starting a child:
    // unshare, the shell and the launcher each replace themselves by exec.
    EXPECT_EQ(lines(hx::test::readFile(dir / "argv")), (std::vector<std::string>{std::to_string(child.pid()), service()}));
    // Compares the complete list in order, so an additional entry fails the test as much as a
    // missing one.
    EXPECT_EQ(environment(), (std::vector<std::string>{
                                 "PATH=/usr/bin:/bin",
                                 "APP_DATAPATH=" + data(),
                                 "APP_PATH=" + app(),
                                 "DYLD_LIBRARY_PATH=" + app() + "lib/:" + app() + "qivapi/daemon:" + data() + "qivapi/:" +
                                     app() + "qivapi/qivapi:" + app() + "xev",
                                 lockEntry(),
                             }));
    // The descriptor named there is the data folder's lock, open in the service.
    EXPECT_EQ(hx::test::readFile(dir / "lockfd"), data() + "run/hx_service.lock\n");
}

TEST_F(HxBootTest, WhileAnotherServiceHoldsTheDataFolderItExitsWith75AndTouchesNothing)
{
    hx::test::writeFile(dir / "data/xev/xevengine-daemon.pid", "1\n");
    // With --no-fork, flock becomes the shell, which becomes sleep, so a single process holds the
    // lock and killing it frees the lock. With a fork, the child would survive the kill and keep
    // the folder locked.
    hx::test::ChildProcess holder({"/usr/bin/flock", "--exclusive", "--no-fork", dir / "data/run/hx_service.lock", "/bin/sh", "-c",
                                   "echo held; exec sleep 60"});
    // "held" is printed once the lock is taken. Starting the launcher earlier could let it win the
    // lock.
    ASSERT_TRUE(hx::test::eventually([&] { return holder.out() == "held\n"; }, 10s)) << holder.err();
    const hx::test::ChildResult result = run();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 75);
    // The message names the folder without the trailing slash that APP_DATAPATH carries.
    EXPECT_EQ(result.err, "Another hx_service is running on " + dir / "data" + "\n");
    EXPECT_FALSE(hx::test::fileExists(dir / "recorded")) << "the clean-up ran";
    EXPECT_FALSE(hx::test::fileExists(crashList()));
    EXPECT_FALSE(hx::test::fileExists(dir / "argv"));
    EXPECT_TRUE(hx::test::fileExists(dir / "data/xev/xevengine-daemon.pid"));
    holder.sendSignal(SIGKILL);
    // The lock is released when its holder has ended, so the next run has to wait for that. The
    // lock file itself stays and does not block.
    holder.wait();
    EXPECT_EQ(run().exitCode, 0);
    EXPECT_TRUE(hx::test::fileExists(dir / "argv"));
}

TEST_F(HxBootTest, WithThe64BitEngineTheServiceRunsItsEngineInProcess)
{
    // The folder's presence is enough to choose the 64-bit engine; it stays empty here.
    hx::test::makeFolders(dir / "app/qivapi/qivapi64");
    hx::test::ChildOptions options;
    options.emptyEnv = true; // and so no PATH
    const hx::test::ChildResult result = run({}, options);
    ASSERT_EQ(result.exitCode, 0) << result.err;

    const std::vector<std::string> argv = lines(hx::test::readFile(dir / "argv"));
    // The first line is skipped because it is the process id, which differs from run to run.
    EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.end()), (std::vector<std::string>{service(), "-pd"}));
    // PATH is passed on as an empty entry instead of being left out. The library path names the
    // 64-bit folder and lacks the daemon folder and the data folder's engine path.
    EXPECT_EQ(environment(), (std::vector<std::string>{
                                 "PATH=",
                                 "APP_DATAPATH=" + data(),
                                 "APP_PATH=" + app(),
                                 "DYLD_LIBRARY_PATH=" + app() + "lib/:" + app() + "qivapi/qivapi64:" + app() + "xev",
                                 lockEntry(),
                             }));
}

TEST_F(HxBootTest, AFirstStartWritesOnePrivateStampAndStartsTheService)
{
    hx::test::ChildOptions options;
    options.env = {{"TZ", "UTC"}};
    ASSERT_EQ(run({}, options).exitCode, 0);

    const std::string list = hx::test::readFile(crashList());
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.back(), '\n');
    // The stamp has a fixed length, so this also proves that the file holds a single line.
    EXPECT_TRUE(isStamp(list.substr(0, list.size() - 1))) << list;
    struct stat status {};
    ASSERT_EQ(::stat(crashList().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_TRUE(hx::test::fileExists(dir / "argv"));
}

TEST_F(HxBootTest, OldStartsDropOutOfTheList)
{
    hx::test::ChildOptions options;
    options.env = {{"TZ", "UTC"}};
    // 290 and 310 lie ten seconds either side of the 300-second window, so a start that takes a
    // few seconds does not change the outcome.
    const std::string kept = stampAgo(290);
    hx::test::writeFile(crashList(), stampAgo(310) + "\n\n" + kept + "\n");
    ASSERT_EQ(run({}, options).exitCode, 0);
    const std::vector<std::string> entries = lines(hx::test::readFile(crashList()));
    // The kept entry and the stamp of this start; the old entry and the blank line are gone.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], kept);
}

TEST_F(HxBootTest, AfterFiveRecentStartsItGivesUpForTenSecondsThenStartsAfresh)
{
    hx::test::ChildOptions options;
    options.env = {{"TZ", "UTC"}};
    std::string list;
    // Five is StartLimit, and at ten seconds old all of them count.
    for (int i = 0; i < 5; ++i)
        list += stampAgo(10) + "\n";
    hx::test::writeFile(crashList(), list);

    // The steady clock is not moved by changes of the system time, so the measured pause is real.
    const auto began = std::chrono::steady_clock::now();
    const hx::test::ChildResult gaveUp = run({}, options);
    EXPECT_GE(std::chrono::steady_clock::now() - began, 10s);
    ASSERT_TRUE(gaveUp.exited);
    EXPECT_EQ(gaveUp.exitCode, 0);
    EXPECT_EQ(gaveUp.out + gaveUp.err, "");
    EXPECT_FALSE(hx::test::fileExists(dir / "argv"));
    const std::vector<std::string> entries = lines(hx::test::readFile(crashList()));
    // The five starts stay in the file and the give-up line follows them. No stamp is added for a
    // start that did not take place.
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[5].rfind("Gave up at ", 0), 0u) << entries[5];
    EXPECT_EQ(hx::test::readFile(dir / "recorded").empty(), false) << "a run that gives up still clears up";

    // The give-up line makes pruning empty the list, so the next run counts from zero and leaves
    // its own stamp alone.
    ASSERT_EQ(run({}, options).exitCode, 0);
    EXPECT_EQ(lines(hx::test::readFile(crashList())).size(), 1u);
    EXPECT_TRUE(hx::test::fileExists(dir / "argv"));
}

TEST_F(HxBootTest, CleanUpRunsTheAnchoredCommandsAndRemovesPidFilesButNoLinkTarget)
{
    hx::test::writeFile(dir / "data/xev/xevengine-daemon.pid", "1\n");
    hx::test::writeFile(dir / "precious", "keep");
    // The pid file is a link to a file that must survive: removing it has to unlink the link and
    // not follow it.
    ASSERT_EQ(::symlink((dir / "precious").c_str(), (dir / "data/run/squid.pid").c_str()), 0);
    ASSERT_EQ(run().exitCode, 0);

    using Tivor::Boot::regexEscaped;
    // The order matters as well: the firewall table first, then the daemons, and squid last.
    EXPECT_EQ(lines(hx::test::readFile(dir / "recorded")),
              (std::vector<std::string>{
                  "/usr/sbin/nft|delete|table|inet|hx_firewall",
                  "/usr/bin/pkill|-f|^" + regexEscaped(app() + "qivapi/daemon/QivapiDaemon") + "( |$)",
                  "/usr/bin/pkill|-f|^" + regexEscaped(app() + "xev/EngineXEVDaemon") + "( |$)",
                  "/usr/bin/pkill|-f|^" + regexEscaped(app() + "bin/Tunneld") + "( |$)",
                  "/usr/bin/pkill|-f| -f " + regexEscaped(data() + "etc/squid.conf") + "( |$)",
              }));
    // The stub looked for the engine's pid file when it started, so "gone" shows that the clean-up
    // was finished before the service ran.
    EXPECT_EQ(hx::test::readFile(dir / "enginepid"), "gone\n");
    EXPECT_FALSE(hx::test::fileExists(dir / "data/xev/xevengine-daemon.pid"));
    struct stat status {};
    EXPECT_NE(::lstat((dir / "data/run/squid.pid").c_str(), &status), 0);
    EXPECT_EQ(hx::test::readFile(dir / "precious"), "keep");
}

TEST_F(HxBootTest, WithoutAServiceProgramItExitsWithTwoSilentlyAndKeepsTheStamp)
{
    std::filesystem::remove(service());
    const hx::test::ChildResult result = run();
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out + result.err, "");
    // The stamp is written before the service is started, so a start that fails counts towards the
    // limit as well.
    EXPECT_EQ(lines(hx::test::readFile(crashList())).size(), 1u);
}

TEST(HalvexUnits, TheInstallStepRendersUnitsThatVerifyWithoutAMessage)
{
    if (::access("/usr/bin/systemd-analyze", X_OK) != 0)
        GTEST_SKIP() << "needs systemd-analyze";
    hx::test::TempDir dir;
    hx::test::makeFolders(dir / "app/bin");
    hx::test::makeFolders(dir / "units");
    // verify checks that each ExecStart names an executable.
    for (const char* program : {"hx_boot", "halvex"})
        hx::test::writeFile(dir / "app/bin" + "/" + program, "#!/bin/sh\n", 0755);

    // The arguments are the application, data and output folders, so the units are rendered into
    // the test's own folder.
    const hx::test::ChildResult result = hx::test::runChild(
        {"/bin/bash", hx::test::sourceDir() + "/install/install-units.sh", dir / "app", dir / "data", dir / "units"}, {},
        60s);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out + result.err, "");

    const std::string unit = hx::test::readFile(dir / "units/halvex.service");
    // The line feeds on both sides make this match a complete line and not a part of a longer
    // path.
    EXPECT_NE(unit.find("\nExecStart=" + dir / "app/bin/hx_boot\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("\nEnvironment=APP_PATH=" + dir / "app/ APP_DATAPATH=" + dir / "data/\n"), std::string::npos);
    EXPECT_EQ(unit.find('@'), std::string::npos) << "a placeholder left: " << unit;
    const std::string kernel = hx::test::readFile(dir / "units/halvex-kernel.service");
    EXPECT_EQ(kernel.find('@'), std::string::npos);
    // A dead kernel daemon holds no open: systemd brings it back within seconds, every time.
    EXPECT_NE(kernel.find("\nRestart=always\n"), std::string::npos) << kernel;
    EXPECT_NE(kernel.find("\nRestartSec=1\n"), std::string::npos) << kernel;
    // Zero switches off systemd's limit on starts. With the limit on, several quick failures in a
    // row would make it stop restarting the unit despite Restart=always.
    EXPECT_NE(kernel.find("\nStartLimitIntervalSec=0\n"), std::string::npos) << kernel;
    struct stat status {};
    ASSERT_EQ(::stat((dir / "units/halvex.service").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
}

TEST(HalvexUnits, AUnitThatFailsToVerifyFailsTheInstallStep)
{
    if (::access("/usr/bin/systemd-analyze", X_OK) != 0)
        GTEST_SKIP() << "needs systemd-analyze";
    hx::test::TempDir dir;
    // The output folder exists, so a missing place to write to cannot be what makes the step fail.
    hx::test::makeFolders(dir / "units");
    // No installed programs: ExecStart names nothing.
    const hx::test::ChildResult result = hx::test::runChild(
        {"/bin/bash", hx::test::sourceDir() + "/install/install-units.sh", dir / "app", dir / "data", dir / "units"}, {},
        60s);
    EXPECT_NE(result.exitCode, 0);
    // The text ties the failure to the verification; a non-zero status alone could have another
    // cause.
    EXPECT_NE(result.err.find("does not verify"), std::string::npos) << result.err;
}

} // namespace
