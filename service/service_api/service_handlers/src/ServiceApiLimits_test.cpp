// The service API of a real hx_service child against hostile local clients: connections that
// never authenticate, oversized requests, and clients by the thousand.
#include <hx/Proto/ProtoChecked.h>
#include <hx/test/ApiTestClient.h>
#include <hx/test/Installation.h>
#include <service_api/service_api.pb.h>

#include <gtest/gtest.h>

#include <czmq.h>

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace hx::test;
using namespace std::chrono_literals;
using namespace Tivor::ServiceAPI;
using Clock = std::chrono::steady_clock;

std::string encode(const google::protobuf::MessageLite& msg)
{
    std::string bytes;
    EXPECT_TRUE(Tivor::Proto::serializeChecked(msg, bytes));
    return bytes;
}

std::string request(const std::string& service, const std::string& operation, int id, const std::string& data = "")
{
    ServiceAPIClientMsg msg;
    msg.set_service(service);
    msg.set_operation(operation);
    msg.set_id(id);
    if (!data.empty()) {
        msg.set_data(data);
    }
    return encode(msg);
}

ApiTestClient::Options keyedClient(const Installation& installation, const std::string& identity)
{
    ApiTestClient::Options options;
    options.endpoint = installation.apiEndpoint();
    options.identity = identity;
    options.serverPublicKey = loadCertificateKeys(installation.path("etc/keys/server.key")).value().publicKey;
    options.clientKeys = loadCertificateKeys(installation.path("etc/keys/hx_cmd.key_secret")).value();
    return options;
}

// The answer to one request on the client, skipping notifications and answers to other ids.
std::optional<ServiceAPIResponse> ask(ApiTestClient& client, const std::string& bytes, int id,
                                      std::chrono::milliseconds timeout = 5s)
{
    const Clock::time_point deadline = Clock::now() + timeout;
    if (!client.send(bytes)) {
        return std::nullopt;
    }
    while (Clock::now() < deadline) {
        const std::optional<std::string> answer =
            client.receive(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
        ServiceAPIServerMsg msg;
        if (answer && msg.ParseFromString(*answer) && msg.has_response() && msg.response().id() == id) {
            return msg.response();
        }
    }
    return std::nullopt;
}

// A line of /proc/<pid>/status in kB ("VmRSS"), or -1.
long statusKiB(pid_t pid, const std::string& field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return -1;
}

int openDescriptors(pid_t pid)
{
    DIR* folder = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (folder == nullptr) {
        return -1;
    }
    int count = 0;
    while (const dirent* entry = readdir(folder)) {
        count += entry->d_name[0] != '.';
    }
    closedir(folder);
    return count;
}

// The highest of a reading of the service, taken every few milliseconds until stopped.
class PeakSampler {
public:
    explicit PeakSampler(std::function<long()> read)
        : _thread([this, read = std::move(read)] {
              while (!_done) {
                  _peak = std::max(_peak.load(), read());
                  std::this_thread::sleep_for(2ms);
              }
          })
    {
    }
    ~PeakSampler() { stop(); }
    PeakSampler(const PeakSampler&) = delete;
    PeakSampler& operator=(const PeakSampler&) = delete;

    long stop()
    {
        _done = true;
        if (_thread.joinable()) {
            _thread.join();
        }
        return _peak;
    }

private:
    std::atomic<bool> _done{false};
    std::atomic<long> _peak{0};
    std::thread _thread;
};

std::string limitLine(pid_t pid, const std::string& name)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(name, 0) == 0) {
            return line;
        }
    }
    return "";
}

int apiPort(const Installation& installation)
{
    const std::string endpoint = installation.apiEndpoint();
    return std::stoi(endpoint.substr(endpoint.rfind(':') + 1));
}

TEST(ServiceApiLimits, OpenFilesSoftLimitIsRaisedToTheHardOne)
{
    rlimit ours{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &ours), 0);
    ASSERT_GT(ours.rlim_max, 256u);
    const std::string hard = std::to_string(ours.rlim_max);
    Installation installation;
    std::unique_ptr<ChildProcess> service =
        installation.startWithApi({"/usr/bin/prlimit", "--nofile=256:" + hard, "--"});
    ASSERT_TRUE(service);
    const std::string line = limitLine(service->pid(), "Max open files");
    EXPECT_NE(line.find(" " + hard + " "), std::string::npos) << line;
    EXPECT_EQ(line.find(" 256 "), std::string::npos) << line;
}

