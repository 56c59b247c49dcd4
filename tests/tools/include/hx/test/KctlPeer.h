#pragma once

#include "hx/test/TestSupport.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace hx::test {

// hx_kctl_peer as a child: the kernel side of the control channel in runDir, driven through
// its stdin and read one output line at a time. Ended with "quit", killed after 5 s.
class KctlPeer {
public:
    explicit KctlPeer(const std::string& runDir, const std::vector<std::string>& extra = {});
    ~KctlPeer();
    KctlPeer(const KctlPeer&) = delete;
    KctlPeer& operator=(const KctlPeer&) = delete;

    void send(const std::string& command);
    // The next line not yet taken, waiting up to 5 s; "" when none came.
    std::string next();
    // Takes lines until one starts with prefix (stored in found); false when none did.
    bool skipTo(const std::string& prefix, std::string* found = nullptr);
    // True when nothing new came within the wait.
    bool quiet(std::chrono::milliseconds wait = std::chrono::milliseconds(500));

private:
    std::unique_ptr<ChildProcess> _child;
    std::size_t _offset = 0;
};

} // namespace hx::test
