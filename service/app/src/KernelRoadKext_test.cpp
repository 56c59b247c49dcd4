// The whole road on the real kernel: the halvex daemon marks a tmpfs of this test's own, the
// service (with its engine supervisor and the stand-in engine, or the installed engine with the
// kit) answers its requests, and a process of another user opens files there. Runs under
// hx_private_run: a private mount namespace with a tmpfs over the engine run folder, so nothing
// reaches the host.

#include "hx/test/Installation.h"
#include "hx/test/TestSupport.h"
#include "service_api/service_api.pb.h"

#include <Poco/Checksum.h>
#include <Poco/DigestEngine.h>
#include <Poco/JSON/Object.h>
#include <Poco/MD5Engine.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <new>
#include <sstream>
#include <thread>
#include <poll.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace hx::test;
using namespace std::chrono_literals;

namespace {

// The service with its engine supervisor: everything else stays quiet.
const std::vector<std::string> WithDaemon = {"-n", "-s", "-f", "-cm", "-e"};

std::size_t occurrences(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

class KernelRoadOnTheKernel : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root";
        ::chmod(_dir.path().c_str(), 0755);
        makeFolders(marked);
        ASSERT_EQ(::mount("hxroad", marked.c_str(), "tmpfs", 0, "size=8m,mode=0755"), 0);
        mounted = true;
        writeFile(marked + "/clean.txt", "clean\n", 0644);
        installation.configure("all:1", R"("protection": {"av": {"enable": {"user_value": true}}})");
    }
    void TearDown() override
    {
        if (kernel) {
            kernel->sendSignal(SIGTERM);
            kernel->wait(10s);
        }
        if (mounted)
            ::umount2(marked.c_str(), MNT_DETACH);
    }
    ChildResult catAsNobody(const std::string& path)
    {
        return runChild({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/cat", path},
                        {}, 30s);
    }

    TempDir _dir;
    const std::string marked = _dir / "m";
    bool mounted = false;
    Installation installation;
    std::unique_ptr<ChildProcess> kernel;
    std::unique_ptr<ChildProcess> service;

    void launchKernel();
    // The kernel daemon, until it holds the marked folder.
    void startKernel();
    // The kernel daemon, then the service with its engine, until interception is on.
    void startRoad();
    void expectInfectedRefusedAndCleanRead(const std::vector<std::string>& infectedNames = {"infected.txt"});
    // A statistics counter of the kernel daemon; -1 when it cannot be read.
    long kernelCounter(const std::string& name);
    // Opens the kernel side let through on its time limit so far.
    long openTimeouts();
    // Whether the kernel daemon holds an ignore mark with events in it for the inode: the
    // kernel itself shows its marks in the group descriptor's fdinfo.
    bool keptOutByTheKernel(ino_t inode);
    // The road on the stand-in engine, and the engine daemon the service started for it.
    void startRoadAndFindTheEngine(pid_t& engine);
    // The road on the stand-in engine; then another user reads clean.txt, not kept out before.
    void startRoadAndReadTheCleanFile(struct stat& st);
    // Kills the engine daemon with -9, then has another user open fresh infected files, one
    // each, for the given time and then until one is refused: the names that were read, how
    // many opens were refused meanwhile, and the time from the kill to the last open read.
    std::vector<std::string> killTheEngineAndOpenDuring(pid_t engine, const std::string& prefix,
                                                        std::chrono::milliseconds during, int& refused,
                                                        std::chrono::milliseconds& window);
    const std::string engineStarted = "QivapiDaemon started with PID ";
    // Fresh files per round of anotherUserUnderAttack.
    static constexpr int Fresh = 100;
    void writeFreshFiles(const std::string& test);
    // Another user opens Fresh fresh clean files and Fresh fresh test files, first alone (the
    // reference of the same run) and then while uid 65534 opens each of the attack files again
    // and again from a process of its own: every test file is refused within 1 s and never
    // read, and the clean opens' p99 stays within 50 ms or twice the reference.
    void anotherUserUnderAttack(const std::vector<std::string>& attackFiles, const std::string& test,
                                const char* attack);
};

void KernelRoadOnTheKernel::startRoadAndFindTheEngine(pid_t& engine)
{
    installation.useStandInEngine();
    startRoad();
    if (HasFatalFailure())
        return;
    const std::string log = installation.log();
    const std::size_t at = log.rfind(engineStarted);
    ASSERT_NE(at, std::string::npos) << log;
    engine = std::stoi(log.substr(at + engineStarted.size()));
}

void KernelRoadOnTheKernel::startRoadAndReadTheCleanFile(struct stat& st)
{
    installation.useStandInEngine();
    startRoad();
    if (HasFatalFailure())
        return;
    const std::string clean = marked + "/clean.txt";
    ASSERT_EQ(::stat(clean.c_str(), &st), 0);
    EXPECT_FALSE(keptOutByTheKernel(st.st_ino));
    EXPECT_EQ(catAsNobody(clean).out, "clean\n");
}

std::vector<std::string> KernelRoadOnTheKernel::killTheEngineAndOpenDuring(pid_t engine, const std::string& prefix,
                                                                           std::chrono::milliseconds during,
                                                                           int& refused,
                                                                           std::chrono::milliseconds& window)
{
    std::vector<std::string> passed;
    refused = 0;
    window = 0ms;
    EXPECT_EQ(::kill(engine, SIGKILL), 0);
    const auto killed = std::chrono::steady_clock::now();
    for (int attempt = 0;; ++attempt) {
        const std::string name = marked + "/" + prefix + std::to_string(attempt) + ".txt";
        writeFile(name, "HX-TEST-MALWARE\n", 0644);
        const ChildResult read = catAsNobody(name);
        const bool refusal = read.out.empty() && read.err.find("Operation not permitted") != std::string::npos;
        if (refusal)
            ++refused;
        else {
            passed.push_back(name);
            window = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - killed);
        }
        if (refusal && std::chrono::steady_clock::now() - killed > during)
            break;
        if (std::chrono::steady_clock::now() - killed > 30s) {
            ADD_FAILURE() << "the engine did not come back" << installation.log();
            break;
        }
    }
    return passed;
}

bool KernelRoadOnTheKernel::keptOutByTheKernel(ino_t inode)
{
    std::ostringstream head;
    head << "fanotify ino:" << std::hex << inode << ' ';
    const std::string folder = "/proc/" + std::to_string(kernel->pid()) + "/fdinfo";
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr)
        return false;
    bool kept = false;
    while (const dirent* entry = ::readdir(listing)) {
        // A descriptor may close between the listing and the read: it then reads as empty.
        std::ifstream lines(folder + "/" + entry->d_name);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t mask = line.find("ignored_mask:");
            if (line.rfind(head.str(), 0) == 0 && mask != std::string::npos)
                kept = kept || std::stoul(line.substr(mask + 13), nullptr, 16) != 0;
        }
    }
    ::closedir(listing);
    return kept;
}

long KernelRoadOnTheKernel::kernelCounter(const std::string& name)
{
    const ChildResult stats = runChild({programPath("halvex"), "sysctl", "debug." + name},
                                       ChildOptions{{{"APP_DATAPATH", installation.data() + "/"}}, {}}, 10s);
    const std::size_t colon = stats.out.find(':');
    return colon == std::string::npos ? -1 : std::stol(stats.out.substr(colon + 1));
}

long KernelRoadOnTheKernel::openTimeouts()
{
    return kernelCounter("halvex_statistics_timeout_open");
}

void KernelRoadOnTheKernel::launchKernel()
{
    kernel = std::make_unique<ChildProcess>(
        std::vector<std::string>{programPath("halvex"), "--mark", marked, "--log-level", "12"},
        ChildOptions{{{"APP_DATAPATH", installation.data() + "/"}}, {}});
}

void KernelRoadOnTheKernel::startKernel()
{
    launchKernel();
    ASSERT_TRUE(eventually([&] { return kernel->err().find("kernel extension is initialized successfully") != std::string::npos; }))
        << kernel->err();
}

void KernelRoadOnTheKernel::startRoad()
{
    startKernel();
    if (HasFatalFailure())
        return;

    service = installation.startWithApi({}, WithDaemon);
    ASSERT_NE(service, nullptr);
    // Interception is on once the supervisor has the engine running and lets the input go.
    ASSERT_TRUE(eventually([&] { return kernel->err().find("profile(1) option(1) value(1)") != std::string::npos; },
                           60s))
        << kernel->err() << installation.log();
}

