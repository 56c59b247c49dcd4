// kernel_road_bench: access events from hx_kctl's daemon half, in process, with at most 64
// outstanding, to the real file and process input, controller and task managers over the
// default tree with fake technologies (0 us). The anchor in the same run: the same sender
// against a bare client on hx_kctl's service half that answers allow at once on one thread,
// the channel's own limit.
//
//   kernel_road_bench [--events N]

#include "DecisionFixture.h"
#include "Tivor/AutoDiag/AutoDiagnostics.h"
#include "Tivor/Base/Logger.h"
#include "Tivor/ChildsWatcher/ChildsWatcher.h"
#include "Tivor/Decisions/ActionController.h"
#include "Tivor/Decisions/FileProcessActionInput.h"
#include "Tivor/Decisions/KernelEventClient.h"
#include "Tivor/Kctl/DaemonSide.h"
#include "Tivor/Kctl/Records.h"
#include "Tivor/Kctl/ServiceSide.h"
#include "Tivor/Kctl/UnixPath.h"

#include "hx/test/BenchReport.h"
#include "hx/test/TestSupport.h"

#include <log4cplus/logger.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace Tivor;
using Clock = std::chrono::steady_clock;

namespace {

// The sender's window: event 65 is sent only after one of the first 64 is answered, so the figures
// describe a loaded but bounded channel.
constexpr int Outstanding = 64;
constexpr auto TimeOut = std::chrono::milliseconds(1000);

// Latencies are in microseconds. A late event was answered and still counts in the percentiles and
// the rate; a lost one has no answer and appears in neither.
struct Figures {
    double perSecond = 0;
    double p50 = 0;
    double p99 = 0;
    int late = 0;
    int lost = 0;
};

// Stands in for the process watcher the input requires: it reports zero children and leaves the
// caller's vector untouched.
class NoChildren : public AbstractChildsWatcher {
public:
    int getChildPids(int /*pid*/, PIDVec& /*out*/, const std::string& /*name*/) override { return 0; }
};

// True means poll reported something, which can also be a hangup or an error, since poll reports
// those unasked; it does not promise data. A timeout and a failed or interrupted poll both give
// false.
bool waitFor(int fd, short events, int ms)
{
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, ms) > 0;
}

