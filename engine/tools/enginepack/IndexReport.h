// What the analysis plug-in's index of a signature set costs: the same code the plug-in runs
// when the set arrives, timed here so that a set's maker sees it before shipping the set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace enginepack {

struct IndexReport {
    uint32_t patterns = 0;
    uint32_t bytes = 0; // the patterns as the plug-in holds them and their index
    double milliseconds = 0;
    std::string error;
};

IndexReport measureIndex(const std::vector<uint8_t>& set);

// "index: N patterns, B bytes, built in T ms"
std::string describe(const IndexReport& report);

} // namespace enginepack
