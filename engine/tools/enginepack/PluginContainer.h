// The plug-in container the engine's loader maps: "Plg", u32 count, one (offset, size) entry per
// module, then the module images in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace enginepack {

struct PluginContainerResult {
    std::vector<uint8_t> container; // the container's bytes when `error` is empty
    std::string error;              // "<path> is not a PE32 i386 image" for the first bad module
};

// Reads every module first, so a refused one produces nothing.
PluginContainerResult buildPluginContainer(const std::vector<std::string>& modulePaths);

} // namespace enginepack
