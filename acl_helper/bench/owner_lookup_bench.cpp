// The owner lookup of one request line on a machine with many processes.
//
// OwnerLookup/extra_processes:500: 500 extra processes each hold a loopback connection; the
//     port looked up is the one of the last started, so the walk goes through the process
//     table to it (sockets of the port from the kernel, then each process's descriptors);
// OwnerLookup@sock_diag_only/extra_processes:500: the kernel's socket table query for the
//     same port alone, which every lookup pays whatever the machine holds.

#include "Tivor/ACLHelperClient/ProcessLookup.h"
#include "Tivor/Process/Child.h"
#include "Tivor/Process/Environment.h"
#include "Tivor/Proc/SocketOwners.h"

#include <benchmark/benchmark.h>

#include <memory>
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
        const std::string port = std::to_string(ntohs(address.sin_port));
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

void OwnerLookup(benchmark::State& state)
{
    const int port = holders(static_cast<int>(state.range(0))).lastPort;
    for (auto _ : state) {
        int32_t owner = -1;
        ACLHelper::ProcessInfo info;
        ACLHelper::readProcessInfo(ACLHelper::findPidBySourcePort(port, owner), info);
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
BENCHMARK(SockDiagOnly)->Name("OwnerLookup@sock_diag_only")->ArgName("extra_processes")->Arg(500)->UseRealTime();
