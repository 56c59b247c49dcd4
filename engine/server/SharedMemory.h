// Client buffers handed over in System V shared memory. The client creates and
// removes the segment; the server only attaches and detaches it.
#pragma once

#include <cstdint>

#include <sys/types.h>

namespace Tivor::QivapiServer {

struct SharedMapping {
    int id = -1;
    std::uint32_t key = 0;
    std::uint32_t size = 0;
    void* address = nullptr;
};

// Attaches the client's segment. Only a segment created by the peer's own user
// and at least size bytes long is accepted, so a client can neither read nor
// change another user's memory through the root daemon.
// 0, or 0xC0000001 when it cannot be found, is not the peer's, or does not attach.
std::uint32_t open_shared_mem(std::uint32_t key, std::uint32_t size, uid_t peerUid, SharedMapping& mapping);
void close_shared_mem(SharedMapping& mapping);

} // namespace Tivor::QivapiServer