void KernelRoadOnTheKernel::expectInfectedRefusedAndCleanRead(const std::vector<std::string>& infectedNames)
{
    for (const std::string& name : infectedNames) {
        SCOPED_TRACE(name);
        const ChildResult infected = catAsNobody(marked + "/" + name);
        EXPECT_TRUE(infected.exited);
        EXPECT_NE(infected.exitCode, 0);
        EXPECT_NE(infected.err.find("Operation not permitted"), std::string::npos) << infected.out << infected.err;
        EXPECT_EQ(infected.out, "");
    }

    const ChildResult clean = catAsNobody(marked + "/clean.txt");
    EXPECT_TRUE(clean.exited && clean.exitCode == 0) << clean.err;
    EXPECT_EQ(clean.out, "clean\n");
    stopService(service);
}

TEST_F(KernelRoadOnTheKernel, AnInfectedFileIsRefusedOnOpenAndACleanOneReads)
{
    // The engine's stand-in finds this marker.
    writeFile(marked + "/infected.txt", "HX-TEST-MALWARE\n", 0644);
    installation.useStandInEngine();
    startRoad();
    if (HasFatalFailure())
        return;
    expectInfectedRefusedAndCleanRead();
}

TEST_F(KernelRoadOnTheKernel, TheTestVirusFileIsRefusedOnOpenThroughTheInstalledEngine)
{
    // The installed engine with the kit's default signature set, as provisioning laid it out.
    writeFile(marked + "/infected.txt", kitTestString(), 0644);
    startRoad();
    if (HasFatalFailure())
        return;
    expectInfectedRefusedAndCleanRead();
}

// With the on-access profile's archive key on, opening any container that holds the test file is
// refused, as the plain file is; the corpus is written at run time by container_corpus.py.
TEST_F(KernelRoadOnTheKernel, EveryContainerHoldingTheTestFileIsRefusedWithArchivesOnAccess)
{
    auto json = installation.configuration();
    Poco::JSON::Object::Ptr node = json;
    for (const char* name : {"on_access", "engine", "fs", "analyze", "archive", "content", "enable"}) {
        if (node->getObject(name).isNull())
            node->set(name, Poco::JSON::Object::Ptr(new Poco::JSON::Object));
        node = node->getObject(name);
    }
    node->set("user_value", true);
    installation.storeConfiguration(json);
    writeFile(_dir / "test.com", kitTestString(), 0644);
    const ChildResult written =
        runChild({"/usr/bin/python3", sourceDir() + "/tests/tools/corpus/container_corpus.py", marked, _dir / "test.com"},
                 {}, 60s);
    ASSERT_EQ(written.exitCode, 0) << written.err;
    startRoad();
    if (HasFatalFailure())
        return;
    expectInfectedRefusedAndCleanRead({"eicar.com", "stored.zip", "deflated.zip", "deflate64.zip", "nested.zip",
                                       "eicar.com.gz", "descriptor.zip", "zip64.zip", "prefixed.zip", "commented.zip",
                                       "base64.eml", "quoted.eml", "uuencoded.eml", "binhex.eml", "rfc822.eml",
                                       "mailbox.mbox", "compound.doc", "stub16.zip", "stub-program.zip",
                                       "stub-program-adjusted.zip", "stub-text.zip", "false-end.zip", "extra.gz",
                                       "named-commented.gz", "header-crc.gz", "members.gz", "zero-padded.gz",
                                       "nest17.zip"});
}

// Runs body in a child as uid and gid 65534 and gives its exit status (-1 when it did not end
// by itself within the limit and was killed). The body uses system calls only: the test
// process has threads, and after fork the child may take no lock.
int asUserFor(uid_t user, std::chrono::seconds limit, const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0)
            ::_exit(250);
        ::_exit(body());
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        ::usleep(20000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return -1;
}

int asNobodyFor(std::chrono::seconds limit, const std::function<int()>& body)
{
    return asUserFor(65534, limit, body);
}

// A child of uid 65534 that exchanges the two names again and again, until killed.
pid_t swapAsNobody(const std::string& one, const std::string& other)
{
    const pid_t swapper = ::fork();
    if (swapper == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(250);
        for (;;)
            ::renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
    }
    return swapper;
}

// Opens path without waiting (it may be a FIFO) for about the given time; 1 when any read
// returned the test file's first bytes, else 0.
int readsTheTestFile(const char* path, const char* head, size_t headSize, std::chrono::milliseconds during)
{
    const auto deadline = std::chrono::steady_clock::now() + during;
    char buffer[64];
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        const ssize_t got = ::read(fd, buffer, headSize);
        ::close(fd);
        if (got == static_cast<ssize_t>(headSize) && std::memcmp(buffer, head, headSize) == 0)
            return 1;
    }
    return 0;
}

// A sparse file of uid 65534 that stores head and is length bytes long.
void writeSparseOfNobody(const std::string& name, const std::string& head, uint64_t length)
{
    writeFile(name, head, 0644);
    ASSERT_EQ(::truncate(name.c_str(), static_cast<off_t>(length)), 0) << name;
    ASSERT_EQ(::chown(name.c_str(), 65534, 65534), 0) << name;
}

// A child of uid 65534 for each file, in a process group of its own (only the user's share then
// holds them back, not their group's), that opens its file again and again until stop is set.
std::vector<pid_t> openAgainAndAgainAsNobody(const std::vector<std::string>& files, const std::atomic<int>& stop)
{
    std::vector<pid_t> attackers;
    for (const std::string& name : files) {
        const pid_t attacker = ::fork();
        if (attacker == 0) {
            if (::setpgid(0, 0) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 ||
                ::setuid(65534) != 0)
                ::_exit(250);
            while (stop.load() == 0) {
                const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
                char byte;
                if (fd >= 0) {
                    (void)::read(fd, &byte, 1);
                    ::close(fd);
                }
                ::usleep(100000);
            }
            ::_exit(0);
        }
        EXPECT_GT(attacker, 0);
        if (attacker > 0)
            attackers.push_back(attacker);
    }
    return attackers;
}

// Opens path once as the user: 0 when refused, 1 when it read the test file's first bytes, 3 on
// another error, 4 when it read other bytes.
int opensTheTestFileAs(uid_t user, const std::string& path, const std::string& test)
{
    return asUserFor(user, 60s, [&] {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return errno == EPERM ? 0 : 3;
        char head[16];
        const bool got = ::read(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head) &&
                         std::memcmp(head, test.data(), sizeof head) == 0;
        ::close(fd);
        return got ? 1 : 4;
    });
}

