#include "Tivor/ACLHelperClient/ProcessLookup.h"

#include "Tivor/Platform/Capabilities.h"
#include "Tivor/Proc/ProcessTable.h"
#include "Tivor/Proc/SocketOwners.h"

#include <cerrno>
#include <iostream>
#include <vector>

#include <linux/capability.h>
#include <unistd.h>

namespace Tivor::ACLHelper {

namespace {

void noteUnreadable(int32_t pid)
{
    std::cerr << "PIDERROR: failed to get UID for PID " << pid << ", expected bufsize: " << 232
              << ", received bufsize: " << 0 << std::endl;
}

// Without CAP_SYS_PTRACE the kernel shows a process's descriptors only to its own user. The
// helper runs as the proxy's account, so for almost every client the walk below could open
// no process's descriptors and would answer none, after one refused open per process of the
// machine, on every request. A socket is taken to be held by processes of the user that
// created it; the rare one handed on to a process of another user is not found then.
bool mayInspectHoldersOf(uid_t socketOwner)
{
    return socketOwner == ::geteuid() || Platform::hasEffectiveCapabilities({CAP_SYS_PTRACE});
}

// Whether the process still holds the socket by the descriptor it was found with; a holder
// remembered without its descriptor is looked through whole.
bool stillHolds(const SocketOwnerCache::Holder& holder, const std::set<uint64_t>& inodes,
                const ProcessLookupRoots& roots)
{
    if (holder.pid <= 0)
        return false;
    if (holder.fd >= 0)
        return Proc::descriptorIsSocket(holder.pid, holder.fd, *inodes.begin(), roots.procRoot);
    return processOwnsPort(holder.pid, inodes, roots);
}

int32_t ownerOfSockets(const std::vector<Proc::TcpSocket>& sockets, int32_t& ownerUid, const ProcessLookupRoots& roots,
                       SocketOwnerCache* cache)
{
    std::set<uint64_t> inodes;
    std::set<uid_t> owners;
    for (const Proc::TcpSocket& socket : sockets) {
        // A socket that no descriptor holds any more (closing, time-wait) has no inode.
        if (socket.inode == 0)
            continue;
        inodes.insert(socket.inode);
        if (ownerUid == -1)
            ownerUid = static_cast<int32_t>(socket.uid);
        if (mayInspectHoldersOf(socket.uid))
            owners.insert(socket.uid);
    }
    if (inodes.empty() || owners.empty())
        return -1;
    // A port of several sockets (one per peer) may have several holders: only a port of one
    // socket is answered from the remembered holder of that socket.
    const bool cacheable = cache != nullptr && inodes.size() == 1;
    if (cacheable && stillHolds(cache->holder(*inodes.begin()), inodes, roots))
        return cache->find(*inodes.begin());

    std::set<pid_t> tried;
    const auto holdsBy = [&](pid_t pid, int fd) {
        if (fd < 0)
            return false;
        if (cacheable)
            cache->remember(*inodes.begin(), pid, fd);
        else if (cache != nullptr)
            cache->noteHolder(pid);
        return true;
    };
    const auto holds = [&](pid_t pid, const Proc::ProcessTable& table) {
        return tried.insert(pid).second && holdsBy(pid, table.socketDescriptor(pid, inodes));
    };
    if (cache != nullptr) {
        // A copy: finding a holder reorders the list.
        const std::vector<int32_t> recent = cache->recentHolders();
        for (const int32_t pid : recent) {
            if (tried.insert(pid).second && holdsBy(pid, Proc::socketDescriptor(pid, inodes, roots.procRoot)))
                return pid;
        }
    }
    // One look at the table, the newest process first: a connection is most often opened by
    // a process started lately. Each entry costs one stat before its descriptors are read, and
    // only the entries of the sockets' users are read at once. A process that is not dumpable
    // shows as root's, whoever runs it: root's entries are kept for after the users' own.
    const Proc::ProcessTable table(roots.procRoot);
    if (const int error = table.error(); error != 0) {
        std::cerr << "PIDERROR: failed to get list of PIDS, errno == " << error << std::endl;
        return -1;
    }
    std::vector<pid_t> shownAsRoots;
    for (const pid_t pid : table.newestFirst()) {
        uid_t uid = 0;
        if (tried.count(pid) != 0 || !table.owner(pid, uid))
            continue;
        if (owners.count(uid) != 0) {
            if (holds(pid, table))
                return pid;
        } else if (uid == 0) {
            shownAsRoots.push_back(pid);
        }
    }
    for (const pid_t pid : shownAsRoots) {
        if (holds(pid, table))
            return pid;
    }
    return -1;
}

} // namespace

int32_t SocketOwnerCache::find(uint64_t inode) const
{
    return holder(inode).pid;
}

SocketOwnerCache::Holder SocketOwnerCache::holder(uint64_t inode) const
{
    const auto found = _owners.find(inode);
    return found == _owners.end() ? Holder{} : found->second;
}

void SocketOwnerCache::remember(uint64_t inode, int32_t pid, int fd)
{
    if (_owners.size() >= _capacity && _owners.count(inode) == 0)
        _owners.clear();
    _owners[inode] = {pid, fd};
    noteHolder(pid);
}

void SocketOwnerCache::noteHolder(int32_t pid)
{
    std::erase(_recent, pid);
    _recent.insert(_recent.begin(), pid);
    if (_recent.size() > _recentCapacity)
        _recent.pop_back();
}

int32_t findPidBySourcePort(int32_t port, int32_t& ownerUid, const ProcessLookupRoots& roots, SocketOwnerCache* cache)
{
    ownerUid = -1;
    if (port <= 0 || port > 65535)
        return -1;
    std::vector<Proc::TcpSocket> sockets;
    if (const int error = Proc::tcpSocketsOnLocalPort(static_cast<uint16_t>(port), sockets); error != 0) {
        std::cerr << "PIDERROR: failed to get list of PIDS, errno == " << error << std::endl;
        return -1;
    }
    return ownerOfSockets(sockets, ownerUid, roots, cache);
}

int32_t findPidByConnection(const ClientConnection& connection, int32_t& ownerUid, const ProcessLookupRoots& roots,
                            SocketOwnerCache* cache)
{
    ownerUid = -1;
    const auto isPort = [](int32_t port) { return port > 0 && port <= 65535; };
    if (isPort(connection.clientPort) && isPort(connection.proxyPort)) {
        std::vector<Proc::TcpSocket> sockets;
        // The client's own end: its address and port, with the proxy's end as its peer.
        if (Proc::tcpSocketOfConnection(connection.clientAddress, static_cast<uint16_t>(connection.clientPort),
                                        connection.proxyAddress, static_cast<uint16_t>(connection.proxyPort),
                                        sockets) == 0 &&
            !sockets.empty())
            return ownerOfSockets(sockets, ownerUid, roots, cache);
    }
    return findPidBySourcePort(connection.clientPort, ownerUid, roots, cache);
}

bool processOwnsPort(int32_t pid, const std::set<uint64_t>& socketInodes, const ProcessLookupRoots& roots)
{
    return Proc::processHoldsSocket(pid, socketInodes, roots.procRoot);
}

void readProcessInfo(int32_t pid, ProcessInfo& info, const ProcessLookupRoots& roots)
{
    info = ProcessInfo{};
    if (pid == -1)
        return;
    info.pid = pid;
    Proc::ProcessStatus status;
    if (!Proc::processStatus(pid, status, roots.procRoot)) {
        noteUnreadable(pid);
        return;
    }
    info.uid = static_cast<int32_t>(status.effectiveUid);
    info.processName = Proc::processName(pid, roots.procRoot);
    // A chain ends at 0; the bound guards against a table that changes under the walk.
    for (pid_t parent = status.parent; parent != 0 && info.parentPids.size() < 4096;) {
        if (!info.parentPids.insert(parent).second)
            break;
        Proc::ProcessStatus ancestor;
        if (!Proc::processStatus(parent, ancestor, roots.procRoot)) {
            noteUnreadable(parent);
            break;
        }
        parent = ancestor.parent;
    }
}

timespec monotonicNow()
{
    static const timespec origin = [] {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return now;
    }();
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    timespec since{now.tv_sec - origin.tv_sec, now.tv_nsec - origin.tv_nsec};
    if (since.tv_nsec < 0) {
        since.tv_sec -= 1;
        since.tv_nsec += 1000000000L;
    }
    return since;
}

} // namespace Tivor::ACLHelper
