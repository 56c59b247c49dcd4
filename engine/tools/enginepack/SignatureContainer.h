// The kit's signature container: "HXSC", u32 version 1, u32 date, u32 kind set, u32 count, then
// for each item u32 file type, u32 kind set, u32 size and the data padded to 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace enginepack {

struct ContainerItem {
    uint32_t fileType;
    uint32_t kinds;
    std::vector<uint8_t> data;
};

std::vector<uint8_t> buildSignatureContainer(uint32_t date, uint32_t kinds, const std::vector<ContainerItem>& items);

} // namespace enginepack
