// Round trips through the service API broker against the transport's own limit.
//
// (a) ServiceAPIServer with one echo route over MsgArgsOptionString;
// (b) a bare CURVE ROUTER with the same certificate and allow-list whose thread echoes
//     [identity][empty][bytes] straight back.
// Both get 1, 5 and 16 DEALER clients on their own threads, each with one request outstanding,
// for 2 s per case, with a 16-byte and a 4 KiB value. Each case reports requests/s and p50/p99
// round-trip latency in µs for (a) and (b), and the ratios (a)/(b) of throughput and of p50.
#include <Tivor/ServiceAPI/RequestDispatcher.h>
#include <Tivor/ServiceAPI/ServiceAPIServer.h>
#include <hx/test/ApiTestClient.h>

#include <benchmark/benchmark.h>
#include <czmq.h>
#include <log4cplus/logger.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono;
using namespace Tivor::ServiceAPI;

constexpr auto CaseDuration = seconds(2);

class EchoReq : public ServerRequest<MsgArgsOptionString, MsgArgsOptionString> {
public:
    MsgArgsOptionString* doProcessing(const MsgArgsOptionString& args, std::string&) override
    {
        return new MsgArgsOptionString(args);
    }
};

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

struct Figures {
    double requestsPerSecond = 0;
    double p50 = 0;
    double p99 = 0;
};

std::string echoRequest(std::size_t valueSize)
{
    MsgArgsOptionString args;
    args.set_key("bench.value");
    args.set_value(std::string(valueSize, 'v'));
    ServiceAPIClientMsg request;
    request.set_service("Bench");
    request.set_operation("echo");
    request.set_id(1);
    request.set_data(args.SerializeAsString());
    return request.SerializeAsString();
}

Figures drive(const std::string& endpoint, int clientCount, const std::string& request)
{
    std::vector<std::vector<double>> latencies(clientCount);
    std::atomic<long> completed{0};
    std::atomic<bool> failed{false};
    const auto deadline = steady_clock::now() + CaseDuration;
    std::vector<std::thread> threads;
    for (int i = 0; i < clientCount; ++i) {
        threads.emplace_back([&, i] {
            hx::test::ApiTestClient::Options options;
            options.endpoint = endpoint;
            options.identity = "bench-" + std::to_string(i);
            options.serverPublicKey = keys().serverPublic;
            options.clientKeys = keys().client;
            hx::test::ApiTestClient client(options);
            // The first round trip also waits for the handshake; it is not measured.
            client.send(request);
            if (!client.receive(seconds(5))) {
                failed = true;
                return;
            }
            while (steady_clock::now() < deadline) {
                const auto sent = steady_clock::now();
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
    for (std::thread& thread : threads) {
        thread.join();
    }
    if (failed) {
        throw std::runtime_error("a request went unanswered");
    }
    std::vector<double> all;
    for (const auto& own : latencies) {
        all.insert(all.end(), own.begin(), own.end());
    }
    std::sort(all.begin(), all.end());
    Figures figures;
    figures.requestsPerSecond = static_cast<double>(completed) / duration<double>(CaseDuration).count();
    if (!all.empty()) {
        figures.p50 = all[all.size() / 2];
        figures.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
    return figures;
}

Figures runBroker(int clients, const std::string& request)
{
    auto dispatcher = std::make_unique<RequestDispatcher>();
    dispatcher->addRoute("Bench", "echo", new ServerRequestCreator<EchoReq>());
    ServiceAPIServer server(std::move(dispatcher), "tcp://127.0.0.1:*", keys().folder);
    if (server.start() != Tivor::ERR_SUCCESS || server.boundEndpoint().empty()) {
        throw std::runtime_error("the server did not start");
    }
    const Figures figures = drive(server.boundEndpoint(), clients, request);
    server.stop();
    return figures;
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

Figures runBare(int clients, const std::string& request)
{
    BareEcho echo;
    return drive(echo.endpoint(), clients, request);
}

void BrokerAgainstBareEcho(benchmark::State& state)
{
    Tivor::ServiceAPI::initMessaging();
    // As in the service, whose module loggers stay off until configured.
    log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("server")).setLogLevel(log4cplus::OFF_LOG_LEVEL);
    const int clients = static_cast<int>(state.range(0));
    const std::string request = echoRequest(static_cast<std::size_t>(state.range(1)));
    Figures broker;
    Figures bare;
    for (auto _ : state) {
        broker = runBroker(clients, request);
        bare = runBare(clients, request);
    }
    state.counters["a_req_per_s"] = broker.requestsPerSecond;
    state.counters["a_p50_us"] = broker.p50;
    state.counters["a_p99_us"] = broker.p99;
    state.counters["b_req_per_s"] = bare.requestsPerSecond;
    state.counters["b_p50_us"] = bare.p50;
    state.counters["b_p99_us"] = bare.p99;
    state.counters["ratio_throughput"] = bare.requestsPerSecond > 0 ? broker.requestsPerSecond / bare.requestsPerSecond : 0;
    state.counters["ratio_p50"] = bare.p50 > 0 ? broker.p50 / bare.p50 : 0;
}

BENCHMARK(BrokerAgainstBareEcho)
    ->ArgNames({"clients", "value_bytes"})
    ->ArgsProduct({{1, 5, 16}, {16, 4096}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