// Three local users hold 450 plain connections each against a service that may open 1,024
// descriptors: keyed clients are still served at once, and every write the service
// acknowledges is on disk.
TEST(ServiceApiLimits, PlainConnectionFloodLeavesKeyedClientsServed)
{
    Installation installation;
    std::unique_ptr<ChildProcess> service =
        installation.startWithApi({"/usr/bin/prlimit", "--nofile=1024:1024", "--"});
    ASSERT_TRUE(service);
    const pid_t pid = service->pid();
    PeakSampler descriptors([pid] { return static_cast<long>(openDescriptors(pid)); });

    // Each holder is a user of its own when the test may switch users, else the test's user.
    std::vector<std::unique_ptr<ChildProcess>> holders;
    for (const char* user : {"65534", "65533", "65532"}) {
        std::vector<std::string> argv;
        if (geteuid() == 0) {
            argv = {"/usr/bin/setpriv", "--reuid", user, "--regid", user, "--clear-groups", "--"};
        }
        for (const std::string& argument :
             {std::string("/usr/bin/python3"),
              sourceDir() + "/service/service_api/service_handlers/testing/hold_connections.py",
              std::string("127.0.0.1"), std::to_string(apiPort(installation)), std::string("450")}) {
            argv.push_back(argument);
        }
        holders.push_back(std::make_unique<ChildProcess>(argv));
    }
    for (auto& holder : holders) {
        const Clock::time_point deadline = Clock::now() + 30s;
        while (holder->out().find("holding") == std::string::npos && Clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_NE(holder->out().find("holding"), std::string::npos) << holder->err();
    }

    ApiTestClient first(keyedClient(installation, "first"));
    const std::optional<ServiceAPIResponse> muid = ask(first, request("SystemInfo", "getMUID", 1), 1, 2s);
    ASSERT_TRUE(muid.has_value());
    EXPECT_TRUE(muid->has_result());

    // Each write is answered; an answer without an error means stored.
    ApiTestClient writer(keyedClient(installation, "writer"));
    std::optional<std::string> lastStored;
    for (int i = 0; i < 1000; ++i) {
        MsgArgsOptionString args;
        args.set_key("proxy.host");
        args.set_value("host-" + std::to_string(i));
        const std::optional<ServiceAPIResponse> answer =
            ask(writer, request("Configuration", "setString", 100 + i, encode(args)), 100 + i);
        ASSERT_TRUE(answer.has_value()) << "write " << i;
        if (!answer->has_error()) {
            lastStored = args.value();
        }
    }
    EXPECT_LT(descriptors.stop(), 512);
    service->sendSignal(SIGKILL);
    service->wait(10s);
    ASSERT_TRUE(lastStored.has_value());
    EXPECT_EQ(installation.configuration()
                  ->getObject("default")
                  ->getObject("proxy")
                  ->getObject("host")
                  ->getValue<std::string>("user_value"),
              *lastStored);
}

// Every answer that comes to the client until the one with that id, in order.
std::vector<ServiceAPIResponse> answersUntil(ApiTestClient& client, int id, std::chrono::milliseconds timeout)
{
    std::vector<ServiceAPIResponse> answers;
    const Clock::time_point deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        const std::optional<std::string> bytes =
            client.receive(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
        ServiceAPIServerMsg msg;
        if (bytes && msg.ParseFromString(*bytes) && msg.has_response()) {
            answers.push_back(msg.response());
            if (msg.response().id() == id) {
                break;
            }
        }
    }
    return answers;
}

// A request far over the size limit is not read: the service answers nothing, keeps its
// memory, and serves the client again once it has reconnected.
TEST(ServiceApiLimits, OversizedRequestIsDroppedUnread)
{
    Installation installation;
    std::unique_ptr<ChildProcess> service = installation.startWithApi();
    ASSERT_TRUE(service);
    const pid_t pid = service->pid();
    PeakSampler rss([pid] { return statusKiB(pid, "VmRSS"); });

    // Both requests are for a route that answers at once and ignores its arguments; the second
    // travels behind the first on the same connection.
    ApiTestClient client(keyedClient(installation, "big"));
    // Served once: the connection is up and past its handshake.
    ASSERT_TRUE(client.send(request("SystemInfo", "getMUID", 0)));
    ASSERT_EQ(answersUntil(client, 0, 10s).size(), 1u);
    // Growth is measured from here: what the service holds after start-up depends on its other
    // modules (under the sanitizer, each SQLCipher key derivation leaves tens of MB of freed
    // blocks in quarantine), while reading the 64 MB frame would show as growth.
    const long before = statusKiB(pid, "VmRSS");
    ASSERT_TRUE(client.send(request("SystemInfo", "getMUID", 1, std::string(64 << 20, 'x'))));
    ASSERT_TRUE(client.send(request("SystemInfo", "getMUID", 2)));
    // The connection goes while the frame is announced, so nothing of it reaches a worker; the
    // client reconnects by itself and its second request is served.
    const std::vector<ServiceAPIResponse> answers = answersUntil(client, 2, 20s);
    const long peak = rss.stop();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers.front().id(), 2);
    EXPECT_TRUE(answers.front().has_result());
    EXPECT_LT(peak - before, 32 * 1024) << "kB";
}

