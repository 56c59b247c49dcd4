// Round trips through the service API broker against the transport's own limit.
//
// ServiceApi: ServiceAPIServer (5 workers) with one echo route over MsgArgsOptionString;
// ServiceApi@bare_curve_echo: a bare CURVE ROUTER with the same certificate and allow-list
//     whose thread echoes [identity][empty][bytes] straight back.
// Both get 1, 5, 8 and 16 DEALER clients on their own threads, each with one request
// outstanding, with a 16-byte and a 4 KiB value, timed once every client has finished its
// handshake. The two sides of a case are measured together, in five pairs of 200 ms slices
// taken in turn, so that a busy spell on a shared machine falls on both; each row reports the
// requests/s of its median slice and its p50/p99 round-trip latency in µs.
#include "EchoBench.h"

#include <Tivor/Base/Logger.h>
#include <Tivor/ServiceAPI/RequestDispatcher.h>
#include <Tivor/ServiceAPI/ServiceAPIServer.h>
#include <hx/test/ApiTestClient.h>

#include <benchmark/benchmark.h>
#include <czmq.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <latch>
#include <map>
#include <tuple>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono;
using namespace Tivor::ServiceAPI;
using namespace Tivor::ServiceAPI::Bench;

// A key folder as provisioning lays it down, made once for the whole run.
struct Keys {
    std::string folder;
    std::string serverPublic;
    hx::test::CurveKeys client;

    Keys()
    {
        char pattern[] = "/tmp/hx-api-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder");
        }
        folder = pattern;
        mkdir((folder + "/clients").c_str(), 0755);
        zcert_t* server = zcert_new();
        zcert_save_secret(server, (folder + "/server.key_secret").c_str());
        serverPublic = zcert_public_txt(server);
        zcert_destroy(&server);
        zcert_t* cert = zcert_new();
        zcert_save_public(cert, (folder + "/clients/bench.key").c_str());
        client = {zcert_public_txt(cert), zcert_secret_txt(cert)};
        zcert_destroy(&cert);
    }
    ~Keys()
    {
        for (const char* name : {"/clients/bench.key", "/server.key_secret"}) {
            unlink((folder + name).c_str());
        }
        rmdir((folder + "/clients").c_str());
        rmdir(folder.c_str());
    }
};

Keys& keys()
{
    static Keys instance;
    return instance;
}

// Module loggers as the installed default of "logger.level" sets them, written to a file
// that lives as long as the program.
void configureLogging()
{
    static const bool configured = [] {
        Tivor::Logger::instance().initWithLogFile(keys().folder + "/hx_service.log");
        Tivor::Logger::instance().setModulesLogLevel("all:2");
        return true;
    }();
    (void)configured;
}

Slice drive(const std::string& endpoint, int clientCount, const std::string& request)
{
    std::vector<std::vector<double>> latencies(clientCount);
    std::atomic<long> completed{0};
    std::atomic<bool> failed{false};
    // Timing starts once every client has its handshake behind it.
    std::latch ready(clientCount + 1);
    std::vector<std::thread> threads;
    for (int i = 0; i < clientCount; ++i) {
        threads.emplace_back([&, i] {
            hx::test::ApiTestClient::Options options;
            options.endpoint = endpoint;
            options.identity = "bench-" + std::to_string(i);
            options.serverPublicKey = keys().serverPublic;
            options.clientKeys = keys().client;
            hx::test::ApiTestClient client(options);
            client.send(request);
            const bool greeted = client.receive(seconds(5)).has_value();
            if (!greeted) {
                failed = true;
            }
            ready.arrive_and_wait();
            if (!greeted) {
                return;
            }
            const auto deadline = steady_clock::now() + SliceDuration;
            for (auto sent = steady_clock::now(); sent < deadline; sent = steady_clock::now()) {
                client.send(request);
                if (!client.receive(seconds(5))) {
                    failed = true;
                    return;
                }
                latencies[i].push_back(duration<double, std::micro>(steady_clock::now() - sent).count());
                ++completed;
            }
        });
    }
    ready.arrive_and_wait();
    for (std::thread& thread : threads) {
        thread.join();
    }
    if (failed) {
        throw std::runtime_error("a request went unanswered");
    }
    Slice slice;
    slice.completed = completed;
    for (const auto& own : latencies) {
        slice.latencies.insert(slice.latencies.end(), own.begin(), own.end());
    }
    return slice;
}

