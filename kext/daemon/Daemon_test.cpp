// The daemon against the real kernel: each case runs in a private mount namespace, marks only
// its own tmpfs, and plays the service through the channel library.

#include "Tivor/Kctl/Records.h"
#include "Tivor/Kctl/ServiceSide.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/mount.h>
#include <cstring>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace Tivor::Kctl;
using namespace std::chrono_literals;

// Each case runs as a second copy of this binary under unshare(1): the test process already
// has threads and can neither unshare its mount namespace nor fork safely.
constexpr const char* InNamespaceVariable = "HX_HALVEX_TEST_IN_NAMESPACE";

bool inNamespace()
{
    return std::getenv(InNamespaceVariable) != nullptr;
}

bool canRun()
{
    return ::geteuid() == 0 && ::access("/usr/bin/unshare", X_OK) == 0;
}

void runInNamespace(const std::string& test)
{
    const auto result = hx::test::runChild(
        {"/usr/bin/unshare", "--mount", std::filesystem::read_symlink("/proc/self/exe").string(),
         "--gtest_filter=" + test},
        hx::test::ChildOptions{{{InNamespaceVariable, "1"}}, {}}, 90s);
    EXPECT_TRUE(result.exited) << result.out << result.err;
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out << result.err;
}

template <typename Predicate>
bool waitFor(Predicate ready, std::chrono::milliseconds timeout = 10s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ready())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return ready();
}

// One daemon on a fresh tmpfs, with the service's side connected and profile 1 enabled.
class Daemon {
public:
    Daemon()
    {
        ::chmod(_dir.path().c_str(), 0755);
        hx::test::makeFolders(marked);
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
        if (::mount("hxkext", marked.c_str(), "tmpfs", 0, "size=8m,mode=0755") != 0)
            throw std::runtime_error("cannot mount the test tmpfs");
        hx::test::makeFolders(run);
        ::chmod(run.c_str(), 0750);
        if (!events.bind(run))
            throw std::runtime_error("cannot bind halvex.kev");
    }

    ~Daemon()
    {
        client.close();
        if (_daemon) {
            _daemon->sendSignal(SIGTERM);
            _daemon->wait(10s);
        }
        ::umount2(marked.c_str(), MNT_DETACH);
    }

    void start(const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> argv = {hx::test::programPath("halvex"), "--mark", marked, "--log-level", "12"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        _daemon = std::make_unique<hx::test::ChildProcess>(argv,
                                                           hx::test::ChildOptions{{{"APP_DATAPATH", data + "/"}}, {}});
        ASSERT_TRUE(waitForLog("kext_start: kernel extension is initialized successfully")) << log();
    }

    void connect()
    {
        ASSERT_TRUE(client.connect(run));
        ASSERT_TRUE(waitForLog("userspace daemon has been connected")) << log();
        configure(1, 1, 1);
    }

    // Returns once the daemon has logged this change. The same line may already stand in the
    // log from an earlier change to the same value, so a new one is waited for.
    void configure(uint32_t profile, uint32_t option, uint32_t value)
    {
        const std::string line = "profile(" + std::to_string(profile) + ") option(" + std::to_string(option) + ") value(" + std::to_string(value) + ")";
        const std::size_t before = logCount(line);
        ASSERT_TRUE(client.send(Tag::Configuration, encodeConfigurationU32(profile, option, value)));
        ASSERT_TRUE(waitFor([&] { return logCount(line) > before; })) << log();
    }

    std::optional<EventRecord> nextRecord(std::chrono::milliseconds timeout = 5s)
    {
        std::string packet;
        if (client.receive(packet, static_cast<int>(timeout.count())) != ControlClient::Received::Packet)
            return std::nullopt;
        return decodeEvent(packet);
    }

    // The next held open, past the close notices a write sends on its own time.
    std::optional<EventRecord> nextOpen(std::chrono::milliseconds timeout = 5s)
    {
        for (;;) {
            auto record = nextRecord(timeout);
            if (!record || record->type != 3)
                return record;
        }
    }

    // Opens path as uid 501 and expects it read without a request: the open of probe after it,
    // answered here, is the event that proves no request for path came first.
    void expectKeptOut(const std::string& path, const std::string& text, const std::string& probe)
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(cat(path)->wait().out, text);
        auto probed = cat(probe);
        const auto record = nextOpen();
        ASSERT_TRUE(record) << log();
        EXPECT_EQ(record->path, probe) << "the allowed unchanged file was asked about again";
        answer(record->id, 0, 0);
        probed->wait();
    }

    // Opens path as uid 501, expects it asked about and allows it for value seconds.
    void expectAsked(const std::string& path, const std::string& text, uint32_t value)
    {
        SCOPED_TRACE(path);
        auto open = cat(path);
        const auto record = nextOpen();
        ASSERT_TRUE(record) << log();
        EXPECT_EQ(record->path, path);
        answer(record->id, 0, value);
        EXPECT_EQ(open->wait().out, text);
    }

