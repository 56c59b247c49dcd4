// The proxy text the communication managers carry: credentials "@" address ":" port.
// The managers' parser splits user and password at the first ":" not preceded by the
// byte 0xFF, so every ":" of the password gets one; the user name goes in unchanged.
#include "Internal.h"

#include "zetalloc.h"

#include <cstring>
#include <string>

QIVAPI_EXPORT char* createEscapedProxyString(const char* user, const char* password, const char* address,
                                             std::uint16_t port, std::uint32_t isProtected, std::uint32_t used)
{
    if (used == 0)
        return nullptr;
    std::string text;
    try {
        if (isProtected != 0) {
            text = user != nullptr ? user : "";
            text += ':';
            for (const char* c = password; c != nullptr && *c != '\0'; ++c) {
                if (*c == ':')
                    text += '\xFF';
                text += *c;
            }
        }
        text += '@';
        text += address != nullptr ? address : "";
        text += ':';
        text += std::to_string(port);
    } catch (...) {
        return nullptr;
    }
    auto* copy = static_cast<char*>(Pmalloc(text.size() + 1));
    if (copy != nullptr)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}
