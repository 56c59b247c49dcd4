#pragma once

#include "Tivor/Kctl/Records.h"

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace Tivor::Kctl {

// The daemon's listening socket of a channel: AF_UNIX SOCK_SEQPACKET, mode 0600.
class ControlListener {
public:
    ControlListener() = default;
    ~ControlListener();
    ControlListener(const ControlListener&) = delete;
    ControlListener& operator=(const ControlListener&) = delete;

    // Listens on folder/name; 0, or the errno of the step that failed. A leftover path is
    // removed only when lstat shows a socket: anything else there is left alone and fails.
    // beforeListen runs once the path is bound (a test peer drops its uid there, since a
    // listener's credentials are taken at listen); a non-zero errno from it fails the call.
    int listen(const std::string& folder, const std::string& name, const std::function<int()>& beforeListen = {});
    int fd() const { return _fd; }
    // One connection with its peer's credentials, with 10240-byte buffers; -1 on failure.
    int accept(uid_t& peerUid, pid_t& peerPid);
    // Stops listening and removes the path.
    void close();
    // Hands the listening descriptor over; the path then stays until its new owner removes it.
    int release();

private:
    int _fd = -1;
    std::string _path;
};

// Queues one record as one packet without waiting; false when it could not go whole, a full
// queue included. A descriptor given (not -1) travels with the packet; the caller keeps its own.
bool sendRecord(int fd, std::string_view record, int passed = -1);

// Reads one packet into buffer (at most MaxPacket bytes); its size, 0 at end of stream, -1 on
// an error. A packet longer than the buffer is reported through truncated. With passed given,
// a descriptor that came with the packet is handed over there (-1 when none did; any more
// than one are closed); without it, descriptors that came are closed by the kernel.
long receivePacket(int fd, char* buffer, bool& truncated, int* passed = nullptr);

// Sends one kernel-event datagram to folder/halvex.kev; false when nobody listens there.
bool postKernelEvent(const std::string& folder, const KernelEvent& event);

} // namespace Tivor::Kctl
