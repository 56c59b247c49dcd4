// The engine socket protocol: one definition for both ends (the i386 server in
// the engine daemon and the x86_64 client in the service).
//
// Everything here is pointer-free and independent of the word size: messages are
// built and read byte by byte in little-endian order, never by casting packed
// structures over buffers.
#pragma once

#include "ResultCodes.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Tivor::QivapiWire {

// ---- Little-endian access --------------------------------------------------

inline void putU16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void putU32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::uint16_t getU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t getU32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
        | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Copies a NUL-terminated text into a fixed field, cut so the NUL always fits; the
// rest of the field is zero-filled.
void putText(std::uint8_t* field, std::size_t fieldSize, std::string_view text);
// Reads a text from a fixed field, up to its first NUL or the field's end.
std::string getText(const std::uint8_t* field, std::size_t fieldSize);

// ---- Header ----------------------------------------------------------------

inline constexpr std::size_t kHeaderSize = 32;
inline constexpr std::array<std::uint8_t, 6> kMagic = {'Q', 'I', 'V', 'A', 'P', 'I'};
inline constexpr std::size_t kOffMagic = 0;
inline constexpr std::size_t kOffType = 6;
inline constexpr std::size_t kOffFormat = 10;
inline constexpr std::size_t kOffClid = 12;
inline constexpr std::size_t kOffLength = 28;

using Id16 = std::array<std::uint8_t, 16>;
inline constexpr std::size_t kIdSize = 16;

inline constexpr std::uint16_t kFormatPlain = 1;
inline constexpr std::uint16_t kFormatExtended = 2;  // reply 34 and callback 21

struct MsgHeader {
    bool magicOk = true;  // decode: the six magic bytes were right
    std::uint32_t type = 0;
    std::uint16_t format = kFormatPlain;
    Id16 clid{};
    std::uint32_t length = 0;
};

using HeaderBytes = std::array<std::uint8_t, kHeaderSize>;
HeaderBytes encodeHeader(const MsgHeader& header);
MsgHeader decodeHeader(const std::uint8_t* bytes);

// ---- Message types ---------------------------------------------------------

enum MsgType : std::uint32_t {
    QIVAPI_ANTI_MALWARE_ANALYSIS = 1,
    QIVAPI_CLOSE_ITEM = 3,
    QIVAPI_FREE_ANTI_MALWARE_SYSTEM = 5,
    QIVAPI_GET_CONFIG_ITEM = 7,
    QIVAPI_GET_CONFIG_CLID = 9,
    QIVAPI_INITIALIZE_ANTI_MALWARE_SYSTEM = 11,
    QIVAPI_OPEN_ITEM = 13,
    QIVAPI_SET_CONFIG_ANALYSIS = 15,
    QIVAPI_SET_CONFIG_DEBUG = 17,
    QIVAPI_SET_CONFIG_CLID = 19,
    QIVAPI_CALLBACK_RESULT = 21,
    QIVAPI_CALLBACK_RESULT_ANSWER = 22,
    QIVAPI_UPDATE_PROGRESS = 23,
    QIVAPI_UPDATE_PROGRESS_ANSWER = 24,
    QIVAPI_CALLBACK_PRE_SCANNING = 25,
    QIVAPI_ERROR = 27,
    QIVAPI_IGNORED = 28,
    QIVAPI_IS_VALID_CLID = 29,
    QIVAPI_SET_CONFIG_SYSTEM = 31,
    QIVAPI_GET_CONFIG_SYSTEM = 33,
    QIVAPI_SEND_FILE = 35,
};

// The request's name as the server logs it ("QIVAPI_OPEN_ITEM"), or "UNKNOWN".
const char* msgTypeName(std::uint32_t type);

// The reply to request N has type N + 1.
constexpr std::uint32_t replyTo(std::uint32_t request) { return request + 1; }

// ---- Payload layouts (offsets within the payload) ---------------------------

namespace Init {  // 11
inline constexpr std::size_t kPath = 0, kPathSize = 4097, kFlags = 4097, kLength = 4101;
}
namespace OpenItem {  // 13
inline constexpr std::size_t kType = 0, kItemFormat = 4, kData = 8;
inline constexpr std::size_t kFileCbSize = 8, kFilePath = 12, kFilePathSize = 4096, kFileMode = 4108,
                             kFileModeSize = 8;
inline constexpr std::size_t kBufferSize = 12;
inline constexpr std::size_t kShmKey = 4116, kLength = 4120;
inline constexpr std::uint32_t kFileCbSizeValue = 4108;
inline constexpr std::size_t kReplyLength = 4 + kIdSize;
}
inline constexpr std::uint32_t kItemFile = 1;
inline constexpr std::uint32_t kItemBuffer = 2;

