// Numbered byte values, copied in and out whole; shared by engines and objects.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace Zetras {

class PropertyBag {
public:
    std::uint32_t set(std::uint32_t property, const void* data, std::uint32_t size);
    // The stored bytes into a buffer of size bytes; a shorter buffer gets nothing.
    std::uint32_t get(std::uint32_t property, void* buffer, std::uint32_t size) const;
    const std::vector<std::uint8_t>* find(std::uint32_t property) const;

private:
    std::map<std::uint32_t, std::vector<std::uint8_t>> values_;
};

} // namespace Zetras
