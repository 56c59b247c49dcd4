// Web requests through the product's proxy road (Squid, hx_acl_helper, hx_service and the
// classification library with a warm cache) beside the same Squid on the same rendered
// configuration without the ACL lines, one seeded list and one driver for both. The program
// re-runs itself in private network and mount namespaces: its hosts file, the test centre on
// port 80 and the origin never touch the host's.
#include "TestCentre.h"

#include "hx/test/Installation.h"
#include "hx/test/Namespace.h"
#include "hx/test/TestSupport.h"

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <log4cplus/logger.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace hx::test;
using namespace std::chrono_literals;

constexpr const char* Marker = "HX_WEB_PROXY_BENCH_NETNS";
constexpr int Hosts = 2000;
// Must be at least Hosts for the list to reach every host: the first 2000 entries take the hosts
// in turn, the other 18000 pick at random.
constexpr int Urls = 20000;
// The configuration text in build() spells this number out as "[77]", so the two have to change
// together.
constexpr int DeniedCategory = 77;
constexpr const char* OriginAddress = "127.0.0.9";
// Stops new requests from starting; those under way may still run to their own 10 s timeout, so a
// timed pass can last about 30 s.
constexpr auto RunBound = 20s;

// Each host is a domain of its own: hosts under one registered domain would share one
// classification, and a quarter of them could not be denied.
std::string hostName(int index)
{
    // Room for any int: the fixed text takes 14 characters and a number at most 11, plus the
    // terminator.
    char name[32];
    std::snprintf(name, sizeof name, "bench-%04d.example", index);
    return name;
}

// Hosts 0, 4, 8 and so on, 500 of the 2000. The centre's records and the expected answers both
// come from here, which keeps them in agreement.
bool deniedHost(int index)
{
    return index % 4 == 0;
}

class OriginPage : public Poco::Net::HTTPRequestHandler {
public:
    void handleRequest(Poco::Net::HTTPServerRequest&, Poco::Net::HTTPServerResponse& response) override
    {
        // Shared by the server's threads, which only read it.
        static const std::string body = "the origin's own page";
        response.setContentType("text/plain");
        response.setContentLength(static_cast<std::streamsize>(body.size()));
        response.send() << body;
    }
};

class OriginPages : public Poco::Net::HTTPRequestHandlerFactory {
public:
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override
    {
        // Poco's server deletes the handler once the request is served.
        return new OriginPage;
    }
};

// One URL with the verdict the product should reach; drive() ignores the verdict when the pass is
// unfiltered.
struct Request {
    std::string url;
    bool denied = false;
};

// What one pass over a list saw.
struct Pass {
    // Finished transfers, wrong ones included. It falls short of the list's size when the deadline
    // cuts the pass.
    size_t done = 0;
    size_t wrong = 0; // an answer other than the one the URL's host should get
    std::string firstWrong;
    size_t redirects = 0;
    // Finished requests that should have been denied; stays 0 in an unfiltered pass.
    size_t deniedDone = 0;
    std::vector<double> latenciesMs;
    double seconds = 0;
};

