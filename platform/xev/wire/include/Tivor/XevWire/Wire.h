#pragma once

// What the stand-in client library and its daemon say to each other over the daemon's
// SOCK_SEQPACKET socket: one request per packet (a fixed header, then the text bytes) and
// one 4-byte result per request. Both ends are built from this tree, so the layout is the
// host's own.

#include "Tivor/Xev/xev_client.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace xev::wire {

enum class Op : uint32_t { Create = 1, Config = 2, Start = 3, Log = 4, File = 5, Release = 6 };

struct Request {
    Op op;
    int32_t number;    // option id or log code
    uint32_t channel;  // log channel
    uint32_t hasText;  // 0: the option is applied without a value
};

// Longer texts are refused by the client before anything is sent.
constexpr size_t MaxText = 256 * 1024;
constexpr size_t MaxPacket = sizeof(Request) + MaxText;

constexpr const char* SocketName = "xevengine.sock";
constexpr const char* PidFileName = "xevengine-daemon.pid";
constexpr const char* JournalName = "journal.log";

// Results of the stand-in beside the success split.
constexpr XEV_ERROR Ok = 0;
constexpr XEV_ERROR BadOption = 0xC0000003u;
constexpr XEV_ERROR NotConnectedStart = 0xC0000101u;
constexpr XEV_ERROR NotConnectedLog = 0xC0000102u;
constexpr XEV_ERROR FileUnreadable = 0xC0000104u;
constexpr XEV_ERROR TextTooLong = 0xC0000105u;
constexpr XEV_ERROR ConfigRefused = 0xC0000106u;

enum class Decoded { Request, Short, UnknownOp, TooLong };

// The request and text one packet carries. Short: no whole header, the packet is not a
// request; UnknownOp and TooLong are answered as refused.
inline Decoded decodeRequest(const char* packet, size_t size, Request& request, std::string& text)
{
    if (size < sizeof(Request))
        return Decoded::Short;
    std::memcpy(&request, packet, sizeof(request));
    if (request.op < Op::Create || request.op > Op::Release)
        return Decoded::UnknownOp;
    if (size - sizeof(Request) > MaxText)
        return Decoded::TooLong;
    text.assign(packet + sizeof(Request), size - sizeof(Request));
    return Decoded::Request;
}

// The result of one answer packet: exactly one XEV_ERROR.
inline bool decodeResult(const char* packet, size_t size, XEV_ERROR& result)
{
    if (size != sizeof(XEV_ERROR))
        return false;
    std::memcpy(&result, packet, sizeof(result));
    return true;
}

} // namespace xev::wire
