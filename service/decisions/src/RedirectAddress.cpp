/*
 * Builds a redirect address by filling a text template. redirectAddress shortens the URL, runs
 * replaceAll once per placeholder over a copy of the template, and drops the head of the result;
 * the language and the URL pass through percentEncoded first.
 */
#include "RedirectAddress.h"

#include <string_view>

namespace Tivor {

namespace {

std::string percentEncoded(std::string_view text)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    static constexpr std::string_view Unsafe = "\"<>\\^`{|}";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // A plain char may be signed, and a byte such as 0xC3 would then be negative and index
        // outside Hex.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || Unsafe.find(c) != std::string_view::npos) {
            out += '%';
            out += Hex[byte >> 4];
            out += Hex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

// Every occurrence, searching on behind each insertion, so an inserted text holding a
// placeholder is left as it is.
void replaceAll(std::string& text, std::string_view placeholder, const std::string& value)
{
    size_t from = 0;
    while ((from = text.find(placeholder, from)) != std::string::npos) {
        text.replace(from, placeholder.size(), value);
        from += value.size();
    }
}

} // namespace

std::string redirectAddress(const RedirectSettings& settings, uint16_t category, const std::string& url)
{
    // Cut before encoding, so the limit counts raw bytes and the encoded text can be up to three
    // times as long.
    const std::string cut = url.size() > settings.maxUrlSize ? url.substr(0, settings.maxUrlSize) : url;
    std::string address = settings.templateText;
    replaceAll(address, "{ProdID}", settings.productId);
    replaceAll(address, "{CustomID}", settings.customId);
    replaceAll(address, "{BrandID}", settings.brandId);
    replaceAll(address, "{Lang}", percentEncoded(settings.language));
    replaceAll(address, "{Category}", std::to_string(category));
    replaceAll(address, "{URLBlocked}", percentEncoded(cut));
    // An address of 7 characters or fewer becomes empty.
    return address.size() > 7 ? address.substr(7) : std::string();
}

} // namespace Tivor