// Sends count access events on the daemon's end of a connection and takes their answers.
Figures drive(int daemonEnd, int count, const std::vector<std::string>& paths)
{
    // Indexed by event id. The sender fills a slot before that event leaves, and the receiver
    // reads it only once the answer with that id is back.
    std::vector<Clock::time_point> sentAt(static_cast<std::size_t>(count));
    std::vector<double> latencies;
    // Reserving up front keeps reallocation out of the locked section, where it would hold up the
    // sender and distort the timings.
    latencies.reserve(static_cast<std::size_t>(count));
    // Guards inFlight, latencies and late while both threads run. The last two are read without it
    // only after the receiver is joined.
    std::mutex mutex;
    std::condition_variable room;
    int inFlight = 0;
    int late = 0;
    std::atomic<bool> done{false};

    std::thread receiver([&] {
        char buffer[Kctl::MaxPacket + 64];
        int answered = 0;
        while (answered < count) {
            // Five seconds with nothing to read ends the wait, so missing answers cannot hang the
            // run; whatever is unanswered by then is reported as lost.
            if (!waitFor(daemonEnd, POLLIN, 5000))
                break;
            const ssize_t got = ::recv(daemonEnd, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (got <= 0)
                continue;
            const std::string_view packet(buffer, static_cast<std::size_t>(got));
            if (Kctl::getU32(buffer) != static_cast<uint32_t>(Kctl::Tag::Answer))
                continue; // configuration
            const auto answer = Kctl::decodeAnswer(packet.substr(Kctl::TagSize));
            // The id is about to index sentAt, so an answer outside 0 to count - 1 must be dropped
            // here.
            if (!answer || answer->id >= static_cast<uint32_t>(count))
                continue;
            // Taken before the lock, so waiting for the mutex is not charged to the event's
            // latency.
            const auto now = Clock::now();
            const auto took = now - sentAt[answer->id];
            std::lock_guard lock(mutex);
            latencies.push_back(std::chrono::duration<double, std::micro>(took).count());
            if (took > TimeOut)
                ++late;
            ++answered;
            --inFlight;
            room.notify_one();
        }
        done = true;
        room.notify_one();
    });

    const auto start = Clock::now();
    // Event ids are the loop index, 0 to count - 1. Once the receiver has given up, sending stops,
    // and events never sent count as lost too.
    for (int i = 0; i < count && !done; ++i) {
        {
            std::unique_lock lock(mutex);
            // Waking on done as well as on room matters: with 64 unanswered events and no receiver
            // left, inFlight would never drop again.
            room.wait(lock, [&] { return inFlight < Outstanding || done; });
            ++inFlight;
        }
        Kctl::EventRecord event;
        event.id = static_cast<uint32_t>(i);
        event.type = 1;
        event.pid = 4242;
        event.ppid = 1;
        event.pgid = 4242;
        // The same 1000 ms as TimeOut, so "late" in the figures matches the limit the event itself
        // carries.
        event.timeoutMs = 1000;
        // Paths are reused in turn: with 1024 paths, event 1024 takes path 0 again.
        event.path = paths[static_cast<std::size_t>(i) % paths.size()];
        const std::string bytes = Kctl::encodeEvent(event);
        // Stamped before the first send attempt, so the latency includes time spent waiting for
        // socket room below.
        sentAt[static_cast<std::size_t>(i)] = Clock::now();
        while (!Kctl::sendRecord(daemonEnd, bytes))
            waitFor(daemonEnd, POLLOUT, 100);
    }
    // The measured time runs until the last answer, not the last send. If answers are missing, it
    // also includes the receiver's five-second wait, which lowers the rate.
    receiver.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    Figures f;
    std::sort(latencies.begin(), latencies.end());
    f.perSecond = static_cast<double>(latencies.size()) / seconds;
    if (!latencies.empty()) {
        // With 20000 sorted samples, p50 is index 10000 and p99 is index 19800.
        f.p50 = latencies[latencies.size() / 2];
        f.p99 = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    }
    f.late = late;
    f.lost = count - static_cast<int>(latencies.size());
    return f;
}

// Returns the connected descriptor, which the caller must close, or -1 if nobody connects within
// ten seconds.
int acceptOne(Kctl::ControlListener& listener)
{
    if (!waitFor(listener.fd(), POLLIN, 10000))
        return -1;
    uid_t uid = 0;
    pid_t pid = 0;
    const int fd = listener.accept(uid, pid);
    if (fd >= 0) {
        // Asks for 1 MiB each way, so that a full window is less likely to stall on socket space;
        // the kernel may grant less.
        const int big = 1 << 20;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &big, sizeof(big));
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof(big));
    }
    return fd;
}

Figures throughTheRoad(int count, const std::vector<std::string>& paths, Testing::DecisionFixture& world,
                       const std::string& runDir)
{
    // Must be listening before input.start() below, as the input is the connecting side.
    Kctl::ControlListener listener;
    if (listener.listen(runDir, Kctl::ControlSocketName) != 0)
        throw std::runtime_error("cannot listen in " + runDir);
    // The controller, watcher and diagnostics are declared before the input that uses them, so
    // they are destroyed after it.
    Intercept::ActionController controller(*world.engine, world.configuration());
    NoChildren watcher;
    AutoDiagnostics diagnostics(Configuration::ConfigurationManager::instance(), Logger::instance());
    Intercept::FileProcessActionInput input(runDir, Configuration::ConfigurationManager::instance(), watcher,
                                           diagnostics);
    input.setActionController(&controller);
    input.start();
    const int daemonEnd = acceptOne(listener);
    if (daemonEnd < 0)
        throw std::runtime_error("the input did not connect");
    const Figures figures = drive(daemonEnd, count, paths);
    // Stopped while the daemon's end is still open, so the input does not meet a closed peer while
    // it runs.
    input.stop();
    ::close(daemonEnd);
    Intercept::fsps_kevent_reset();
    return figures;
}

