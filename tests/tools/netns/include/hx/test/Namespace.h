#pragma once
// Tests that mount file systems or change the network run in a second copy of their own test
// binary under /usr/bin/unshare: a process that links the logging library already has
// threads, so it can neither unshare its own namespaces nor fork safely. The copy is marked
// by an environment variable, so the test body knows where it runs.

#include "hx/test/TestSupport.h"

#include <chrono>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace hx::test {

// True in the copy that runInNamespace started with this marker variable.
bool inNamespace(const char* marker);

// Runs the one test (a --gtest_filter pattern) of this binary under "unshare <flag>" ("--mount"
// or "--net") with the marker set, and expects it to pass. unshare makes the new mount namespace's propagation private, so no
// mount reaches the host.
void runInNamespace(const std::string& unshareFlag, const std::string& test, const char* marker,
                    std::chrono::seconds timeout = std::chrono::seconds(30));
// The same under several flags at once ({"--net", "--mount"}).
void runInNamespaces(const std::vector<std::string>& unshareFlags, const std::string& test, const char* marker,
                     std::chrono::seconds timeout = std::chrono::seconds(30));

// For a program (a benchmark) that must run whole in namespaces of its own: unless the marker
// is set, replaces the process with itself under "unshare --net --mount" with the marker set
// and the same arguments; returns only inside the copy (or, after a failed exec, exits 1).
void rerunInPrivateNamespaces(const char* marker, int argc, char** argv);

// Inside the copy. Each throws std::runtime_error with the tool's output when it fails.
// Brings the loopback link of a fresh network namespace up.
void bringLoopbackUp();
// Bind-mounts a file over another one, in a private mount namespace only.
void bindFile(const std::string& file, const std::string& over);
// Runs a tool of the system (by absolute path) and expects it to succeed.
ChildResult runTool(const std::vector<std::string>& argv);

// A second network namespace, held by a child process that this object starts and kills
// by its pid, and joined to ours by a veth pair: ours is `local`, its end `peer`, both up
// with the given addresses ("198.18.0.1/24").
class PeerNamespace {
public:
    PeerNamespace(const std::string& local, const std::string& localAddress, const std::string& peer,
                  const std::string& peerAddress);
    ~PeerNamespace();
    PeerNamespace(const PeerNamespace&) = delete;
    PeerNamespace& operator=(const PeerNamespace&) = delete;

    pid_t holder() const;
    // Runs a tool inside the namespace and expects it to succeed.
    ChildResult run(const std::vector<std::string>& argv) const;
    // The calling thread's sockets made while the object lives are the namespace's.
    class Enter {
    public:
        explicit Enter(const PeerNamespace& peer);
        ~Enter();
        Enter(const Enter&) = delete;
        Enter& operator=(const Enter&) = delete;

    private:
        int _home;
    };

private:
    std::unique_ptr<ChildProcess> _holder;
};

} // namespace hx::test
