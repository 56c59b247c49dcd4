#pragma once

// Which local process opened the connection a request came on, found by the connection's
// TCP source port: the helper asks this for every request line.

#include <cstdint>
#include <ctime>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tivor::ACLHelper {

struct ProcessInfo {
    int32_t pid = -1;
    // The effective uid of the process; for a socket whose process the helper may not
    // inspect, the socket's owner.
    int32_t uid = -1;
    std::set<int32_t> parentPids;
    std::string processName;
};

// Where the lookup reads processes; tests point it at a fixture.
struct ProcessLookupRoots {
    std::string procRoot = "/proc";
};

// The process found holding a connection's socket, by the socket's inode, with the
// descriptor it holds it by, so the further requests of a connection already seen cost one
// link read. An entry is only a hint: the lookup checks that the process still holds that
// socket by that descriptor before it answers, so a pid reused by another process is not
// believed. Bounded; when full it starts over. It also keeps the few processes that held the
// sockets found last: a client that opens one connection after another is looked for first.
class SocketOwnerCache {
public:
    struct Holder {
        int32_t pid = -1;
        // -1 when not known: then every descriptor of the process is looked through.
        int fd = -1;
    };

    explicit SocketOwnerCache(size_t capacity = 4096, size_t recentHolders = 16)
        : _capacity(capacity), _recentCapacity(recentHolders)
    {
    }
    // The pid remembered for the socket, or -1.
    int32_t find(uint64_t inode) const;
    Holder holder(uint64_t inode) const;
    void remember(uint64_t inode, int32_t pid, int fd = -1);
    // A process found holding a socket, kept among the recent holders.
    void noteHolder(int32_t pid);
    // The latest first.
    const std::vector<int32_t>& recentHolders() const { return _recent; }
    size_t size() const { return _owners.size(); }

private:
    size_t _capacity;
    size_t _recentCapacity;
    std::unordered_map<uint64_t, Holder> _owners;
    std::vector<int32_t> _recent;
};

// A process that holds a TCP socket whose local port is that port; -1 for none. The socket's
// owner is left in ownerUid (-1 when there is no such socket). Only the processes that can
// hold the socket are looked through: the remembered holder of that very socket, then the
// recent holders, then the processes of the socket's user, the newest first, then those the
// table shows as root's (a process that is not dumpable) — never every process of the
// machine. Processes are only looked through for sockets of a user whose descriptors this
// process may read (its own user, or any with CAP_SYS_PTRACE); for the others -1 comes at
// once. Diagnostics go to standard error.
int32_t findPidBySourcePort(int32_t port, int32_t& ownerUid, const ProcessLookupRoots& roots = {},
                            SocketOwnerCache* cache = nullptr);

// The connection a request came on, as the proxy names it: the client's address and port,
// and the proxy's own address and port of that connection (0 when the request did not say).
struct ClientConnection {
    std::string clientAddress;
    int32_t clientPort = 0;
    std::string proxyAddress;
    int32_t proxyPort = 0;
};

// What findPidBySourcePort answers for the client port, found by the one socket of exactly
// that connection where the kernel has it; by the client port alone when the proxy's end is
// unknown or the exact connection is not found.
int32_t findPidByConnection(const ClientConnection& connection, int32_t& ownerUid, const ProcessLookupRoots& roots = {},
                            SocketOwnerCache* cache = nullptr);

// Whether the process holds one of the sockets of that port.
bool processOwnsPort(int32_t pid, const std::set<uint64_t>& socketInodes, const ProcessLookupRoots& roots = {});

// pid, effective uid, short name (15 characters at most) and every ancestor up to 0. A pid
// of -1 gives -1 and nothing else; a process that cannot be read keeps uid -1.
void readProcessInfo(int32_t pid, ProcessInfo& info, const ProcessLookupRoots& roots = {});

// CLOCK_MONOTONIC since the first call.
timespec monotonicNow();

} // namespace Tivor::ACLHelper
