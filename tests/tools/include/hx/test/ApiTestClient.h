#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

struct _zsock_t;

namespace hx::test {

// A CURVE key pair as two 40-character Z85 texts.
struct CurveKeys {
    std::string publicKey;
    std::string secretKey;
};

// The keys of a CZMQ certificate file (a public one gives an empty secret key); nothing when
// the file cannot be read.
std::optional<CurveKeys> loadCertificateKeys(const std::string& path);

// A test-only client of the service API broker that moves opaque envelopes: a DEALER with a
// routing identity and router probing (so connecting greets the broker), the CURVE client pair
// and the server's public key. It sends [empty][bytes], reads [empty][bytes], and sends one
// empty frame after KeepAlive without traffic.
class ApiTestClient {
public:
    static constexpr std::chrono::milliseconds KeepAlive{10000};

    struct Options {
        std::string endpoint;
        std::string identity;
        std::string serverPublicKey;
        CurveKeys clientKeys;
        // Off for a client that must not greet the broker on connecting.
        bool probeRouter = true;
    };

    // Throws std::runtime_error when the socket cannot be set up.
    explicit ApiTestClient(const Options& options);
    ~ApiTestClient();
    ApiTestClient(const ApiTestClient&) = delete;
    ApiTestClient& operator=(const ApiTestClient&) = delete;

    const std::string& identity() const { return _identity; }

    bool send(const std::string& bytes);
    bool sendKeepAlive();
    // The next [empty][bytes] message within the time; other shapes are skipped.
    std::optional<std::string> receive(std::chrono::milliseconds timeout);
    // The frames of the next message of any shape within the time.
    std::optional<std::vector<std::string>> receiveFrames(std::chrono::milliseconds timeout);

private:
    _zsock_t* _socket = nullptr;
    std::string _identity;
    std::chrono::steady_clock::time_point _lastTraffic;
};

} // namespace hx::test