// Clients of each measured round of the memory test. Under the sanitizer the service takes some
// 400 to 600 clients a second; 4,000 clients that each left their state behind (an identity, its
// filters, its place among the peers) would still show as a megabyte or more.
constexpr int MeasuredClients = 4000;

// Waits until the service logs that it forgot its last client after the log had that size
// (a smaller log rolled over meanwhile and is read whole).
bool waitUntilNoClientIsKnown(const Installation& installation, std::size_t logSize,
                              std::chrono::milliseconds timeout)
{
    const Clock::time_point deadline = Clock::now() + timeout;
    do {
        const std::string log = installation.log();
        if (log.find("; 0 known.", log.size() >= logSize ? logSize : 0) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(200ms);
    } while (Clock::now() < deadline);
    return false;
}

// Clients that come and go leave nothing behind: once the broker has forgotten them, the
// service's memory is what it was before them. The allocator keeps what the busiest moment of a
// wave needed, and how busy that moment gets depends on how the machine schedules the service,
// so one round may still set a new high-water mark after the warm-up. State left per client
// grows the memory in every round by the same amount, so the measure is the lesser growth of two
// rounds after a warm-up.
TEST(ServiceApiLimits, ShortLivedClientsLeaveNoStateBehind)
{
    // Several of them connect at once; one thread of ZeroMQ would hand-shake them in turn.
    zsys_set_io_threads(4);
    Installation installation;
    // The sanitizer's quarantines would hold every freed block for a while, and its allocator
    // would keep freed pages: either would make any churn of memory look like growth.
    const char* sanitizer = getenv("ASAN_OPTIONS");
    std::unique_ptr<ChildProcess> service = installation.startWithApi(
        {"/usr/bin/env",
         "ASAN_OPTIONS=" + (sanitizer != nullptr ? std::string(sanitizer) + ":" : "")
             + "quarantine_size_mb=0:thread_local_quarantine_size_kb=0:allocator_release_to_os_interval_ms=0"});
    ASSERT_TRUE(service);
    const pid_t pid = service->pid();
    ApiTestClient::Options options = keyedClient(installation, "");
    MsgFilterList all;
    all.set_action(MsgFilterList::FILTER_ACTION_SET);
    all.add_filters()->set_type("ALL");
    const std::string filter = request("Notification", "setNtfFilter", 1, encode(all));

    // Each client greets (its router probe), sets a filter and goes.
    auto wave = [&](int first, int count, int parallel) {
        std::atomic<int> unanswered{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < parallel; ++t) {
            threads.emplace_back([&, t] {
                ApiTestClient::Options mine = options;
                for (int i = first + t; i < first + count; i += parallel) {
                    mine.identity = "short-lived-" + std::to_string(i);
                    ApiTestClient client(mine);
                    if (!ask(client, filter, 1)) {
                        ++unanswered;
                    }
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(unanswered.load(), 0);
        return installation.log().size();
    };
    // The broker forgets a client 5 s after its last connection closed, checking every second.
    const auto forgetting = 10s;

    // The warm-up is the busier wave (more clients at once, more known at a time), so that the
    // measured ones mostly need nothing the allocator did not already take for it.
    ASSERT_TRUE(waitUntilNoClientIsKnown(installation, wave(0, 6000, 32), forgetting));
    std::vector<long> readings{statusKiB(pid, "VmRSS")};
    for (int round = 0; round < 2; ++round) {
        const int first = 6000 + round * MeasuredClients;
        ASSERT_TRUE(waitUntilNoClientIsKnown(installation, wave(first, MeasuredClients, 16), forgetting));
        readings.push_back(statusKiB(pid, "VmRSS"));
    }
    const long first = readings[1] - readings[0];
    const long second = readings[2] - readings[1];
    EXPECT_LE(std::min(first, second), 1024) << "kB; the rounds grew the service by " << first << " and "
                                              << second << " kB";
}

} // namespace