inline constexpr std::size_t kItemIdLength = 16;  // 1 and 3

namespace GetConfigItem {  // 7
inline constexpr std::size_t kKind = 0, kItemId = 4;
inline constexpr std::size_t kPathBufferSize = 20, kPathMin = 24;
inline constexpr std::size_t kShmKey = 20, kShmSize = 24, kCopyMin = 28;
inline constexpr std::size_t kChangedRecord = 20, kChangedRecordSize = 12, kChangedMin = 32;
inline constexpr std::uint32_t kKindPath = 1, kKindCopy = 2, kKindChanged = 3;
}
namespace GetConfigClid {  // 9
inline constexpr std::size_t kKind = 0, kCount = 4, kEntries = 8, kEntrySize = 69, kNameSize = 65;
inline constexpr std::uint32_t kKindIexm = 2;
constexpr std::uint64_t lengthFor(std::uint64_t count) { return kEntries + kEntrySize * count; }
}
namespace SetConfigAnalysis {  // 15
inline constexpr std::size_t kFunctionality = 0, kOption = 4, kValue = 8, kLength = 12;
}
namespace SetConfigDebug {  // 17
inline constexpr std::size_t kKind = 0, kValue = 4, kValueSize = 4096, kMinLength = 4100;
}
namespace SetConfigClid {  // 19
inline constexpr std::size_t kKind = 0, kCbSize = 4, kForceFull = 8, kDestination = 12, kDestinationSize = 4096,
                             kLength = 4108, kRecordSize = 12;
inline constexpr std::uint32_t kKindUpdate = 1, kKindSwitch = 3;
constexpr std::uint64_t replyLengthFor(std::uint64_t count) { return 8 + kRecordSize * count; }
}
namespace SetConfigSystem {  // 31
inline constexpr std::size_t kKind = 0, kSize = 4, kData = 8, kMinLength = 4104, kReplyLength = 8;
inline constexpr std::uint32_t kKindNetConfig = 3, kKindMachineId = 4, kKindSigsPath = 5, kKindStop = 7,
                               kKindDataPath = 8;
}
namespace GetConfigSystem {  // 33
inline constexpr std::size_t kKind = 0, kSize = 4, kData = 8, kDataSize = 4117, kMinLength = 4125;
inline constexpr std::size_t kReplyKind = 0, kReplySize = 4, kReplyResult = 8, kReplyData = 12, kReplyLength = 4129;
inline constexpr std::uint32_t kKindVersions = 1, kKindUpdateInfo = 2, kKindMachineId = 4, kKindProcessId = 6;
}
namespace SendFile {  // 35
inline constexpr std::size_t kItemId = 0, kDetectionInfo = 16, kDetectionInfoSize = 8200, kMinLength = 8216;
}
namespace PreScanning {  // 25
inline constexpr std::size_t kKind = 0, kFirstWord = 4, kItemLength = 8, kProperty204 = 12, kFixed = 16;
inline constexpr std::uint32_t kCallbackKind = 0xF0000001u;
}
namespace Result {  // 21
inline constexpr std::size_t kKind = 0, kNumMalware = 4, kTextLength = 8, kMd5 = 12, kReserved = 28, kFixed = 32;
}
namespace Progress {  // 23
inline constexpr std::size_t kLength = 12;
}
inline constexpr std::size_t kAnswerLength = 4;  // 22, 24
inline constexpr std::size_t kResultLength = 4;  // the plain u32 replies and 27

// ---- QIVAPI_MALWARE (42 bytes, packed) --------------------------------------

inline constexpr std::size_t kMalwareSize = 42;

struct Malware {
    std::uint32_t typeFlags = 0;
    std::uint32_t subclass = 0;
    std::uint32_t recommendedAction = 0;
    std::uint32_t detectionId = 0;
    std::uint32_t performedAction = 0;
    std::uint32_t detectionClass = 0;
    std::uint32_t detectionType = 0;
    std::uint8_t cloudFlag = 0;
    std::uint32_t cloudValue = 0;
    std::uint8_t secondCloudFlag = 0;
    std::uint32_t extra1 = 0;
    std::uint32_t extra2 = 0;
    bool operator==(const Malware&) const = default;
};

