// The cloud file query as the engine packs it for the communication library, and the verdicts
// it reads back. Pure byte work, apart from any channel, so that every layout rule is tested on
// its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Zetras {

// What the service is told about the asking machine, taken from the engine's system properties.
struct QueryIdentity {
    std::array<std::uint8_t, 16> machine {};
    std::uint32_t product = 0;
    std::array<std::uint8_t, 5> version {};
};

// A file as the cloud knows it. An all-zero SHA-256 is not sent.
struct FileHashes {
    std::array<std::uint8_t, 16> md5 {};
    std::array<std::uint8_t, 32> sha256 {};
};
static_assert(sizeof(FileHashes) == 48);

constexpr std::size_t kVerdictSize = 84;
using Verdict = std::array<std::uint8_t, kVerdictSize>;

// The file count is a 16-bit field, so more files than that take further packets.
constexpr std::size_t kFilesPerPacket = 0xFFFF;

// "0F1E2D3C-4B5A-..." as its 16 bytes (dashes skipped, anything else not hexadecimal reads 0).
std::array<std::uint8_t, 16> machineBytes(const std::string& text);
// "a.b.c.d" as a, b, c one byte each and d as 16 bits little-endian.
std::array<std::uint8_t, 5> versionBytes(const std::string& text);

// One query packet for at most kFilesPerPacket files.
std::vector<std::uint8_t> queryPacket(const QueryIdentity& identity, const FileHashes* files, std::size_t count);

// The verdict for each file from the library's "RuvelaResponse" data, matched by MD5: the
// service need not answer in order nor for every file. A file it did not answer gets a zero
// record. False when the data is not well formed.
bool verdictsFor(const std::uint8_t* data, std::size_t size, const FileHashes* files, std::size_t count,
    std::vector<Verdict>& out);

} // namespace Zetras
