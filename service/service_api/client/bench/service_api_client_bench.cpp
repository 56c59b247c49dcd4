// Round trips of the client library against the bare test client on the same server.
//
// Client: one ServiceAPIClient shared by 1 or 8 calling threads, each looping createRequest,
//     post and waitResult on an echo route of a ServiceAPIServer (5 workers);
// Client@anchor: as many bare DEALERs (hx::test::ApiTestClient) on threads of their own,
//     sending the same envelope to the same route and reading the answer.
// The two sides are measured in turn, in five pairs of 200 ms slices, so that a busy spell on
// a shared machine falls on both; each row reports the requests/s of the median slice, the
// p50/p99 round-trip latency in µs, and the ratio of the library's rate to the anchor's.
#include "EchoBench.h"

#include <Tivor/Base/Logger.h>
#include <Tivor/ServiceAPIClient/ClientKeys.h>
#include <Tivor/ServiceAPIClient/Request.h>
#include <Tivor/ServiceAPI/RequestDispatcher.h>
#include <Tivor/ServiceAPI/ServiceAPIServer.h>
#include <hx/test/ApiTestClient.h>

#include <benchmark/benchmark.h>
#include <czmq.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <latch>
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
    hx::test::CurveKeys client;
    std::string serverPublic;

    Keys()
    {
        char pattern[] = "/tmp/hx-client-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder");
        }
        folder = pattern;
        mkdir((folder + "/clients").c_str(), 0755);
        zcert_t* server = zcert_new();
        zcert_save(server, (folder + "/server.key").c_str());
        serverPublic = zcert_public_txt(server);
        zcert_destroy(&server);
        zcert_t* cert = zcert_new();
        zcert_save(cert, (folder + "/bench.key").c_str());
        rename((folder + "/bench.key").c_str(), (folder + "/clients/bench.key").c_str());
        client = {zcert_public_txt(cert), zcert_secret_txt(cert)};
        zcert_destroy(&cert);
    }
    ~Keys()
    {
        for (const char* name : {"/clients/bench.key", "/bench.key_secret", "/server.key", "/server.key_secret"}) {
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

void configureLogging()
{
    static const bool configured = [] {
        Tivor::Logger::instance().initWithLogFile(keys().folder + "/hx_service.log");
        Tivor::Logger::instance().setModulesLogLevel("all:2");
        static FILE* devNull = std::fopen("/dev/null", "w");
        ServiceAPIClient::setOutputStream(devNull);
        return true;
    }();
    (void)configured;
}

// Runs body(i) on each of the threads for one slice, once every thread is ready.
template <typename Prepare, typename Call>
Slice drive(const char* side, int threadCount, Prepare prepare, Call call)
{
    std::vector<std::vector<double>> latencies(threadCount);
    std::atomic<long> completed{0};
    std::atomic<bool> failed{false};
    std::latch ready(threadCount + 1);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        threads.emplace_back([&, i] {
            auto state = prepare(i);
            const bool ok = call(state);
            if (!ok) {
                failed = true;
            }
            ready.arrive_and_wait();
            if (!ok) {
                return;
            }
            const auto deadline = steady_clock::now() + SliceDuration;
            for (auto sent = steady_clock::now(); sent < deadline; sent = steady_clock::now()) {
                if (!call(state)) {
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
        throw std::runtime_error(std::string(side) + ": a request went unanswered");
    }
    Slice slice;
    slice.completed = completed;
    for (const auto& own : latencies) {
        slice.latencies.insert(slice.latencies.end(), own.begin(), own.end());
    }
    return slice;
}

Slice librarySlice(ServiceAPIClient& client, int threads)
{
    return drive(
        "library", threads, [&](int) { return &client; },
        [](ServiceAPIClient* shared) {
            auto request = createRequest<MsgArgsOptionString, MsgArgsOptionString>(shared, "Bench", "echo");
            *request->args() = echoArgs(16);
            return request->post() && request->waitResult(5000) != nullptr;
        });
}

Slice anchorSlice(const std::string& endpoint, int threads)
{
    const std::string envelope = echoRequest(16);
    return drive(
        "anchor", threads,
        [&](int i) {
            hx::test::ApiTestClient::Options options;
            options.endpoint = endpoint;
            options.identity = "anchor-" + std::to_string(i);
            options.serverPublicKey = keys().serverPublic;
            options.clientKeys = keys().client;
            return std::make_unique<hx::test::ApiTestClient>(options);
        },
        [&](const std::unique_ptr<hx::test::ApiTestClient>& client) {
            return client->send(envelope) && client->receive(seconds(5)).has_value();
        });
}

void BM_ClientRoundTrip(benchmark::State& state)
{
    configureLogging();
    const int threads = static_cast<int>(state.range(0));
    auto dispatcher = std::make_unique<RequestDispatcher>();
    dispatcher->addRoute("Bench", "echo", new ServerRequestCreator<EchoReq>());
    ServiceAPIServer server(std::move(dispatcher), "tcp://127.0.0.1:*", keys().folder);
    if (server.start() != Tivor::ERR_SUCCESS || server.boundEndpoint().empty()) {
        state.SkipWithError("the server did not start");
        return;
    }
    CertificatesInfo certificates;
    certificates.setServerKey(keys().serverPublic.c_str());
    certificates.setCertificate(keys().client.publicKey.c_str(), keys().client.secretKey.c_str());
    ServiceAPIClient client("bench-client", certificates, server.boundEndpoint());
    // A wait while disconnected fails at once; the timing starts once the client is in.
    const auto connectBy = steady_clock::now() + seconds(10);
    while (client.connectionState() != STATE_CONNECTED && steady_clock::now() < connectBy) {
        std::this_thread::sleep_for(milliseconds(5));
    }

    std::vector<Slice> library;
    std::vector<Slice> anchor;
    for (auto _ : state) {
        for (int i = 0; i < Slices; ++i) {
            library.push_back(librarySlice(client, threads));
            anchor.push_back(anchorSlice(server.boundEndpoint(), threads));
        }
    }
    server.stop();
    const Figures lib = summary(library);
    const Figures bare = summary(anchor);
    const double seconds = duration<double>(SliceDuration).count();
    state.counters["req/s"] = static_cast<double>(lib.completed) / seconds;
    state.counters["p50_us"] = lib.p50;
    state.counters["p99_us"] = lib.p99;
    state.counters["anchor_req/s"] = static_cast<double>(bare.completed) / seconds;
    state.counters["anchor_p50_us"] = bare.p50;
    state.counters["anchor_p99_us"] = bare.p99;
    state.counters["ratio"] = bare.completed > 0 ? static_cast<double>(lib.completed) / bare.completed : 0.0;
}

BENCHMARK(BM_ClientRoundTrip)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
