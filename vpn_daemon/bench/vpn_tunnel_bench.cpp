// The VPN daemon's tunnel against VpnPeer, each figure beside a bare OpenVPN with the same
// profile to the same peer, the token given over its management socket:
//   TunnelConnect     VPNConnect "de" sent to a logged-in Tunneld until {"NewState":"Connected"};
//                     the bare client from its start until ">STATE:…,CONNECTED".
//   TunnelThroughput  64 MiB over TCP to a sink on 198.19.5.5 through the tunnel.
// The program plays the service's port itself and re-runs itself in private network and mount
// namespaces, so no route of the host is touched.
#include "ManagementReader.h"

#include "Tivor/MsgPort/MessagePort.h"
#include "Tivor/MsgPort/RunLoop.h"
#include "Tivor/VPN/Message.h"
#include "Tivor/VPN/MessageIDs.h"
#include "hx/test/VpnPeer.h"
#include "hx/test/VpnProvider.h"

#include <benchmark/benchmark.h>
#include <log4cplus/logger.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Tivor::VPN::Message;

constexpr const char* Marker = "HX_VPN_TUNNEL_BENCH_NETNS";
constexpr const char* Token = "tok-4d1e";
constexpr int SinkPort = 9000;
// 64 × 1,048,576 = 67,108,864 bytes. It has to stay a multiple of the 1 MiB block in transfer,
// which sends whole blocks and then compares the sink's count with exactly this figure.
constexpr size_t TransferBytes = 64u << 20;

// The service's end of the daemon's channel: what the daemon sends, in order.
class ServicePort {
public:
    // The loop blocks the thread it runs on, so it gets one of its own. The constructor waits
    // until the port has been opened there, so a daemon started afterwards finds it in place.
    explicit ServicePort(const std::string& runDir) : _runDir(runDir)
    {
        _thread = std::thread([this] {
            _port = Tivor::MsgPort::LocalPort::open(_runDir, Tivor::VPN::ServicePortName, _loop,
                                                    [this](int32_t id, const std::string& data) {
                                                        Message message;
                                                        Tivor::VPN::parseMessage(data, message);
                                                        std::lock_guard lock(_mutex);
                                                        _received.emplace_back(id, message);
                                                        _changed.notify_all();
                                                        return std::optional<std::string>();
                                                    });
            {
                // Taken after _port is assigned: the mutex makes that write visible to the
                // constructor, which reads _port once it has seen _ready.
                std::lock_guard lock(_mutex);
                _ready = true;
                _changed.notify_all();
            }
            _loop.run();
            _port.reset();
        });
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [this] { return _ready; });
        if (!_port)
            throw std::runtime_error("cannot open the service's port");
    }
    ~ServicePort()
    {
        _loop.stop();
        _thread.join();
    }

    // connect and disconnect call this before they send, so a "Connected" left from the last round
    // cannot satisfy the next wait.
    void clear()
    {
        std::lock_guard lock(_mutex);
        _received.clear();
    }
    // Waits for a message with that id holding the pair.
    bool waitFor(int32_t id, const std::string& key, const std::string& value, std::chrono::seconds timeout = 60s)
    {
        // Looks through everything received since the last clear, so a message that came before
        // this call counts too, and a match is not taken out. The value is compared whole: "de"
        // does not match "de,fr".
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, timeout, [&] {
            for (const auto& [got, message] : _received) {
                const auto found = message.find(key);
                if (got == id && found != message.end() && found->second == value)
                    return true;
            }
            return false;
        });
    }
    void send(int32_t id, const Message& message)
    {
        std::string data;
        Tivor::VPN::serializeMessage(message, data);
        auto daemon = Tivor::MsgPort::RemotePort::connect(_runDir, Tivor::VPN::DaemonPortName);
        if (!daemon || daemon->send(id, data, 2.0, 2.0, false, nullptr) != 0)
            throw std::runtime_error("cannot reach the daemon");
    }

private:
    std::string _runDir;
    Tivor::MsgPort::RunLoop _loop;
    std::unique_ptr<Tivor::MsgPort::LocalPort> _port;
    // Started in the constructor's body and not its initialiser list, because the thread uses the
    // mutex, the condition and the flag declared below it.
    std::thread _thread;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::pair<int32_t, Message>> _received;
    bool _ready = false;
};

// Everything both sides share: the peer with its sink, the provider, the daemon logged in.
struct Road {
    // Members are destroyed in reverse order: the daemon first, then the service's port, the
    // provider and the peer, and the data folder last.
    hx::test::TempDir data;
    std::unique_ptr<hx::test::VpnPeer> peer;
    std::unique_ptr<hx::test::VpnProvider> provider;
    std::unique_ptr<ServicePort> service;
    std::unique_ptr<hx::test::ChildProcess> daemon;

