#include "ProxyText.h"

namespace qivcomm {

ProxyText parseProxyText(const std::string& text)
{
    ProxyText parsed;
    // The last "@": a password may hold "@" itself.
    const auto at = text.rfind('@');
    const std::string credentials = at == std::string::npos ? text : text.substr(0, at);
    if (at != std::string::npos) {
        parsed.hasHost = true;
        const std::string hostPart = text.substr(at + 1);
        const auto colon = hostPart.find(':');
        parsed.host = hostPart.substr(0, colon);
        if (colon != std::string::npos) {
            parsed.hasPort = true;
            parsed.port = hostPart.substr(colon + 1);
        }
    }
    bool inPassword = false;
    bool escaped = false;
    for (const char c : credentials) {
        if (static_cast<unsigned char>(c) == 0xFF) {
            escaped = true;
            continue;
        }
        if (c == ':' && !escaped) {
            // A further unescaped ":" starts the password over.
            if (inPassword)
                parsed.password.clear();
            inPassword = true;
            continue;
        }
        escaped = false;
        (inPassword ? parsed.password : parsed.user) += c;
    }
    return parsed;
}

} // namespace qivcomm
