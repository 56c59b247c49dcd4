#pragma once

// The records that cross the kernel control channel, as bytes. Every word is a little-endian
// u32 written and read one byte at a time: no packed structure is cast over a buffer, so a
// short or odd-sized packet can never be read past its end.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Tivor::Kctl {

// The name both ends derive the kernel-event vendor code from.
inline constexpr std::string_view ControlName = "com.halvex.kext.control";

// The largest packet either end sends or takes.
inline constexpr std::size_t MaxPacket = 10240;

// What the service puts ahead of each packet it sends.
enum class Tag : uint32_t { Configuration = 1, Answer = 2, StillAnalysing = 3 };
inline constexpr std::size_t TagSize = 4;

// The vendor code of a control name, in place of a system vendor registry: a pure function,
// compiled into both ends, so they agree without asking anyone.
uint32_t vendorCode(std::string_view name);

void putU32(std::string& out, uint32_t value);
uint32_t getU32(const char* bytes);

// One intercepted file operation, daemon to service.
struct EventRecord {
    uint32_t id = 0;
    uint32_t type = 0;
    uint32_t uid = 0;
    uint32_t pid = 0;
    uint32_t ppid = 0;
    uint32_t pgid = 0;
    uint32_t timeoutMs = 0;
    uint32_t flags = 0;
    std::string path;
    std::optional<std::string> secondPath; // absent travels as "(null)"
    std::optional<std::string> owner;
    std::optional<std::string> fourth = std::nullopt; // absent is not sent at all
};
inline constexpr std::size_t EventHeaderSize = 32;
inline constexpr std::string_view NullText = "(null)";

// The same record as it lies in a packet: the texts are views into the packet, so a reader on
// the hot road copies nothing.
struct EventView {
    uint32_t id = 0;
    uint32_t type = 0;
    uint32_t uid = 0;
    uint32_t pid = 0;
    uint32_t ppid = 0;
    uint32_t pgid = 0;
    uint32_t timeoutMs = 0;
    uint32_t flags = 0;
    std::string_view path;
    std::optional<std::string_view> secondPath;
    std::optional<std::string_view> owner;
    std::optional<std::string_view> fourth;
};

// How far the texts of a received record must go.
enum class TextEnds {
    // Path, second path and owner each end in a NUL inside the packet; a fourth text, when
    // bytes follow, too. What the daemon always sends.
    Nul,
    // The service's reading: at least one byte after the words; each text runs to its NUL or
    // to the end of the packet, and a text is there only when the byte after the previous
    // text's NUL lies inside the packet. Nothing is read past the packet's end.
    PacketEnd,
};

std::string encodeEvent(const EventRecord& record);
// None when the packet is shorter than the words or its texts do not end as ends asks.
std::optional<EventView> viewEvent(std::string_view packet, TextEnds ends = TextEnds::Nul);
std::optional<EventRecord> decodeEvent(std::string_view packet, TextEnds ends = TextEnds::Nul);

// The service's verdict on one request.
struct Answer {
    uint32_t id = 0;     // bits 0-23 the request id, bit 24 the fake-sync mark
    uint32_t action = 0; // 0 allow, 1 deny
    uint32_t value = 0;  // ms the verdict may be cached
};
inline constexpr std::size_t AnswerSize = 12;
std::string encodeAnswer(const Answer& answer);
std::optional<Answer> decodeAnswer(std::string_view bytes);

// The service's word that the file of a held request is in the engine, being read: its answer
// is coming. A time-out cannot tell a file that takes the engine seconds from a service that
// is stuck; this record can. Sent before the request's time-out ends and again while the file
// stays in the engine; the daemon holds the open on each for one more time-out, up to a bound
// of its own, and never counts such a wait as a stuck service's.
struct StillAnalysing {
    uint32_t id = 0; // bits 0-23 the request id, as in an answer
};
inline constexpr std::size_t StillAnalysingSize = 4;
std::string encodeStillAnalysing(const StillAnalysing& record);
std::optional<StillAnalysing> decodeStillAnalysing(std::string_view bytes);

// One option value, service to daemon: code = profile << 16 | option.
inline constexpr std::size_t ConfigHeaderSize = 8;
std::string encodeConfiguration(uint32_t profile, uint32_t option, std::string_view value);
std::string encodeConfigurationU32(uint32_t profile, uint32_t option, uint32_t value);

// A packet as the service sends it: the tag, then the record.
std::string tagged(Tag tag, std::string_view record);

// The 28-byte kernel-event message.
struct KernelEvent {
    uint32_t size = 28;
    uint32_t vendor = 0;
    uint32_t eventClass = 0;
    uint32_t subclass = 0;
    uint32_t id = 0;
    uint32_t code = 0;
    uint32_t data = 0;
};
inline constexpr std::size_t KernelEventSize = 28;
inline constexpr uint32_t StopEventCode = 768;
std::string encodeKernelEvent(const KernelEvent& event);
std::optional<KernelEvent> decodeKernelEvent(std::string_view bytes);

// The system's "control registered" announcement, on which a service (re)connects.
KernelEvent controlRegisteredEvent();
// The daemon's "communication is stopping" announcement.
KernelEvent stopEvent();

} // namespace Tivor::Kctl
