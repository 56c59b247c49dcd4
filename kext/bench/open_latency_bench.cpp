// open_latency_bench: what the kernel daemon adds to an open (root). In a private mount
// namespace with two tmpfs mounts, only the second marked by halvex, it times open()+close()
// of 4 KiB files, each row beside the same on the unmarked tmpfs:
//   CachedOpen  a marked file allowed before with a verdict that may be kept (an ignore mark),
//               of root's, and (owner:user) of a user's own, which that user may write;
//   FirstOpen   a marked file never opened before, answered allow at once by a stand-in of the
//               service (the kernel road alone, not the engine's analysis).
// Five rounds of 2,000 opens each; a row's figure is the median over the rounds of the round's
// p50 or p99. It prints a table, and with --benchmark_out=FILE writes the rows as a benchmark
// report for ./bench.sh.

#include "Tivor/Kctl/Records.h"
#include "Tivor/Kctl/ServiceSide.h"
#include "Tivor/Process/Child.h"
#include "Tivor/Process/Environment.h"

#include "hx/test/BenchReport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using namespace Tivor::Kctl;

constexpr int Rounds = 5;
constexpr int OpensPerRound = 2000;

long percentile(const std::vector<long>& sorted, double p)
{
    return sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1))];
}

// p50 and p99 in ns of one round over the paths, in order.
std::pair<long, long> timeOpens(const std::vector<std::string>& paths)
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
    return {percentile(ns, 0.5), percentile(ns, 0.99)};
}

void write(const std::string& path)
{
    static const std::string block(4096, 'c');
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    [[maybe_unused]] const auto w = ::write(fd, block.data(), block.size());
    ::close(fd);
}

// Fresh files, one per open of a round.
std::vector<std::string> freshFiles(const std::string& folder, int round)
{
    std::vector<std::string> paths;
    for (int i = 0; i < OpensPerRound; ++i) {
        paths.push_back(folder + "/r" + std::to_string(round) + "-" + std::to_string(i));
        write(paths.back());
    }
    return paths;
}

struct Figures {
    std::vector<long> p50, p99;
    void add(std::pair<long, long> round)
    {
        p50.push_back(round.first);
        p99.push_back(round.second);
    }
    static long median(std::vector<long> values)
    {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }
};

} // namespace

int main(int argc, char** argv)
{
    // bench.sh gives every program the benchmark library's options; only the report's file is
    // of use here.
    const std::string report = hx::test::benchReportPath(argc, argv);
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        std::fprintf(stderr, "open_latency_bench: needs root and a private mount namespace\n");
        return 1;
    }
    char templ[] = "/tmp/hx-open-latency-XXXXXX";
    const std::string root = ::mkdtemp(templ);
    const std::string plain = root + "/plain", marked = root + "/marked", data = root + "/data";
    for (const auto& folder : {plain, marked, data, data + "/run"})
        ::mkdir(folder.c_str(), 0750);
    ::mount("hxbench", plain.c_str(), "tmpfs", 0, "size=64m");
    ::mount("hxbench", marked.c_str(), "tmpfs", 0, "size=64m");
    write(plain + "/a");
    write(marked + "/b");
    write(marked + "/u");
    [[maybe_unused]] const int owned = ::chown((marked + "/u").c_str(), 65534, 65534);

    const std::string self = [] {
        char buffer[4096];
        const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
        return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    }();
    Tivor::Process::Command command;
    // The build puts every program in one folder, as an installation does.
    command.argv = {self.substr(0, self.rfind('/')) + "/halvex", "--mark", marked};
    command.environment = Tivor::Process::withVariables(Tivor::Process::currentEnvironment(), {{"APP_DATAPATH", data + "/"}});
    command.err = Tivor::Process::Redirect::null();
    auto daemon = Tivor::Process::spawn(command);

    ControlClient client;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!client.connect(data + "/run") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!client.connected()) {
        std::fprintf(stderr, "open_latency_bench: the daemon did not listen\n");
        return 1;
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
        return 1;
    }
    Figures cached, cachedAnchor, own, ownAnchor, fresh, freshAnchor;
    for (int round = 0; round < Rounds; ++round) {
        cachedAnchor.add(timeOpens(std::vector<std::string>(OpensPerRound, plain + "/a")));
        cached.add(timeOpens(std::vector<std::string>(OpensPerRound, marked + "/b")));
        ownAnchor.add(timeOpens(std::vector<std::string>(OpensPerRound, plain + "/a")));
        own.add(timeOpens(std::vector<std::string>(OpensPerRound, marked + "/u")));
        freshAnchor.add(timeOpens(freshFiles(plain, round)));
        fresh.add(timeOpens(freshFiles(marked, round)));
    }
    stop = true;
    answerer.join();
    client.close();
    daemon.signal(SIGTERM);
    daemon.wait(std::chrono::steady_clock::now() + std::chrono::seconds(15));

    std::vector<hx::test::BenchRow> rows;
    // args: what follows the percentile in the row's name ("/owner:user").
    const auto both = [&](const std::string& row, const Figures& mine, const Figures& anchor,
                          const std::string& args = {}) {
        for (const auto& [at, values, anchorValues] :
             {std::tuple {"p50", &mine.p50, &anchor.p50}, std::tuple {"p99", &mine.p99, &anchor.p99}}) {
            const long figure = Figures::median(*values), reference = Figures::median(*anchorValues);
            std::printf("%-12s %s%-12s %10ld ns   unmarked %8ld ns   x%.1f\n", row.c_str(), at, args.c_str(), figure,
                        reference, reference > 0 ? double(figure) / double(reference) : 0.0);
            rows.push_back({row + "/" + at + args, double(figure)});
            rows.push_back({row + "@unmarked/" + at + args, double(reference)});
        }
    };
    std::printf("open+close of a 4 KiB file, median of %d rounds of %d opens\n", Rounds, OpensPerRound);
    both("CachedOpen", cached, cachedAnchor);
    both("CachedOpen", own, ownAnchor, "/owner:user");
    both("FirstOpen", fresh, freshAnchor);
    if (!report.empty())
        hx::test::writeBenchReport(report, "open_latency_bench", rows);
    ::umount2(plain.c_str(), MNT_DETACH);
    ::umount2(marked.c_str(), MNT_DETACH);
    return 0;
}
