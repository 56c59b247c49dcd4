/*
 * Turns frames into byte records and back, and reads such records from a socket. A record is a
 * fixed header of little-endian fields followed by the payload. The reader learns a record's size
 * by peeking before it allocates, and decodeFrame then checks the bytes before it fills the frame.
 */
#include "Frame.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace Tivor::MsgPort {

namespace {

constexpr char Magic[4] = {'H', 'X', 'M', 'P'};
// The magic and five 32-bit fields: version at 4, message id at 8, flags at 12, sequence at 16,
// payload length at 20.
constexpr size_t HeaderSize = 24;

void putU32(std::string& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xff));
}

uint32_t getU32(const std::string& in, size_t at)
{
    uint32_t value = 0;
    // Takes the highest byte first, so the bytes 01 02 00 00 give 0x0201, or 513. The cast to
    // uint8_t keeps bytes above 0x7f from being sign-extended.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(in[at + static_cast<size_t>(i)]);
    return value;
}

} // namespace

std::string encodeFrame(const Frame& frame)
{
    std::string out(Magic, sizeof Magic);
    putU32(out, FrameVersion);
    putU32(out, static_cast<uint32_t>(frame.messageId));
    putU32(out, frame.flags);
    putU32(out, frame.sequence);
    putU32(out, static_cast<uint32_t>(frame.payload.size()));
    out += frame.payload;
    return out;
}

bool decodeFrame(const std::string& record, Frame& frame)
{
    if (record.size() < HeaderSize || std::memcmp(record.data(), Magic, sizeof Magic) != 0)
        return false;
    if (getU32(record, 4) != FrameVersion)
        return false;
    const uint32_t length = getU32(record, 20);
    // The size check above keeps this subtraction from wrapping. Extra bytes are refused as well
    // as missing ones.
    if (length != record.size() - HeaderSize)
        return false;
    frame.messageId = static_cast<int32_t>(getU32(record, 8));
    frame.flags = getU32(record, 12);
    frame.sequence = getU32(record, 16);
    frame.payload = record.substr(HeaderSize);
    return true;
}

int receiveRecord(int fd, std::string& record)
{
    char probe = 0;
    // MSG_TRUNC makes recv return the record's full length although one byte is copied, and
    // MSG_PEEK leaves the record queued for the read below.
    const ssize_t size = recv(fd, &probe, 1, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (size == 0)
        return 0;
    if (size < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? -1 : -2;
    if (static_cast<size_t>(size) > MaxPayload + HeaderSize) {
        recv(fd, &probe, 1, MSG_DONTWAIT); // drops the record
        return -2;
    }
    record.resize(static_cast<size_t>(size));
    const ssize_t got = recv(fd, record.data(), record.size(), MSG_DONTWAIT);
    if (got < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? -1 : -2;
    record.resize(static_cast<size_t>(got));
    return got == 0 && size != 0 ? 0 : 1;
}

bool peerAccepted(int fd, uint32_t& uid)
{
    struct ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    uid = credentials.uid;
    return credentials.uid == 0 || credentials.uid == geteuid();
}

} // namespace Tivor::MsgPort
