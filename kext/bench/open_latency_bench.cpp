// open_latency_bench: what the kernel daemon adds to an open (root). In a private mount
// namespace with two tmpfs mounts, only the second marked by halvex, it times open()+close()
// of 4 KiB files, each row beside the same on the unmarked tmpfs:
//   CachedOpen  a marked file allowed before with a verdict that may be kept (an ignore mark),
//               of root's, and (owner:user) of a user's own, which that user may write;
//   FirstOpen   a marked file never opened before, of 4, 8, 16, 32 or 64 KiB in turn, written
//               before the daemon started (so no check after a write saw it first): answered
//               allow at once by a stand-in of the service (the kernel road alone), and
//               (road:service) by hx_service on a provisioned installation with its engine
//               daemon, which analyses each file (kernel daemon, service, engine, decision).
// Five rounds of 2,000 opens each; a row's figure is the median over the rounds of the round's
// p50, p99 or p99.9. The first-open rows also print the CPU each process spent per open over
// their rounds. It prints a table, and with --benchmark_out=FILE writes the rows as a benchmark
// report for ./bench.sh. The engine daemon's run folder is a tmpfs of the bench's own
// namespace.

#include "Tivor/Kctl/Records.h"
#include "Tivor/Kctl/ServiceSide.h"
#include "Tivor/Process/Child.h"
#include "Tivor/Process/Environment.h"

#include "hx/test/BenchReport.h"
#include "hx/test/Installation.h"
#include "hx/test/TestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <pthread.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

#ifndef HX_QIVAPI_RUN_DIR
#define HX_QIVAPI_RUN_DIR "/var/run/qivapi"
#endif

namespace {

using namespace Tivor::Kctl;
using namespace std::chrono_literals;

constexpr int Rounds = 5;
constexpr int OpensPerRound = 2000;
// What an opened file may hold: a first open's analysis reads it whole.
constexpr std::size_t FreshSizes[] = {4096, 8192, 16384, 32768, 65536};

long percentile(const std::vector<long>& sorted, double p)
{
    return sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1))];
}

struct Round {
    long p50, p99, p999;
};

// p50, p99 and p99.9 in ns of one round over the paths, in order.
Round timeOpens(const std::vector<std::string>& paths)
{
    std::vector<long> ns;
    ns.reserve(paths.size());
    for (const auto& path : paths) {
        const auto begin = std::chrono::steady_clock::now();
        const int fd = ::open(path.c_str(), O_RDONLY);
        ::close(fd);
        ns.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - begin).count());
    }
    std::sort(ns.begin(), ns.end());
    return {percentile(ns, 0.5), percentile(ns, 0.99), percentile(ns, 0.999)};
}

void write(const std::string& path, std::size_t size = 4096)
{
    static const std::string block(65536, 'c');
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    [[maybe_unused]] const auto w = ::write(fd, block.data(), std::min(size, block.size()));
    ::close(fd);
}

// Fresh files for every round, one per open, of the sizes in turn.
std::vector<std::vector<std::string>> freshFiles(const std::string& folder)
{
    std::vector<std::vector<std::string>> rounds(Rounds);
    for (int round = 0; round < Rounds; ++round) {
        for (int i = 0; i < OpensPerRound; ++i) {
            rounds[round].push_back(folder + "/r" + std::to_string(round) + "-" + std::to_string(i));
            write(rounds[round].back(), FreshSizes[static_cast<std::size_t>(i) % std::size(FreshSizes)]);
        }
    }
    return rounds;
}

struct Figures {
    std::vector<long> p50, p99, p999;
    void add(const Round& round)
    {
        p50.push_back(round.p50);
        p99.push_back(round.p99);
        p999.push_back(round.p999);
    }
    static long median(std::vector<long> values)
    {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }
};

// CPU time a process spent so far, its threads ended or not, in ns.
long processCpu(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name may hold blanks: the fields are counted from its closing parenthesis.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    // state is the third field, utime the 14th and stime the 15th.
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14)
            utime = std::stol(field);
        if (number == 15)
            stime = std::stol(field);
    }
    return (utime + stime) * (1000000000L / ::sysconf(_SC_CLK_TCK));
}

