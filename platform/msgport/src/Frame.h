#pragma once

// The frame of a socket message port: a fixed header ahead of the payload, one frame per
// SOCK_SEQPACKET record, so a record never carries part of another.

#include <cstdint>
#include <string>

namespace Tivor::MsgPort {

constexpr uint32_t FrameVersion = 1;
constexpr uint32_t FlagWantsReply = 1;
constexpr uint32_t FlagIsReply = 2;
// Larger records are refused: a peer cannot make us allocate without bound.
constexpr size_t MaxPayload = 16 * 1024 * 1024;

struct Frame {
    int32_t messageId = 0;
    uint32_t flags = 0;
    uint32_t sequence = 0;
    std::string payload;
};

std::string encodeFrame(const Frame& frame);
// False when the record is not a whole frame of our version.
bool decodeFrame(const std::string& record, Frame& frame);

// Reads one record from a non-blocking socket. 1: a record; 0: the peer hung up;
// -1: nothing to read now; -2: an error or a record that is too large.
int receiveRecord(int fd, std::string& record);

// Peer check of a connected unix socket: root or our own user. Logs nothing; returns the
// peer's uid through `uid`.
bool peerAccepted(int fd, uint32_t& uid);

} // namespace Tivor::MsgPort
