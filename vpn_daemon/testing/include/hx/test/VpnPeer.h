#pragma once

// The OpenVPN server of the VPN tests and the benchmark, in a network namespace of its own
// joined to the caller's by a veth pair: OpenVPN on UDP 1194 of its veth address, pushing the
// default route, accepting only one access token; and a listener address 198.19.5.5 on its
// loopback with an HTTP server whose log names each request's source address. Its PKI is made
// with openssl when it starts. Every process is started and killed by its pid.

#include "hx/test/Namespace.h"
#include "hx/test/TestSupport.h"

#include <memory>
#include <string>

namespace hx::test {

class VpnPeer {
public:
    struct Options {
        std::string acceptedToken = "tok-4d1e";
        std::string localVeth = "hxvc0";
        std::string localAddress = "198.18.0.1/24";
        std::string peerVeth = "hxvp0";
        std::string peerAddress = "198.18.0.2/24";
        // Tunnel addresses are handed out of this /24.
        std::string tunnelNetwork = "198.18.8.0";
        // Port of the HTTP listener on 198.19.5.5.
        int httpPort = 8080;
    };

    static constexpr const char* ListenerAddress = "198.19.5.5";

    VpnPeer();
    explicit VpnPeer(const Options& options);
    ~VpnPeer();
    VpnPeer(const VpnPeer&) = delete;
    VpnPeer& operator=(const VpnPeer&) = delete;

    const PeerNamespace& peerNamespace() const { return *_namespace; }
    // The server's address as a location names it, and its port.
    std::string host() const;
    int port() const { return 1194; }
    // SHA-256 of the server's certificate, colon-separated upper-case hex.
    std::string fingerprint() const { return _fingerprint; }
    // Routes the caller's namespace through the peer.
    void routeThroughPeer() const;
    // The HTTP listener's access log; OpenVPN's output.
    std::string listenerLog() const;
    std::string serverLog() const;
    // Serves a sink on 198.19.5.5:port that reads and discards everything (for throughput).
    void startSink(int port);

private:
    Options _options;
    TempDir _dir;
    std::unique_ptr<PeerNamespace> _namespace;
    std::string _fingerprint;
    std::unique_ptr<ChildProcess> _server;
    std::unique_ptr<ChildProcess> _listener;
    std::unique_ptr<ChildProcess> _sink;
};

} // namespace hx::test
