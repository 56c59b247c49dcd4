/*
 * Drives a helper process by text lines, writing commands to its standard input and reading
 * replies from its standard output. The child's output is kept whole, and _offset marks how much
 * next() has consumed.
 */
#include "hx/test/KctlPeer.h"

#include <csignal>
#include <stdexcept>
#include <thread>

namespace hx::test {

KctlPeer::KctlPeer(const std::string& runDir, const std::vector<std::string>& extra)
{
    std::vector<std::string> argv{programPath("hx_kctl_peer"), "--run-dir", runDir};
    argv.insert(argv.end(), extra.begin(), extra.end());
    ChildOptions options;
    options.stdinPipe = true;
    _child = std::make_unique<ChildProcess>(argv, options);
}

KctlPeer::~KctlPeer()
{
    try {
        // Writing may throw when the child has already gone, and an exception must not leave a
        // destructor.
        _child->writeStdin("quit\n");
    } catch (const std::exception&) {
    }
    if (!_child->wait(std::chrono::seconds(5)).exited)
        _child->sendSignal(SIGKILL);
}

void KctlPeer::send(const std::string& command)
{
    _child->writeStdin(command + "\n");
}

std::string KctlPeer::next()
{
    std::string line;
    eventually(
        [&] {
            const std::string out = _child->out();
            const auto end = out.find('\n', _offset);
            // Only complete lines are taken: from "ready\nok\n" the first call returns "ready" and
            // moves _offset to 6.
            if (end == std::string::npos)
                return false;
            line = out.substr(_offset, end - _offset);
            _offset = end + 1;
            return true;
        },
        std::chrono::seconds(5));
    return line;
}

bool KctlPeer::skipTo(const std::string& prefix, std::string* found)
{
    // An empty line ends the search, whether from a timeout or from the peer. Lines passed over
    // are consumed.
    for (std::string line = next(); !line.empty(); line = next()) {
        if (line.rfind(prefix, 0) == 0) {
            if (found != nullptr)
                *found = line;
            return true;
        }
    }
    return false;
}

bool KctlPeer::quiet(std::chrono::milliseconds wait)
{
    std::this_thread::sleep_for(wait);
    // Unread output from before the wait also counts as noise.
    return _child->out().size() == _offset;
}

} // namespace hx::test