    Road()
    {
        peer = std::make_unique<hx::test::VpnPeer>();
        peer->routeThroughPeer();
        peer->startSink(SinkPort);
        for (const char* folder : {"run", "etc", "log"}) {
            hx::test::makeFolders(data / folder);
            ::chmod((data / folder).c_str(), 0711);
        }
        // One location only, with the country code "de": the login wait below accepts just that
        // text as the whole list, and connect asks for the same code.
        provider = std::make_unique<hx::test::VpnProvider>("de:" + peer->host() + ":1194:" + peer->fingerprint(),
                                                           data.path());
        // Has to be open before the daemon starts, because the wait below looks for a log message
        // the daemon sends to this port as it comes up.
        service = std::make_unique<ServicePort>(data / "run");
        daemon = std::make_unique<hx::test::ChildProcess>(std::vector<std::string>{hx::test::programPath("Tunneld")},
                                                          hx::test::ChildOptions{{{"APP_DATAPATH", data.path()}}, {}});
        if (!service->waitFor(Tivor::VPN::VPNLog, "Log", "started VPN Daemon", 20s))
            throw std::runtime_error("the daemon did not start: " + daemon->err());
        service->send(Tivor::VPN::VPNConfigure, {});
        service->send(Tivor::VPN::VPNLogin, {{"access_token", Token}});
        if (!service->waitFor(Tivor::VPN::VPNListOfCountriesUpdated, "CountriesList", "de", 20s))
            throw std::runtime_error("the daemon did not log in");
    }

    void connect()
    {
        service->clear();
        service->send(Tivor::VPN::VPNConnect, {{"country", "de"}});
        if (!service->waitFor(Tivor::VPN::VPNStateChanged, "NewState", "Connected"))
            throw std::runtime_error("the daemon did not connect");
    }
    void disconnect()
    {
        service->clear();
        service->send(Tivor::VPN::VPNDisconnect, {});
        if (!service->waitFor(Tivor::VPN::VPNStateChanged, "NewState", "Disconnected"))
            throw std::runtime_error("the daemon did not disconnect");
        // The device is gone only once OpenVPN has ended.
        const auto deadline = Clock::now() + 20s;
        // Polls every 10 ms for at most 20 s. The bare client's benchmarks use the same device
        // name.
        while (!hx::test::addressOf("hxvpn0").empty() && Clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
    }
};

Road& road()
{
    static Road shared;
    return shared;
}

// OpenVPN with the daemon's profile, its management socket moved to a folder of its own.
class BareClient {
public:
    BareClient()
    {
        const std::string profile = road().data / "vpn/profiles/Tivor Caprel/client.ovpn";
        std::string text = hx::test::readFile(profile);
        const auto at = text.find("management ");
        // Swaps the text from "management " to the end of that line, so "management /x/a.sock
        // unix" gets this client's own path and the rest of the profile stays. Without such a
        // line, find gives npos and replace throws.
        text.replace(at, text.find('\n', at) - at, "management " + (_dir / "mgmt.sock") + " unix");
        hx::test::writeFile(_dir / "client.ovpn", text);
    }

    // From the start until CONNECTED.
    void start()
    {
        // Sets _child and _fd for stop, which must run before the next start, as both are
        // overwritten here.
        _child = std::make_unique<hx::test::ChildProcess>(
            std::vector<std::string>{"/usr/sbin/openvpn", "--config", _dir / "client.ovpn"});
        _fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (_dir / "mgmt.sock").c_str());
        const auto deadline = Clock::now() + 20s;
        // Connecting fails until OpenVPN has created its socket. The pause is short because this
        // polling is part of the measured time.
        while (::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            if (Clock::now() > deadline)
                throw std::runtime_error("the bare client's management socket did not answer");
            std::this_thread::sleep_for(1ms);
        }
        // Turns on state notices before the hold is released below, so the change to CONNECTED
        // cannot pass unseen.
        say("state on\n");
        bool connected = false;
        Tivor::VpnClient::ManagementReader reader(
            [&](const std::string& line) {
                // Answers the client as it asks: a hold is released, a password request gets the
                // user name and token, and the CONNECTED state ends the loop below.
                const auto event = Tivor::VpnClient::parseManagementLine(line);
                using Kind = Tivor::VpnClient::ManagementEvent::Kind;
                if (event.kind == Kind::Hold)
                    say("hold release\n");
                else if (event.kind == Kind::NeedPassword)
                    say(std::string("username \"Auth\" tivor\npassword \"Auth\" \"") + Token + "\"\n");
                else if (event.kind == Kind::State && event.state == "CONNECTED")
                    connected = true;
            },
            [](size_t) {});
        char buffer[4096];
        // A recv can end in the middle of a line, so the bytes go to the reader as they come. Zero
        // means the client closed the socket, a negative result an error.
        while (!connected) {
            const ssize_t got = ::recv(_fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                throw std::runtime_error("the bare client ended");
            reader.feed(std::string_view(buffer, static_cast<size_t>(got)));
        }
    }
    void stop()
    {
        // The signal travels over the management socket, so this comes before the close.
        say("signal SIGTERM\n");
        _child->wait(20s);
        ::close(_fd);
        _child.reset();
    }

private:
    // MSG_NOSIGNAL turns a write to a closed socket into an error instead of a SIGPIPE that would
    // end the benchmark. The result is not looked at; in start, a client that has gone shows up in
    // recv.
    void say(const std::string& text) { ::send(_fd, text.data(), text.size(), MSG_NOSIGNAL); }

