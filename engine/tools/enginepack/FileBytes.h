// Whole-file reads and all-or-nothing writes for the packager's inputs and outputs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace enginepack {

std::optional<std::vector<uint8_t>> readFileBytes(const std::string& path);

// Written beside `path` and renamed, so a failed write leaves no partial output.
bool writeFileWhole(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace enginepack