    void answer(uint32_t id, uint32_t action, uint32_t value)
    {
        ASSERT_TRUE(client.send(Tag::Answer, encodeAnswer({id, action, value})));
    }

    bool waitForLog(const std::string& text, std::chrono::milliseconds timeout = 10s)
    {
        return waitFor([&] { return log().find(text) != std::string::npos; }, timeout);
    }

    hx::test::ChildResult sysctl(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {hx::test::programPath("halvex"), "sysctl"};
        argv.insert(argv.end(), args.begin(), args.end());
        return hx::test::runChild(argv, hx::test::ChildOptions{{{"APP_DATAPATH", data + "/"}}, {}});
    }

    std::string log() const { return _daemon ? _daemon->err() : std::string(); }
    std::size_t logCount(const std::string& text) const { return hx::test::occurrences(log(), text); }
    hx::test::ChildProcess& process() { return *_daemon; }

    // A child that reads a file, as uid 501 where asked.
    std::unique_ptr<hx::test::ChildProcess> cat(const std::string& path, bool asUser = true)
    {
        std::vector<std::string> argv = {"/usr/bin/cat", path};
        if (asUser)
            argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=501", "--regid=501", "--clear-groups"});
        return std::make_unique<hx::test::ChildProcess>(argv);
    }

    hx::test::TempDir _dir;
    const std::string marked = _dir / "m";
    const std::string data = _dir / "data";
    const std::string run = _dir / "data/run";
    ControlClient client;
    KernelEventListener events;

private:
    std::unique_ptr<hx::test::ChildProcess> _daemon;
};

#define HALVEX_CASE(Name)                                                                                              \
    void Name##Body();                                                                                                 \
    TEST(HalvexDaemon, Name)                                                                                           \
    {                                                                                                                  \
        if (!canRun())                                                                                                 \
            GTEST_SKIP() << "needs root and unshare";                                                                  \
        if (!inNamespace())                                                                                            \
            return runInNamespace("HalvexDaemon." #Name);                                                              \
        Name##Body();                                                                                                  \
    }                                                                                                                  \
    void Name##Body()

HALVEX_CASE(StartsListensAndAnnouncesTheControl)
{
    Daemon d;
    d.start();
    struct stat st {};
    ASSERT_EQ(::lstat((d.run + "/halvex.kctl").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const auto event = d.events.receive(5000);
    ASSERT_TRUE(event);
    EXPECT_EQ(encodeKernelEvent(*event), encodeKernelEvent(controlRegisteredEvent()));
}

HALVEX_CASE(DeniedOpenFailsAllowedOpenIsCachedForItsValue)
{
    Daemon d;
    hx::test::writeFile(d.marked + "/a", "x", 0644);
    hx::test::writeFile(d.marked + "/b", "y", 0644);
    d.start();
    d.connect();

    auto denied = d.cat(d.marked + "/a");
    auto record = d.nextRecord();
    ASSERT_TRUE(record) << d.log();
    EXPECT_EQ(record->type, 1u);
    EXPECT_EQ(record->uid, 501u);
    EXPECT_EQ(record->pid, static_cast<uint32_t>(denied->pid()));
    EXPECT_EQ(record->ppid, static_cast<uint32_t>(::getpid()));
    EXPECT_EQ(record->pgid, static_cast<uint32_t>(::getpgid(denied->pid())));
    EXPECT_EQ(record->timeoutMs, 1000u);
    EXPECT_EQ(record->flags, 0u);
    EXPECT_EQ(record->path, d.marked + "/a");
    EXPECT_FALSE(record->secondPath);
    EXPECT_FALSE(record->owner);
    EXPECT_EQ(encodeEvent(*record).size(), 32 + record->path.size() + 15);
    d.answer(record->id, 1, 0);
    auto result = denied->wait();
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.err.find("Operation not permitted"), std::string::npos) << result.err;

    auto allowed = d.cat(d.marked + "/b");
    record = d.nextRecord();
    ASSERT_TRUE(record);
    d.answer(record->id, 0, 60000);
    result = allowed->wait();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "y");

    // Within the verdict's lifetime the next open of b is answered from the cache; the open
    // of a after it proves that a record for b would have come first.
    result = d.cat(d.marked + "/b")->wait();
    EXPECT_EQ(result.out, "y");
    auto later = d.cat(d.marked + "/a");
    record = d.nextRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->path, d.marked + "/a") << "b was asked again inside its verdict's lifetime";
    d.answer(record->id, 0, 0);
    EXPECT_EQ(later->wait().out, "x");

    // Value 0: the next open asks again.
    auto again = d.cat(d.marked + "/a");
    record = d.nextRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->path, d.marked + "/a");
    d.answer(record->id, 0, 0);
    EXPECT_EQ(again->wait().exitCode, 0);
}

