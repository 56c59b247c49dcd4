// Request lines per second through the ACL helper's own loop, one line outstanding at a time.
//
// HelperLines/local: lines the helper decides itself (a loopback URI on a source port no
//     socket holds, so the owner lookup finds nothing), written to its input pipe and read
//     back from its output pipe;
// HelperLines@pipe_echo: the same lines through a thread that echoes each one between the
//     same kind of pipes, which is the pipes alone.
// HelperLines/channel: lines the helper posts to a channel peer that answers ALLOW at once;
// HelperLines@router_echo: the same encoded requests through a bare DEALER to ROUTER echo.
// The helper runs in this process on a thread of its own, as its main would run it.

#include "ScriptedAclPeer.h"
#include "Tivor/ACLChannel/IPCSerializer.h"
#include "Tivor/ACLHelperClient/ACLClient.h"

#include <benchmark/benchmark.h>
#include <czmq.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

using namespace Tivor;
using namespace std::chrono_literals;

// An output stream onto a descriptor, flushed line by line by the helper.
class FdBuffer : public std::streambuf {
public:
    explicit FdBuffer(int fd) : _fd(fd) {}

protected:
    int overflow(int c) override
    {
        if (c == traits_type::eof())
            return 0;
        const char byte = static_cast<char>(c);
        _pending += byte;
        return c;
    }
    std::streamsize xsputn(const char* data, std::streamsize size) override
    {
        _pending.append(data, static_cast<size_t>(size));
        return size;
    }
    int sync() override
    {
        for (size_t at = 0; at < _pending.size();) {
            const ssize_t written = ::write(_fd, _pending.data() + at, _pending.size() - at);
            if (written <= 0)
                return -1;
            at += static_cast<size_t>(written);
        }
        _pending.clear();
        return 0;
    }

private:
    int _fd;
    std::string _pending;
};

// Reads one line from the descriptor.
bool readLine(int fd, std::string& buffer, std::string& line)
{
    for (;;) {
        const size_t end = buffer.find('\n');
        if (end != std::string::npos) {
            line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            return true;
        }
        char chunk[4096];
        const ssize_t got = ::read(fd, chunk, sizeof(chunk));
        if (got <= 0)
            return false;
        buffer.append(chunk, static_cast<size_t>(got));
    }
}

struct Pipes {
    int toHelper[2] = {-1, -1};
    int fromHelper[2] = {-1, -1};
    Pipes()
    {
        if (::pipe(toHelper) != 0 || ::pipe(fromHelper) != 0)
            throw std::runtime_error("no pipes");
    }
    ~Pipes()
    {
        for (const int fd : {toHelper[0], toHelper[1], fromHelper[0], fromHelper[1]})
            if (fd >= 0)
                ::close(fd);
    }
};

std::string folder()
{
    static const std::string path = [] {
        char pattern[] = "/tmp/hx-helper-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            throw std::runtime_error("no temporary folder");
        return std::string(pattern);
    }();
    return path;
}

// The helper's loop on its own thread, over the pipes; ends when its input closes.
class HelperThread {
public:
    explicit HelperThread(const std::string& endpoint) : _out(_pipes.fromHelper[1]), _outStream(&_out)
    {
        ACLHelper::ACLClient::Options options;
        options.endpoint = endpoint;
        options.inputFd = _pipes.toHelper[0];
        options.output = &_outStream;
        options.errors = &_errors;
        _client = std::make_unique<ACLHelper::ACLClient>(std::move(options));
        _thread = std::thread([this] { _client->run(); });
    }
    ~HelperThread()
    {
        ::close(_pipes.toHelper[1]);
        _pipes.toHelper[1] = -1;
        _thread.join();
    }

