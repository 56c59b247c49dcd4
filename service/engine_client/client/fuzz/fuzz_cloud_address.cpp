// The cloud address comes from the configuration, which clients of the service API set: whatever
// the text, an address that passes the check becomes exactly one line of the engine's settings,
// short enough for the engine's line buffer, and the other lines stay.
#include "Tivor/QIVAPI/EngineCloudAddress.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using Tivor::QIVAPI::EngineCloudAddress;
    const std::string url(reinterpret_cast<const char*>(data), size);
    const std::string settings = "[QIVAPI]\n\tmuid_calculate=1\n\tras_url=https://old.example/x\n";
    if (!EngineCloudAddress::acceptable(url)) {
        if (!EngineCloudAddress::connectivityUrl(url).empty())
            std::abort();
        return 0;
    }
    const std::string written = EngineCloudAddress::withAddress(settings, url);
    std::istringstream lines(written);
    int addressLines = 0;
    int lineCount = 0;
    for (std::string line; std::getline(lines, line); ++lineCount) {
        if (line.size() > 1022)
            std::abort();
        if (line.find("ras_url=") != std::string::npos)
            ++addressLines;
    }
    if (addressLines != 1 || lineCount != 3 || written.rfind("[QIVAPI]\n\tmuid_calculate=1\n", 0) != 0)
        std::abort();
    if (EngineCloudAddress::connectivityUrl(url).rfind("http://", 0) != 0)
        std::abort();
    return 0;
}