// The default verdict lets the open through on its time-out; nobody gave that verdict, so it
// is reported to the service (the request's id and path, marked as let through unanswered) and
// never kept: the next open of the same file is asked again.
HALVEX_CASE(UnansweredOpenPassesAfterItsTimeOutIsReportedAndNotCached)
{
    Daemon d;
    hx::test::writeFile(d.marked + "/a", "x", 0644);
    d.start();
    d.connect();
    const auto begin = std::chrono::steady_clock::now();
    auto open = d.cat(d.marked + "/a");
    const auto request = d.nextRecord();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->flags & 4u, 0u);
    const auto result = open->wait();
    const auto elapsed = std::chrono::steady_clock::now() - begin;
    EXPECT_EQ(result.out, "x");
    EXPECT_GE(elapsed, 900ms);
    EXPECT_TRUE(d.waitForLog("halvex: timed out for id=")) << d.log();
    const auto counted = d.sysctl({"debug.halvex_statistics_timeout_open"});
    EXPECT_EQ(counted.exitCode, 0) << counted.err;
    EXPECT_EQ(counted.out, "debug.halvex_statistics_timeout_open: 1\n");
    const auto report = d.nextRecord();
    ASSERT_TRUE(report) << "the time-out was not reported";
    EXPECT_EQ(report->id, request->id);
    EXPECT_EQ(report->flags & 4u, 4u);
    EXPECT_EQ(report->path, d.marked + "/a");

    auto again = d.cat(d.marked + "/a");
    const auto record = d.nextRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->path, d.marked + "/a") << "the default verdict was cached";
    EXPECT_EQ(record->flags & 4u, 0u);
    d.answer(record->id, 0, 0);
    EXPECT_EQ(again->wait().out, "x");
}

HALVEX_CASE(NothingIsSentWhileDisabledOrForEmptyFilesOrTrustedUids)
{
    Daemon d;
    hx::test::writeFile(d.marked + "/empty", "", 0644);
    hx::test::writeFile(d.marked + "/a", "x", 0644);
    hx::test::writeFile(d.marked + "/probe", "p", 0644);
    d.start();
    // No client: every open passes and nothing is counted.
    EXPECT_EQ(d.cat(d.marked + "/a")->wait().out, "x");
    EXPECT_EQ(d.sysctl({"debug.halvex_statistics_all_open"}).out, "debug.halvex_statistics_all_open: 0\n");
    d.connect();
    EXPECT_EQ(d.cat(d.marked + "/empty")->wait().exitCode, 0);
    const uint32_t trusted[] = {501};
    ASSERT_TRUE(d.client.send(Tag::Configuration,
                              encodeConfiguration(1, 32, std::string_view(reinterpret_cast<const char*>(trusted), 4))));
    ASSERT_TRUE(d.waitForLog("option(32) value(501)")) << d.log();
    EXPECT_EQ(d.cat(d.marked + "/a")->wait().out, "x");
    d.configure(1, 1, 0);
    EXPECT_EQ(d.cat(d.marked + "/a", false)->wait().out, "x");
    d.configure(1, 1, 1);
    // Root's open of another file is the event that proves none came before it.
    auto probe = d.cat(d.marked + "/probe", false);
    const auto record = d.nextRecord();
    ASSERT_TRUE(record) << d.log();
    EXPECT_EQ(record->path, d.marked + "/probe");
    d.answer(record->id, 0, 0);
    EXPECT_EQ(probe->wait().out, "p");
}