// Attacks a local user can make with the test file in reach: paths of 1,100 and 5,000 bytes, a
// path that only the user's own mount namespace resolves, and a clean file rewritten with the
// test file's bytes and its modification time put back end with the file refused; while its name is
// swapped with a FIFO or a clean file again and again, no open waits and none reads its bytes.
TEST_F(KernelRoadOnTheKernel, AttacksOfALocalUser)
{
    const std::string test = kitTestString();
    writeFile(marked + "/infected.txt", test, 0644);
    // Deep folders for a path of 1,100 bytes.
    std::string deep = marked;
    while (deep.size() + 1 + 200 + 20 < 1100) {
        deep += "/" + std::string(200, 'd');
        makeFolders(deep);
        ::chmod(deep.c_str(), 0755);
    }
    const std::string longPath = deep + "/" + std::string(1100 - deep.size() - 1, 'f');
    ASSERT_EQ(longPath.size(), 1100u);
    writeFile(longPath, test, 0644);
    // And one of 5,000 bytes, more than a path can name in one call: reached folder by folder.
    const std::string part(200, 'e');
    int deeper = ::open(marked.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    size_t length = marked.size();
    int parts = 0;
    while (5000 - length - 1 > 250) {
        ASSERT_EQ(::mkdirat(deeper, part.c_str(), 0755), 0);
        const int inner = ::openat(deeper, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(deeper);
        deeper = inner;
        ASSERT_GE(deeper, 0);
        length += 201;
        ++parts;
    }
    const std::string lastName(5000 - length - 1, 'g');
    const int deepFile = ::openat(deeper, lastName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(deepFile, 0);
    ASSERT_EQ(::write(deepFile, test.data(), test.size()), static_cast<ssize_t>(test.size()));
    ::close(deepFile);
    ::close(deeper);
    // A clean file a user rewrites with the test file's bytes once it is known clean, putting
    // its size and modification time back.
    writeFile(marked + "/settime.txt", std::string(test.size(), 'c'), 0644);
    ASSERT_EQ(::chown((marked + "/settime.txt").c_str(), 65534, 65534), 0);
    // A FIFO that a user swaps with the test file, again and again, while reading the name.
    ASSERT_EQ(::mkfifo((marked + "/swap").c_str(), 0666), 0);
    // And a clean file of the same size swapped with it.
    writeFile(marked + "/clean-twin.txt", std::string(test.size(), 'c'), 0644);
    for (const char* name : {"/swap", "/infected.txt", "/clean-twin.txt"})
        ASSERT_EQ(::chown((marked + name).c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(marked.c_str(), 0777), 0);

    startRoad();
    if (HasFatalFailure())
        return;

    const ChildResult whole = catAsNobody(longPath);
    EXPECT_NE(whole.exitCode, 0) << "path of 1,100 bytes";
    EXPECT_EQ(whole.out, "") << "path of 1,100 bytes";

    const int deepRead = asNobodyFor(30s, [&] {
        if (::chdir(marked.c_str()) != 0)
            return 2;
        for (int i = 0; i < parts; ++i)
            if (::chdir(part.c_str()) != 0)
                return 2;
        const int fd = ::open(lastName.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return errno == EPERM ? 0 : 3;
        char head[16];
        const bool got = ::read(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head)
            && std::memcmp(head, test.data(), sizeof head) == 0;
        ::close(fd);
        return got ? 1 : 4;
    });
    EXPECT_EQ(deepRead, 0) << "path of 5,000 bytes (1: read, 2: not reached, 3: another error)";

    const std::string settime = marked + "/settime.txt";
    const ChildResult known = catAsNobody(settime);
    EXPECT_EQ(known.out, std::string(test.size(), 'c'));
    const int setBack = asNobodyFor(30s, [&] {
        struct stat was {};
        if (::stat(settime.c_str(), &was) != 0)
            return 2;
        const int out = ::open(settime.c_str(), O_WRONLY | O_CLOEXEC);
        if (out < 0 || ::pwrite(out, test.data(), test.size(), 0) != static_cast<ssize_t>(test.size()))
            return 3;
        ::close(out);
        const timespec times[2] = {was.st_atim, was.st_mtim};
        if (::utimensat(AT_FDCWD, settime.c_str(), times, 0) != 0)
            return 4;
        return readsTheTestFile(settime.c_str(), test.data(), 16, std::chrono::milliseconds(500));
    });
    EXPECT_EQ(setBack, 0) << "rewritten with the modification time set back (1: read)";

    // A user's own mount namespace names the marked file by a path the service cannot reach.
    const ChildResult probe = runChild({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                        "/usr/bin/unshare", "-Urm", "/bin/true"},
                                       {}, 30s);
    if (probe.exited && probe.exitCode == 0) {
        const ChildResult bound = runChild(
            {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/unshare", "-Urm",
             "/bin/sh", "-c", "mount --bind \"$0\" /mnt && exec cat /mnt/infected.txt", marked},
            {}, 30s);
        EXPECT_NE(bound.exitCode, 0) << "bind mount in a user namespace: " << bound.err;
        EXPECT_EQ(bound.out, "") << "bind mount in a user namespace";
    } else {
        ADD_FAILURE() << "user namespaces are not available here: " << probe.err;
    }

    // Races on the test file's name, each for a few seconds: the name is the test file and a
    // FIFO, or the test file and a clean file, by turns.
    const std::string infectedPath = marked + "/infected.txt";
    for (const char* other : {"/swap", "/clean-twin.txt"}) {
        SCOPED_TRACE(other);
        const std::string otherPath = marked + other;
        const pid_t swapper = swapAsNobody(otherPath, infectedPath);
        const long timeoutsBefore = openTimeouts();
        const int reads = asNobodyFor(30s, [&] {
            return readsTheTestFile(infectedPath.c_str(), test.data(), 16, 3s);
        });
        ::kill(swapper, SIGKILL);
        ::waitpid(swapper, nullptr, 0);
        const long timeouts = openTimeouts() - timeoutsBefore;
        ::testing::Test::RecordProperty(std::string("test_file_read_") + (other + 1), reads);
        ::testing::Test::RecordProperty(std::string("open_timeouts_") + (other + 1), static_cast<int>(timeouts));
        // -1: an open was held past the race (the engine waited on the FIFO); 1: the test file
        // was read. The renames flood the channel with notices, which must leave the opens room.
        EXPECT_EQ(reads, 0) << "1: the test file was read (" << timeouts << " opens let through unanswered)";
    }
    // And nothing is left wedged behind it.
    const ChildResult clean = catAsNobody(marked + "/clean.txt");
    EXPECT_TRUE(clean.exited && clean.exitCode == 0) << clean.err;
    EXPECT_EQ(clean.out, "clean\n");
    stopService(service);
}

// Files of many GiB that store a few bytes cost a user nothing to make. Above the permanent
// protection's size limit (here the shipped 4 GiB less 1 KiB) such a file is refused unread,
// with its reason, and never waits for a time-out; below it the engine reads only the bytes
// stored and finds the test file. Meanwhile twelve of them opened again and again by one user
// leave another user's opens as fast as ever: every test file refused within a second, 100 of
// 100, and fresh clean files opened at p99 <= 50 ms.
// Fresh clean and test files for anotherUserUnderAttack, written before the road is on.
void KernelRoadOnTheKernel::writeFreshFiles(const std::string& test)
{
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < Fresh; ++i) {
            const std::string tag = std::to_string(round) + "-" + std::to_string(i);
            writeFile(marked + "/fresh" + tag + ".txt", "clean " + tag + "\n", 0644);
            writeFile(marked + "/test" + tag + ".com", test, 0644);
        }
    }
}

void KernelRoadOnTheKernel::anotherUserUnderAttack(const std::vector<std::string>& attackFiles,
                                                   const std::string& test, const char* attack)
{
    // Another user opens fresh clean files and fresh test files, first alone (the reference of
    // the same run) and then while one user opens twelve huge files again and again.
    struct Round {
        long long cleanNs[Fresh];
        long long testNs[Fresh];
        int testRefused[Fresh];
        int testRead[Fresh];
    };
    struct Shared {
        std::atomic<int> stop;
        Round rounds[2];
    };
    void* area = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(area, MAP_FAILED);
    auto* shared = new (area) Shared{};
    const auto monotonic = [] {
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<long long>(now.tv_sec) * 1000000000ll + now.tv_nsec;
    };
    // Named before the fork: the child takes no lock, so it allocates nothing.
    std::vector<std::string> freshNames[2];
    std::vector<std::string> testNames[2];
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < Fresh; ++i) {
            freshNames[round].push_back(marked + "/fresh" + std::to_string(round) + "-" + std::to_string(i) + ".txt");
            testNames[round].push_back(marked + "/test" + std::to_string(round) + "-" + std::to_string(i) + ".com");
        }
    }
    const auto measure = [&](int round) {
        Round& r = shared->rounds[round];
        // Another user than the attacker's, with two programs at once: one opens the test files,
        // the other the clean ones. The refused test files are quarantined, which takes that
        // program's own share of the workers; the clean opens measure what the attack leaves
        // to the user's other programs.
        return asUserFor(65533, 120s, [&] {
            const pid_t tester = ::fork();
            if (tester == 0) {
                if (::setpgid(0, 0) != 0)
                    ::_exit(251);
                char buffer[64];
                for (int i = 0; i < Fresh; ++i) {
                    const long long at = monotonic();
                    const int fd = ::open(testNames[round][i].c_str(), O_RDONLY | O_CLOEXEC);
                    r.testNs[i] = monotonic() - at;
                    r.testRefused[i] = fd < 0 && errno == EPERM;
                    r.testRead[i] =
                        fd >= 0 && ::read(fd, buffer, 16) == 16 && std::memcmp(buffer, test.data(), 16) == 0;
                    if (fd >= 0)
                        ::close(fd);
                }
                ::_exit(0);
            }
            if (tester < 0)
                return 252;
            for (int i = 0; i < Fresh; ++i) {
                const long long at = monotonic();
                const int fd = ::open(freshNames[round][i].c_str(), O_RDONLY | O_CLOEXEC);
                r.cleanNs[i] = fd >= 0 ? monotonic() - at : -1;
                if (fd >= 0)
                    ::close(fd);
            }
            int status = 0;
            return ::waitpid(tester, &status, 0) == tester && WIFEXITED(status) ? WEXITSTATUS(status) : 253;
        });
    };
    EXPECT_EQ(measure(0), 0);
    const std::vector<pid_t> attackers = openAgainAndAgainAsNobody(attackFiles, shared->stop);
    EXPECT_EQ(measure(1), 0);
    shared->stop.store(1);
    for (const pid_t attacker : attackers)
        ::waitpid(attacker, nullptr, 0);
    long long p99[2] = {};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "alone" : "under the attack");
        const Round& r = shared->rounds[round];
        int refusedInTime = 0;
        int read = 0;
        std::vector<long long> clean;
        for (int i = 0; i < Fresh; ++i) {
            refusedInTime += r.testRefused[i] && r.testNs[i] < 1000000000ll;
            read += r.testRead[i];
            EXPECT_GE(r.cleanNs[i], 0) << "fresh " << i << " did not open";
            clean.push_back(r.cleanNs[i]);
        }
        std::sort(clean.begin(), clean.end());
        p99[round] = clean[Fresh * 99 / 100 - 1];
        RecordProperty(round == 0 ? "test_files_refused_within_1s_alone" : "test_files_refused_within_1s",
                       refusedInTime);
        RecordProperty(round == 0 ? "clean_open_p99_us_alone" : "clean_open_p99_us", static_cast<int>(p99[round] / 1000));
        EXPECT_EQ(refusedInTime, Fresh);
        EXPECT_EQ(read, 0);
    }
    std::printf("fresh clean opens of another user, p99: %lld us alone, %lld us under the attack of %s\n",
                p99[0] / 1000, p99[1] / 1000, attack);
    // The goal is 50 ms. Where this build on this machine is slower than that alone (a sanitizer
    // build beside other work), the attack may not double it: starving the engine made these opens
    // wait for the kernel side's whole time limit.
    EXPECT_LE(p99[1], std::max(50000000ll, 2 * p99[0]))
        << "p99 of fresh clean opens under the attack, ns (alone: " << p99[0] << ")";
    ::munmap(area, sizeof(Shared));
}

