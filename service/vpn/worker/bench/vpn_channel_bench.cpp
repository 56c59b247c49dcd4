// The VPN channels: the facade's in-process GetStateMessage through the running worker,
// and daemon request 5 to an hx_vpnctl child answering it, beside a bare SOCK_SEQPACKET
// echo of the same request bytes between the same two processes; the ratio is what the
// message port (frame, peer handling, property lists) adds to the socket round trip.
// Each row also reports its 99th-percentile round trip ("p99_us").

#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/MsgPort/MessagePort.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/VPN/Message.h"
#include "Tivor/VPN/MessageIDs.h"
#include "Tivor/VPNWorker/VPNManagerPrivate.h"
#include "hx/test/TestSupport.h"

#include <benchmark/benchmark.h>
#include <log4cplus/logger.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace Tivor;

// Sorts the samples in place, so their order in time is lost; both benchmarks call it last.
void reportP99(benchmark::State& state, std::vector<double>& micros)
{
    // Without samples, as when the first request fails, size() - 1 would wrap around and the index
    // would be out of range.
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    // 200 samples give index 198, the second largest; with 100 or fewer the result is simply the
    // largest.
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

// VPNCollaborators holds references, so even a collaborator with nothing to do must be a real
// object.
class NoProxy : public VPN::ProxyControl {
public:
    void restartFirewallManager() override {}
    void setProxyOutgoingAddress(const std::string&, bool) override {}
};

// The measured request never reaches the daemon or the routes.
class NoDaemon : public VPN::DaemonSupervisor {
public:
    void start() override {}
    void stop() override {}
    void restart() override {}
    bool isRunning() override { return false; }
};

// applyRoute and applied both answer false, so the stub never claims a route that it did not set.
class NoRoutes : public VPN::ProxyRouter {
public:
    void sync() override {}
    bool applyRoute() override { return false; }
    void removeRoute() override {}
    bool applied() override { return false; }
    std::string getRoute() override { return {}; }
    std::string getIPSecInterface() override { return {}; }
};

// Declared first in both benchmarks, so the folders and APP_DATAPATH are ready before a worker or
// child starts, and the folder object outlives whatever uses its paths.
struct Folder {
    Folder()
    {
        log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
        hx::test::makeDataFolder(dir.path());
        hx::test::makeFolders(dir / "run");
        setenv("APP_DATAPATH", dir.path().c_str(), 1);
    }
    hx::test::TempDir dir;
};

// Times sendMessage from the benchmark's thread to the worker thread and back, with stubs in place
// of the supervisor, the routes and the proxy.
void InProcGetState(benchmark::State& state)
{
    Folder folder;
    SecretStore secrets(folder.dir / "etc/hx_secrets.json");
    Configuration::ConfigurationManager configuration(secrets);
    configuration.setConfigPath(folder.dir / "etc/hx_service.conf");
    NoDaemon supervisor;
    NoRoutes router;
    NoProxy proxy;
    // Declared after the objects it refers to, so it is destroyed before them. The final nullptr
    // selects the message port in the run folder as daemon channel.
    VPN::VPNManagerPrivate worker(
        {configuration, supervisor, router, proxy, [] { return nullptr; }, [] {}, folder.dir / "run", nullptr});
    if (!worker.initialize()) {
        state.SkipWithError("worker did not start");
        return;
    }
    std::vector<double> micros;
    VPN::Message reply;
    // The library's clock runs just during this loop, so starting and stopping the worker are not
    // measured.
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!worker.sendMessage(VPN::GetStateMessage, {}, reply)) {
            state.SkipWithError("request failed");
            break;
        }
        // The end time is taken before push_back runs, so growth of the vector is not part of this
        // sample, though it does count in the library's own timing.
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    // A failed request breaks out of the loop instead of returning, so it also gets here; the
    // destructor does not stop the worker.
    worker.terminate();
    state.SetItemsProcessed(state.iterations());
    reportP99(state, micros);
}

// Daemon request 5 through a message port, or with bare the same request bytes echoed by
// a plain socket of the same child.
void DaemonRequest(benchmark::State& state, bool bare)
{
    Folder folder;
    const std::string echoPath = folder.dir / "run/echo";
    hx::test::ChildProcess child({hx::test::programPath("hx_vpnctl"), "listen", VPN::DaemonPortName, "--quiet",
                                  "--reply", "5:CountriesList=de,fr,us,gb,nl,se", "--echo", echoPath});
    // Waits up to ten seconds for both sockets, whichever one this run uses. After a time-out the
    // code carries on, and the failed connect below reports the error.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!(hx::test::fileExists(echoPath) && hx::test::fileExists(folder.dir / "run/com.vpn.ipc.daemon.port")) &&
           Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<double> micros;
    if (!bare) {
        // Connected once, ahead of the loop, so the samples hold round trips without the cost of
        // connecting.
        auto port = MsgPort::RemotePort::connect(folder.dir / "run", VPN::DaemonPortName);
        if (!port) {
            state.SkipWithError("no daemon port");
            return;
        }
        for (auto _ : state) {
            const auto start = Clock::now();
            std::string data;
            // An empty message leaves data empty, so the request has no payload; the call stays
            // inside the timed part as a share of the port's cost.
            VPN::serializeMessage({}, data);
            std::string answer;
            VPN::Message reply;
            // parseMessage also returns true for an answer without data, so reply.empty() is
            // needed to catch a child that answered nothing.
            if (port->send(VPN::DaemonGetCountriesRequest, data, 2, 2, true, &answer) != 0 ||
                !VPN::parseMessage(answer, reply) || reply.empty()) {
                state.SkipWithError("request failed");
                break;
            }
            micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
    } else {
        // A SOCK_SEQPACKET socket keeps message boundaries, so one recv takes one whole echo and
        // no loop is needed to collect it.
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, echoPath.c_str(), echoPath.size() + 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            state.SkipWithError("no echo socket");
            close(fd);
            return;
        }
        // The request's frame: a 24-byte header and no payload.
        const std::string request(24, 'r');
        char buffer[4096];
        for (auto _ : state) {
            const auto start = Clock::now();
            // MSG_NOSIGNAL turns a vanished child into an error return instead of a SIGPIPE that
            // would end the benchmark; recv gives 0 when the peer has closed.
            if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0 || recv(fd, buffer, sizeof buffer, 0) <= 0) {
                state.SkipWithError("echo failed");
                break;
            }
            micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        close(fd);
    }
    state.SetItemsProcessed(state.iterations());
    reportP99(state, micros);
}

// Wall-clock time is used here because much of the work is done by another thread or process,
// which the CPU time of the calling thread would miss.
BENCHMARK(InProcGetState)->Name("VPNInProcGetState")->UseRealTime();
BENCHMARK_CAPTURE(DaemonRequest, port, false)->Name("VPNDaemonRequest")->UseRealTime();
BENCHMARK_CAPTURE(DaemonRequest, bare, true)->Name("VPNDaemonRequest@bare_seqpacket")->UseRealTime();

} // namespace
