#pragma once

#include <cstdint>
#include <string>

namespace Tivor {

// The block-page template and what fills it.
struct RedirectSettings {
    std::string templateText;
    uint64_t maxUrlSize = 325;
    std::string productId;
    std::string customId;
    std::string brandId;
    std::string language;
};

// The address a blocked web request is sent to: the template with its placeholders filled,
// less its first 7 characters (the scheme the proxy helper adds back). The URL is cut to
// maxUrlSize bytes. The URL and the language are percent-encoded where they could break
// the address or the helper's reply line (spaces, controls, bytes from 0x7F, quotes,
// angle brackets, backslash, caret, backtick, braces, bar); an ordinary URL stays as it is.
std::string redirectAddress(const RedirectSettings& settings, uint16_t category, const std::string& url);

} // namespace Tivor