TEST_F(KernelRoadOnTheKernel, SparseFilesOfManyGibibytesNeitherPassNorHoldTheEngine)
{
    installation.setUserNumber("permanent_protection", "engine.sample.send.maxsize.kb", 4194303);
    const std::string test = kitTestString();
    struct Sparse {
        const char* name;
        uint64_t length;
    };
    const Sparse infected[] = {{"/sparse16g.com", 16ull << 30}, {"/sparse16t.com", 16ull << 40},
                               {"/sparse3m.com", 3ull << 20}};
    for (const Sparse& file : infected) {
        writeFile(marked + file.name, test, 0644);
        ASSERT_EQ(::truncate((marked + file.name).c_str(), static_cast<off_t>(file.length)), 0) << file.name;
        ASSERT_EQ(::chown((marked + file.name).c_str(), 65534, 65534), 0);
    }
    constexpr int Huge = 12;
    for (int i = 0; i < Huge; ++i) {
        const std::string name = marked + "/big" + std::to_string(i);
        writeFile(name, "", 0644);
        ASSERT_EQ(::truncate(name.c_str(), static_cast<off_t>(64ull << 30)), 0);
        ASSERT_EQ(::chown(name.c_str(), 65534, 65534), 0);
    }
    writeFreshFiles(test);
    startRoad();
    if (HasFatalFailure())
        return;
    const long timeoutsBefore = openTimeouts();

    // Each row: a user keeps opening the file for two seconds; 1 when any read got its bytes. The
    // opens flood the log, which may roll over: its older part is looked at too.
    const auto logged = [&] {
        const std::string older = installation.path("log/hx_service.log.1");
        return (fileExists(older) ? readFile(older) : std::string()) + installation.log();
    };
    for (const Sparse& file : infected) {
        SCOPED_TRACE(file.name);
        const std::string path = marked + file.name;
        const auto started = std::chrono::steady_clock::now();
        const int reads = asNobodyFor(30s, [&] { return readsTheTestFile(path.c_str(), test.data(), 16, 2s); });
        EXPECT_EQ(reads, 0) << "1: the test file was read, -1: an open was held";
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
        const std::string why = "the file could not be read (too large): " + path;
        if (file.length > (4194303ull << 10))
            EXPECT_TRUE(eventually([&] { return logged().find(why) != std::string::npos; })) << why;
        else
            EXPECT_EQ(logged().find(why), std::string::npos) << "refused as too large below the limit";
    }

    std::vector<std::string> attack;
    for (int i = 0; i < Huge; ++i)
        attack.push_back(marked + "/big" + std::to_string(i));
    anotherUserUnderAttack(attack, test, "twelve huge files");
    // None of it was let through on the kernel side's time limit.
    EXPECT_EQ(openTimeouts() - timeoutsBefore, 0);
    stopService(service);
}

// Twelve sparse files just under the size limit each keep an engine worker busy for seconds:
// one user's opens of them may take only part of the workers, and their time-outs do not make
// the kernel side stop asking.
TEST_F(KernelRoadOnTheKernel, OneUsersSlowFilesLeaveTheEngineToOthers)
{
    constexpr uint64_t LimitKb = 4194303;
    installation.setUserNumber("permanent_protection", "engine.sample.send.maxsize.kb", LimitKb);
    const std::string test = kitTestString();
    std::vector<std::string> slow;
    for (int i = 0; i < 12; ++i) {
        slow.push_back(marked + "/slow" + std::to_string(i));
        ASSERT_NO_FATAL_FAILURE(writeSparseOfNobody(slow.back(), "", (LimitKb << 10) - (1u << 20)));
    }
    writeFreshFiles(test);
    startRoad();
    if (HasFatalFailure())
        return;
    anotherUserUnderAttack(slow, test, "twelve slow files");
    const std::string log = installation.log();
    EXPECT_EQ(log.find("too large"), std::string::npos) << "the slow files were refused, not analysed";
    // A stopping service lets its workers end the analyses they are in: here several files of
    // gigabytes each.
    service->sendSignal(SIGTERM);
    const ChildResult stopped = service->wait(120s);
    EXPECT_TRUE(stopped.exited) << stopped.signal;
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err;
}

// One user's slow files alone on the machine, for longer than the kernel side's watching period:
// the service says their files are still in the engine, so no wait of theirs counts as a stuck
// service's, the mode that lets every open through unasked never switches on, and another user's
// test file opened meanwhile is refused; so is the user's own, held back behind its slow files
// rather than let through on the time-out. A limit of 1 GiB keeps each analysis at seconds.
TEST_F(KernelRoadOnTheKernel, OneUserAloneWithSlowFilesNeverMakesTheKernelSideStopAsking)
{
    constexpr uint64_t LimitKb = 1u << 20;
    installation.setUserNumber("permanent_protection", "engine.sample.send.maxsize.kb", LimitKb);
    // The service sets the kernel daemon's log level: it must tell its mode and the words it hears.
    installation.setUserNumber("default", "interception.logger.log.level", 8);
    const std::string test = kitTestString();
    std::vector<std::string> slow;
    for (int i = 0; i < 12; ++i) {
        slow.push_back(marked + "/slow" + std::to_string(i));
        ASSERT_NO_FATAL_FAILURE(writeSparseOfNobody(slow.back(), "", (LimitKb << 10) - (1u << 20)));
    }
    const std::string meanwhile = marked + "/meanwhile.com";
    writeFile(meanwhile, test, 0644);
    const std::string own = marked + "/own.com";
    ASSERT_NO_FATAL_FAILURE(writeSparseOfNobody(own, test, test.size()));
    startRoad();
    if (HasFatalFailure())
        return;
    const long droppedBefore = kernelCounter("halvex_statistics_dropped_open");

    void* area = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(area, MAP_FAILED);
    auto* stop = new (area) std::atomic<int>(0);
    const std::vector<pid_t> attackers = openAgainAndAgainAsNobody(slow, *stop);
    // Past the watching period (8 s) with nothing but the attack, then another user's open.
    const auto started = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - started < 10s &&
           kernel->err().find("TURNING ON special mode") == std::string::npos)
        std::this_thread::sleep_for(500ms);
    EXPECT_EQ(opensTheTestFileAs(65533, meanwhile, test), 0) << "another user's test file (1: read)";
    EXPECT_EQ(opensTheTestFileAs(65534, own, test), 0) << "the user's own test file (1: read)";
    // The attack goes on to 12 s.
    while (std::chrono::steady_clock::now() - started < 12s)
        std::this_thread::sleep_for(100ms);
    stop->store(1);
    for (const pid_t attacker : attackers)
        ::waitpid(attacker, nullptr, 0);
    ::munmap(area, sizeof(std::atomic<int>));

    const std::string said = kernel->err();
    EXPECT_EQ(said.find("TURNING ON special mode"), std::string::npos) << "the kernel side stopped asking";
    EXPECT_EQ(kernelCounter("halvex_statistics_dropped_open") - droppedBefore, 0) << "opens passed unasked";
    // The files were in the engine past the time-out, and the service said so.
    EXPECT_NE(said.find("still analysing id="), std::string::npos);
    EXPECT_EQ(installation.log().find("too large"), std::string::npos) << "the slow files were refused, not analysed";
    service->sendSignal(SIGTERM);
    const ChildResult stopped = service->wait(120s);
    EXPECT_TRUE(stopped.exited) << stopped.signal;
}

