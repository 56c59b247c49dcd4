/*
 * Reads a file into memory in one go, and writes one through a sibling ".tmp" file renamed over
 * the target. Failure comes back as nullopt or false, without a reason, so callers word their own
 * message.
 */
#include "FileBytes.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace enginepack {

std::optional<std::vector<uint8_t>> readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

bool writeFileWhole(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // An open or write that failed shows up here too, before the rename can replace the old
        // file.
        if (!file.flush()) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace enginepack
