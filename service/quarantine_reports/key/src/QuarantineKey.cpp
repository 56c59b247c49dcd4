// The pure helpers of the quarantine key: what a detection's texts classify as, the CRC-32 of
// a file's head and the key's text form. No store behind them, so the engine technologies
// can link them without the quarantine.

#include "Tivor/Base/LogText.h"
#include "Tivor/Quarantine/QuarantineManager.h"

#include "hx/Proto/ProtoChecked.h"
#include "service_api/service_api.pb.h"

#include <Poco/Checksum.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace Tivor {

namespace {

// Standard alphabet with "=" padding; readers of the key expect a CR LF between runs of 72
// characters, as mail-style encoders write it.
std::string base64Lines(const std::string& bytes)
{
    static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string plain;
    // Four characters for each started group of three bytes: 4 bytes need (4 + 2) / 3 * 4 = 8.
    plain.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t left = bytes.size() - i;
        // The cast to uint8_t comes first because char may be signed: a byte of 0xFF would
        // otherwise become -1 and set bits outside its place in the group.
        uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
        if (left > 1)
            group |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
        if (left > 2)
            group |= static_cast<uint8_t>(bytes[i + 2]);
        plain += Alphabet[(group >> 18) & 63];
        plain += Alphabet[(group >> 12) & 63];
        // One byte left gives two characters and "==", two give three and "="; the bits of the
        // absent bytes stay zero in group.
        plain += left > 1 ? Alphabet[(group >> 6) & 63] : '=';
        plain += left > 2 ? Alphabet[group & 63] : '=';
    }
    constexpr size_t LineLength = 72;
    std::string out;
    // The break goes before each run but the first, so a text of exactly 72 characters has none
    // and no text ends in one.
    for (size_t at = 0; at < plain.size(); at += LineLength) {
        if (at != 0)
            out += "\r\n";
        out.append(plain, at, LineLength);
    }
    return out;
}

} // namespace

std::string QuarantineManager::encodeDiscardInfo(const QuarantinedInfoDiscard& discard)
{
    ServiceAPI::QuarantineItemDiscardInfo message;
    // The key carries flags, size, CRC-32 and MD5; originalPath is left out, so equal content
    // gives the same key wherever the file lay.
    message.set_flags(static_cast<uint32_t>(discard.flags));
    message.set_size(discard.size);
    message.set_crc32(discard.crc32);
    message.set_hash(discard.md5);
    std::string bytes;
    if (!Proto::serializeChecked(message, bytes))
        return {};
    return base64Lines(bytes);
}

uint32_t QuarantineManager::crc32(const std::string& path, size_t limit)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // An empty head sums to 0 as well, so this log line is what tells a failed open apart.
        LOG4CPLUS_ERROR(log4cplus::Logger::getInstance("QRNTN"), "Cannot open file " << logSafe(path));
        return 0;
    }
    const uint32_t sum = crc32(fd, limit);
    ::close(fd);
    return sum;
}

uint32_t QuarantineManager::crc32(int fd, size_t limit)
{
    Poco::Checksum checksum(Poco::Checksum::TYPE_CRC32);
    char buffer[64 * 1024];
    size_t done = 0;
    while (done < limit) {
        // pread reads at done and leaves the descriptor's own position alone, so the caller can
        // read the file again through it. The minimum keeps the sum within limit: with 2,048 asked
        // for, a 64 KiB buffer still takes 2,048 bytes at most.
        const ssize_t got = ::pread(fd, buffer, std::min(limit - done, sizeof(buffer)), static_cast<off_t>(done));
        if (got <= 0)
            break;
        checksum.update(buffer, static_cast<unsigned>(got));
        done += static_cast<size_t>(got);
    }
    return checksum.checksum();
}

unsigned QuarantineManager::classifyDetection(const std::string& malwareType, const std::string& malwareSubtype,
                                              const std::string& detectionId, const std::string& recommendedAction)
{
    // This test comes first and so outranks the type: type "20" with detection "5" and action "3"
    // is 3, while the same with detection "0" falls through to 1. autoDelete acts on 0 and 2 and
    // restoreItems on 1; an item of class 3 is left by both.
    if (malwareType == "200" || malwareSubtype == "112" ||
        (detectionId != "0" && (recommendedAction == "3" || recommendedAction == "10" || recommendedAction == "7")))
        return 3;
    if (malwareType == "20")
        return 1;
    if (malwareType == "100")
        return 2;
    return 0;
}

} // namespace Tivor
