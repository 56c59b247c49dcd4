/*
 * Sizes the header and entry table first, then appends the members' data while filling in their
 * entries by position. Numbers are written low byte first.
 */
#include "UpdatePackage.h"

#include <cstddef>

namespace enginepack {

namespace {

constexpr std::size_t kHeaderSize = 226;
constexpr std::size_t kEntrySize = 41;
constexpr std::size_t kMarkAt = 81;
constexpr std::size_t kCountAt = 222;
constexpr uint32_t kMark = 0xBECAFEDAu;

void putWord(std::vector<uint8_t>& out, std::size_t at, uint32_t value, int bytes = 4)
{
    for (int i = 0; i < bytes; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

std::vector<uint8_t> buildUpdatePackage(const std::vector<PackageMember>& members)
{
    // The zero fill supplies the fields that are not set below and the closing entry. Two members
    // give 226 + 41 * 3 = 349, where the first data starts.
    std::vector<uint8_t> out(kHeaderSize + kEntrySize * (members.size() + 1), 0);
    putWord(out, kMarkAt, kMark);
    putWord(out, kCountAt, static_cast<uint32_t>(members.size()), 2);
    for (std::size_t i = 0; i < members.size(); ++i) {
        const PackageMember& member = members[i];
        const std::size_t entry = kHeaderSize + kEntrySize * i;
        putWord(out, entry, member.identifier);
        // Taken before this member's data is appended, the size is its offset.
        putWord(out, entry + 4, static_cast<uint32_t>(out.size()));
        putWord(out, entry + 8, static_cast<uint32_t>(member.data.size()));
        out[entry + 16] = member.withheld ? 1 : 0;
        out[entry + 17] = member.key;
        // A key of 0 leaves the bytes unchanged.
        for (const uint8_t byte : member.data)
            out.push_back(static_cast<uint8_t>(byte ^ member.key));
    }
    return out;
}

} // namespace enginepack
