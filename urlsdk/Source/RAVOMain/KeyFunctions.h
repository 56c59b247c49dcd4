#pragma once

// Parts of a lookup key: host, optionally ":" and a port, optionally a path
// beginning with "/".

#include <cstdint>
#include <string>

namespace RAVOSDK {

// From the first "/" to the end; empty without one.
std::string GetKeyPath(const std::string& key);
// The number after a ":" that comes before any "/"; else 80.
int32_t GetKeyPort(const std::string& key);
// The host's labels left of the last `level` + 1 dots; empty when level is 0
// or the host has too few dots.
std::string GetKeySubDomain(uint32_t level, const std::string& key);

} // namespace RAVOSDK