long threadCpu(clockid_t clock)
{
    timespec t{};
    ::clock_gettime(clock, &t);
    return t.tv_sec * 1000000000L + t.tv_nsec;
}

// The CPU of each process (a name and a clock) over the rounds measured.
class CpuPerOpen {
public:
    void add(const std::string& name, std::function<long()> clock) { _clocks.push_back({name, std::move(clock), 0}); }
    void start()
    {
        for (auto& clock : _clocks)
            clock.started = clock.read();
    }
    void stop()
    {
        for (auto& clock : _clocks)
            clock.spent += clock.read() - clock.started;
    }
    void print(const std::string& row, long opens) const
    {
        std::printf("%-12s CPU per open:", row.c_str());
        for (const auto& clock : _clocks)
            std::printf("  %s %.1f us", clock.name.c_str(), double(clock.spent) / double(opens) / 1000.0);
        std::printf("\n");
    }

private:
    struct Clock {
        std::string name;
        std::function<long()> read;
        long spent = 0;
        long started = 0;
    };
    std::vector<Clock> _clocks;
};

std::vector<hx::test::BenchRow> rows;

// args: what follows the percentile in the row's name ("/owner:user").
void report(const std::string& row, const Figures& mine, const Figures& anchor, const std::string& args = {},
            bool tail = false)
{
    std::vector<std::tuple<const char*, const std::vector<long>*, const std::vector<long>*>> at = {
        {"p50", &mine.p50, &anchor.p50}, {"p99", &mine.p99, &anchor.p99}};
    if (tail)
        at.emplace_back("p99.9", &mine.p999, &anchor.p999);
    for (const auto& [name, values, anchorValues] : at) {
        const long figure = Figures::median(*values), reference = Figures::median(*anchorValues);
        std::printf("%-12s %-6s%-14s %10ld ns   unmarked %8ld ns   x%.1f\n", row.c_str(), name, args.c_str(), figure,
                    reference, reference > 0 ? double(figure) / double(reference) : 0.0);
        rows.push_back({row + "/" + name + args, double(figure)});
        rows.push_back({row + "@unmarked/" + name + args, double(reference)});
    }
}

Tivor::Process::Child startDaemon(const std::string& self, const std::string& marked, const std::string& data)
{
    Tivor::Process::Command command;
    // The build puts every program in one folder, as an installation does.
    command.argv = {self.substr(0, self.rfind('/')) + "/halvex", "--mark", marked};
    command.environment = Tivor::Process::withVariables(Tivor::Process::currentEnvironment(), {{"APP_DATAPATH", data + "/"}});
    command.err = Tivor::Process::Redirect::null();
    return Tivor::Process::spawn(command);
}

