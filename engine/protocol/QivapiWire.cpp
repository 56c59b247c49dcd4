/*
 * Converts headers, text fields and malware records to and from fixed byte layouts, translates
 * server results, and moves exact byte counts over stream sockets. Writes end in sendPieces and
 * reads in receiveExact; both repeat partial transfers and look at the optional keep-running flag
 * before each send or receive. A result other than Ok can leave a message half transferred, so the
 * stream may no longer stand at a message boundary. The header and malware converters take bare
 * pointers without a size, so the caller must supply kHeaderSize or kMalwareSize bytes.
 */
#include "QivapiWire.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

namespace Tivor::QivapiWire {

void putText(std::uint8_t* field, std::size_t fieldSize, std::string_view text)
{
    // Without this, fieldSize - 1 would wrap to a huge count.
    if (fieldSize == 0)
        return;
    // A 4-byte field given "abcdef" ends up as "abc" and a NUL.
    const std::size_t n = std::min(text.size(), fieldSize - 1);
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, fieldSize - n);
}

std::string getText(const std::uint8_t* field, std::size_t fieldSize)
{
    // A field with no NUL gives all its bytes; the search does not run past the end.
    const auto* end = std::find(field, field + fieldSize, std::uint8_t{0});
    return std::string(reinterpret_cast<const char*>(field), static_cast<std::size_t>(end - field));
}

HeaderBytes encodeHeader(const MsgHeader& header)
{
    HeaderBytes out{};
    // The magic is written whatever header.magicOk says; that flag matters only when decoding.
    std::copy(kMagic.begin(), kMagic.end(), out.begin() + kOffMagic);
    putU32(out.data() + kOffType, header.type);
    putU16(out.data() + kOffFormat, header.format);
    std::copy(header.clid.begin(), header.clid.end(), out.begin() + kOffClid);
    putU32(out.data() + kOffLength, header.length);
    return out;
}

MsgHeader decodeHeader(const std::uint8_t* bytes)
{
    MsgHeader h;
    // A mismatch is only recorded and the other fields are decoded regardless, so the caller must
    // look at magicOk before acting on type or length.
    h.magicOk = std::equal(kMagic.begin(), kMagic.end(), bytes + kOffMagic);
    h.type = getU32(bytes + kOffType);
    h.format = getU16(bytes + kOffFormat);
    std::copy(bytes + kOffClid, bytes + kOffClid + kIdSize, h.clid.begin());
    h.length = getU32(bytes + kOffLength);
    return h;
}

// Apart from the two callback answers, replies have no name here: type 14, the reply to
// QIVAPI_OPEN_ITEM, gives "UNKNOWN".
const char* msgTypeName(std::uint32_t type)
{
    switch (type) {
    case QIVAPI_ANTI_MALWARE_ANALYSIS: return "QIVAPI_ANTI_MALWARE_ANALYSIS";
    case QIVAPI_CLOSE_ITEM: return "QIVAPI_CLOSE_ITEM";
    case QIVAPI_FREE_ANTI_MALWARE_SYSTEM: return "QIVAPI_FREE_ANTI_MALWARE_SYSTEM";
    case QIVAPI_GET_CONFIG_ITEM: return "QIVAPI_GET_CONFIG_ITEM";
    case QIVAPI_GET_CONFIG_CLID: return "QIVAPI_GET_CONFIG_CLID";
    case QIVAPI_INITIALIZE_ANTI_MALWARE_SYSTEM: return "QIVAPI_INITIALIZE_ANTI_MALWARE_SYSTEM";
    case QIVAPI_OPEN_ITEM: return "QIVAPI_OPEN_ITEM";
    case QIVAPI_SET_CONFIG_ANALYSIS: return "QIVAPI_SET_CONFIG_ANALYSIS";
    case QIVAPI_SET_CONFIG_DEBUG: return "QIVAPI_SET_CONFIG_DEBUG";
    case QIVAPI_SET_CONFIG_CLID: return "QIVAPI_SET_CONFIG_CLID";
    case QIVAPI_CALLBACK_RESULT: return "QIVAPI_CALLBACK_RESULT";
    case QIVAPI_CALLBACK_RESULT_ANSWER: return "QIVAPI_CALLBACK_RESULT_ANSWER";
    case QIVAPI_UPDATE_PROGRESS: return "QIVAPI_UPDATE_PROGRESS";
    case QIVAPI_UPDATE_PROGRESS_ANSWER: return "QIVAPI_UPDATE_PROGRESS_ANSWER";
    case QIVAPI_CALLBACK_PRE_SCANNING: return "QIVAPI_CALLBACK_PRE_SCANNING";
    case QIVAPI_ERROR: return "QIVAPI_ERROR";
    case QIVAPI_IS_VALID_CLID: return "QIVAPI_IS_VALID_CLID";
    case QIVAPI_SET_CONFIG_SYSTEM: return "QIVAPI_SET_CONFIG_SYSTEM";
    case QIVAPI_GET_CONFIG_SYSTEM: return "QIVAPI_GET_CONFIG_SYSTEM";
    case QIVAPI_SEND_FILE: return "QIVAPI_SEND_FILE";
    default: return "UNKNOWN";
    }
}

