// The engine's record of the files in force, as the update store reads it: any text.
#include "Tivor/QivUpdater/InstalledSignatures.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto rows = Tivor::parseInstalledSignatures(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& row : rows) {
        // Every row names one plain file of the folder.
        if (row.file_name.find('/') != std::string::npos || row.file_name.empty() || row.file_name[0] == '.')
            __builtin_trap();
    }
    return 0;
}
