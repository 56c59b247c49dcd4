// The owner lookup of one request line on a machine with many processes.
//
// OwnerLookup/extra_processes:500: 500 extra processes each hold a loopback connection; the
//     port looked up is the one of the last started (sockets of the port from the kernel, then
//     the processes that can hold it, newest first);
// OwnerLookup/oldest/extra_processes:500: the same for the port of the first started, which the
//     search reaches last among the extra processes;
// OwnerLookup/remembered/extra_processes:500: a further request of a connection already seen,
//     answered by the remembered holder and its one descriptor;
// OwnerLookup/exact[/remembered]/extra_processes:500: the same two by the exact connection, as
//     the helper asks for a line that names the proxy's end;
// OwnerLookup@every_process/extra_processes:500: the reference, the walk through every
//     process's descriptors in table order to the holder of the last started's port;
// OwnerLookup@sock_diag_only/extra_processes:500: the kernel's socket table query for the
//     same port alone, which every lookup pays whatever the machine holds.

#include "Tivor/ACLHelperClient/ProcessLookup.h"
#include "Tivor/Process/Child.h"
#include "Tivor/Process/Environment.h"
#include "Tivor/Proc/ProcessInfo.h"
#include "Tivor/Proc/SocketOwners.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace Tivor;

// The extra processes, started once for the run.
class Holders {
public:
    explicit Holders(int count)
    {
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (::bind(_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(_listener, 1024) != 0)
            throw std::runtime_error("no listener");
        ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length);
        listenerPort = ntohs(address.sin_port);
        const std::string port = std::to_string(listenerPort);
        const std::string program = HX_PORT_HOLDER;
        for (int i = 0; i < count; ++i) {
            Process::Command command;
            command.argv = {program, port};
            command.environment = Process::currentEnvironment();
            command.in = Process::Redirect::null();
            command.out = Process::Redirect::null();
            command.err = Process::Redirect::null();
            _children.push_back(std::make_unique<Process::Child>(Process::spawn(command)));
            sockaddr_in peer{};
            socklen_t peerLength = sizeof(peer);
            const int accepted = ::accept(_listener, reinterpret_cast<sockaddr*>(&peer), &peerLength);
            if (accepted < 0)
                throw std::runtime_error("a holder did not connect");
            _accepted.push_back(accepted);
            lastPort = ntohs(peer.sin_port);
            if (firstPort == 0)
                firstPort = lastPort;
        }
    }
    ~Holders()
    {
        _children.clear();
        for (const int fd : _accepted)
            ::close(fd);
        ::close(_listener);
    }

    int lastPort = 0;
    int firstPort = 0;
    int listenerPort = 0;

private:
    int _listener = -1;
    std::vector<std::unique_ptr<Process::Child>> _children;
    std::vector<int> _accepted;
};

Holders& holders(int count)
{
    static Holders instance(count);
    return instance;
}

// By the port alone, or (exact) by the one connection as the helper names it from the proxy's
// line: the kernel then answers for one socket instead of searching its table for the port.
void lookUp(benchmark::State& state, int port, ACLHelper::SocketOwnerCache* cache, bool exact = false)
{
    const ACLHelper::ClientConnection connection{"127.0.0.1", port, "127.0.0.1",
                                                 holders(static_cast<int>(state.range(0))).listenerPort};
    for (auto _ : state) {
        int32_t owner = -1;
        ACLHelper::ProcessInfo info;
        ACLHelper::readProcessInfo(exact ? ACLHelper::findPidByConnection(connection, owner, {}, cache)
                                         : ACLHelper::findPidBySourcePort(port, owner, {}, cache),
                                   info);
        if (info.pid == -1) {
            state.SkipWithError("the holder was not found");
            return;
        }
        benchmark::DoNotOptimize(info);
    }
    state.SetItemsProcessed(state.iterations());
}

void OwnerLookup(benchmark::State& state)
{
    lookUp(state, holders(static_cast<int>(state.range(0))).lastPort, nullptr);
}

void OwnerLookupOldest(benchmark::State& state)
{
    lookUp(state, holders(static_cast<int>(state.range(0))).firstPort, nullptr);
}

void OwnerLookupRemembered(benchmark::State& state)
{
    ACLHelper::SocketOwnerCache cache;
    lookUp(state, holders(static_cast<int>(state.range(0))).lastPort, &cache);
}

void OwnerLookupExact(benchmark::State& state)
{
    lookUp(state, holders(static_cast<int>(state.range(0))).lastPort, nullptr, true);
}

void OwnerLookupExactRemembered(benchmark::State& state)
{
    ACLHelper::SocketOwnerCache cache;
    lookUp(state, holders(static_cast<int>(state.range(0))).lastPort, &cache, true);
}

// The reference: every process of the table, in its order, until one holds the socket.
void EveryProcess(benchmark::State& state)
{
    const int port = holders(static_cast<int>(state.range(0))).lastPort;
    std::vector<Proc::TcpSocket> sockets;
    std::vector<pid_t> pids;
    for (auto _ : state) {
        if (Proc::tcpSocketsOnLocalPort(static_cast<uint16_t>(port), sockets) != 0 || sockets.empty() ||
            Proc::listProcessIds(pids) != 0) {
            state.SkipWithError("no socket of the port");
            return;
        }
        std::set<uint64_t> inodes;
        for (const Proc::TcpSocket& socket : sockets)
            inodes.insert(socket.inode);
        pid_t found = -1;
        for (const pid_t pid : pids) {
            if (Proc::processHoldsSocket(pid, inodes)) {
                found = pid;
                break;
            }
        }
        ACLHelper::ProcessInfo info;
        ACLHelper::readProcessInfo(found, info);
        if (info.pid == -1) {
            state.SkipWithError("the holder was not found");
            return;
        }
        benchmark::DoNotOptimize(info);
    }
    state.SetItemsProcessed(state.iterations());
}

void SockDiagOnly(benchmark::State& state)
{
    const int port = holders(static_cast<int>(state.range(0))).lastPort;
    std::vector<Proc::TcpSocket> sockets;
    for (auto _ : state) {
        if (Proc::tcpSocketsOnLocalPort(static_cast<uint16_t>(port), sockets) != 0 || sockets.empty()) {
            state.SkipWithError("no socket of the port");
            return;
        }
        benchmark::DoNotOptimize(sockets);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(OwnerLookup)->ArgName("extra_processes")->Arg(500)->UseRealTime();
BENCHMARK(OwnerLookupOldest)->Name("OwnerLookup/oldest")->ArgName("extra_processes")->Arg(500)->UseRealTime();
BENCHMARK(OwnerLookupRemembered)->Name("OwnerLookup/remembered")->ArgName("extra_processes")->Arg(500)->UseRealTime();
BENCHMARK(OwnerLookupExact)->Name("OwnerLookup/exact")->ArgName("extra_processes")->Arg(500)->UseRealTime();
BENCHMARK(OwnerLookupExactRemembered)
    ->Name("OwnerLookup/exact/remembered")
    ->ArgName("extra_processes")
    ->Arg(500)
    ->UseRealTime();
BENCHMARK(EveryProcess)->Name("OwnerLookup@every_process")->ArgName("extra_processes")->Arg(500)->UseRealTime();
BENCHMARK(SockDiagOnly)->Name("OwnerLookup@sock_diag_only")->ArgName("extra_processes")->Arg(500)->UseRealTime();