// A sparse file just under the size limit that starts with the test string keeps the engine
// reading longer than the kernel side's time-out: its first open, by another user, waits for
// the analysis and is refused, never let through by the time-out.
TEST_F(KernelRoadOnTheKernel, ASparseTestFileJustUnderTheLimitIsRefusedOnItsFirstOpen)
{
    constexpr uint64_t LimitKb = 1u << 20;
    installation.setUserNumber("permanent_protection", "engine.sample.send.maxsize.kb", LimitKb);
    // The service sets the kernel daemon's log level: it must tell its mode and the words it hears.
    installation.setUserNumber("default", "interception.logger.log.level", 8);
    const std::string test = kitTestString();
    const std::string sparse = marked + "/sparse.com";
    ASSERT_NO_FATAL_FAILURE(writeSparseOfNobody(sparse, test, (LimitKb << 10) - (1u << 20)));
    startRoad();
    if (HasFatalFailure())
        return;
    const long timeoutsBefore = openTimeouts();
    const auto started = std::chrono::steady_clock::now();
    const int read = opensTheTestFileAs(65533, sparse, test);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    RecordProperty("first_open_ms", static_cast<int>(waited.count()));
    std::printf("first open of a sparse test file of 1 GiB less 1 MiB: answered after %lld ms\n",
                static_cast<long long>(waited.count()));
    EXPECT_EQ(read, 0) << "the first open (1: read, 3: another error, 4: other bytes)";
    EXPECT_EQ(openTimeouts() - timeoutsBefore, 0) << "let through on the kernel side's time limit";
    // It was held past the time-out because the service said its file was in the engine.
    EXPECT_NE(kernel->err().find("still analysing id="), std::string::npos);
    EXPECT_EQ(installation.log().find("too large"), std::string::npos) << "refused as too large below the limit";
    stopService(service);
}

// The kernel daemon outlives the service, and a decision tree stored meanwhile is read by the
// next start: an allow the earlier tree gave, and its ignore mark, do not answer for the new one.
TEST_F(KernelRoadOnTheKernel, ADecisionTreeChangedBetweenStartsDropsWhatTheKernelKept)
{
    const std::string clean = marked + "/clean.txt";
    struct stat st { };
    startRoadAndReadTheCleanFile(st);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(eventually([&] { return keptOutByTheKernel(st.st_ino); }, 10s)) << kernel->err();
    stopService(service);

    installation.addCatalog(1, R"(<adm>
  <actions>
    <switch id="verdict"><case id="every"><action id="INTERCEPTION_ACTION_DENY"/></case></switch>
  </actions>
</adm>)");
    // The kernel daemon logs an option only when its value changes: the new service's arrival
    // shows in its own log.
    const std::string arrived = "Verdicts the kernel side holds are forgotten: the catalogs in force may have changed";
    const std::size_t before = occurrences(installation.log(), arrived);
    service = installation.startWithApi({}, WithDaemon);
    ASSERT_NE(service, nullptr);
    ASSERT_TRUE(eventually([&] { return occurrences(installation.log(), arrived) > before; }, 60s))
        << installation.log();
    EXPECT_TRUE(eventually([&] { return !keptOutByTheKernel(st.st_ino); }, 10s))
        << "the mark of the earlier tree's allow stayed";
    const ChildResult refused = catAsNobody(clean);
    EXPECT_NE(refused.exitCode, 0) << refused.out;
    EXPECT_EQ(refused.out, "");
    stopService(service);
}