Figures bareClient(int count, const std::vector<std::string>& paths, const std::string& runDir)
{
    Kctl::ControlListener listener;
    if (listener.listen(runDir, "bare.kctl") != 0)
        throw std::runtime_error("cannot listen in " + runDir);
    // The service half connects to halvex.kctl; the bare listener sits beside the road's.
    Kctl::UnixPath path(runDir, "bare.kctl");
    const int client = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    // Connecting before accepting works on one thread because a listening Unix socket queues the
    // connection in its backlog.
    if (::connect(client, path.address(), path.length()) != 0)
        throw std::runtime_error("cannot connect the bare client");
    Kctl::ControlClient bare;
    bare.adopt(client);
    const int daemonEnd = acceptOne(listener);
    std::thread answering([&] {
        std::string packet;
        while (bare.receive(packet, 5000) == Kctl::ControlClient::Received::Packet) {
            if (packet.size() < Kctl::EventHeaderSize)
                continue;
            // The event's id is copied into the answer; drive matches answers to send times by it
            // alone.
            const Kctl::Answer allow{Kctl::getU32(packet.data()), 0, 0};
            bare.send(Kctl::Tag::Answer, Kctl::encodeAnswer(allow));
        }
    });
    const Figures figures = drive(daemonEnd, count, paths);
    ::shutdown(daemonEnd, SHUT_RDWR);
    // The shutdown above makes the pending receive return, so the join need not sit out the
    // five-second timeout. The descriptor is closed only after the thread is gone.
    answering.join();
    ::close(daemonEnd);
    return figures;
}

void print(const char* name, const Figures& f)
{
    std::printf("%-28s %10.0f events/s  p50 %9.1f us  p99 %9.1f us  late(>1000 ms) %d  lost %d\n", name, f.perSecond,
                f.p50, f.p99, f.late, f.lost);
}

} // namespace

int main(int argc, char** argv)
{
    int count = 20000;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--events" && i + 1 < argc) {
            // Text that is not a number becomes 0 and is refused by the range check below. A
            // trailing --events without a value falls through to the usage message.
            count = std::atoi(argv[++i]);
        } else if (arg.rfind("--benchmark_", 0) == 0) {
            // bench.sh gives every program the benchmark library's options; this one times its
            // own runs and writes only the report.
            continue;
        } else {
            std::cerr << "usage: kernel_road_bench [--events N]\n";
            return 2;
        }
    }
    if (count <= 0 || count > 0xFFFFFF) {
        std::cerr << "kernel_road_bench: --events must be 1 to 16777215\n";
        return 2;
    }
    const std::string report = hx::test::benchReportPath(argc, argv);
    // Turned off before the fixture and both runs, so log output does not count towards the
    // latencies.
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
    Testing::DecisionFixture world;
    world.technologies.recordCalls(false);
    const std::string runDir = world.dir / "run";
    hx::test::makeFolders(runDir);
    ::chmod(runDir.c_str(), 0750);
    // Distinct paths, more than can be outstanding, so no sample waits for a twin in flight.
    std::vector<std::string> paths;
    hx::test::makeFolders(world.dir / "files");
    for (int i = 0; i < 1024; ++i) {
        paths.push_back(world.dir / ("files/f" + std::to_string(i)));
        hx::test::writeFile(paths.back(), "clean");
    }
    try {
        // The two runs follow each other with the same count and paths, so neither competes with
        // the other for the processor.
        const Figures bare = bareClient(count, paths, runDir);
        const Figures road = throughTheRoad(count, paths, world, runDir);
        std::printf("kernel_road_bench: %d access events, at most %d outstanding\n", count, Outstanding);
        print("bare client (anchor)", bare);
        print("input+controller+tasks", road);
        // Below 1 in throughput, or above 1 in latency, means the road is slower: 50000 against
        // 200000 events/s prints 0.250. A zero anchor p50 prints 0.0 instead of dividing by it.
        std::printf("ratio road/anchor: throughput %.3f, p50 latency %.1fx\n", road.perSecond / bare.perSecond,
                    bare.p50 > 0 ? road.p50 / bare.p50 : 0.0);
        if (!report.empty())
            hx::test::writeBenchReport(report, "kernel_road_bench",
                                       {{"KernelRoad", road.p50, "us", road.perSecond},
                                        {"KernelRoad@bare_client", bare.p50, "us", bare.perSecond}});
    } catch (const std::exception& error) {
        std::cerr << "kernel_road_bench: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