HALVEX_CASE(UnansweredOpensTurnOnProbeModeAndAnAnsweredProbeTurnsItOff)
{
    Daemon d;
    for (const std::string name : {"a", "b", "c", "d", "e", "f", "g"})
        hx::test::writeFile(d.marked + "/" + name, name, 0644);
    d.start();
    d.connect();
    d.configure(1, 2, 100);    // each open waits 100 ms for its answer
    d.configure(0, 512, 1000); // time-outs are judged over one second of watching
    // Four files, each open unanswered, let through and reported.
    const auto watching = std::chrono::steady_clock::now();
    for (const std::string name : {"a", "b", "c", "d"}) {
        auto open = d.cat(d.marked + "/" + name);
        const auto record = d.nextRecord();
        ASSERT_TRUE(record) << name << d.log();
        EXPECT_EQ(record->flags & 1u, 0u) << name;
        EXPECT_EQ(open->wait().out, name);
        const auto report = d.nextRecord();
        ASSERT_TRUE(report) << name << d.log();
        EXPECT_EQ(report->flags, 4u) << name;
    }
    std::this_thread::sleep_until(watching + 1200ms);
    // The probe's own window is wider than the 100 ms and 500 ms, so that a loaded
    // machine still answers and opens inside it; what is judged is the same.
    d.configure(1, 2, 3000);
    d.configure(0, 1024, 3000);

    auto probed = d.cat(d.marked + "/e");
    const auto probe = d.nextRecord();
    ASSERT_TRUE(probe) << d.log();
    EXPECT_EQ(probe->flags & 1u, 1u) << "the record after the watching period is not a probe";
    EXPECT_EQ(probed->wait().out, "e") << "a probe holds its open";
    EXPECT_TRUE(d.waitForLog("halvex: PROBEMONITOR: TURNING ON special mode -> watching period elapsed(")) << d.log();
    // The probe's open is not held for its answer: it is reported as let through.
    auto report = d.nextRecord();
    ASSERT_TRUE(report) << d.log();
    EXPECT_EQ(report->flags, 4u);
    EXPECT_EQ(report->path, d.marked + "/e");

    // While the probe is out, opens pass unasked, are counted as dropped and are reported.
    EXPECT_EQ(d.cat(d.marked + "/f")->wait().out, "f");
    report = d.nextRecord();
    ASSERT_TRUE(report) << "an open let through while the probe was out was not reported";
    EXPECT_EQ(report->flags, 4u) << "an open was sent while the probe was out";
    EXPECT_EQ(report->path, d.marked + "/f");
    EXPECT_EQ(d.sysctl({"debug.halvex_statistics_dropped_open"}).out, "debug.halvex_statistics_dropped_open: 1\n");

    d.answer(probe->id, 0, 0);
    EXPECT_TRUE(d.waitForLog("halvex: PROBEMONITOR: TURNING OFF special mode -> successful probe request: id=" +
                             std::to_string(probe->id)))
        << d.log();
    auto held = d.cat(d.marked + "/g");
    const auto record = d.nextRecord();
    ASSERT_TRUE(record) << d.log();
    EXPECT_EQ(record->path, d.marked + "/g");
    EXPECT_EQ(record->flags & 1u, 0u);
    d.answer(record->id, 0, 0);
    EXPECT_EQ(held->wait().out, "g");
}

