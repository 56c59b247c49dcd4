// The detection report's identifier: the GUID pattern filled with the bytes of the time
// in seconds, least significant first, by position. Reports made within one second
// carry the same identifier, which the sample service accepts.
#include "Internal.h"

#include <cstdio>
#include <ctime>

QIVAPI_EXPORT void CreateGUIDAt(std::uint32_t seconds, char* out)
{
    // Every pair of "x" is a byte position; "-" stays.
    static constexpr char kPattern[] = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
    for (std::size_t p = 0; p < sizeof kPattern; ++p)
        out[p] = kPattern[p];
    for (std::size_t p = 0; p + 1 < sizeof kPattern - 1; ++p) {
        if (kPattern[p] != 'x' || kPattern[p + 1] != 'x')
            continue;
        const unsigned byte = (seconds >> (8 * (p % 4))) & 0xFFu;
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", byte);
        out[p] = digits[0];
        out[p + 1] = digits[1];
        ++p;
    }
}

QIVAPI_EXPORT void CreateGUID(char* out)
{
    if (out != nullptr)
        CreateGUIDAt(static_cast<std::uint32_t>(std::time(nullptr)), out);
}