// The list through the proxy, with this many transfers at once, until done or the bound.
Pass drive(const std::vector<Request>& list, int proxyPort, bool filtered, size_t clients,
           std::chrono::steady_clock::duration bound)
{
    // One concurrent transfer. Its easy handle serves one request after another, so the options
    // set at the start stay in force and only the URL changes.
    struct Slot {
        CURL* handle = nullptr;
        size_t request = 0;
        std::chrono::steady_clock::time_point started;
    };
    const std::string proxy = "http://127.0.0.1:" + std::to_string(proxyPort);
    CURLM* multi = curl_multi_init();
    // Never more slots than requests, so the first round of launches cannot run past the list. An
    // empty list gives no slots and the loop below is not entered.
    std::vector<Slot> slots(std::min(clients, list.size()));
    Pass pass;
    pass.latenciesMs.reserve(list.size());
    size_t next = 0;
    const auto begin = std::chrono::steady_clock::now();
    const auto deadline = begin + bound;
    // Takes the next request without checking that there is one, so callers must make sure that
    // next is still inside the list.
    const auto launch = [&](size_t at) {
        Slot& slot = slots[at];
        slot.request = next++;
        slot.started = std::chrono::steady_clock::now();
        curl_easy_setopt(slot.handle, CURLOPT_URL, list[slot.request].url.c_str());
        curl_multi_add_handle(multi, slot.handle);
    };
    for (size_t at = 0; at < slots.size(); ++at) {
        Slot& slot = slots[at];
        slot.handle = curl_easy_init();
        curl_easy_setopt(slot.handle, CURLOPT_PROXY, proxy.c_str());
        curl_easy_setopt(slot.handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(slot.handle, CURLOPT_TIMEOUT, 10L);
        // The slot's index travels as a pointer value and is turned back into a number when the
        // transfer completes.
        curl_easy_setopt(slot.handle, CURLOPT_PRIVATE, reinterpret_cast<char*>(at));
        // Throws the body away. It has to report the full size as consumed, since libcurl aborts a
        // transfer whose callback returns less. The plus sign turns the lambda into the plain
        // function pointer that a variadic call needs.
        curl_easy_setopt(slot.handle, CURLOPT_WRITEFUNCTION,
                         +[](char*, size_t size, size_t count, void*) { return size * count; });
        launch(at);
    }
    int running = static_cast<int>(slots.size());
    while (running > 0) {
        // Overwrites running with the number of transfers still active, so relaunches made below
        // must be added to it by hand.
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            char* privateData = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &privateData);
            const size_t at = reinterpret_cast<size_t>(privateData);
            Slot& slot = slots[at];
            long code = 0;
            curl_easy_getinfo(slot.handle, CURLINFO_RESPONSE_CODE, &code);
            // Without the ACL lines nothing is denied, so in an unfiltered pass a 200 is expected
            // for every URL.
            const bool denied = filtered && list[slot.request].denied;
            ++pass.done;
            pass.deniedDone += denied ? 1 : 0;
            pass.redirects += code == 302 ? 1 : 0;
            // A transfer error counts as wrong even if the status code had already arrived as
            // expected.
            if (message->data.result != CURLE_OK || code != (denied ? 302 : 200)) {
                if (pass.wrong++ == 0)
                    pass.firstWrong = list[slot.request].url + ": " + curl_easy_strerror(message->data.result) +
                                      ", HTTP " + std::to_string(code);
            }
            // Runs from launch until this loop handles the completion, so time spent on other
            // finished transfers is included.
            pass.latenciesMs.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - slot.started).count());
            // Has to come after the last use of message, which libcurl invalidates here, and
            // before launch() adds the same handle again.
            curl_multi_remove_handle(multi, slot.handle);
            if (next < list.size() && std::chrono::steady_clock::now() < deadline) {
                launch(at);
                // Keeps the outer loop alive. With one client, curl_multi_perform sets running to
                // 0 when the first request ends; without this step the pass would stop there with
                // the relaunched request unfinished.
                ++running;
            }
        }
        // Sleeps until a socket is active or 100 ms have passed, instead of spinning.
        if (running > 0)
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    // Includes the tail of requests that finished after the deadline, matching what done counts.
    pass.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    for (Slot& slot : slots)
        curl_easy_cleanup(slot.handle);
    curl_multi_cleanup(multi);
    return pass;
}

// Nearest rank, with no interpolation: for 10 values, 0.5 gives index 4, the fifth smallest, and
// 0.99 gives ceil(9.9) - 1 = 9, the largest. Callers pass fractions above 0, which keeps the
// subtraction from wrapping. The copy leaves the caller's order untouched, and no values give 0.
double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<size_t>(std::ceil(fraction * static_cast<double>(values.size()))) - 1;
    return values[std::min(at, values.size() - 1)];
}