HALVEX_CASE(ClosedAfterWritingIsReportedUnheld)
{
    Daemon d;
    d.start();
    d.connect();
    // Opening for the write is held like any open: let it through.
    std::thread answerer([&] {
        for (int i = 0; i < 4; ++i) {
            const auto record = d.nextRecord(3s);
            if (!record)
                return;
            if (record->type == 3) {
                EXPECT_EQ(record->path, d.marked + "/w");
                EXPECT_EQ(record->timeoutMs, 0u);
                return;
            }
            d.answer(record->id, 0, 0);
        }
        ADD_FAILURE() << "no close record";
    });
    const auto result = hx::test::runChild({"/usr/bin/cp", "/etc/hostname", d.marked + "/w"});
    answerer.join();
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

HALVEX_CASE(RenameReportsBothPathsAndAttributeChangesDropTheVerdict)
{
    Daemon d;
    hx::test::writeFile(d.marked + "/w", "w", 0644);
    hx::test::writeFile(d.marked + "/c", "c", 0644);
    d.start();
    d.connect();
    ASSERT_EQ(::rename((d.marked + "/w").c_str(), (d.marked + "/v").c_str()), 0);
    auto record = d.nextRecord();
    ASSERT_TRUE(record) << d.log();
    EXPECT_EQ(record->type, 3u);
    EXPECT_EQ(record->path, d.marked + "/v");
    EXPECT_EQ(record->secondPath.value_or(""), d.marked + "/w");

    auto open = d.cat(d.marked + "/c");
    record = d.nextRecord();
    ASSERT_TRUE(record);
    d.answer(record->id, 0, 60000);
    EXPECT_EQ(open->wait().out, "c");
    ASSERT_EQ(::chmod((d.marked + "/c").c_str(), 0640), 0);
    ASSERT_TRUE(d.waitForLog("Cache invalidated item")) << d.log();
    open = d.cat(d.marked + "/c", false);
    record = d.nextRecord();
    ASSERT_TRUE(record) << "the verdict outlived the attribute change";
    EXPECT_EQ(record->path, d.marked + "/c");
    d.answer(record->id, 0, 0);
    EXPECT_EQ(open->wait().out, "c");
}

// Attribute changes in quick succession reach one read of the daemon together, each event as
// long as the file's name makes it: the daemon reads on, whatever alignment the ones before an
// event leave it, and the renames after the burst are still reported.
HALVEX_CASE(EventsInABurstAreEachRead)
{
    Daemon d;
    constexpr std::size_t Files = 40;
    const auto name = [&](std::size_t length, char letter) { return d.marked + "/" + std::string(length, letter); };
    for (std::size_t length = 1; length <= Files; ++length)
        hx::test::writeFile(name(length, 'a'), "r", 0644);
    d.start();
    d.connect();
    for (int round = 0; round < 10; ++round)
        for (std::size_t length = 1; length <= Files; ++length)
            ASSERT_EQ(::chmod(name(length, 'a').c_str(), round % 2 == 0 ? 0640 : 0644), 0);
    // One at a time: notices the service does not read in time may be dropped.
    for (const std::size_t length : {1, 2, 3, 5, 8, 13}) {
        ASSERT_EQ(::rename(name(length, 'a').c_str(), name(length, 'b').c_str()), 0);
        std::optional<EventRecord> record;
        do
            record = d.nextRecord();
        while (record && !(record->type == 3 && record->secondPath));
        ASSERT_TRUE(record) << length << "\n" << d.log();
        EXPECT_EQ(record->path, name(length, 'b'));
    }
    EXPECT_EQ(d.log().find("runtime error"), std::string::npos) << d.log();
}

// A file system without file handles (an overlay, as many containers' root is) refuses the
// directory-entry reporting that rename tracking needs: the daemon says so and still holds
// opens for their verdict.
HALVEX_CASE(AnOverlayWithoutFileHandlesLosesRenameTrackingAndStillRefuses)
{
    Daemon d;
    const std::string layers = d._dir / "layers";
    hx::test::makeFolders(layers);
    ASSERT_EQ(::mount("hxlayers", layers.c_str(), "tmpfs", 0, "size=8m,mode=0755"), 0);
    for (const char* folder : {"lower", "upper", "work"})
        hx::test::makeFolders(layers + "/" + folder);
    hx::test::writeFile(layers + "/lower/a", "x", 0644);
    const std::string options = "lowerdir=" + layers + "/lower,upperdir=" + layers + "/upper,workdir=" + layers + "/work";
    ASSERT_EQ(::mount("overlay", d.marked.c_str(), "overlay", 0, options.c_str()), 0) << std::strerror(errno);
    d.start();
    const std::string log = d.log();
    if (log.find("ERROR fanotify_mark") != std::string::npos) {
        // Every refusal names the call, the mount and the reason, and is followed by what is lost.
        EXPECT_NE(log.find(" on " + d.marked + " failed: "), std::string::npos) << log;
        EXPECT_NE(log.find("halvex: WARN "), std::string::npos) << log;
    }
    d.connect();
    auto denied = d.cat(d.marked + "/a");
    auto record = d.nextRecord();
    ASSERT_TRUE(record) << d.log();
    EXPECT_EQ(record->path, d.marked + "/a");
    d.answer(record->id, 1, 0);
    const auto result = denied->wait();
    EXPECT_NE(result.err.find("Operation not permitted"), std::string::npos) << result.err << d.log();
    ::umount2(d.marked.c_str(), MNT_DETACH);
    ::umount2(layers.c_str(), MNT_DETACH);
}

// An allow the service lets be kept puts the file out of the road: later opens of it are
// answered by the kernel, also once the daemon's own verdict has run out (1 ms here). A write
// brings it back, and so does the service saying that verdicts could have changed.
HALVEX_CASE(AnAllowedFileIsKeptOutUntilWrittenOrForgotten)
{
    Daemon d;
    hx::test::writeFile(d.marked + "/b", "y", 0644);
    for (const char* probe : {"p1", "p2", "p3"})
        hx::test::writeFile(d.marked + "/" + probe, probe, 0644);
    d.start();
    d.connect();
    // Allowed for a minute: what clears the mark below is the write or the forgetting, never the
    // allow running out while a loaded machine starts the next reader.
    d.expectAsked(d.marked + "/b", "y", 60);
    d.expectKeptOut(d.marked + "/b", "y", d.marked + "/p1");

    // Appended by another process: its open is not held (the file is kept out), the write
    // clears the mark.
    const auto appended = hx::test::runChild({"/bin/sh", "-c", "printf z >> " + d.marked + "/b"});
    ASSERT_EQ(appended.exitCode, 0) << appended.err;
    d.expectAsked(d.marked + "/b", "yz", 60);
    d.expectKeptOut(d.marked + "/b", "yz", d.marked + "/p2");

    ASSERT_TRUE(d.client.send(Tag::Configuration, encodeConfigurationU32(0, 16384, 1)));
    ASSERT_TRUE(d.waitForLog("verdicts forgotten")) << d.log();
    d.expectAsked(d.marked + "/b", "yz", 60);
    d.expectKeptOut(d.marked + "/b", "yz", d.marked + "/p3");
}

// The verdict came for the file as it was when asked about; written while the answer was
// awaited, it is not the file that was allowed, and its next open is asked about again.
HALVEX_CASE(AFileWrittenWhileAskedAboutIsNotKeptOut)
{
    Daemon d;
    hx::test::writeFile(d.marked + "/b", "y", 0644);
    d.start();
    d.connect();
    auto first = d.cat(d.marked + "/b");
    const auto held = d.nextOpen();
    ASSERT_TRUE(held) << d.log();
    hx::test::ChildProcess writer({"/bin/sh", "-c", "printf z >> " + d.marked + "/b"});
    const auto write = d.nextOpen();
    ASSERT_TRUE(write) << d.log();
    EXPECT_EQ(write->path, d.marked + "/b");
    d.answer(write->id, 0, 0);
    EXPECT_EQ(writer.wait().exitCode, 0);
    d.answer(held->id, 0, 60000);
    EXPECT_EQ(first->wait().out, "yz");
    d.expectAsked(d.marked + "/b", "yz", 0);
}

// Each allowed execution is told once, named from the file that was executed and with the user
// who ran it: a program that ends at once (asked, then answered from the cache the second time),
// and a program that runs itself again (two executions, two notifies).
HALVEX_CASE(EveryAllowedExecIsToldByTheFileThatRan)
{
    Daemon d;
    std::filesystem::copy_file("/bin/true", d.marked + "/true");
    std::filesystem::copy_file("/bin/sh", d.marked + "/sh");
    hx::test::writeFile(d.marked + "/after", "z", 0644);
    d.start();
    d.connect();
    d.configure(2, 1, 1);
    const std::vector<std::string> asUser = {"/usr/bin/setpriv", "--reuid=501", "--regid=501", "--clear-groups",
                                             "/usr/bin/env"};
    struct Case {
        std::vector<std::string> argv;
        std::string program;
        int executions;
        int asked;
    } cases[] = {
        {{d.marked + "/true"}, d.marked + "/true", 1, 1},
        {{d.marked + "/true"}, d.marked + "/true", 1, 0},
        {{d.marked + "/sh", "-c", "exec " + d.marked + "/sh -c :"}, d.marked + "/sh", 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program + " asked " + std::to_string(c.asked));
        std::vector<std::string> argv = asUser;
        argv.insert(argv.end(), c.argv.begin(), c.argv.end());
        hx::test::ChildProcess run(argv);
        int asked = 0, told = 0;
        while (told < c.executions) {
            const auto record = d.nextRecord();
            ASSERT_TRUE(record) << "asked " << asked << " told " << told << d.log();
            EXPECT_EQ(record->path, c.program);
            EXPECT_EQ(record->uid, 501u);
            if (record->type == 2) {
                ++asked;
                d.answer(record->id, 0, c.program == d.marked + "/true" ? 60000 : 0);
            } else {
                EXPECT_EQ(record->type, 4u);
                EXPECT_EQ(record->timeoutMs, 0u);
                ++told;
            }
        }
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(run.wait().exitCode, 0);
        // The open after it is the event that proves no further notify came.
        auto later = d.cat(d.marked + "/after", false);
        const auto record = d.nextRecord();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->path, d.marked + "/after") << "more notifies than executions";
        d.answer(record->id, 0, 0);
        EXPECT_EQ(later->wait().out, "z");
    }
}

