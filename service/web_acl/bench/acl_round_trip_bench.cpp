// Round trips over the ACL channel against the transport's own limit.
//
// AclRoundTrip: the real ACLWorkerServer on an ipc:// endpoint of a temporary folder, with a
//     request sink that answers ALLOW at once, so the figure is the server's own road
//     (decode, exchange table, send queue, loop wake-ups) and nothing of the decisions;
// AclRoundTrip@router_echo: a bare CZMQ ROUTER on its own thread that sends each
//     [identity][empty][payload] straight back.
// Both get 1 and 8 DEALER clients on their own threads, each with one request outstanding,
// timed in 200 ms slices once every client has had its first answer.

#include "AclTestClient.h"
#include "Tivor/ACLHelper/ACLWorkerServer.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Base/SecretStore.h"

#include <benchmark/benchmark.h>
#include <czmq.h>
#include <log4cplus/logger.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using namespace std::chrono;
using namespace Tivor;

constexpr auto SliceDuration = milliseconds(200);

// A private folder for the two endpoints, removed at the end of the run.
struct Folder {
    std::string path;
    Folder()
    {
        char pattern[] = "/tmp/hx-acl-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            throw std::runtime_error("cannot make a temporary folder");
        path = pattern;
    }
    ~Folder() { ::rmdir(path.c_str()); }
};

Folder& folder()
{
    static Folder instance;
    return instance;
}

class AnswerAtOnce : public ACLHelper::ACLRequestSink {
public:
    void onRequest(int exchangeId, const ACLHelper::ACLRequest&) override
    {
        server->enqueueResponse(exchangeId, ACLHelper::ALLOW, "");
    }
    ACLHelper::ACLWorkerServer* server = nullptr;
};

// The real server, made once for the run.
struct RealServer {
    RealServer()
    {
        // As the service runs: no per-request DEBUG text.
        log4cplus::Logger::getRoot().setLogLevel(log4cplus::WARN_LOG_LEVEL);
        server = std::make_unique<ACLHelper::ACLWorkerServer>(&sink, configuration,
                                                              "ipc://" + folder().path + "/hx_acl.ipc");
        sink.server = server.get();
        if (!server->start())
            throw std::runtime_error("the ACL server did not start");
    }
    ~RealServer() { server->stop(); }

    Configuration::ConfigurationManager configuration{SecretStore::instance()};
    AnswerAtOnce sink;
    std::unique_ptr<ACLHelper::ACLWorkerServer> server;
};

// The transport alone, made once for the run.
class RouterEcho {
public:
    RouterEcho() : _endpoint("ipc://" + folder().path + "/echo.ipc")
    {
        _router = zsock_new(ZMQ_ROUTER);
        if (_router == nullptr || zsock_bind(_router, "%s", _endpoint.c_str()) < 0)
            throw std::runtime_error("the bare router did not bind");
        _thread = std::thread([this] { loop(); });
    }
    ~RouterEcho()
    {
        _stop = true;
        _thread.join();
        zsock_destroy(&_router);
        ::unlink((folder().path + "/echo.ipc").c_str());
    }

    const std::string& endpoint() const { return _endpoint; }

private:
    void loop()
    {
        zpoller_t* poller = zpoller_new(_router, nullptr);
        while (!_stop) {
            if (zpoller_wait(poller, 50) != _router)
                continue;
            zmsg_t* message = zmsg_recv(_router);
            if (message != nullptr && zmsg_size(message) == 3)
                zmsg_send(&message, _router);
            zmsg_destroy(&message);
        }
        zpoller_destroy(&poller);
    }

    std::string _endpoint;
    zsock_t* _router = nullptr;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

const std::string& endpointOf(bool real)
{
    if (real) {
        static RealServer server;
        return server.server->endpoint();
    }
    static RouterEcho echo;
    return echo.endpoint();
}

// Round trips completed by that many clients in one slice.
long drive(const std::string& endpoint, int clientCount)
{
    std::atomic<long> completed{0};
    std::atomic<bool> failed{false};
    std::latch ready(clientCount + 1);
    // A fresh identity each slice: the router may still hold the last slice's connection
    // under the old one, and would drop a newcomer that claims it.
    static std::atomic<int> slices{0};
    const int slice = ++slices;
    std::vector<std::thread> threads;
    for (int i = 0; i < clientCount; ++i) {
        threads.emplace_back([&, i] {
            Testing::AclTestClient client(endpoint, "bench-" + std::to_string(slice) + "-" + std::to_string(i));
            const ACLHelper::ACLRequest request = Testing::aclRequest(0, "http://www.fine.example/path/page.html");
            // Ids of different clients never meet, so no request is refused as a duplicate.
            int32_t id = i * 1000000;
            client.sendRequest(++id, request);
            const bool answered = client.receive(seconds(5)) != nullptr;
            if (!answered)
                failed = true;
            ready.arrive_and_wait();
            if (!answered)
                return;
            const auto deadline = steady_clock::now() + SliceDuration;
            while (steady_clock::now() < deadline) {
                client.sendRequest(++id, request);
                if (client.receive(seconds(5)) == nullptr) {
                    failed = true;
                    return;
                }
                ++completed;
            }
        });
    }
    ready.arrive_and_wait();
    for (std::thread& thread : threads)
        thread.join();
    if (failed)
        throw std::runtime_error("a request went unanswered");
    return completed;
}

void report(benchmark::State& state, bool real)
{
    const int clients = static_cast<int>(state.range(0));
    long total = 0;
    for (auto _ : state) {
        try {
            total += drive(endpointOf(real), clients);
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return;
        }
        state.SetIterationTime(duration<double>(SliceDuration).count());
    }
    state.SetItemsProcessed(total);
}

void AclRoundTrip(benchmark::State& state)
{
    report(state, true);
}

void AclRoundTripRouterEcho(benchmark::State& state)
{
    report(state, false);
}

void cases(benchmark::internal::Benchmark* bench)
{
    bench->ArgName("clients")->Arg(1)->Arg(8)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(AclRoundTrip)->Apply(cases);
BENCHMARK(AclRoundTripRouterEcho)->Name("AclRoundTrip@router_echo")->Apply(cases);
