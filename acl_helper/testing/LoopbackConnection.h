#pragma once

namespace Tivor::Testing {

// A TCP connection of this process over 127.0.0.1: the listener, the accepted end and the
// client end, whose local port is what the proxy would put in a request line.
struct LoopbackConnection {
    LoopbackConnection();
    ~LoopbackConnection();
    LoopbackConnection(const LoopbackConnection&) = delete;
    LoopbackConnection& operator=(const LoopbackConnection&) = delete;

    int listener = -1;
    int client = -1;
    int accepted = -1;
    // The client end's local port, and the listener's.
    int port = 0;
    int listenerPort = 0;
};

} // namespace Tivor::Testing