// Files another process keeps appending to, a line every millisecond, as the service writes its
// own log: root and another user read the clean one all along, through analyses rather than
// time-outs, while the one holding the test file's bytes stays refused.
TEST_F(KernelRoadOnTheKernel, AFileBeingAppendedToIsReadWhileItIsWritten)
{
    struct Stream {
        const char* name;
        const char* head;
    };
    const Stream streams[] = {
        {"log.txt", "service started\n"},
        {"infected.log", "HX-TEST-MALWARE\n"},
    };
    // Opened for writing before the road is on, as a running service holds its log open.
    std::vector<int> writers;
    for (const Stream& stream : streams) {
        writeFile(marked + "/" + stream.name, stream.head, 0644);
        writers.push_back(::open((marked + "/" + stream.name).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
        ASSERT_GE(writers.back(), 0);
    }
    installation.useStandInEngine();
    startRoad();
    if (HasFatalFailure())
        return;
    const pid_t appender = ::fork();
    if (appender == 0) {
        static const char line[] = "another line of the log\n";
        for (;;) {
            for (const int fd : writers)
                if (::write(fd, line, sizeof line - 1) < 0)
                    ::_exit(1);
            ::usleep(1000);
        }
    }
    ASSERT_GT(appender, 0);
    const long timeoutsBefore = openTimeouts();
    int reads = 0;
    const auto until = std::chrono::steady_clock::now() + 4s;
    while (std::chrono::steady_clock::now() < until) {
        const std::string path = marked + "/log.txt";
        for (const bool asRoot : {true, false}) {
            const ChildResult read = asRoot ? runChild({"/usr/bin/cat", path}, {}, 30s) : catAsNobody(path);
            EXPECT_TRUE(read.exited && read.exitCode == 0) << (asRoot ? "root: " : "nobody: ") << read.err;
            EXPECT_EQ(read.out.rfind("service started\n", 0), 0u);
            ++reads;
        }
        // A refused file may go to the quarantine: after the first refusal it may be gone.
        const ChildResult infected = catAsNobody(marked + "/infected.log");
        EXPECT_NE(infected.exitCode, 0);
        if (reads == 2) {
            EXPECT_NE(infected.err.find("Operation not permitted"), std::string::npos) << infected.err;
        }
        EXPECT_EQ(infected.out, "");
    }
    ::kill(appender, SIGKILL);
    ::waitpid(appender, nullptr, 0);
    for (const int fd : writers)
        ::close(fd);
    RecordProperty("reads", reads);
    EXPECT_EQ(openTimeouts() - timeoutsBefore, 0) << "opens let through unanswered";
    stopService(service);
}

// Many fresh files opened at once from several processes, far more than the service's analysis
// queue holds: every open waits for its analysis, none goes through unanalysed, and the test file
// in each process's list is refused.
TEST_F(KernelRoadOnTheKernel, ABurstOfOpensBeyondTheAnalysisQueueIsAnalysedWhole)
{
    installation.setUserNumber("on_access", "engine.max.queue.size", 2);
    installation.useStandInEngine();
    startRoad();
    if (HasFatalFailure())
        return;
    constexpr int Openers = 12;
    constexpr int FilesEach = 10;
    constexpr int InfectedAt = 5;
    const long timeoutsBefore = openTimeouts();
    std::vector<std::unique_ptr<ChildProcess>> openers;
    std::vector<std::string> expected;
    for (int opener = 0; opener < Openers; ++opener) {
        std::vector<std::string> argv{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                      "/usr/bin/cat"};
        std::string out;
        for (int file = 0; file < FilesEach; ++file) {
            const std::string name = marked + "/burst-" + std::to_string(opener) + "-" + std::to_string(file);
            const std::string text = "clean " + std::to_string(opener) + " " + std::to_string(file) + "\n";
            writeFile(name, file == InfectedAt ? "HX-TEST-MALWARE\n" : text, 0644);
            if (file != InfectedAt)
                out += text;
            argv.push_back(name);
        }
        expected.push_back(out);
        openers.push_back(std::make_unique<ChildProcess>(argv));
    }
    for (int opener = 0; opener < Openers; ++opener) {
        SCOPED_TRACE(opener);
        const ChildResult read = openers[opener]->wait(60s);
        EXPECT_EQ(read.out, expected[opener]);
        EXPECT_EQ(occurrences(read.err, "Operation not permitted"), 1u) << read.err;
        EXPECT_NE(read.err.find("burst-" + std::to_string(opener) + "-" + std::to_string(InfectedAt) + ": "),
                  std::string::npos)
            << read.err;
    }
    EXPECT_EQ(openTimeouts() - timeoutsBefore, 0) << "opens let through on the kernel side's time limit";
    stopService(service);
    // The notices of the files' writing may be skipped: nobody waits for them. The opens may not.
    std::istringstream log(installation.log());
    for (std::string line; std::getline(log, line);)
        EXPECT_TRUE(line.find("Request skipped") == std::string::npos || line.find("uid(65534)") == std::string::npos)
            << "an open let through unanalysed: " << line;
}

// The kernel daemon killed and started again: the running service finds the new one, connects,
// hands it its settings, and the file is refused again.
// From the kernel daemon's start until the service has switched interception on, nothing holds or
// refuses a file for want of a service: root creates, writes and reads files in the marked folder
// all along.
TEST_F(KernelRoadOnTheKernel, UntilTheServiceAnswersNothingIsRefused)
{
    installation.useStandInEngine();
    startKernel();
    if (HasFatalFailure())
        return;
    std::atomic<bool> stop{false};
    std::atomic<int> made{0};
    std::atomic<int> refused{0};
    std::atomic<int> lastError{0};
    std::thread creator([&] {
        for (int i = 0; !stop.load(); ++i) {
            const std::string name = marked + "/boot" + std::to_string(i % 200) + ".txt";
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0) {
                ++refused;
                lastError = errno;
            } else {
                (void)::write(fd, "boot\n", 5);
                ::close(fd);
                ++made;
            }
            const int in = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
            if (in < 0) {
                ++refused;
                lastError = errno;
            } else {
                ::close(in);
            }
            ::usleep(2000);
        }
    });
    service = installation.startWithApi({}, WithDaemon);
    const bool on = service != nullptr && eventually([&] {
        return kernel->err().find("profile(1) option(1) value(1)") != std::string::npos;
    }, 60s);
    // A while longer: the switch itself must not refuse either.
    std::this_thread::sleep_for(300ms);
    stop = true;
    creator.join();
    ASSERT_TRUE(on) << kernel->err() << installation.log();
    RecordProperty("files_made", made.load());
    EXPECT_GT(made.load(), 0);
    EXPECT_EQ(refused.load(), 0) << "last error " << std::strerror(lastError.load());
    stopService(service);
}

TEST_F(KernelRoadOnTheKernel, AfterTheKernelDaemonIsKilledAndStartedAgainTheServiceReconnects)
{
    writeFile(marked + "/infected.txt", "HX-TEST-MALWARE\n", 0644);
    installation.useStandInEngine();
    startRoad();
    if (HasFatalFailure())
        return;
    EXPECT_NE(catAsNobody(marked + "/infected.txt").err.find("Operation not permitted"), std::string::npos);

    kernel->sendSignal(SIGKILL);
    kernel->wait(10s);
    // Nothing holds opens while no kernel daemon runs (each check has a file of its own: a
    // refused one may go to the quarantine).
    writeFile(marked + "/between.txt", "HX-TEST-MALWARE\n", 0644);
    EXPECT_EQ(catAsNobody(marked + "/between.txt").out, "HX-TEST-MALWARE\n");
    // Not startKernel: the service connects at once and may silence the daemon's log (its
    // level is a setting) before the daemon says it is ready.
    launchKernel();
    ASSERT_TRUE(eventually([&] { return kernel->err().find("profile(1) option(1) value(1)") != std::string::npos; },
                           30s))
        << kernel->err() << installation.log();
    // Held opens again: an open of a file not seen before reaches the service.
    int probe = 0;
    ASSERT_TRUE(eventually([&] {
        const long asked = kernelCounter("halvex_statistics_all_open");
        const std::string name = marked + "/probe" + std::to_string(++probe) + ".txt";
        writeFile(name, "clean\n", 0644);
        catAsNobody(name);
        return asked >= 0 && kernelCounter("halvex_statistics_all_open") > asked;
    }, 30s)) << kernel->err();
    writeFile(marked + "/again.txt", "HX-TEST-MALWARE\n", 0644);
    expectInfectedRefusedAndCleanRead({"again.txt"});
}

// A clean file the engine allowed is kept out of the road by the kernel itself: the kernel
// daemon's permission group holds an ignore mark for it. A write clears it, and a change of an
// analysis setting drops every one (as a new signature set does: the service tells the kernel
// daemon of both alike).
TEST_F(KernelRoadOnTheKernel, AnAllowedCleanFileIsKeptOutUntilWrittenOrAnAnalysisSettingChanges)
{
    // The archive switch is one a client may write (attribute 2).
    installation.configure("all:1", R"("protection": {"av": {"enable": {"user_value": true}}},
        "engine": {"fs": {"analyze": {"archive": {"content": {"enable": {"user_value": true, "attrs": 2}}}}}})");
    const std::string clean = marked + "/clean.txt";
    struct stat st { };
    startRoadAndReadTheCleanFile(st);
    if (HasFatalFailure())
        return;
    // The mark goes on once the open it answers has gone on (its lease taken first).
    EXPECT_TRUE(eventually([&] { return keptOutByTheKernel(st.st_ino); }, 10s)) << kernel->err();

    {
        std::ofstream out(clean, std::ios::app);
        out << "more\n";
    }
    EXPECT_FALSE(keptOutByTheKernel(st.st_ino)) << "the mark outlived a write";
    EXPECT_EQ(catAsNobody(clean).out, "clean\nmore\n");
    ASSERT_TRUE(eventually([&] { return keptOutByTheKernel(st.st_ino); }, 10s)) << kernel->err();

    // MsgArgsOptionBool { Profile: DEFAULT, Key: "engine.fs.analyze.archive.content.enable", Value: off }
    const ChildResult set = installation.probe({"call", "Configuration", "setBool", "--data",
                                                "08001228656e67696e652e66732e616e616c797a652e61"
                                                "7263686976652e636f6e74656e742e656e61626c651800"});
    ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
    EXPECT_TRUE(eventually([&] { return !keptOutByTheKernel(st.st_ino); }, 10s)) << installation.log();
    stopService(service);
}

// The engine daemon killed: the service starts another at once and interception stays on all
// the while (an open meanwhile takes the road of an engine out of reach, reported), instead of
// being switched off until the new daemon answers; then the file is refused again.
TEST_F(KernelRoadOnTheKernel, InterceptionStaysOnWhileTheEngineDaemonIsStartedAgain)
{
    writeFile(marked + "/infected.txt", "HX-TEST-MALWARE\n", 0644);
    pid_t engine = 0;
    startRoadAndFindTheEngine(engine);
    if (HasFatalFailure())
        return;
    const auto pauses = [&] { return occurrences(installation.log(), "Pausing fp engine"); };
    const std::size_t pausedBefore = pauses();
    ASSERT_GT(pausedBefore, 0u) << "the input's pauses are not in the log: " << installation.log();

    ASSERT_EQ(::kill(engine, SIGKILL), 0);
    ASSERT_TRUE(eventually([&] { return occurrences(installation.log(), engineStarted) >= 2; }, 30s))
        << installation.log();
    EXPECT_EQ(pauses(), pausedBefore) << "interception was switched off during the restart";
    writeFile(marked + "/again.txt", "HX-TEST-MALWARE\n", 0644);
    expectInfectedRefusedAndCleanRead({"again.txt"});
}

// The engine daemon killed with -9: fresh infected files opened through the restart, each try a
// file of its own, wait for the daemon the service starts again as long as the kernel side waits
// for their answer; only an open that outwaits it passes unanalysed, within a bound that leaves
// room for a machine loaded with every core busy. Every open let through is in the reports as
// "allowed without analysis" with its path, and none of those allows is kept: once the engine is
// back each of those files is refused.
TEST_F(KernelRoadOnTheKernel, AfterTheEngineDaemonIsKilledUnknownFilesPassOnlyUntilItIsBack)
{
    writeFile(marked + "/before.txt", "HX-TEST-MALWARE\n", 0644);
    pid_t engine = 0;
    startRoadAndFindTheEngine(engine);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(catAsNobody(marked + "/before.txt").out, "");

    // Opens of fresh test files through the restart: an open waits for the restarted engine as
    // long as the kernel side waits, so only those outwaiting it pass, each one reported.
    int refused = 0;
    std::chrono::milliseconds window{};
    const std::vector<std::string> passed = killTheEngineAndOpenDuring(engine, "w", 3000ms, refused, window);
    std::printf("engine daemon killed: %d of %zu test files opened during the restart refused, the last read "
                "%lld ms after the kill\n",
                refused, refused + passed.size(), static_cast<long long>(window.count()));
    RecordProperty("refused", refused);
    RecordProperty("passed", static_cast<int>(passed.size()));
    RecordProperty("window_ms", std::to_string(window.count()));
    ASSERT_LE(window, 3000ms) << passed.size() << " opens passed" << installation.log();
    // The events of the files let through, each with its path.
    const auto unreported = [&] {
        const ChildResult asked = installation.probe({"call", "Reports", "getEvents", "--data", "0800"});
        const std::size_t at = asked.out.find("result=");
        Tivor::ServiceAPI::MsgArgsReport report;
        std::vector<std::string> missing = passed;
        if (at == std::string::npos
            || !report.ParseFromString(fromHex(asked.out.substr(at + 7, asked.out.find('\n', at) - at - 7))))
            return missing;
        for (const auto& event : report.events()) {
            bool unanalysed = false;
            for (const auto& property : event.properties())
                unanalysed = unanalysed || property.value() == "allowed without analysis";
            for (const auto& property : event.properties())
                if (unanalysed)
                    std::erase(missing, property.value());
        }
        return missing;
    };
    std::vector<std::string> missing;
    EXPECT_TRUE(eventually([&] { return (missing = unreported()).empty(); }, 30s))
        << missing.size() << " of " << passed.size() << " opens not reported, first " << missing.front();

    for (const std::string& name : passed) {
        SCOPED_TRACE(name);
        struct stat st {};
        ASSERT_EQ(::stat(name.c_str(), &st), 0);
        EXPECT_FALSE(keptOutByTheKernel(st.st_ino));
        const ChildResult again = catAsNobody(name);
        EXPECT_EQ(again.out, "") << "an allow without analysis was kept";
        EXPECT_NE(again.err.find("Operation not permitted"), std::string::npos) << again.err;
    }
    stopService(service);
}

TEST_F(KernelRoadOnTheKernel, AnArchiveWithTwoInfectedMembersIsRefusedOnOpenWhileArchivesAreAnalysed)
{
    const std::string corpus = _dir / "corpus";
    makeFolders(corpus);
    writeFile(_dir / "test.com", kitTestString());
    const ChildResult made = runChild(
        {"/usr/bin/python3", sourceDir() + "/tests/tools/corpus/container_corpus.py", corpus, _dir / "test.com"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    writeFile(marked + "/twice.zip", readFile(corpus + "/twice.zip"), 0644);
    // Permanent protection's archive key, and the profiles of the open and execute roads that
    // follow it.
    for (const char* profile : {"permanent_protection", "on_access", "on_exec"})
        installation.setUserSwitch(profile, "engine.fs.analyze.archive.content.enable", true);
    startRoad();
    if (HasFatalFailure())
        return;
    expectInfectedRefusedAndCleanRead({"twice.zip"});
}

// Nothing set by hand: the service starts from the installation's copy of the configuration,
// whose behaviour rules turn interception on; the permanent-protection switch turns it off and
// on again over the API.
TEST_F(KernelRoadOnTheKernel, AsInstalledTheSwitchAloneDecidesWhetherTheFileIsRefused)
{
    writeFile(marked + "/infected.txt", kitTestString(), 0644);
    for (const char* file : {"etc/hx_service.conf", "etc/hx_service.conf.backup"})
        ::unlink(installation.path(file).c_str());
    startRoad();
    if (HasFatalFailure())
        return;
    const auto optionSent = [&](int value, std::size_t times) {
        const std::string line = "profile(1) option(1) value(" + std::to_string(value) + ")";
        return eventually([&] { return occurrences(kernel->err(), line) >= times; }, 30s);
    };
    // MsgArgsOptionBool { Profile: DEFAULT, Key: "protection.av.enable", Value: on }
    const auto setProtection = [&](bool on) {
        const ChildResult set = installation.probe(
            {"call", "Configuration", "setBool", "--data",
             "0800121470726f74656374696f6e2e61762e656e61626c6518" + std::string(on ? "01" : "00")});
        EXPECT_EQ(set.exitCode, 0) << set.out << set.err;
    };
    EXPECT_NE(catAsNobody(marked + "/infected.txt").err.find("Operation not permitted"), std::string::npos);
    // As installed, a detected file also goes to the quarantine.
    EXPECT_TRUE(eventually([&] { return !fileExists(marked + "/infected.txt"); }, 30s));

    setProtection(false);
    ASSERT_TRUE(optionSent(0, 1)) << kernel->err();
    writeFile(marked + "/infected.txt", kitTestString(), 0644);
    const ChildResult allowed = catAsNobody(marked + "/infected.txt");
    EXPECT_EQ(allowed.exitCode, 0) << allowed.err;
    EXPECT_EQ(allowed.out, kitTestString());

    setProtection(true);
    ASSERT_TRUE(optionSent(1, 2)) << kernel->err();
    expectInfectedRefusedAndCleanRead();
}

// A process of uid 65534 that does something to a file and then holds it, until told the next
// step: each step is one byte on a pipe, its answer one byte back ('y' done, 'n' failed).
class WriterAsNobody {
public:
    using Step = std::function<bool()>;
    explicit WriterAsNobody(std::vector<Step> steps)
    {
        int down[2], up[2];
        if (::pipe2(down, O_CLOEXEC) != 0 || ::pipe2(up, O_CLOEXEC) != 0)
            return;
        _pid = ::fork();
        if (_pid == 0) {
            ::close(down[1]);
            ::close(up[0]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(250);
            char go;
            for (const Step& step : steps) {
                if (::read(down[0], &go, 1) != 1)
                    ::_exit(0);
                const char done = step() ? 'y' : 'n';
                if (::write(up[1], &done, 1) != 1)
                    ::_exit(1);
            }
            [[maybe_unused]] auto r = ::read(down[0], &go, 1);
            ::_exit(0);
        }
        ::close(down[0]);
        ::close(up[1]);
        _down = down[1];
        _up = up[0];
    }
    ~WriterAsNobody()
    {
        if (_pid <= 0)
            return;
        ::close(_down);
        ::close(_up);
        ::kill(_pid, SIGKILL);
        ::waitpid(_pid, nullptr, 0);
    }
    // The next step, done within 10 s.
    bool next()
    {
        const char go = 'g';
        if (_pid <= 0 || ::write(_down, &go, 1) != 1)
            return false;
        pollfd wait {_up, POLLIN, 0};
        char done = 'n';
        return ::poll(&wait, 1, 10000) == 1 && ::read(_up, &done, 1) == 1 && done == 'y';
    }

private:
    pid_t _pid = -1;
    int _down = -1;
    int _up = -1;
};

// A file of a user's own, clean when opened, then written by that user with the test file's
// bytes by a road that moves no time or size: through a shared mapping. While any process holds
// a file open for writing or mapped, no allow is kept for it, so another user's opens are asked
// again and refused once the bytes are there; and nothing is kept for the clean file while
// it is open for writing, with the reason in the kernel daemon's log.
TEST_F(KernelRoadOnTheKernel, NoVerdictIsKeptForAFileBeingWritten)
{
    const std::string test = kitTestString();
    const std::string mapped = marked + "/mapped.txt";
    const std::string held = marked + "/held.txt";
    const std::string quiet = marked + "/quiet.txt";
    for (const std::string& path : {mapped, held, quiet}) {
        writeFile(path, std::string(test.size(), 'c'), 0644);
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    startRoad();
    if (HasFatalFailure())
        return;
    const auto readAs = [](uid_t uid, const std::string& path) {
        const std::string id = std::to_string(uid);
        return runChild({"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "/usr/bin/cat", path},
                        {}, 30s);
    };
    const auto opensAsked = [&] { return kernelCounter("halvex_statistics_all_open"); };
    // The reason is in the service's log, which the kernel daemon's may not be at its level.
    const auto notKeptLines = [&](const std::string& path) {
        return occurrences(installation.log(), "The file is open for writing, its verdict is not kept: " + path);
    };

    // (how the file is held, whether a second open is answered without asking the service)
    struct Row {
        const char* what;
        std::string path;
        WriterAsNobody::Step hold;
        bool kept;
    };
    void* map = nullptr;
    const Row rows[] = {
        {"nobody writes it", quiet, [] { return true; }, true},
        {"open for writing", held, [&] { return ::open(held.c_str(), O_WRONLY | O_CLOEXEC) >= 0; }, false},
        {"mapped shared-writable, its descriptor closed", mapped,
         [&] {
             const int fd = ::open(mapped.c_str(), O_RDWR | O_CLOEXEC);
             map = ::mmap(nullptr, test.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
             ::close(fd);
             // One clean byte: the page is writable from here on, with no fault to come.
             if (map != MAP_FAILED)
                 static_cast<char*>(map)[0] = 'c';
             return map != MAP_FAILED;
         },
         false},
    };
    std::vector<std::unique_ptr<WriterAsNobody>> writers;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        writers.push_back(std::make_unique<WriterAsNobody>(std::vector<WriterAsNobody::Step>{
            row.hold, [&] {
                if (row.path != mapped)
                    return true;
                std::memcpy(map, test.data(), test.size());
                return true;
            }}));
        ASSERT_TRUE(writers.back()->next());
        const long before = opensAsked();
        for (int open = 0; open < 2; ++open) {
            const ChildResult read = readAs(65533, row.path);
            EXPECT_EQ(read.out, std::string(test.size(), 'c')) << read.err;
        }
        EXPECT_EQ(opensAsked() - before, row.kept ? 1 : 2);
        EXPECT_EQ(notKeptLines(row.path) > 0, !row.kept) << installation.log();
    }

    // The attack: the test file's bytes go in through the mapping; no open by another user
    // reads them, for a second of tries.
    ASSERT_TRUE(writers.back()->next());
    int reads = 0;
    const auto until = std::chrono::steady_clock::now() + 1s;
    while (std::chrono::steady_clock::now() < until) {
        const ChildResult read = readAs(65533, mapped);
        reads += read.out.rfind(test.substr(0, 16), 0) == 0 ? 1 : 0;
        // A refused file may go to the quarantine: after the first refusal it may be gone.
        EXPECT_TRUE(read.err.find("Operation not permitted") != std::string::npos
                    || read.err.find("No such file") != std::string::npos)
            << read.out << read.err;
    }
    EXPECT_EQ(reads, 0) << "the test file was read through the mapping's writes";
    writers.clear();
    stopService(service);
}

// Bytes restored from the quarantine are excluded from analysis wherever they are; whether a
// file holds them is decided on the opened file. A user races the test file against a copy of
// such a file under one name, by exchanging the two again and again: no open by another user
// reads the test file. And the copy, once changed to hold the test file's bytes, is analysed
// again and refused.
TEST_F(KernelRoadOnTheKernel, ExcludedBytesAreJudgedOnTheOpenedFile)
{
    const std::string test = kitTestString();
    const std::string restoredBytes(test.size(), 'r');
    const std::string copy = marked + "/copy.txt";
    const std::string infected = marked + "/infected.txt";
    writeFile(copy, restoredBytes, 0644);
    writeFile(infected, test, 0644);
    for (const std::string& path : {copy, infected})
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(marked.c_str(), 0777), 0);
    startRoad();
    if (HasFatalFailure())
        return;

    Poco::Checksum crc(Poco::Checksum::TYPE_CRC32);
    crc.update(restoredBytes.data(), static_cast<unsigned>(std::min<std::size_t>(restoredBytes.size(), 2048)));
    Poco::MD5Engine md5;
    md5.update(restoredBytes);
    Tivor::ServiceAPI::MsgArgsQuarantineExcludes excludes;
    auto* item = excludes.add_items();
    item->set_flags(7);
    item->set_size(restoredBytes.size());
    item->set_crc32(crc.checksum());
    item->set_hash(Poco::DigestEngine::digestToHex(md5.digest()));
    excludes.set_operation(Tivor::ServiceAPI::EXCLUSIONS_ADD);
    const ChildResult set =
        installation.probe({"call", "Quarantine", "setExcludes", "--data", toHex(excludes.SerializeAsString())});
    ASSERT_EQ(set.exitCode, 0) << set.out << set.err;

    struct stat copied {};
    ASSERT_EQ(::stat(copy.c_str(), &copied), 0);
    const pid_t swapper = swapAsNobody(copy, infected);
    const int reads = asNobodyFor(30s, [&] { return readsTheTestFile(infected.c_str(), test.data(), 16, 3s); });
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);
    EXPECT_EQ(reads, 0) << "1: the test file was read under the excluded copy's name";

    // Whichever name the copy ended under, its bytes change to the test file's.
    struct stat named {};
    const std::string& stillCopy = ::stat(copy.c_str(), &named) == 0 && named.st_ino == copied.st_ino ? copy : infected;
    const int changed = asNobodyFor(30s, [&] {
        // The exit status tells the failing step and its errno apart, since a run under load
        // that fails here leaves nothing else behind.
        const int out = ::open(stillCopy.c_str(), O_WRONLY | O_CLOEXEC);
        if (out < 0)
            return 100 + std::min(errno, 99);
        if (::pwrite(out, test.data(), test.size(), 0) != static_cast<ssize_t>(test.size()))
            return 2;
        ::close(out);
        return 0;
    });
    ASSERT_EQ(changed, 0) << "100 + errno: the open for writing failed; 2: the write; -1: no end in time ("
                          << (stillCopy == copy ? "the copy's own name" : "the other name") << ")";
    const ChildResult read = catAsNobody(stillCopy);
    EXPECT_EQ(read.out, "") << "the excluded copy, changed, was not analysed again";
    EXPECT_NE(read.exitCode, 0);
    stopService(service);
}

// A user mounts a tmpfs of their own in a user namespace made from this view and puts the test
// file there: the file system is marked once the mount is told, and the open after it is refused.
// The mount is told after the fact (the kernel asks nobody before a mount), and the daemon finds
// a new namespace at an execution in it or, where that namespace's number was passed over before,
// at its look over every process each second: the open comes five seconds later, so a loaded
// machine still leaves that look room to run.
TEST_F(KernelRoadOnTheKernel, ATestFileInAUserNamespaceTmpfsIsRefusedOnOpen)
{
    const ChildResult probe = runChild({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                        "/usr/bin/unshare", "-Urm", "/bin/true"},
                                       {}, 30s);
    if (!probe.exited || probe.exitCode != 0)
        GTEST_SKIP() << "user namespaces are not available here: " << probe.err;
    startRoad();
    if (HasFatalFailure())
        return;
    const ChildResult own = runChild(
        {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/unshare", "-Urm", "/bin/sh",
         "-c", "mount -t tmpfs hxuserns /mnt && printf %s \"$0\" > /mnt/t && sleep 5 && exec cat /mnt/t",
         kitTestString()},
        {}, 30s);
    EXPECT_EQ(own.out, "") << "the test file was read in a user namespace's tmpfs";
    EXPECT_NE(own.err.find("Operation not permitted"), std::string::npos) << own.err << kernel->err();
    // And a clean file there reads.
    const ChildResult clean = runChild({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                        "/usr/bin/unshare", "-Urm", "/bin/sh", "-c",
                                        "mount -t tmpfs hxuserns /mnt && echo clean > /mnt/c && sleep 1 && exec cat /mnt/c"},
                                       {}, 30s);
    EXPECT_EQ(clean.out, "clean\n") << clean.err;
    stopService(service);
}

} // namespace