HALVEX_CASE(DeniedExecFails)
{
    Daemon d;
    std::filesystem::copy_file("/bin/true", d.marked + "/true");
    d.start();
    d.connect();
    d.configure(2, 1, 1);
    // Spawned through env: the spawn itself returns only once the new program runs, which a
    // held exec would keep the test from answering.
    auto exec = std::make_unique<hx::test::ChildProcess>(std::vector<std::string>{"/usr/bin/env", d.marked + "/true"});
    auto record = d.nextRecord();
    ASSERT_TRUE(record) << d.log();
    EXPECT_EQ(record->type, 2u);
    EXPECT_EQ(record->timeoutMs, 30000u);
    d.answer(record->id, 1, 0);
    const auto result = exec->wait();
    EXPECT_NE(result.exitCode, 0) << d.log();
    EXPECT_NE(result.err.find("Operation not permitted"), std::string::npos) << result.err;
}

HALVEX_CASE(AllowedExecIsFollowedByOneNotify)
{
    Daemon d;
    std::filesystem::copy_file("/bin/sleep", d.marked + "/sleep");
    hx::test::writeFile(d.marked + "/after", "z", 0644);
    d.start();
    d.connect();
    d.configure(2, 1, 1);
    auto exec = std::make_unique<hx::test::ChildProcess>(
        std::vector<std::string>{"/usr/bin/env", d.marked + "/sleep", "30"});
    auto record = d.nextRecord();
    ASSERT_TRUE(record) << d.log();
    ASSERT_EQ(record->type, 2u);
    d.answer(record->id, 0, 0);
    record = d.nextRecord();
    ASSERT_TRUE(record) << d.log();
    EXPECT_EQ(record->type, 4u);
    EXPECT_EQ(record->timeoutMs, 0u);
    EXPECT_EQ(record->path, d.marked + "/sleep");
    d.answer(record->id, 0, 0);
    exec->sendSignal(SIGTERM);
    EXPECT_EQ(exec->wait().signal, SIGTERM);
    // The open after it is the event that proves no second notify came.
    auto later = d.cat(d.marked + "/after", false);
    record = d.nextRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->path, d.marked + "/after") << "more than one notify";
    d.answer(record->id, 0, 0);
    EXPECT_EQ(later->wait().out, "z");
}

