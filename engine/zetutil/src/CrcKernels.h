// The raw CRC-32 register update (reflected polynomial 0xEDB88320, no inversion)
// over a buffer, in the two ways this library can compute it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zetutil {

// The fastest update this processor offers; the value is the same either way.
uint32_t crcUpdate(uint32_t reg, const uint8_t* data, size_t length);

// Sixteen bytes per step through sixteen derived tables; any length, any alignment.
uint32_t crcUpdateSliced(uint32_t reg, const uint8_t* data, size_t length);

// Carry-less multiplication folding: length at least 64 and a multiple of 16,
// and only where crcFoldSupported() says the instructions exist.
uint32_t crcUpdateFolded(uint32_t reg, const uint8_t* data, size_t length);
bool crcFoldSupported();

}  // namespace zetutil
