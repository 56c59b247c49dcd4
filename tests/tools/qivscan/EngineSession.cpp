/*
 * Speaks the engine daemon's message protocol over a Unix socket, with one request under way at a
 * time. Each operation fills a fixed-layout payload, sends it behind a header and reads the
 * answer; updates and scans also answer the daemon's messages in between. The id from the
 * initialisation reply is kept and put into later headers, so the instance has to be created
 * before the work that depends on it. An empty optional means the exchange broke down, while an
 * engine error comes back as a result code.
 */
#include "EngineSession.h"

#include "UnixSocket.h"

#include <cstdio>
#include <cstring>

#include <unistd.h>

using namespace Tivor::QivapiWire;

namespace hx::qivscan {

namespace {

// Instance flags and analysis options: the anti-malware functionality.
constexpr std::uint32_t kAntiMalware = 1;
// Type flags of a report on a member the engine did not analyse, with why.
struct LeftOut {
    std::uint32_t typeFlags;
    const char* reason;
};
constexpr LeftOut kLeftOut[] = {
    {0x101, "not opened"}, {0x100, "too large"}, {0x102, "encrypted"}, {0x103, "too deep"}};

// Needs an exact match: 0x102 gives "encrypted", but the same bit combined with others gives null,
// and the caller then reports nothing for the entry.
const char* leftOutReason(std::uint32_t typeFlags)
{
    for (const LeftOut& l : kLeftOut)
        if (l.typeFlags == typeFlags)
            return l.reason;
    return nullptr;
}

// The text of a result message (the item it reports on), printable and without its NUL.
std::string reportText(const std::vector<std::uint8_t>& p, std::uint32_t count)
{
    // The text follows the malware records, so its start depends on their count. The caller must
    // have checked that the payload holds the fixed part, since the length field is read from it.
    const std::size_t at = Result::kFixed + std::size_t{kMalwareSize} * count;
    const std::uint32_t length = getU32(p.data() + Result::kTextLength);
    // The start is tested first so that the subtraction cannot wrap. With a start of 100 in a
    // 120-byte payload, a length of 30 exceeds the 20 bytes left and the text is dropped whole.
    if (at > p.size() || length > p.size() - at)
        return {};
    std::string text;
    // Bytes outside printable ASCII become '?', so an item's name cannot break the line-based
    // output.
    for (std::size_t i = at; i < at + length && p[i] != 0; ++i)
        text += p[i] >= 0x20 && p[i] < 0x7F ? static_cast<char>(p[i]) : '?';
    return text;
}

std::vector<std::uint8_t> u32s(std::initializer_list<std::uint32_t> values)
{
    std::vector<std::uint8_t> p(values.size() * 4);
    std::size_t at = 0;
    for (std::uint32_t v : values) {
        putU32(p.data() + at, v);
        at += 4;
    }
    return p;
}

} // namespace

std::string hexCode(std::uint32_t code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", code);
    return text;
}

EngineSession::EngineSession(const std::string& socket)
    : m_fd(connectUnixStream(socket))
{
}

// Only closes the socket. Freeing the instance is left to the caller, through freeInstance() while
// the connection is still up.
EngineSession::~EngineSession()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Before an instance exists the id in the header is all zero. An unconnected session returns false
// here, so the other methods need no check of their own.
bool EngineSession::send(std::uint32_t type, const std::vector<std::uint8_t>& payload)
{
    MsgHeader h;
    h.type = type;
    h.clid = m_clid;
    h.length = static_cast<std::uint32_t>(payload.size());
    return m_fd >= 0 && writeMessage(m_fd, h, payload.data()).ok();
}

bool EngineSession::receive(MsgHeader& header, std::vector<std::uint8_t>& payload)
{
    std::uint8_t raw[kHeaderSize];
    // As the service's client waits: not woken by the daemon taking the last message.
    if (m_fd < 0 || !waitReadable(m_fd).ok() || !readExact(m_fd, raw, sizeof raw).ok())
        return false;
    header = decodeHeader(raw);
    // The length comes from the stream, so it is limited to 16 MiB before the buffer is sized by
    // it.
    if (!header.magicOk || header.length > 16u * 1024 * 1024)
        return false;
    payload.resize(header.length);
    // A message without a payload is complete after its header, and there is nothing more to read.
    return payload.empty() || readExact(m_fd, payload.data(), payload.size()).ok();
}

// An error message yields its code just as a proper reply yields its result word, so callers
// cannot tell the two apart by the value. In the error case rest is left untouched.
std::optional<std::uint32_t> EngineSession::reply(std::uint32_t request, std::vector<std::uint8_t>* rest)
{
    MsgHeader h;
    std::vector<std::uint8_t> p;
    if (!receive(h, p))
        return std::nullopt;
    if (h.type == QIVAPI_ERROR && p.size() >= 4)
        return getU32(p.data());
    if (h.type != replyTo(request) || p.size() < 4)
        return std::nullopt;
    // The daemon assigns the instance id in this reply's header. It is stored before the result
    // word is looked at, so it changes even when that word reports a failure.
    if (request == QIVAPI_INITIALIZE_ANTI_MALWARE_SYSTEM)
        m_clid = h.clid;
    if (rest != nullptr)
        *rest = p;
    return getU32(p.data());
}

std::optional<std::uint32_t> EngineSession::createInstance(const std::string& engineFolder)
{
    std::vector<std::uint8_t> init(Init::kLength, 0);
    // The buffer starts zeroed, so whatever is not written here goes out as zero.
    putText(init.data() + Init::kPath, Init::kPathSize, engineFolder);
    putU32(init.data() + Init::kFlags, kAntiMalware);
    if (!send(QIVAPI_INITIALIZE_ANTI_MALWARE_SYSTEM, init))
        return std::nullopt;
    return reply(QIVAPI_INITIALIZE_ANTI_MALWARE_SYSTEM);
}

std::optional<std::uint32_t> EngineSession::setOption(std::uint32_t option, std::uint32_t value)
{
    if (!send(QIVAPI_SET_CONFIG_ANALYSIS, u32s({kAntiMalware, option, value})))
        return std::nullopt;
    return reply(QIVAPI_SET_CONFIG_ANALYSIS);
}

std::optional<UpdateOutcome> EngineSession::update(std::uint32_t kind, const std::string& folder, bool force)
{
    std::vector<std::uint8_t> request(SetConfigClid::kLength, 0);
    putU32(request.data() + SetConfigClid::kKind, kind);
    putU32(request.data() + SetConfigClid::kCbSize, 4112);  // the engine's record in its i386 layout
    putU32(request.data() + SetConfigClid::kForceFull, force ? 1 : 0);
    putText(request.data() + SetConfigClid::kDestination, SetConfigClid::kDestinationSize, folder);
    if (!send(QIVAPI_SET_CONFIG_CLID, request))
        return std::nullopt;
    // Progress messages may come any number of times before the final reply, and each is answered
    // before the next read. An error message ends the run with its code and no records.
    for (;;) {
        MsgHeader h;
        std::vector<std::uint8_t> p;
        if (!receive(h, p))
            return std::nullopt;
        if (h.type == QIVAPI_UPDATE_PROGRESS) {
            if (!send(QIVAPI_UPDATE_PROGRESS_ANSWER, u32s({0})))
                return std::nullopt;
            continue;
        }
        if (h.type == QIVAPI_ERROR && p.size() >= 4)
            return UpdateOutcome{getU32(p.data()), {}};
        if (h.type != replyTo(QIVAPI_SET_CONFIG_CLID) || p.size() < 8)
            return std::nullopt;
        UpdateOutcome outcome;
        outcome.result = getU32(p.data());
        const std::uint32_t count = getU32(p.data() + 4);
        // The stated count is not relied on: a record is read only if it fits completely. A count
        // of 5 in a payload with room for 2 gives 2 records.
        for (std::uint32_t i = 0; i < count && SetConfigClid::replyLengthFor(i + 1) <= p.size(); ++i) {
            const std::uint8_t* r = p.data() + SetConfigClid::replyLengthFor(i);
            outcome.records.push_back({getU32(r), getU32(r + 4), getU32(r + 8)});
        }
        return outcome;
    }
}

std::optional<std::pair<std::uint32_t, std::string>> EngineSession::signatureDate()
{
    using namespace GetConfigSystem;
    std::vector<std::uint8_t> request(kMinLength, 0);
    putU32(request.data() + kKind, kKindUpdateInfo);
    putU32(request.data() + kSize, kDataSize);
    if (!send(QIVAPI_GET_CONFIG_SYSTEM, request))
        return std::nullopt;
    MsgHeader h;
    std::vector<std::uint8_t> p;
    // Reads the message itself instead of using reply(), so an error message gives nothing here
    // and its code is lost. The length check covers the fixed offsets used below.
    if (!receive(h, p) || h.type != replyTo(QIVAPI_GET_CONFIG_SYSTEM) || p.size() < kReplyLength)
        return std::nullopt;
    // The reply's data is the engine's record: the destination path (4097 bytes), then the date.
    constexpr std::size_t kDateAt = kReplyData + 4097;
    return std::make_pair(getU32(p.data() + kReplyResult), getText(p.data() + kDateAt, kReplyLength - kDateAt));
}

std::optional<std::uint32_t> EngineSession::setDataFolder(const std::string& folder)
{
    using namespace SetConfigSystem;
    // The folder and its NUL must fit into the data area. A longer one is refused without sending,
    // and the caller sees the same empty result as for a lost connection.
    if (folder.size() + 1 > kMinLength - kData)
        return std::nullopt;
    std::vector<std::uint8_t> request(kMinLength, 0);
    putU32(request.data() + kKind, kKindDataPath);
    putU32(request.data() + kSize, static_cast<std::uint32_t>(folder.size() + 1));
    std::memcpy(request.data() + kData, folder.c_str(), folder.size() + 1);
    if (!send(QIVAPI_SET_CONFIG_SYSTEM, request))
        return std::nullopt;
    return reply(QIVAPI_SET_CONFIG_SYSTEM);
}

std::optional<std::uint32_t> EngineSession::freeInstance()
{
    if (!send(QIVAPI_FREE_ANTI_MALWARE_SYSTEM, {}))
        return std::nullopt;
    return reply(QIVAPI_FREE_ANTI_MALWARE_SYSTEM);
}

// Runs open, analysis and close as one exchange. Engine errors are put into the outcome's lines
// and failed flag, so a caller can go on to the next file; an empty result means the session is no
// longer usable.
std::optional<FileOutcome> EngineSession::scanFile(const std::string& path, std::uint32_t preScanAnswer)
{
    std::vector<std::uint8_t> open(OpenItem::kLength, 0);
    putU32(open.data() + OpenItem::kType, kItemFile);
    putU32(open.data() + OpenItem::kFileCbSize, OpenItem::kFileCbSizeValue);
    putText(open.data() + OpenItem::kFilePath, OpenItem::kFilePathSize, path);
    putText(open.data() + OpenItem::kFileMode, OpenItem::kFileModeSize, "rb");
    std::vector<std::uint8_t> opened;
    if (!send(QIVAPI_OPEN_ITEM, open))
        return std::nullopt;
    const auto openResult = reply(QIVAPI_OPEN_ITEM, &opened);
    if (!openResult)
        return std::nullopt;
    FileOutcome outcome;
    // A failed open has produced no item, so there is nothing to close. A reply too short to hold
    // the id is treated alike, even with a result of 0.
    if (*openResult != 0 || opened.size() < OpenItem::kReplyLength) {
        outcome.failed = true;
        outcome.lines = path + ": error " + hexCode(*openResult) + "\n";
        return outcome;
    }
    // The id follows the 4-byte result word. It is the entire payload of both the analysis and the
    // close request.
    const std::vector<std::uint8_t> itemId(opened.begin() + 4, opened.begin() + 4 + kIdSize);

    if (!send(QIVAPI_ANTI_MALWARE_ANALYSIS, itemId))
        return std::nullopt;
    std::uint32_t result = 0;
    // Callbacks arrive on the same connection as the final reply, so they are told apart by type.
    // An unexpected type ends the session, as the exchange can no longer be followed.
    for (;;) {
        MsgHeader h;
        std::vector<std::uint8_t> p;
        if (!receive(h, p))
            return std::nullopt;
        if (h.type == QIVAPI_CALLBACK_PRE_SCANNING) {
            if (!send(QIVAPI_CALLBACK_RESULT_ANSWER, u32s({preScanAnswer})))
                return std::nullopt;
        } else if (h.type == QIVAPI_CALLBACK_RESULT) {
            // A payload shorter than the fixed part counts as having no records, but it still gets
            // its answer below.
            const std::uint32_t count = p.size() >= Result::kFixed ? getU32(p.data() + Result::kNumMalware) : 0;
            for (std::uint32_t i = 0; i < count && Result::kFixed + (i + 1) * kMalwareSize <= p.size(); ++i) {
                const Malware m = decodeMalware(p.data() + Result::kFixed + i * kMalwareSize);
                // Class 0 is not a detection. Its flags may still say that a member was left out:
                // 0x103, for instance, adds a line ending in "(too deep)".
                const char* reason = m.detectionClass == 0 ? leftOutReason(m.typeFlags) : nullptr;
                if (reason != nullptr) {
                    // This sets neither detected nor failed, but the added line keeps the file
                    // from being reported as clean at the end.
                    outcome.lines += path + ": not analysed " + reportText(p, count) + " (" + reason + ")\n";
                    continue;
                }
                if (m.detectionClass == 0)
                    continue;
                outcome.detected = true;
                outcome.lines += path + ": detected class=" + std::to_string(m.detectionClass) + " type="
                    + std::to_string(m.detectionType) + " id=" + std::to_string(m.detectionId)
                    + " action=" + std::to_string(m.recommendedAction) + "\n";
            }
            if (!send(QIVAPI_CALLBACK_RESULT_ANSWER, u32s({0})))
                return std::nullopt;
        } else if (h.type == replyTo(QIVAPI_ANTI_MALWARE_ANALYSIS) || h.type == QIVAPI_ERROR) {
            // A final message too short for a result word is turned into an error code, so that it
            // cannot pass for the initial 0.
            result = p.size() >= 4 ? getU32(p.data()) : QIVAPI_E_BAD_LENGTH;
            break;
        } else {
            return std::nullopt;
        }
    }
    // The item is closed after a failed analysis too. Only a missing reply matters here; the
    // close's own result code is not looked at.
    if (!send(QIVAPI_CLOSE_ITEM, itemId) || !reply(QIVAPI_CLOSE_ITEM))
        return std::nullopt;
    // Appended and not assigned, so detections reported before the analysis failed stay in the
    // output.
    if (result != 0) {
        outcome.failed = true;
        outcome.lines += path + ": error " + hexCode(result) + "\n";
    } else if (outcome.lines.empty()) {
        outcome.lines = path + ": clean\n";
    }
    return outcome;
}

} // namespace hx::qivscan