// The transport alone: authenticator, CURVE ROUTER and an echo loop on a thread of its own.
class BareEcho {
public:
    BareEcho()
    {
        _auth = zactor_new(zauth, nullptr);
        zstr_sendx(_auth, "CURVE", (keys().folder + "/clients").c_str(), nullptr);
        zsock_wait(_auth);
        _router = zsock_new(ZMQ_ROUTER);
        zcert_t* cert = zcert_load((keys().folder + "/server.key_secret").c_str());
        zcert_apply(cert, _router);
        zcert_destroy(&cert);
        zsock_set_curve_server(_router, 1);
        if (zsock_bind(_router, "tcp://127.0.0.1:*") < 0) {
            throw std::runtime_error("the bare router did not bind");
        }
        _endpoint = zsock_endpoint(_router);
        _thread = std::thread([this] { loop(); });
    }
    ~BareEcho()
    {
        _stop = true;
        _thread.join();
        zsock_destroy(&_router);
        zactor_destroy(&_auth);
    }

    const std::string& endpoint() const { return _endpoint; }

private:
    void loop()
    {
        zpoller_t* poller = zpoller_new(_router, nullptr);
        while (!_stop) {
            if (zpoller_wait(poller, 50) != _router) {
                continue;
            }
            zmsg_t* msg = zmsg_recv(_router);
            if (msg != nullptr && zmsg_size(msg) == 3) {
                zmsg_send(&msg, _router);
            }
            zmsg_destroy(&msg);
        }
        zpoller_destroy(&poller);
    }

    zactor_t* _auth = nullptr;
    zsock_t* _router = nullptr;
    std::string _endpoint;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

enum Side { Broker, Bare };

Slice brokerSlice(int clients, const std::string& request)
{
    auto dispatcher = std::make_unique<RequestDispatcher>();
    dispatcher->addRoute("Bench", "echo", new ServerRequestCreator<EchoReq>());
    ServiceAPIServer server(std::move(dispatcher), "tcp://127.0.0.1:*", keys().folder);
    if (server.start() != Tivor::ERR_SUCCESS || server.boundEndpoint().empty()) {
        throw std::runtime_error("the server did not start");
    }
    Slice slice = drive(server.boundEndpoint(), clients, request);
    server.stop();
    return slice;
}

Slice bareSlice(int clients, const std::string& request)
{
    BareEcho echo;
    return drive(echo.endpoint(), clients, request);
}

// Both sides of a case in alternating slices; which side goes first alternates too. Each
// slice has a server of its own: a context holds one authenticator, so the two sides cannot
// be up at the same time.
std::pair<Figures, Figures> measureBoth(int clients, const std::string& request)
{
    std::vector<Slice> broker;
    std::vector<Slice> bare;
    for (int round = 0; round < Slices; ++round) {
        if (round % 2 == 0) {
            broker.push_back(brokerSlice(clients, request));
            bare.push_back(bareSlice(clients, request));
        } else {
            bare.push_back(bareSlice(clients, request));
            broker.push_back(brokerSlice(clients, request));
        }
    }
    return {summary(broker), summary(bare)};
}

// The figures of one side: the row that comes first in a repetition measures both sides and
// leaves the other side's figures for that side's row.
Figures figuresOf(Side side, int clients, std::size_t valueSize)
{
    static std::map<std::tuple<Side, int, std::size_t>, std::deque<Figures>> waiting;
    auto& mine = waiting[{side, clients, valueSize}];
    if (!mine.empty()) {
        const Figures figures = mine.front();
        mine.pop_front();
        return figures;
    }
    const auto [broker, bare] = measureBoth(clients, echoRequest(valueSize));
    waiting[{side == Broker ? Bare : Broker, clients, valueSize}].push_back(side == Broker ? bare : broker);
    return side == Broker ? broker : bare;
}

// One case of either side: its requests per second in the median slice.
void report(benchmark::State& state, Side side)
{
    Tivor::ServiceAPI::initMessaging();
    configureLogging();
    const int clients = static_cast<int>(state.range(0));
    const auto valueSize = static_cast<std::size_t>(state.range(1));
    Figures figures;
    for (auto _ : state) {
        try {
            figures = figuresOf(side, clients, valueSize);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        state.SetIterationTime(duration<double>(SliceDuration).count());
    }
    state.SetItemsProcessed(figures.completed);
    state.counters["p50_us"] = figures.p50;
    state.counters["p99_us"] = figures.p99;
}

void ServiceApi(benchmark::State& state)
{
    report(state, Broker);
}

void ServiceApiBareEcho(benchmark::State& state)
{
    report(state, Bare);
}

void cases(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"clients", "value_bytes"})
        ->ArgsProduct({{1, 5, 8, 16}, {16, 4096}})
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

BENCHMARK(ServiceApi)->Name("ServiceApi")->Apply(cases);
BENCHMARK(ServiceApiBareEcho)->Name("ServiceApi@bare_curve_echo")->Apply(cases);

} // namespace