HALVEX_CASE(DisconnectReleasesEveryHeldOpen)
{
    Daemon d;
    for (const char* name : {"a", "b", "c"})
        hx::test::writeFile(d.marked + "/" + name, name, 0644);
    d.start();
    d.connect();
    d.configure(1, 2, 60000);
    std::vector<std::unique_ptr<hx::test::ChildProcess>> opens;
    for (const char* name : {"a", "b", "c"}) {
        opens.push_back(d.cat(d.marked + "/" + name));
        ASSERT_TRUE(d.nextRecord()) << name;
    }
    d.client.close();
    for (auto& open : opens) {
        const auto result = open->wait(10s);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_FALSE(result.timedOut);
    }
    EXPECT_TRUE(d.waitForLog("user daemon has been disconnected")) << d.log();
    EXPECT_EQ(d.log().find("timed out for id="), std::string::npos);
    EXPECT_EQ(d.sysctl({"debug.halvex_statistics_timeout_open", "debug.halvex_statistics_all_open"}).out,
              "debug.halvex_statistics_timeout_open: 0\ndebug.halvex_statistics_all_open: 3\n");
}

// The thread that reads an open that must be asked is the one that waits for its answer: the
// reading goes on elsewhere, so later opens, asked or cached, are answered while it waits.
HALVEX_CASE(OpensAreAnsweredWhileAnEarlierOneIsHeld)
{
    Daemon d;
    for (const char* name : {"a", "b"})
        hx::test::writeFile(d.marked + "/" + name, name, 0644);
    d.start();
    d.connect();
    d.configure(1, 2, 60000);
    auto held = d.cat(d.marked + "/a");
    const auto first = d.nextOpen();
    ASSERT_TRUE(first) << d.log();
    ASSERT_EQ(first->path, d.marked + "/a");
    for (const char* round : {"asked", "cached"}) {
        SCOPED_TRACE(round);
        auto next = d.cat(d.marked + "/b");
        if (std::string(round) == "asked") {
            const auto record = d.nextOpen();
            ASSERT_TRUE(record) << "b was not read while a was held: " << d.log();
            EXPECT_EQ(record->path, d.marked + "/b");
            d.answer(record->id, 0, 60000);
        }
        const auto result = next->wait(10s);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.out, "b");
    }
    EXPECT_EQ(held->out(), "") << "a was let through unanswered";
    d.answer(first->id, 1, 0);
    const auto refused = held->wait(10s);
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.err.find("Operation not permitted"), std::string::npos) << refused.err;
}

HALVEX_CASE(BadInputChangesNothingAndOtherClientsAreRefused)
{
    Daemon d;
    d.start();
    d.connect();
    ASSERT_TRUE(d.client.send(Tag::Answer, std::string(11, '\0')));
    EXPECT_TRUE(d.waitForLog("halvex: COMMUNICATION: received bad response from client(invalid size), expected(12) "
                             "current(11)"));
    ASSERT_TRUE(d.client.send(Tag::Configuration, encodeConfigurationU32(5, 1, 1)));
    EXPECT_TRUE(d.waitForLog("halvex: COMMUNICATION: ERROR: invalid profile(5)"));
    ASSERT_TRUE(d.client.send(Tag::Configuration, encodeConfigurationU32(1, 4, 2)));
    EXPECT_TRUE(d.waitForLog("halvex: COMMUNICATION: update_config: default_action: got wrong value"));
    ASSERT_TRUE(d.client.send(Tag::Configuration, encodeConfiguration(1, 64, std::string("a\0\0b\0", 5))));
    EXPECT_TRUE(d.waitForLog("received bad config request from client(invalid size)"));

    ControlClient second;
    ASSERT_TRUE(second.connect(d.run));
    std::string packet;
    EXPECT_EQ(second.receive(packet, 5000), ControlClient::Received::Closed);
    EXPECT_TRUE(d.waitForLog("halvex: COMMUNICATION: userspace daemon has been already connected"));

    // The first client is still served.
    hx::test::writeFile(d.marked + "/a", "x", 0644);
    auto open = d.cat(d.marked + "/a");
    const auto record = d.nextRecord();
    ASSERT_TRUE(record);
    d.answer(record->id, 0, 0);
    EXPECT_EQ(open->wait().out, "x");
}

