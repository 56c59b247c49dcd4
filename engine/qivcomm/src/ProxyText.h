// The proxy text of a manager: credentials "@" host[":" port]. In the credentials the byte
// 0xFF escapes a following ":" so a user or password can hold one.
#pragma once

#include <string>

namespace qivcomm {

struct ProxyText {
    std::string user;
    std::string password;
    bool hasHost = false;
    std::string host;
    bool hasPort = false;
    std::string port;
};

ProxyText parseProxyText(const std::string& text);

} // namespace qivcomm
