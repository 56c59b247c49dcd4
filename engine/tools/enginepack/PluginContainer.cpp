/*
 * Reads and checks the modules in a first pass, then lays them out behind a header and an offset
 * table in a second. The table keeps the order of the paths given.
 */
#include "PluginContainer.h"

#include "FileBytes.h"
#include "ModuleCheck.h"

#include "zetcoord.h"

#include <cstring>

namespace enginepack {

PluginContainerResult buildPluginContainer(const std::vector<std::string>& modulePaths)
{
    std::vector<std::vector<uint8_t>> images;
    for (const std::string& path : modulePaths) {
        auto image = readFileBytes(path);
        if (!image)
            return {{}, "cannot read " + path};
        if (!isPe32I386(*image))
            return {{}, path + " is not a PE32 i386 image"};
        images.push_back(std::move(*image));
    }
    const auto count = static_cast<uint32_t>(images.size());
    // Reserving the table first makes the running size the next image's offset: two modules put
    // the first image at 8 + 2 * 8 = 24.
    std::vector<uint8_t> out(8 + size_t {count} * sizeof(PLUG_ENTRY));
    // The fourth byte is the literal's terminating zero.
    std::memcpy(out.data(), "Plg", 4);
    std::memcpy(out.data() + 4, &count, sizeof count);
    size_t entryAt = 8;
    for (const auto& image : images) {
        const PLUG_ENTRY entry {static_cast<uint32_t>(out.size()), static_cast<uint32_t>(image.size())};
        std::memcpy(out.data() + entryAt, &entry, sizeof entry);
        entryAt += sizeof entry;
        out.insert(out.end(), image.begin(), image.end());
    }
    return {std::move(out), {}};
}

} // namespace enginepack
