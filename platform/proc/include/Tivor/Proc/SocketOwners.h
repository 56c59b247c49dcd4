#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>
#include <sys/types.h>

namespace Tivor::Proc {

// One TCP socket as the kernel's socket table shows it.
struct TcpSocket {
    uint64_t inode = 0;
    uid_t uid = 0;
};

// The TCP sockets, IPv4 and IPv6, whose local port is that port and that a descriptor may
// still hold (every state but time-wait and a request not yet accepted), with the inode
// that names them under /proc/<pid>/fd and the uid that owns them. Read from the kernel's
// socket table (sock_diag), which needs no privilege. 0, or the errno of the failed query.
int tcpSocketsOnLocalPort(uint16_t port, std::vector<TcpSocket>& sockets);

// The TCP socket of exactly one connection, seen from its own end: its address and port
// (local) and those of its peer (remote), addresses as text, IPv4 or IPv6. An IPv4 pair is
// looked for both as IPv4 sockets and as IPv6 sockets of v4-mapped addresses
// ("::ffff:a.b.c.d" text counts as IPv4). Sockets no descriptor may hold (time-wait, a
// request not yet accepted) are left out, so sockets ends empty or with one. 0 also when
// there is no such connection; EINVAL for an address that is no address or a pair of two
// families; else the errno of the failed query.
int tcpSocketOfConnection(const std::string& localAddress, uint16_t localPort, const std::string& remoteAddress,
                          uint16_t remotePort, std::vector<TcpSocket>& sockets);

// Whether one of the process's descriptors is one of these sockets ("socket:[<inode>]"
// among /proc/<pid>/fd). False also when the process is gone or not ours to inspect.
bool processHoldsSocket(pid_t pid, const std::set<uint64_t>& inodes, const std::string& procRoot = "/proc");

// The first descriptor of the process, in the folder's order, that is one of these sockets;
// -1 for none, a process gone or one not ours to inspect.
int socketDescriptor(pid_t pid, const std::set<uint64_t>& inodes, const std::string& procRoot = "/proc");

// The same for an open descriptor folder (/proc/<pid>/fd): one listing and one link read per
// descriptor up to the one found.
int socketDescriptorIn(int descriptorFolder, const std::set<uint64_t>& inodes);

// Whether that one descriptor of the process is that socket: a single link read, where
// processHoldsSocket reads every descriptor of the process.
bool descriptorIsSocket(pid_t pid, int fd, uint64_t inode, const std::string& procRoot = "/proc");

// What /proc/<pid>/status says of a process.
struct ProcessStatus {
    uid_t effectiveUid = 0;
    pid_t parent = 0;
};

// False when the process is gone or its status has no Uid:/PPid: line.
bool processStatus(pid_t pid, ProcessStatus& status, const std::string& procRoot = "/proc");

// The short command name of /proc/<pid>/comm without its line end, at most 15 characters;
// empty when it cannot be read.
std::string processName(pid_t pid, const std::string& procRoot = "/proc");

} // namespace Tivor::Proc