// The record is packed: the flag byte at offset 28 puts the next word at 29, off any 4-byte
// boundary, which is why words are stored byte by byte. The last word starts at 38 and ends at 42,
// the full kMalwareSize.
void encodeMalware(const Malware& m, std::uint8_t* out)
{
    using namespace MalwareField;
    putU32(out + kTypeFlags, m.typeFlags);
    putU32(out + kSubclass, m.subclass);
    putU32(out + kRecommendedAction, m.recommendedAction);
    putU32(out + kDetectionId, m.detectionId);
    putU32(out + kPerformedAction, m.performedAction);
    putU32(out + kClass, m.detectionClass);
    putU32(out + kType, m.detectionType);
    out[kCloudFlag] = m.cloudFlag;
    putU32(out + kCloudValue, m.cloudValue);
    out[kSecondCloudFlag] = m.secondCloudFlag;
    putU32(out + kExtra1, m.extra1);
    putU32(out + kExtra2, m.extra2);
}

Malware decodeMalware(const std::uint8_t* in)
{
    using namespace MalwareField;
    Malware m;
    m.typeFlags = getU32(in + kTypeFlags);
    m.subclass = getU32(in + kSubclass);
    m.recommendedAction = getU32(in + kRecommendedAction);
    m.detectionId = getU32(in + kDetectionId);
    m.performedAction = getU32(in + kPerformedAction);
    m.detectionClass = getU32(in + kClass);
    m.detectionType = getU32(in + kType);
    m.cloudFlag = in[kCloudFlag];
    m.cloudValue = getU32(in + kCloudValue);
    m.secondCloudFlag = in[kSecondCloudFlag];
    m.extra1 = getU32(in + kExtra1);
    m.extra2 = getU32(in + kExtra2);
    return m;
}

// Several results share one code, so the mapping cannot be reversed: 0 and 13 both count as
// success, and 8, 11 and 15 all mean the remote socket is closed.
ZETRESULT eErrorToQivapiError(std::uint32_t error)
{
    switch (error) {
    case QIVAPI_SERVER_OK:
    case QIVAPI_SERVER_NOTHING: return ZET_OK;
    case QIVAPI_SERVER_BAD_MAGIC: return QIVAPI_E_BAD_MAGIC;
    case QIVAPI_SERVER_UNKNOWN_TYPE: return QIVAPI_E_UNKNOWN_MESSAGE;
    case QIVAPI_SERVER_BAD_LENGTH: return QIVAPI_E_BAD_LENGTH;
    case ERROR_REMOTE_SOCKET_CLOSED:
    case QIVAPI_SERVER_INVALID_SOCKET:
    case QIVAPI_SERVER_SOCKET_CLOSED_2: return QIVAPI_E_REMOTE_SOCKET_CLOSED;
    case QIVAPI_SERVER_SOCKET_ERROR: return QIVAPI_E_SOCKET;
    case QIVAPI_SERVER_WRONG_STATE: return QIVAPI_E_WRONG_STATE;
    case QIVAPI_SERVER_NO_LIBRARY: return QIVAPI_E_LIBRARY_NOT_FOUND;
    case QIVAPI_SERVER_NO_INSTANCE: return QIVAPI_E_NO_SUCH_OBJECT;
    default: return ZET_E_FAIL;  // 1 to 4, 9 and everything above 16
    }
}

namespace {

// A null flag means the caller cannot stop the transfer.
bool stopped(const std::atomic<bool>* keepRunning)
{
    return keepRunning != nullptr && !keepRunning->load();
}

IoResult failure(int error)
{
    // On a blocking socket this errno means that its send or receive time limit ran out.
    if (error == EAGAIN || error == EWOULDBLOCK)
        return {IoStatus::TimedOut, error};
    return {IoStatus::Closed, error};
}

// Sends the given pieces in order, whole, retrying interrupted and partial sends.
IoResult sendPieces(int fd, iovec* pieces, std::size_t count, const std::atomic<bool>* keepRunning)
{
    while (count != 0) {
        // Drops a leading empty piece without a system call, so writeExact with n of 0 succeeds at
        // once.
        if (pieces->iov_len == 0) {
            ++pieces;
            --count;
            continue;
        }
        if (stopped(keepRunning))
            return {IoStatus::Stopped, 0};
        msghdr message{};
        message.msg_iov = pieces;
        message.msg_iovlen = static_cast<decltype(message.msg_iovlen)>(count);
        // MSG_NOSIGNAL turns a broken pipe into an EPIPE error, reported as Closed, instead of a
        // signal that would end the process by default.
        const ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR || errno == EMSGSIZE)
                continue;
            return failure(errno);
        }
        auto left = static_cast<std::size_t>(sent);
        // Steps past the pieces sent whole, then trims the one cut short. With a 32-byte header
        // and a 100-byte payload, a send of 50 drops the header, leaves 18, and moves the payload
        // start on by 18 with 82 bytes to go. An empty payload is passed here too, since 0 >= 0.
        while (count != 0 && left >= pieces->iov_len) {
            left -= pieces->iov_len;
            ++pieces;
            --count;
        }
        if (count != 0) {
            // Changes the iovec array itself, so callers pass a local one that they do not reuse.
            pieces->iov_base = static_cast<std::uint8_t*>(pieces->iov_base) + left;
            pieces->iov_len -= left;
        }
    }
    return {};
}

