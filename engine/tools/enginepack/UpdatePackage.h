// The update package that carries code to the engine: a 226-byte header with the mark 0xBECAFEDA
// at 81 and the member count at 222, 41-byte member entries {identifier, data offset, data size,
// -, withheld flag, key, -}, then the members' data, each byte combined with its key when the key
// is not 0. One zero entry follows the last, as the engine reads one entry beyond the count.
#pragma once

#include <cstdint>
#include <vector>

namespace enginepack {

struct PackageMember {
    uint32_t identifier;
    std::vector<uint8_t> data;
    bool withheld;
    uint8_t key;
};

std::vector<uint8_t> buildUpdatePackage(const std::vector<PackageMember>& members);

} // namespace enginepack
