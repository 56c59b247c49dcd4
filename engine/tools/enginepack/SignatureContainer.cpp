/*
 * Appends the container front to back, numbers low byte first whatever the host's byte order.
 */
#include "SignatureContainer.h"

namespace enginepack {

namespace {

void putWord(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

} // namespace

std::vector<uint8_t> buildSignatureContainer(uint32_t date, uint32_t kinds, const std::vector<ContainerItem>& items)
{
    std::vector<uint8_t> out = {'H', 'X', 'S', 'C'};
    putWord(out, 1);
    putWord(out, date);
    putWord(out, kinds);
    putWord(out, static_cast<uint32_t>(items.size()));
    for (const ContainerItem& item : items) {
        putWord(out, item.fileType);
        putWord(out, item.kinds);
        putWord(out, static_cast<uint32_t>(item.data.size()));
        out.insert(out.end(), item.data.begin(), item.data.end());
        // The size word above keeps the unpadded length. A first item of 5 bytes ends at 20 + 12 +
        // 5 = 37 and is filled to 40.
        out.resize((out.size() + 3) & ~std::size_t {3}, 0);
    }
    return out;
}

} // namespace enginepack
