/*
 * Exchanges messages with a service endpoint over one CURVE-encrypted ZeroMQ DEALER socket. The
 * constructor configures and connects the socket, send() and receive() carry a payload behind an
 * empty frame, and receiveFrames() does the waiting for both raw and unwrapped reads. Traffic in
 * either direction moves _lastTraffic, from which receiveFrames() works out when a keep-alive is
 * due, so none goes out by itself while nobody waits.
 */
#include "hx/test/ApiTestClient.h"

#include <Tivor/ServiceAPIClient/ClientKeys.h>

#include <czmq.h>

#include <stdexcept>

namespace hx::test {

std::optional<CurveKeys> loadCertificateKeys(const std::string& path)
{
    CurveKeys keys;
    // An empty result from the reader means success; anything else is dropped and the caller just
    // gets no keys.
    if (!Tivor::ServiceAPI::readCertificateFile(path, keys.publicKey, keys.secretKey).empty()) {
        return std::nullopt;
    }
    return keys;
}

ApiTestClient::ApiTestClient(const Options& options) : _identity(options.identity)
{
    // Turns off CZMQ's own SIGINT and SIGTERM handling, leaving both signals to the test program.
    zsys_handler_set(nullptr);
    _socket = zsock_new(ZMQ_DEALER);
    if (_socket == nullptr) {
        throw std::runtime_error("cannot create a DEALER socket");
    }
    // Identity, probe and CURVE options only affect connections made after they are set, so they
    // all come before the connect.
    zsock_set_identity(_socket, _identity.c_str());
    if (options.probeRouter) {
        zsock_set_probe_router(_socket, 1);
    }
    zsock_set_curve_serverkey(_socket, options.serverPublicKey.c_str());
    zsock_set_curve_publickey(_socket, options.clientKeys.publicKey.c_str());
    zsock_set_curve_secretkey(_socket, options.clientKeys.secretKey.c_str());
    // The endpoint goes through "%s" because zsock_connect takes a printf format. Connecting is
    // asynchronous: success does not show that a server is there or accepts the keys.
    if (zsock_connect(_socket, "%s", options.endpoint.c_str()) != 0) {
        // The destructor does not run when a constructor throws, so the socket is released here.
        zsock_destroy(&_socket);
        throw std::runtime_error("cannot connect to " + options.endpoint);
    }
    _lastTraffic = std::chrono::steady_clock::now();
}

ApiTestClient::~ApiTestClient()
{
    zsock_destroy(&_socket);
}

bool ApiTestClient::send(const std::string& bytes)
{
    zmsg_t* msg = zmsg_new();
    // A DEALER adds no delimiter of its own, so the empty frame is put in by hand; receive()
    // expects the same shape back.
    zmsg_addmem(msg, "", 0);
    zmsg_addmem(msg, bytes.data(), bytes.size());
    if (zmsg_send(&msg, _socket) != 0) {
        // zmsg_send takes the message over only when it succeeds.
        zmsg_destroy(&msg);
        return false;
    }
    _lastTraffic = std::chrono::steady_clock::now();
    return true;
}

bool ApiTestClient::sendKeepAlive()
{
    // Set before the send and whatever its outcome, so that a failing send is retried one
    // KeepAlive later instead of spinning the loop in receiveFrames().
    _lastTraffic = std::chrono::steady_clock::now();
    return zstr_send(_socket, "") == 0;
}

std::optional<std::vector<std::string>> ApiTestClient::receiveFrames(std::chrono::milliseconds timeout)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    zpoller_t* poller = zpoller_new(_socket, nullptr);
    std::optional<std::vector<std::string>> result;
    while (!result) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            break;
        }
        const Clock::time_point keepAliveAt = _lastTraffic + KeepAlive;
        if (now >= keepAliveAt) {
            sendKeepAlive();
            continue;
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(std::min(deadline, keepAliveAt) - now);
        // The cast rounds down, so 0.4 ms left would become a wait of 0 and a busy loop; the extra
        // millisecond prevents that. A timeout just returns to the checks above.
        if (zpoller_wait(poller, static_cast<int>(wait.count()) + 1) != _socket) {
            continue;
        }
        zmsg_t* msg = zmsg_recv(_socket);
        if (msg == nullptr) {
            continue;
        }
        _lastTraffic = Clock::now();
        std::vector<std::string> frames;
        for (zframe_t* frame = zmsg_first(msg); frame != nullptr; frame = zmsg_next(msg)) {
            frames.emplace_back(reinterpret_cast<const char*>(zframe_data(frame)), zframe_size(frame));
        }
        zmsg_destroy(&msg);
        result = std::move(frames);
    }
    zpoller_destroy(&poller);
    return result;
}

std::optional<std::string> ApiTestClient::receive(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Skipped messages use up the same deadline, and less than a whole millisecond left counts
        // as expired.
        if (left.count() <= 0) {
            return std::nullopt;
        }
        std::optional<std::vector<std::string>> frames = receiveFrames(left);
        if (!frames) {
            return std::nullopt;
        }
        if (frames->size() == 2 && (*frames)[0].empty()) {
            return (*frames)[1];
        }
    }
}

} // namespace hx::test