// The kernel road alone: cached opens and first opens answered by a stand-in of the service.
bool standInRows(const std::string& self, const std::string& root)
{
    const std::string plain = root + "/plain", marked = root + "/marked", data = root + "/data";
    for (const auto& folder : {plain, marked, data, data + "/run"})
        ::mkdir(folder.c_str(), 0750);
    ::mount("hxbench", plain.c_str(), "tmpfs", 0, "size=384m");
    ::mount("hxbench", marked.c_str(), "tmpfs", 0, "size=384m");
    write(plain + "/a");
    write(marked + "/b");
    write(marked + "/u");
    [[maybe_unused]] const int owned = ::chown((marked + "/u").c_str(), 65534, 65534);
    const auto freshPlain = freshFiles(plain), freshMarked = freshFiles(marked);

    auto daemon = startDaemon(self, marked, data);
    ControlClient client;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!client.connect(data + "/run") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!client.connected()) {
        std::fprintf(stderr, "open_latency_bench: the daemon did not listen\n");
        return false;
    }
    client.send(Tag::Configuration, encodeConfigurationU32(1, 1, 1));
    std::atomic<bool> stop{false};
    std::atomic<int> askedForB{0};
    std::atomic<int> askedForU{0};
    std::thread answerer([&] {
        std::string packet;
        while (!stop) {
            if (client.receive(packet, 100) != ControlClient::Received::Packet)
                continue;
            const auto record = decodeEvent(packet);
            if (!record || (record->type != 1 && record->type != 2))
                continue;
            // Only b's and u's verdicts may be kept: every other file stays a first open.
            const bool b = record->path == marked + "/b", u = record->path == marked + "/u";
            client.send(Tag::Answer, encodeAnswer({record->id, 0, b || u ? 600000u : 0u}));
            if (b)
                ++askedForB;
            if (u)
                ++askedForU;
        }
    });
    // Once the daemon has taken the setting, an open of b asks, and its allow puts b out of the
    // road.
    while ((askedForB == 0 || askedForU == 0) && std::chrono::steady_clock::now() < deadline + std::chrono::seconds(10)) {
        for (const char* name : {"/b", "/u"}) {
            const int first = ::open((marked + name).c_str(), O_RDONLY);
            ::close(first);
        }
        if (askedForB == 0 || askedForU == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (askedForB == 0 || askedForU == 0) {
        std::fprintf(stderr, "open_latency_bench: the daemon never asked about an open\n");
        stop = true;
        answerer.join();
        return false;
    }
    clockid_t answering{};
    pthread_getcpuclockid(answerer.native_handle(), &answering);
    CpuPerOpen cpu;
    const pid_t halvex = daemon.pid();
    cpu.add("halvex", [halvex] { return processCpu(halvex); });
    cpu.add("service stand-in", [answering] { return threadCpu(answering); });
    cpu.add("opener", [] { return threadCpu(CLOCK_THREAD_CPUTIME_ID); });
    Figures cached, cachedAnchor, own, ownAnchor, fresh, freshAnchor;
    for (int round = 0; round < Rounds; ++round) {
        cachedAnchor.add(timeOpens(std::vector<std::string>(OpensPerRound, plain + "/a")));
        cached.add(timeOpens(std::vector<std::string>(OpensPerRound, marked + "/b")));
        ownAnchor.add(timeOpens(std::vector<std::string>(OpensPerRound, plain + "/a")));
        own.add(timeOpens(std::vector<std::string>(OpensPerRound, marked + "/u")));
        freshAnchor.add(timeOpens(freshPlain[round]));
        cpu.start();
        fresh.add(timeOpens(freshMarked[round]));
        cpu.stop();
    }
    stop = true;
    answerer.join();
    client.close();
    daemon.signal(SIGTERM);
    daemon.wait(std::chrono::steady_clock::now() + std::chrono::seconds(15));

    report("CachedOpen", cached, cachedAnchor);
    report("CachedOpen", own, ownAnchor, "/owner:user");
    report("FirstOpen", fresh, freshAnchor, "", true);
    cpu.print("FirstOpen", long(Rounds) * OpensPerRound);
    ::umount2(plain.c_str(), MNT_DETACH);
    ::umount2(marked.c_str(), MNT_DETACH);
    return true;
}

const char* const EngineStarted = "QivapiDaemon started with PID ";

// A counter of the kernel daemon's statistics, -1 when it cannot be read.
long kernelCounter(const std::string& data, const std::string& name)
{
    const hx::test::ChildResult stats = hx::test::runChild(
        {hx::test::programPath("halvex"), "sysctl", "debug." + name}, {{{"APP_DATAPATH", data + "/"}}, {}}, 10s);
    const std::size_t colon = stats.out.find(':');
    return colon == std::string::npos ? -1 : std::atol(stats.out.c_str() + colon + 1);
}

// The whole road: first opens answered by the service, which has the engine analyse each file.
bool serviceRows(const std::string& self, const std::string& root)
{
    const std::string plain = root + "/plain-road", marked = root + "/marked-road";
    for (const auto& folder : {plain, marked})
        ::mkdir(folder.c_str(), 0755);
    ::mount("hxbench", plain.c_str(), "tmpfs", 0, "size=384m,mode=0755");
    ::mount("hxbench", marked.c_str(), "tmpfs", 0, "size=384m,mode=0755");
    const auto freshPlain = freshFiles(plain), freshMarked = freshFiles(marked);
    hx::test::Installation::Setup setup;
    setup.shippedConfiguration = true;
    hx::test::Installation installation(setup);
    installation.configure("all:2", R"("protection": {"av": {"enable": {"user_value": true}}})");
    auto daemon = startDaemon(self, marked, installation.data());
    // The service with its engine supervisor: everything else stays quiet.
    auto service = installation.startWithApi({}, {"-n", "-s", "-f", "-cm", "-e"});
    const std::string log = installation.path("log/hx_service.log");
    if (!service || !hx::test::waitForTextInFile(log, EngineStarted, 60s)) {
        std::fprintf(stderr, "open_latency_bench: the service or its engine daemon did not start\n%s\n",
                     installation.log().c_str());
        return false;
    }
    // Interception is on once an open is asked about and answered in time; these files are not
    // among those measured.
    const std::string probe = marked + "/probe";
    bool answered = false;
    for (int attempt = 0; !answered && attempt < 600; ++attempt) {
        const long asked = kernelCounter(installation.data(), "halvex_statistics_all_open");
        const long late = kernelCounter(installation.data(), "halvex_statistics_timeout_open");
        write(probe + std::to_string(attempt));
        const int fd = ::open((probe + std::to_string(attempt)).c_str(), O_RDONLY);
        ::close(fd);
        answered = kernelCounter(installation.data(), "halvex_statistics_all_open") > asked &&
                   kernelCounter(installation.data(), "halvex_statistics_timeout_open") == late;
        if (!answered)
            std::this_thread::sleep_for(100ms);
    }
    const std::string text = hx::test::readFile(log);
    const std::size_t at = text.rfind(EngineStarted);
    const pid_t engine = at == std::string::npos ? 0 : std::atoi(text.c_str() + at + std::strlen(EngineStarted));
    if (!answered || engine <= 0) {
        std::fprintf(stderr, "open_latency_bench: the service never answered an open\n%s\n", installation.log().c_str());
        return false;
    }
    const long timedOutBefore = kernelCounter(installation.data(), "halvex_statistics_timeout_open");
    CpuPerOpen cpu;
    const pid_t halvex = daemon.pid(), hxService = service->pid();
    cpu.add("halvex", [halvex] { return processCpu(halvex); });
    cpu.add("hx_service", [hxService] { return processCpu(hxService); });
    cpu.add("QivapiDaemon", [engine] { return processCpu(engine); });
    cpu.add("opener", [] { return threadCpu(CLOCK_THREAD_CPUTIME_ID); });
    Figures fresh, freshAnchor;
    for (int round = 0; round < Rounds; ++round) {
        freshAnchor.add(timeOpens(freshPlain[round]));
        cpu.start();
        fresh.add(timeOpens(freshMarked[round]));
        cpu.stop();
    }
    const long timedOut = kernelCounter(installation.data(), "halvex_statistics_timeout_open") - timedOutBefore;
    hx::test::stopService(service);
    daemon.signal(SIGTERM);
    daemon.wait(std::chrono::steady_clock::now() + std::chrono::seconds(15));
    report("FirstOpen", fresh, freshAnchor, "/road:service", true);
    cpu.print("FirstOpen", long(Rounds) * OpensPerRound);
    std::printf("%-12s opens let through on the time limit: %ld\n", "FirstOpen", timedOut);
    ::umount2(plain.c_str(), MNT_DETACH);
    ::umount2(marked.c_str(), MNT_DETACH);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // bench.sh gives every program the benchmark library's options; only the report's file is
    // of use here.
    const std::string reportPath = hx::test::benchReportPath(argc, argv);
    ::mkdir(HX_QIVAPI_RUN_DIR, 0700);
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS | CLONE_NEWIPC) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("hx_run", HX_QIVAPI_RUN_DIR, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0700,size=16m") != 0) {
        std::fprintf(stderr, "open_latency_bench: needs root and a private mount namespace\n");
        return 1;
    }
    char templ[] = "/tmp/hx-open-latency-XXXXXX";
    const std::string root = ::mkdtemp(templ);
    ::chmod(root.c_str(), 0755);
    const std::string self = [] {
        char buffer[4096];
        const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
        return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    }();
    std::printf("open+close, median of %d rounds of %d opens; cached: a 4 KiB file; first: files of 4, 8, 16, "
                "32 and 64 KiB in turn\n",
                Rounds, OpensPerRound);
    const bool standIn = standInRows(self, root);
    const bool road = standIn && serviceRows(self, root);
    if (!reportPath.empty())
        hx::test::writeBenchReport(reportPath, "open_latency_bench", rows);
    std::filesystem::remove_all(root);
    return standIn && road ? 0 : 1;
}