// Reads exactly n bytes. When polling, a receive never sleeps: while the socket holds nothing
// the wait is waitReadable's.
IoResult receiveExact(int fd, void* buffer, std::size_t n, const std::atomic<bool>* keepRunning, bool polling)
{
    auto* p = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        if (stopped(keepRunning))
            return {IoStatus::Stopped, 0};
        const ssize_t got = ::recv(fd, p + done, n - done, polling ? MSG_DONTWAIT : 0);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
            continue;
        }
        // At least one byte was asked for, so 0 can only mean end of stream. It is Closed even
        // partway through, and the count of bytes already read is not reported.
        if (got == 0)
            return {IoStatus::Closed, 0};
        if (errno == EINTR || errno == EMSGSIZE)
            continue;
        // Without polling, EAGAIN is the socket's expired time limit and becomes TimedOut. With
        // polling it only means nothing has arrived yet, so the code goes on to wait.
        if (!polling || (errno != EAGAIN && errno != EWOULDBLOCK))
            return failure(errno);
        if (const IoResult waited = waitReadable(fd, keepRunning); !waited.ok())
            return waited;
    }
    return {};
}

} // namespace

IoResult readExact(int fd, void* buffer, std::size_t n, const std::atomic<bool>* keepRunning)
{
    return receiveExact(fd, buffer, n, keepRunning, false);
}

IoResult waitReadable(int fd, const std::atomic<bool>* keepRunning)
{
    for (;;) {
        if (stopped(keepRunning))
            return {IoStatus::Stopped, 0};
        pollfd wanted{fd, POLLIN, 0};
        // There is no timeout, and the flag is read only between polls: clearing it does not end a
        // poll in progress, but a signal or a shutdown of the socket does.
        const int ready = ::poll(&wanted, 1, -1);
        // Also true for a hang-up or socket error, which poll reports unasked; the next receive
        // then tells which.
        if (ready > 0)
            return {};
        if (ready < 0 && errno != EINTR)
            return failure(errno);
    }
}

IoResult readWaiting(int fd, void* buffer, std::size_t n, const std::atomic<bool>* keepRunning)
{
    return receiveExact(fd, buffer, n, keepRunning, true);
}

IoResult writeExact(int fd, const void* buffer, std::size_t n, const std::atomic<bool>* keepRunning)
{
    // iovec has no const form; sendmsg only reads through the pointer.
    iovec piece{const_cast<void*>(buffer), n};
    return sendPieces(fd, &piece, 1, keepRunning);
}

IoResult writeMessage(int fd, const MsgHeader& header, const void* payload, const std::atomic<bool>* keepRunning)
{
    // Refused before any byte goes out, so the peer never gets a header announcing a body that
    // does not follow.
    if (payload == nullptr && header.length != 0)
        return {IoStatus::Closed, EFAULT};
    HeaderBytes head = encodeHeader(header);
    // The pieces point into head and payload without copying, so both must stay alive until
    // sendPieces returns.
    iovec pieces[2] = {{head.data(), head.size()}, {const_cast<void*>(payload), header.length}};
    return sendPieces(fd, pieces, 2, keepRunning);
}

IoResult discardExact(int fd, std::uint64_t n, const std::atomic<bool>* keepRunning)
{
    constexpr std::size_t kPiece = 64 * 1024;
    // With n of 0 the buffer is empty, the loop is skipped and the result is Ok.
    std::vector<std::uint8_t> sink(static_cast<std::size_t>(std::min<std::uint64_t>(n, kPiece)));
    while (n > 0) {
        // The minimum is taken in 64 bits before narrowing, so a large n is not cut where size_t
        // has 32 bits. For n of 150000 the pieces are 65536, 65536 and 18928.
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(n, kPiece));
        const IoResult r = readExact(fd, sink.data(), piece, keepRunning);
        if (!r.ok())
            return r;
        n -= piece;
    }
    return {};
}

} // namespace Tivor::QivapiWire
