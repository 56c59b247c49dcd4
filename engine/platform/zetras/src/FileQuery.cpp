/*
 * Packs the identity and the file hashes into a query packet and picks the verdicts out of the
 * response data. A packet is a 22-byte header with the file count, then one record per file: a
 * 27-byte prefix, the number of hashes, and each hash behind its type byte. machineBytes and
 * versionBytes make the fixed-size fields that queryPacket copies into every prefix. Nothing is
 * kept between calls, so verdictsFor must be given the same files as the packet.
 */
#include "FileQuery.h"

#include "HexDigit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Zetras {
namespace {

constexpr std::size_t kPacketHeader = 22;
constexpr std::size_t kCountOffset = 20;
constexpr std::size_t kRecordPrefix = 27;
constexpr std::size_t kMachineInRecord = 2;
constexpr std::size_t kProductInRecord = 18;
constexpr std::size_t kVersionInRecord = 22;
constexpr std::uint8_t kTypeMd5 = 0x80;
constexpr std::uint8_t kTypeSha256 = 0x8A;
// Each verdict of the response data comes with its 16-bit index.
constexpr std::size_t kResponseEntry = 2 + kVerdictSize;

int hexValue(char c)
{
    const int value = engine::hexDigitValue(c);
    return value < 0 ? 0 : value;
}

// Writes the low byte first whatever the host's byte order: 258 in two bytes becomes 2, 1.
void putLe(std::uint8_t* at, std::uint32_t value, std::size_t bytes)
{
    for (std::size_t i = 0; i < bytes; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint16_t readLe16(const std::uint8_t* at)
{
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

template <std::size_t N>
bool allZero(const std::array<std::uint8_t, N>& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

} // namespace

std::array<std::uint8_t, 16> machineBytes(const std::string& text)
{
    std::string digits;
    for (char c : text.substr(0, text.find('\0'))) {
        if (c != '-')
            digits += c;
    }
    std::array<std::uint8_t, 16> out {};
    // Only whole pairs are read, so "ABC" gives AB and the lone C is dropped.
    for (std::size_t i = 0; i < out.size() && 2 * i + 1 < digits.size(); ++i)
        out[i] = static_cast<std::uint8_t>(hexValue(digits[2 * i]) * 16 + hexValue(digits[2 * i + 1]));
    return out;
}

std::array<std::uint8_t, 5> versionBytes(const std::string& text)
{
    const std::string version = text.substr(0, text.find('\0'));
    unsigned long parts[4] = {};
    std::size_t start = 0;
    // After a trailing dot start equals the size, which substr accepts, and the empty part reads
    // as 0.
    for (int i = 0; i < 4 && start <= version.size(); ++i) {
        const std::size_t dot = version.find('.', start);
        // With no further dot the length is huge, and substr cuts it to the end of the text.
        parts[i] = std::strtoul(version.substr(start, dot - start).c_str(), nullptr, 10);
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    std::array<std::uint8_t, 5> out {};
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<std::uint8_t>(parts[i]);
    putLe(out.data() + 3, static_cast<std::uint32_t>(parts[3]), 2);
    return out;
}

std::vector<std::uint8_t> queryPacket(const QueryIdentity& identity, const FileHashes* files, std::size_t count)
{
    // Keeps the count within its 16-bit field and equal to the number of records; files beyond the
    // limit are left out, so the caller must split them.
    count = std::min(count, kFilesPerPacket);
    std::vector<std::uint8_t> packet(kPacketHeader, 0);
    putLe(packet.data() + kCountOffset, static_cast<std::uint32_t>(count), 2);
    for (std::size_t i = 0; i < count; ++i) {
        const FileHashes& file = files[i];
        const bool withSha = !allZero(file.sha256);
        // Starts out zeroed, so prefix bytes that no field covers, such as the first two, go out
        // as zero. The extra byte holds the number of hashes.
        std::vector<std::uint8_t> record(kRecordPrefix + 1, 0);
        // Every record carries the identity; the library reads it from the first one.
        std::memcpy(record.data() + kMachineInRecord, identity.machine.data(), identity.machine.size());
        putLe(record.data() + kProductInRecord, identity.product, 4);
        std::memcpy(record.data() + kVersionInRecord, identity.version.data(), identity.version.size());
        record[kRecordPrefix] = withSha ? 2 : 1;
        record.push_back(kTypeMd5);
        record.insert(record.end(), file.md5.begin(), file.md5.end());
        if (withSha) {
            record.push_back(kTypeSha256);
            record.insert(record.end(), file.sha256.begin(), file.sha256.end());
        }
        packet.insert(packet.end(), record.begin(), record.end());
    }
    return packet;
}

// The index before each verdict is skipped. Files with the same MD5 all get its verdict, and if an
// MD5 is answered twice the later answer stands.
bool verdictsFor(const std::uint8_t* data, std::size_t size, const FileHashes* files, std::size_t count,
    std::vector<Verdict>& out)
{
    out.assign(count, Verdict {});
    if (data == nullptr || size < 2)
        return false;
    const std::size_t answered = readLe16(data);
    // Checked before the loop so that no read passes the end: 3 answers need 2 + 3 * 86 = 260
    // bytes. Longer data is accepted and its tail ignored.
    if (size < 2 + answered * kResponseEntry)
        return false;
    for (std::size_t a = 0; a < answered; ++a) {
        const std::uint8_t* verdict = data + 2 + a * kResponseEntry + 2;
        for (std::size_t f = 0; f < count; ++f) {
            if (std::memcmp(verdict, files[f].md5.data(), files[f].md5.size()) == 0)
                std::memcpy(out[f].data(), verdict, kVerdictSize);
        }
    }
    return true;
}

} // namespace Zetras