namespace MalwareField {
inline constexpr std::size_t kTypeFlags = 0, kSubclass = 4, kRecommendedAction = 8, kDetectionId = 12,
                             kPerformedAction = 16, kClass = 20, kType = 24, kCloudFlag = 28, kCloudValue = 29,
                             kSecondCloudFlag = 33, kExtra1 = 34, kExtra2 = 38;
}

void encodeMalware(const Malware& m, std::uint8_t* out);
Malware decodeMalware(const std::uint8_t* in);

// ---- Server results -----------------------------------------------------------

enum eErrors : std::uint32_t {
    QIVAPI_SERVER_OK = 0,
    QIVAPI_SERVER_FREE_FAILED = 1,
    QIVAPI_SERVER_BAD_MAGIC = 5,
    QIVAPI_SERVER_UNKNOWN_TYPE = 6,
    QIVAPI_SERVER_BAD_LENGTH = 7,
    ERROR_REMOTE_SOCKET_CLOSED = 8,
    QIVAPI_SERVER_STOPPING = 9,
    QIVAPI_SERVER_SOCKET_ERROR = 10,
    QIVAPI_SERVER_INVALID_SOCKET = 11,
    QIVAPI_SERVER_WRONG_STATE = 12,
    QIVAPI_SERVER_NOTHING = 13,
    QIVAPI_SERVER_NO_LIBRARY = 14,
    QIVAPI_SERVER_SOCKET_CLOSED_2 = 15,
    QIVAPI_SERVER_NO_INSTANCE = 16,
};

// The engine code that error message 27 carries for a server result.
ZETRESULT eErrorToQivapiError(std::uint32_t error);

// ---- Size limits the server holds a header's length to ------------------------

// "At least" payloads (17, 31, 33, 35, 7) and the path buffer of a type 7 kind 1.
inline constexpr std::uint32_t kMaxOpenPayload = 64 * 1024;
inline constexpr std::uint32_t kMaxPathBuffer = 64 * 1024;
inline constexpr std::uint32_t kMaxIexmEntries = 100000;
inline constexpr std::uint64_t kMaxIexmPayload = GetConfigClid::lengthFor(kMaxIexmEntries);

// ---- Exact-length socket I/O ----------------------------------------------------

enum class IoStatus {
    Ok,
    Closed,   // end of stream, reset, not connected, broken pipe or another error
    Stopped,  // the caller's keep-running flag went false
    TimedOut, // a receive or send time limit of the socket expired
};

struct IoResult {
    IoStatus status = IoStatus::Ok;
    int error = 0;  // errno, 0 for an orderly end of stream
    bool ok() const { return status == IoStatus::Ok; }
};

// Reads or writes exactly n bytes, retrying interrupted calls. keepRunning, when
// given, is checked before each piece; once false the call gives Stopped. Sends
// never raise SIGPIPE.
IoResult readExact(int fd, void* buffer, std::size_t n, const std::atomic<bool>* keepRunning = nullptr);
// Waits until the socket holds bytes to read or its peer is gone (the read that follows says
// which). A receive that sleeps on a stream socket is also woken each time the peer takes what
// this side sent, so a side that sends and then waits for the answer would wake twice per
// message; this wait is woken only by what it waits for. Time limits of the socket do not
// apply to it.
IoResult waitReadable(int fd, const std::atomic<bool>* keepRunning = nullptr);
// Reads exactly n bytes like readExact, but takes first what the socket already holds and
// waits as waitReadable does only while it holds nothing. A peer woken by this side's last
// message often runs on this side's processor and answers before this side runs again; the
// answer is then read in one system call instead of a wait and a read.
IoResult readWaiting(int fd, void* buffer, std::size_t n, const std::atomic<bool>* keepRunning = nullptr);
IoResult writeExact(int fd, const void* buffer, std::size_t n, const std::atomic<bool>* keepRunning = nullptr);
// Writes a header and its payload as one send where the socket takes it whole, so that the
// peer wakes once per message rather than once for the header and again for the body.
IoResult writeMessage(int fd, const MsgHeader& header, const void* payload,
                      const std::atomic<bool>* keepRunning = nullptr);
// Reads n bytes and throws them away, in pieces of at most 64 KiB.
IoResult discardExact(int fd, std::uint64_t n, const std::atomic<bool>* keepRunning = nullptr);

} // namespace Tivor::QivapiWire
