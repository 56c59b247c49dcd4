#pragma once

// vpn_provider.py on 127.0.0.1 over TLS, naming one location, with its authority laid down in
// a data folder's etc/ca/ and the daemon's etc/tunneld.conf pointed at it; and the look-ups
// the tunnel tests share.

#include "hx/test/TestSupport.h"

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace hx::test {

class VpnProvider {
public:
    // location: "C:HOST:PORT:FINGERPRINT"; dataFolder receives etc/ca/ and etc/tunneld.conf.
    VpnProvider(const std::string& location, const std::string& dataFolder);

    int port() const { return _port; }
    std::string url() const;

private:
    TempDir _dir;
    std::unique_ptr<ChildProcess> _child;
    int _port = 0;
};

// Processes other than this one, in its network namespace, whose command line holds the text.
std::vector<pid_t> processesWith(const std::string& text);
// A tool's stdout and stderr together.
std::string toolOutput(const std::vector<std::string>& argv);
// The IPv4 address of a device ("198.18.8.2"), empty without one.
std::string addressOf(const std::string& device);

} // namespace hx::test
