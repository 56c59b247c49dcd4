/*
 * Reruns test programs inside fresh Linux namespaces and joins a second network namespace to the
 * current one by a veth pair. Reruns go through the unshare program, with an environment marker
 * telling the new process that it is already inside. The peer namespace is kept by a sleeping
 * child process, whose pid is the handle for ip, nsenter and setns. Setup commands share one
 * helper that throws when a command fails, so a half-built network stops the test early.
 */
#include "hx/test/Namespace.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <stdexcept>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

namespace hx::test {

bool inNamespace(const char* marker)
{
    return std::getenv(marker) != nullptr;
}

void runInNamespace(const std::string& unshareFlag, const std::string& test, const char* marker,
                    std::chrono::seconds timeout)
{
    runInNamespaces({unshareFlag}, test, marker, timeout);
}

void runInNamespaces(const std::vector<std::string>& unshareFlags, const std::string& test, const char* marker,
                     std::chrono::seconds timeout)
{
    std::vector<std::string> argv{"/usr/bin/unshare"};
    // The flags must come before the program path, because unshare takes what follows the path as
    // the program's own arguments.
    argv.insert(argv.end(), unshareFlags.begin(), unshareFlags.end());
    argv.push_back(std::filesystem::read_symlink("/proc/self/exe").string());
    argv.push_back("--gtest_filter=" + test);
    const ChildResult result = runChild(argv, ChildOptions{{{marker, "1"}}, {}}, timeout);
    EXPECT_TRUE(result.exited) << result.out << result.err;
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    // Exit code 0 is not enough: a gtest run whose filter matches nothing, or whose test was
    // skipped, also ends with 0. The summary has to count one passed test.
    EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out << result.err;
}

// Returns only in the rerun process, where the marker is set. The first pass sets it and then
// replaces itself with unshare, which starts the same program with the same arguments.
void rerunInPrivateNamespaces(const char* marker, int argc, char** argv)
{
    if (std::getenv(marker) != nullptr)
        return;
    ::setenv(marker, "1", 1);
    std::vector<std::string> args{"/usr/bin/unshare", "--net", "--mount",
                                  std::filesystem::read_symlink("/proc/self/exe").string()};
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    // execv wants a null-terminated array of char pointers. They point into the strings of args,
    // so args must not change from here on.
    std::vector<char*> pointers;
    for (auto& arg : args)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    ::execv(pointers[0], pointers.data());
    // Reached only when execv failed, since a successful call does not return.
    std::perror("unshare");
    std::exit(1);
}

ChildResult runTool(const std::vector<std::string>& argv)
{
    ChildResult result = runChild(argv, {}, std::chrono::seconds(30));
    if (!result.exited || result.exitCode != 0) {
        std::string line;
        for (const auto& arg : argv)
            line += arg + " ";
        throw std::runtime_error(line + "failed: " + result.out + result.err);
    }
    return result;
}

void bringLoopbackUp()
{
    runTool({"/usr/sbin/ip", "link", "set", "lo", "up"});
}

void bindFile(const std::string& file, const std::string& over)
{
    // A bind mount covers an existing path and creates none, so the target must be there
    // beforehand.
    if (::mount(file.c_str(), over.c_str(), nullptr, MS_BIND, nullptr) != 0)
        throw std::runtime_error("cannot bind " + file + " over " + over);
}

namespace {

std::string netNamespaceOf(const std::string& pid)
{
    // The link text, such as net:[4026531840], identifies the namespace, so equal texts mean the
    // same one. On an error the result is empty instead of an exception, which lets the caller
    // poll.
    std::error_code error;
    return std::filesystem::read_symlink("/proc/" + pid + "/ns/net", error).string();
}

} // namespace

PeerNamespace::PeerNamespace(const std::string& local, const std::string& localAddress, const std::string& peer,
                             const std::string& peerAddress)
    : _holder(std::make_unique<ChildProcess>(
          std::vector<std::string>{"/usr/bin/unshare", "--net", "/bin/sleep", "infinity"}))
{
    // The holder has its namespace once unshare has made it and run sleep.
    const std::string pid = std::to_string(_holder->pid());
    const std::string ours = netNamespaceOf("self");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Until unshare has done its work the child still shows our own namespace, so a readable link
    // alone proves nothing; it must also differ from ours.
    for (;;) {
        const std::string theirs = netNamespaceOf(pid);
        if (!theirs.empty() && theirs != ours)
            break;
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the namespace holder did not make its namespace");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One command makes both ends and puts the far one into the holder's namespace. Before the
    // wait above had ended, that pid could still have stood for our own namespace.
    runTool({"/usr/sbin/ip", "link", "add", local, "type", "veth", "peer", "name", peer, "netns", pid});
    runTool({"/usr/sbin/ip", "addr", "add", localAddress, "dev", local});
    runTool({"/usr/sbin/ip", "link", "set", local, "up"});
    // A new network namespace starts with its loopback down.
    run({"/usr/sbin/ip", "link", "set", "lo", "up"});
    run({"/usr/sbin/ip", "addr", "add", peerAddress, "dev", peer});
    run({"/usr/sbin/ip", "link", "set", peer, "up"});
}

PeerNamespace::~PeerNamespace() = default; // the holder is killed by its pid and reaped

pid_t PeerNamespace::holder() const
{
    return _holder->pid();
}

ChildResult PeerNamespace::run(const std::vector<std::string>& argv) const
{
    // With -n only the network namespace is entered, so programs and files are still those the
    // caller sees.
    std::vector<std::string> entered{"/usr/bin/nsenter", "-t", std::to_string(holder()), "-n"};
    entered.insert(entered.end(), argv.begin(), argv.end());
    return runTool(entered);
}

// setns moves only the calling thread, hence thread-self and not self. The way home is opened
// first, as that path would name the peer's namespace after the switch.
PeerNamespace::Enter::Enter(const PeerNamespace& peer) : _home(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC))
{
    const std::string path = "/proc/" + std::to_string(peer.holder()) + "/ns/net";
    const int theirs = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool entered = theirs >= 0 && ::setns(theirs, CLONE_NEWNET) == 0;
    if (theirs >= 0)
        ::close(theirs);
    // The destructor does not run when a constructor throws, so the descriptor is closed here.
    if (!entered) {
        ::close(_home);
        throw std::runtime_error("cannot enter the peer namespace");
    }
}

// Has to run on the thread that built the object, because it is the calling thread that is moved
// back.
PeerNamespace::Enter::~Enter()
{
    ::setns(_home, CLONE_NEWNET);
    ::close(_home);
}

} // namespace hx::test