// Moves on by one character after each hit, so overlapping matches count too: "aa" occurs twice in
// "aaa".
size_t occurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// Everything both rows share, made once: the centre, the origin, the hosts file, the list, and
// hx_service serving the ACL channel on a provisioned installation.
class Road {
public:
    // Built on the first call and destroyed at program exit, so both benchmarks and the final
    // summary see the same object.
    static Road& get()
    {
        static Road road;
        return road;
    }

    // Empty when the build succeeded. Check it before the accessors that follow the installation
    // or centre pointers, which may be null after a failed build.
    const std::string& error() const { return _error; }
    const std::vector<Request>& list() const { return _list; }
    const std::vector<Request>& hosts() const { return _hosts; }
    // Requests go to the third of the ports given to the installation.
    int proxyPort() const { return _ports[2]; }
    std::string productConf() const { return _installation->path("etc/squid.conf"); }
    std::string aloneConf() const { return _installation->path("etc/squid_alone.conf"); }
    // Classification requests the centre got so far: with a warm cache a timed run adds none.
    size_t centreQueries() const
    {
        // One request can carry several ops and each matching one counts. The defaults let
        // requests without ops, or ops without a code, pass as zero.
        size_t count = 0;
        for (const nlohmann::json& request : _centre->requests())
            for (const nlohmann::json& op : request.value("ops", nlohmann::json::array()))
                count += op.value("code", 0) == 22 ? 1 : 0;
        return count;
    }
    std::string cacheLog() const { return _installation->path("log/squid/cache.log"); }
    ChildOptions squidEnvironment() const
    {
        ChildOptions options;
        options.env = {{"APP_PATH", _installation->app()},
                       {"APP_DATAPATH", _installation->data()},
                       {"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}};
        return options;
    }

    // What each run saw, by its number of clients: p99 latencies and rates of both rows.
    struct Figures {
        std::vector<double> aloneP99;
        std::vector<double> productP99;
        std::vector<double> aloneRate;
        std::vector<double> productRate;
    };
    // Filled by runRow and read by main; the key lets a product run be paired with the run of
    // Squid alone at the same load.
    std::map<size_t, Figures> figures;

private:
    // The exception is kept as text rather than let out. If it escaped, the static in get() would
    // count as unbuilt, and the next benchmark would go through the whole build again.
    Road()
    {
        try {
            build();
        } catch (const std::exception& e) {
            _error = e.what();
        }
    }

    // Also runs after a build that failed halfway, hence the null checks. The service is told to
    // stop and waited for while the centre and the installation still exist.
    ~Road()
    {
        if (_service) {
            _service->sendSignal(SIGTERM);
            _service->wait(15s);
        }
        if (_origin)
            _origin->stop();
    }

    // The order is part of the setup: names must resolve to the origin and the centre must be
    // listening before the service starts, and the reference configuration is derived from the
    // rendered file last.
    void build()
    {
        std::ostringstream hostsFile;
        hostsFile << "127.0.0.1 localhost\n";
        nlohmann::json records = nlohmann::json::object();
        for (int index = 0; index < Hosts; ++index) {
            hostsFile << OriginAddress << ' ' << hostName(index) << '\n';
            // Hosts that should pass get category 5, which the deny list in the configuration does
            // not contain.
            records[hostName(index)] = {{"ids", {deniedHost(index) ? DeniedCategory : 5}}};
            _hosts.push_back({"http://" + hostName(index) + "/", deniedHost(index)});
        }
        writeFile(_scratch / "hosts", hostsFile.str(), 0644);
        // Covers the system's hosts file, which is why main enters a private mount namespace
        // first.
        bindFile(_scratch / "hosts", "/etc/hosts");

        // A fixed seed gives the same list on each run with the same standard library, so results
        // can be compared.
        std::mt19937 random(20261219);
        std::uniform_int_distribution<int> pick(0, Hosts - 1);
        for (int index = 0; index < Urls; ++index) {
            // For example, index 7 takes host 7, while index 2000 and above draw one at random.
            // The index also goes into the path, so no two entries share a URL.
            const int host = index < Hosts ? index : pick(random);
            _list.push_back({"http://" + hostName(host) + "/page/" + std::to_string(index), deniedHost(host)});
        }
        // Without this the list would open with one run through the hosts in order, each fourth
        // one denied.
        std::shuffle(_list.begin(), _list.end(), random);

        // These are the addresses that the server pattern 127.0.0.%d in the configuration below
        // refers to.
        _centre = std::make_unique<drx::test::TestCentre>(
            std::vector<std::string>{"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}, 80);
        _centre->setFixture({{"records", records}});

        auto params = new Poco::Net::HTTPServerParams;
        params->setMaxThreads(8);
        params->setMaxQueued(256);
        // A kept-alive connection holds one of the threads while Squid leaves it idle, and Squid
        // keeps more than eight: each request gets a connection of its own instead.
        params->setKeepAlive(false);
        // The server takes over the factory and the parameters, so neither is deleted here.
        _origin = std::make_unique<Poco::Net::HTTPServer>(
            new OriginPages, Poco::Net::ServerSocket(Poco::Net::SocketAddress(OriginAddress, 80)), params);
        _origin->start();

        for (int& port : _ports)
            port = freeLoopbackPort();
        _installation = std::make_unique<Installation>(Installation::Setup{
            true,
            {"--squid-ports", std::to_string(_ports[0]) + "," + std::to_string(_ports[1]) + "," + std::to_string(_ports[2])},
            true});
        // Turns on the malware and filtering checks, points the engine at the local centre, denies
        // category 77 and sets the block page template.
        _installation->configure(
            "all:2", R"("interception": {"network": {"enable": {"user_value": true}}},
                        "protection": {"url": {"malware": {"enable": {"user_value": true}},
                                               "filtering": {"enable": {"user_value": true}}}},
                        "engine": {"url": {"tech": {"server": {"pattern": {"user_value": "127.0.0.%d"}}},
                                           "filtering": {"deny": {"category": {"list": {"user_value": "[77]"}}}},
                                           "redirection": {"template": {"user_value":
                                               "http://block.tivor.example/blocked?cat={Category}&u={URLBlocked}"}}}})");
        _service = _installation->startWithApi({}, {"-n", "-f", "-pd", "-e"});
        if (!_service)
            throw std::runtime_error("hx_service never answered its API");
        // An answering API is not taken as proof of a finished start: the log line is awaited as
        // well, for up to 30 s.
        if (!eventually([&] { return _installation->log().find(Installation::StartedLine) != std::string::npos; }, 30s))
            throw std::runtime_error("hx_service never started:\n" + _installation->log());

        // The reference: the same file without the lines that ask the helper or act on its
        // answers, and so letting through what the helper would have allowed.
        std::istringstream rendered(readFile(productConf()));
        std::ostringstream alone;
        for (std::string line; std::getline(rendered, line);) {
            // Compares whole lines, so the rendered text must match exactly. The closing deny has
            // to become an allow: with the lines naming the helper's ACLs dropped, requests they
            // would have let through would reach it and be refused.
            if (line == "http_access deny all")
                alone << "http_access allow all\n";
            else if (line == "ssl_bump terminate all")
                alone << "ssl_bump splice all\n";
            else if (line.find("hx_acl") == std::string::npos && line.find("hx_blocked") == std::string::npos &&
                     line.find("hx_judged") == std::string::npos)
                alone << line << '\n';
        }
        writeFile(aloneConf(), alone.str(), 0644);
    }

    // Destruction runs upwards from the last member, so the service object goes before the
    // installation it runs on, and the centre and the scratch folder follow later.
    TempDir _scratch;
    std::vector<Request> _list;
    std::vector<Request> _hosts;
    std::unique_ptr<drx::test::TestCentre> _centre;
    std::unique_ptr<Poco::Net::HTTPServer> _origin;
    int _ports[3] = {};
    std::unique_ptr<Installation> _installation;
    std::unique_ptr<ChildProcess> _service;
    std::string _error;
};

// Squid on one configuration for the length of one run, stopped by its pid.
class Squid {
public:
    Squid(const Road& road, const std::string& conf, bool helpers)
    {
        // The log may already hold lines from earlier runs, so they are counted before the start.
        // If 8 are there, only a ninth shows that a helper of this Squid has connected.
        const size_t connected = fileExists(road.cacheLog()) ? occurrences(readFile(road.cacheLog()), ": Connected to hx_service") : 0;
        // With -N Squid stays in the foreground as this very child, so the signals sent in the
        // destructor reach it.
        _process = std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/sbin/squid", "-f", conf, "-N"},
                                                  road.squidEnvironment());
        if (!eventually([&] { return acceptsOnLoopback(road.proxyPort()); }, 30s))
            throw std::runtime_error("Squid never listened on its proxy port");
        // Asked for with the product's configuration only; the reference has no helper lines, and
        // waiting would end in the timeout.
        if (helpers && !eventually(
                           [&] {
                               return fileExists(road.cacheLog()) &&
                                      occurrences(readFile(road.cacheLog()), ": Connected to hx_service") > connected;
                           },
                           20s))
            throw std::runtime_error("no ACL helper reached hx_service");
    }

    // Waits for the process to end because the next run starts a Squid on the same ports. One that
    // ignores SIGTERM for 15 s is killed.
    ~Squid()
    {
        _process->sendSignal(SIGTERM);
        if (!_process->wait(15s).exited) {
            _process->sendSignal(SIGKILL);
            _process->wait(5s);
        }
    }

private:
    std::unique_ptr<ChildProcess> _process;
};

// One measurement: start Squid, warm it up, time the list, check the answers, then publish.
// Figures are stored only after the checks pass, so a faulty run does not enter the summary.
void runRow(benchmark::State& state, bool product)
{
    if (::geteuid() != 0) {
        state.SkipWithError("needs root: private namespaces, port 80 and the proxy account");
        return;
    }
    Road& road = Road::get();
    if (!road.error().empty()) {
        state.SkipWithError(road.error().c_str());
        return;
    }
    const auto clients = static_cast<size_t>(state.range(0));
    try {
        // Lives until the end of the try block, so starting and stopping Squid stay outside the
        // reported time, and each run gets a fresh process.
        Squid squid(road, product ? road.productConf() : road.aloneConf(), product);
        // Untimed: every host once, so the library answers from its cache and Squid has resolved
        // every name.
        const Pass warm = drive(road.hosts(), road.proxyPort(), product, clients, 60s);
        // Wrong answers here mean that the setup is not working, so the timed pass is not
        // attempted.
        if (warm.wrong != 0) {
            state.SkipWithError(
                ("the warm-up pass got " + std::to_string(warm.wrong) + " wrong answers, first " + warm.firstWrong)
                    .c_str());
            return;
        }
        // Taken after the warm-up, so the counter published below covers the timed pass alone.
        const size_t queried = road.centreQueries();
        Pass pass;
        for (auto _ : state) {
            pass = drive(road.list(), road.proxyPort(), product, clients, RunBound);
            // Reports the time drive() measured, which the manual timing chosen at registration
            // requires.
            state.SetIterationTime(pass.seconds);
        }
        // Compares totals only. One denied URL let through and one allowed URL redirected would
        // cancel out here, but both are in pass.wrong, checked next.
        if (product && pass.redirects != pass.deniedDone) {
            state.SkipWithError(("302 answers " + std::to_string(pass.redirects) + " for " +
                                 std::to_string(pass.deniedDone) + " denied URLs")
                                    .c_str());
            return;
        }
        if (pass.wrong != 0) {
            state.SkipWithError((std::to_string(pass.wrong) + " wrong answers, first " + pass.firstWrong).c_str());
            return;
        }
        // Uses the finished requests, not the list's length, because the deadline may have ended
        // the pass early.
        state.SetItemsProcessed(static_cast<int64_t>(pass.done));
        if (product)
            state.counters["centre_queries"] = static_cast<double>(road.centreQueries() - queried);
        const double p99 = percentile(pass.latenciesMs, 0.99);
        state.counters["p50_ms"] = percentile(pass.latenciesMs, 0.5);
        state.counters["p99_ms"] = p99;
        // Each repetition adds one value per vector, and main takes the median of them.
        Road::Figures& figures = road.figures[clients];
        (product ? figures.productP99 : figures.aloneP99).push_back(p99);
        (product ? figures.productRate : figures.aloneRate).push_back(static_cast<double>(pass.done) / pass.seconds);
        // Appears only when Squid alone has already run with this number of clients, and compares
        // with its latest run.
        if (product && !figures.aloneP99.empty())
            state.counters["p99_delta_ms"] = p99 - figures.aloneP99.back();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void WebProxy(benchmark::State& state)
{
    runRow(state, true);
}

void WebProxyAlone(benchmark::State& state)
{
    runRow(state, false);
}

// One iteration is enough because it is already a pass over up to 20000 requests.
BENCHMARK(WebProxy)
    ->Name("WebProxy")
    ->ArgName("clients")
    ->Arg(8)
    ->Arg(32)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// The client counts must match those of WebProxy: main leaves out a count that lacks figures from
// either side.
BENCHMARK(WebProxyAlone)
    ->Name("WebProxy@squid_alone")
    ->ArgName("clients")
    ->Arg(8)
    ->Arg(32)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// For an even number of values this is the lower of the middle two: 2 for 1, 2, 3, 4.
double median(std::vector<double> values)
{
    return percentile(std::move(values), 0.5);
}

} // namespace

int main(int argc, char** argv)
{
    // Comes before benchmark::Initialize, which removes the flags it recognises from argv, so the
    // re-run still receives the full command line.
    if (::geteuid() == 0)
        hx::test::rerunInPrivateNamespaces(Marker, argc, argv);
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
    // A new network namespace starts with its loopback interface down, and all the servers here
    // listen on loopback addresses.
    if (::geteuid() == 0)
        hx::test::bringLoopbackUp();
    // Done before the benchmarks start any servers or threads, since libcurl's global setup is not
    // thread-safe in every build.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Without root the rows were skipped, and calling get() would begin a build that needs root.
    const Road* road = ::geteuid() == 0 ? &Road::get() : nullptr;
    double load[3] = {};
    const bool loaded = ::getloadavg(load, 3) == 3;
    // Without root this walks an empty map and prints nothing.
    for (const auto& [clients, figures] : road != nullptr ? road->figures : std::map<size_t, Road::Figures>()) {
        if (figures.productP99.empty() || figures.aloneP99.empty())
            continue;
        // Product over alone in both ratios, but read in opposite directions: 900 against 1000
        // requests/s is 0.90x and meets its goal, while a p99 of 30 ms against 10 ms is 3.00x and
        // misses. A missed goal is only printed; the exit code stays 0.
        const double rate = median(figures.productRate) / median(figures.aloneRate);
        const double p99 = median(figures.productP99) / median(figures.aloneP99);
        std::printf("web_proxy_bench, %zu clients: %.0f requests/s through the product, %.0f through Squid alone: "
                    "%.2fx (goal: at least 0.8x, %s); p99 %.2f ms against %.2f ms: %.2fx (goal: at most 2x, %s); "
                    "load average %s%.2f %.2f %.2f\n",
                    clients, median(figures.productRate), median(figures.aloneRate), rate,
                    rate >= 0.8 ? "met" : "NOT met", median(figures.productP99), median(figures.aloneP99), p99,
                    p99 <= 2.0 ? "met" : "NOT met", loaded ? "" : "unknown ", load[0], load[1], load[2]);
    }
    curl_global_cleanup();
    return 0;
}