    // One line in, its answer out.
    bool roundTrip(const std::string& line)
    {
        if (::write(_pipes.toHelper[1], line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return false;
        std::string answer;
        return readLine(_pipes.fromHelper[0], _buffer, answer);
    }

private:
    Pipes _pipes;
    FdBuffer _out;
    std::ostream _outStream;
    std::ostringstream _errors;
    std::unique_ptr<ACLHelper::ACLClient> _client;
    std::thread _thread;
    std::string _buffer;
};

const std::string LocalLine = "3 - 1 443 - - - 127.0.0.1%3A8080 hxaclhttps -\n";
const std::string ChannelLine = "4 - 1 80 - - - http%3A%2F%2Fwww.fine.example%2Fpage hxaclhttp -\n";

void HelperLinesLocal(benchmark::State& state)
{
    HelperThread helper("ipc://" + folder() + "/nobody.ipc");
    for (auto _ : state) {
        if (!helper.roundTrip(LocalLine)) {
            state.SkipWithError("no answer");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void HelperLinesPipeEcho(benchmark::State& state)
{
    Pipes pipes;
    std::thread echo([&] {
        std::string buffer;
        std::string line;
        while (readLine(pipes.toHelper[0], buffer, line)) {
            line = "3 OK\n";
            if (::write(pipes.fromHelper[1], line.data(), line.size()) <= 0)
                return;
        }
    });
    std::string buffer;
    std::string answer;
    for (auto _ : state) {
        if (::write(pipes.toHelper[1], LocalLine.data(), LocalLine.size()) <= 0 ||
            !readLine(pipes.fromHelper[0], buffer, answer)) {
            state.SkipWithError("no echo");
            break;
        }
    }
    ::close(pipes.toHelper[1]);
    pipes.toHelper[1] = -1;
    echo.join();
    state.SetItemsProcessed(state.iterations());
}

// A channel peer that answers every request at once.
class AnsweringPeer {
public:
    AnsweringPeer() : _peer(endpoint())
    {
        _thread = std::thread([this] {
            while (!_stop) {
                auto received = _peer.receive(50ms);
                if (!received || !received->message)
                    continue;
                if (received->message->type() == ACLHelper::IPCMessage::INIT)
                    _peer.send(received->identity, ACLHelper::IPCSettings());
                else if (received->message->type() == ACLHelper::IPCMessage::REQUEST)
                    _peer.send(received->identity,
                               ACLHelper::IPCResponse(
                                   static_cast<const ACLHelper::IPCRequest&>(*received->message).exchangeID(),
                                   ACLHelper::ALLOW, ""));
            }
        });
    }
    ~AnsweringPeer()
    {
        _stop = true;
        _thread.join();
    }
    static std::string endpoint() { return "ipc://" + folder() + "/hx_acl.ipc"; }

private:
    Testing::ScriptedAclPeer _peer;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

void HelperLinesChannel(benchmark::State& state)
{
    AnsweringPeer peer;
    HelperThread helper(AnsweringPeer::endpoint());
    // Until the helper is connected it answers by itself; the figures start after that.
    std::this_thread::sleep_for(500ms);
    for (auto _ : state) {
        if (!helper.roundTrip(ChannelLine)) {
            state.SkipWithError("no answer");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void HelperLinesRouterEcho(benchmark::State& state)
{
    const std::string endpoint = "ipc://" + folder() + "/echo.ipc";
    zsock_t* router = zsock_new_router(endpoint.c_str());
    zsock_t* dealer = zsock_new_dealer(endpoint.c_str());
    std::atomic<bool> stop{false};
    std::thread echo([&] {
        zpoller_t* poller = zpoller_new(router, nullptr);
        while (!stop) {
            if (zpoller_wait(poller, 50) != router)
                continue;
            zmsg_t* message = zmsg_recv(router);
            zmsg_send(&message, router);
        }
        zpoller_destroy(&poller);
    });
    ACLHelper::ACLRequest request;
    request.uri = "http://www.fine.example/page";
    std::string payload;
    ACLHelper::IPCSerializer::encode(ACLHelper::IPCRequest(1, request), payload);
    for (auto _ : state) {
        zmsg_t* out = zmsg_new();
        zmsg_addmem(out, "", 0);
        zmsg_addmem(out, payload.data(), payload.size());
        zmsg_send(&out, dealer);
        zmsg_t* in = zmsg_recv(dealer);
        if (in == nullptr) {
            state.SkipWithError("no echo");
            break;
        }
        zmsg_destroy(&in);
    }
    stop = true;
    echo.join();
    zsock_destroy(&dealer);
    zsock_destroy(&router);
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(HelperLinesLocal)->Name("HelperLines/local")->UseRealTime();
BENCHMARK(HelperLinesPipeEcho)->Name("HelperLines@pipe_echo/local")->UseRealTime();
BENCHMARK(HelperLinesChannel)->Name("HelperLines/channel")->UseRealTime();
BENCHMARK(HelperLinesRouterEcho)->Name("HelperLines@router_echo/channel")->UseRealTime();
