// The value of one hexadecimal digit, for the engine's readers of hexadecimal texts (keys,
// hashes, identifiers); -1 for any other character, so each reader decides what that means.
#pragma once

namespace engine {

constexpr int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace engine