    hx::test::TempDir _dir;
    std::unique_ptr<hx::test::ChildProcess> _child;
    int _fd = -1;
};

// 64 MiB to the sink; false when it did not count them all.
bool transfer(const std::string& from)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in sink{};
    sink.sin_family = AF_INET;
    sink.sin_port = htons(SinkPort);
    ::inet_pton(AF_INET, hx::test::VpnPeer::ListenerAddress, &sink.sin_addr);
    // Binding to the tunnel's address first makes it the source address of the connection.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&sink), sizeof sink) != 0) {
        ::close(fd);
        return false;
    }
    static const std::string block(1 << 20, 'x');
    // Makes 64 sends of 1 MiB. The socket blocks, so a send normally takes the whole block, and a
    // shorter one counts as a failure.
    for (size_t sent = 0; sent < TransferBytes; sent += block.size())
        if (::send(fd, block.data(), block.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(block.size())) {
            ::close(fd);
            return false;
        }
    ::shutdown(fd, SHUT_WR);
    // Only the sending side was shut down, which marks the end of the data and leaves the socket
    // open for the sink's count in decimal text. At most 31 bytes are read, so the last zero ends
    // the string.
    char count[32] = {};
    // MSG_WAITALL gathers a count that arrives in pieces. Waiting for it also makes the timed span
    // cover delivery and not just filling the send buffer.
    const ssize_t got = ::recv(fd, count, sizeof count - 1, MSG_WAITALL);
    ::close(fd);
    return got > 0 && std::strtoull(count, nullptr, 10) == TransferBytes;
}

void TunnelConnect(benchmark::State& state)
{
    // The road is laid once, before the first measured connect.
    road();
    for (auto _ : state) {
        const auto started = Clock::now();
        road().connect();
        // Only the span from request to "Connected" is reported; the disconnect that readies the
        // next round stays outside it.
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
        road().disconnect();
    }
}

void TunnelConnectBare(benchmark::State& state)
{
    // The daemon's profile exists once it has connected.
    road().connect();
    road().disconnect();
    BareClient client;
    for (auto _ : state) {
        const auto started = Clock::now();
        client.start();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
        client.stop();
    }
}

void TunnelThroughput(benchmark::State& state)
{
    road().connect();
    const std::string from = hx::test::addressOf("hxvpn0");
    for (auto _ : state)
        if (!transfer(from))
            state.SkipWithError("the transfer did not arrive whole");
    // Three iterations make 3 × 67,108,864 = 201,326,592 bytes, which the library divides by the
    // elapsed time for the rate.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TransferBytes));
    road().disconnect();
}

void TunnelThroughputBare(benchmark::State& state)
{
    road().connect();
    road().disconnect();
    BareClient client;
    client.start();
    const std::string from = hx::test::addressOf("hxvpn0");
    for (auto _ : state)
        if (!transfer(from))
            state.SkipWithError("the transfer did not arrive whole");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TransferBytes));
    client.stop();
}

// Manual time takes the spans given to SetIterationTime. The count is fixed, so the library does
// not pick its own number of costly connects.
BENCHMARK(TunnelConnect)->Name("TunnelConnect")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(TunnelConnectBare)
    ->Name("TunnelConnect@bare_openvpn")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
// Wall-clock time, because a transfer spends much of its time waiting on other processes, which
// this thread's CPU time would leave out.
BENCHMARK(TunnelThroughput)->Name("TunnelThroughput")->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(TunnelThroughputBare)
    ->Name("TunnelThroughput@bare_openvpn")
    ->UseRealTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

// The re-run comes first and gets the arguments untouched, as Initialize takes its own flags out
// of argv.
int main(int argc, char** argv)
{
    // Tunnels and routes only ever come up in namespaces of our own.
    hx::test::rerunInPrivateNamespaces(Marker, argc, argv);
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
    hx::test::bringLoopbackUp();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
