// A loopback peer of the engine tests: a Python script of tests/tools/fakes run as a child.
// The child's standard input is its lifeline (--watch-stdin): when the test process ends in
// any way the pipe closes and the peer exits, so no peer outlives its test.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace engine_test {

class PeerProcess {
public:
    // Starts `python3 <script> --watch-stdin <arguments>` and reads the port it prints.
    // Throws std::runtime_error when the peer does not start.
    PeerProcess(const std::string& script, const std::vector<std::string>& arguments);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    int port() const { return m_port; }

    // SIGTERM and wait; the destructor does it when the test has not.
    void stop();

private:
    pid_t m_pid = -1;
    int m_lifeline = -1;
    int m_port = 0;
};

} // namespace engine_test
