/*
 * Observes the proxy from outside, through pid files, pgrep, /proc and log text. Text that yields
 * no number gives -1 and an unreadable link gives an empty string, so a test can repeat a check
 * without catching parse errors.
 */
#include "ProxyChecks.h"

#include "hx/test/TestSupport.h"

#include <climits>
#include <sstream>

#include <unistd.h>

namespace hx::test::web {

using namespace std::chrono_literals;

int pidInFile(const std::string& path)
{
    if (!fileExists(path))
        return -1;
    try {
        return std::stoi(readFile(path));
    } catch (...) {
        return -1;
    }
}

std::vector<int> proxiesOf(const std::string& configuration)
{
    std::vector<int> found;
    const ChildResult ps = runChild({"/usr/bin/pgrep", "-f", "squid.* -f " + configuration}, {}, 10s);
    std::istringstream lines(ps.out);
    for (int pid = 0; lines >> pid;)
        found.push_back(pid);
    return found;
}

std::string executable(int pid)
{
    char target[PATH_MAX] = {};
    // readlink writes no terminator, so the returned length bounds the string.
    const ssize_t length = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : "";
}

int pidAfter(const std::string& log, const std::string& prefix, size_t nth)
{
    size_t at = 0;
    // Each search resumes just past the previous match, so nth 2 stops at the second one.
    for (size_t seen = 0;; at += prefix.size()) {
        at = log.find(prefix, at);
        if (at == std::string::npos)
            return -1;
        if (++seen == nth)
            break;
    }
    try {
        return std::stoi(log.substr(at + prefix.size()));
    } catch (...) {
        return -1;
    }
}

} // namespace hx::test::web