HALVEX_CASE(StopAnnouncesItselfUntilTheClientLeaves)
{
    Daemon d;
    d.start();
    ASSERT_TRUE(d.events.receive(5000)); // the control-registered announcement
    d.connect();
    d.process().sendSignal(SIGTERM);
    for (int i = 0; i < 2; ++i) {
        const auto event = d.events.receive(8000);
        ASSERT_TRUE(event) << i << d.log();
        EXPECT_EQ(event->vendor, vendorCode(ControlName));
        EXPECT_EQ(event->code, StopEventCode);
        EXPECT_EQ(event->eventClass, 0u);
        EXPECT_EQ(event->subclass, 0u);
    }
    d.client.close();
    const auto result = d.process().wait(15s);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.err.find("halvex: kext_stop: kernel extension is deinitialized successfully"), std::string::npos)
        << result.err;
}

HALVEX_CASE(StartRunsTheDaemonDetachedOnce)
{
    Daemon d;
    hx::test::makeFolders(d.data + "/log");
    const hx::test::ChildOptions environment{{{"APP_DATAPATH", d.data + "/"}}, {}};
    for (int i = 0; i < 2; ++i) {
        const auto started = hx::test::runChild({hx::test::programPath("halvex"), "start", "--mark", d.marked,
                                                 "--log-level", "3"},
                                                environment, 20s);
        EXPECT_EQ(started.exitCode, 0) << i << started.err;
    }
    const std::string pid = hx::test::readFile(d.run + "/halvex.pid");
    ASSERT_FALSE(pid.empty());
    const auto second = hx::test::runChild({hx::test::programPath("halvex"), "--mark", d.marked}, environment);
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.err, "halvex: already running (pid " + pid.substr(0, pid.size() - 1) + ")\n");
    EXPECT_TRUE(hx::test::waitForTextInFile(d.data + "/log/halvex.log",
                                            "halvex: kext_start: kernel extension is initialized successfully"));
    const pid_t daemon = std::stoi(pid);
    EXPECT_EQ(::getsid(daemon), daemon) << "the started daemon shares its starter's session";
    ASSERT_EQ(::kill(daemon, SIGTERM), 0);
    EXPECT_TRUE(waitFor([&] { return ::kill(daemon, 0) != 0; }, 15s)) << "the started daemon did not stop";
}

HALVEX_CASE(WithoutTheRightToWatchItExits5)
{
    Daemon d;
    const auto result = hx::test::runChild(
        {"/usr/bin/setpriv", "--bounding-set=-sys_admin", "--inh-caps=-sys_admin", hx::test::programPath("halvex"),
         "--mark", d.marked, "--log-level", "1"},
        hx::test::ChildOptions{{{"APP_DATAPATH", d.data + "/"}}, {}}, 20s);
    EXPECT_EQ(result.exitCode, 5) << result.err;
    EXPECT_NE(result.err.find("halvex: kext_start: failed to subscribe on KAUTH_SCOPE_VNODE"), std::string::npos)
        << result.err;
}

HALVEX_CASE(SecondDaemonAndUnsafeRunFolder)
{
    Daemon d;
    auto result = d.sysctl({"debug.halvex_statistics_all_open"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "halvex sysctl: cannot reach " + d.run + "/halvex.sysctl\n");
    d.start();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {{"nosuch"}, 1, "", "halvex sysctl: unknown node nosuch\n"},
        {{"-w", "debug.halvex_statistics_dropped_open=7"}, 0, "debug.halvex_statistics_dropped_open: 7\n", ""},
        {{"debug.halvex_statistics_dropped_open"}, 0, "debug.halvex_statistics_dropped_open: 7\n", ""},
        {{"-w", "debug.halvex_statistics_dropped_open=x"}, 1, "", "halvex sysctl: unknown node debug.halvex_statistics_dropped_open\n"},
        {{}, 2, "", ""},
        {{"-w"}, 2, "", ""},
    };
    for (const auto& c : cases) {
        const auto got = d.sysctl(c.args);
        EXPECT_EQ(got.exitCode, c.status) << ::testing::PrintToString(c.args) << got.err;
        EXPECT_EQ(got.out, c.out) << ::testing::PrintToString(c.args);
        if (!c.err.empty()) {
            EXPECT_EQ(got.err, c.err);
        }
    }

    result = hx::test::runChild({hx::test::programPath("halvex"), "--mark", d.marked},
                                     hx::test::ChildOptions{{{"APP_DATAPATH", d.data + "/"}}, {}});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("halvex: already running (pid " + std::to_string(d.process().pid()) + ")"),
              std::string::npos)
        << result.err;

    hx::test::TempDir other;
    hx::test::makeFolders(other / "run");
    ::chmod((other / "run").c_str(), 0777);
    result = hx::test::runChild({hx::test::programPath("halvex"), "--mark", d.marked, "--log-level", "1"},
                                hx::test::ChildOptions{{{"APP_DATAPATH", other.path() + "/"}}, {}});
    EXPECT_EQ(result.exitCode, 5) << result.err;
}

} // namespace
