/*
 * Stores one back-end option by its code; a value whose type is not exactly the expected one, or
 * an unknown code, returns false and changes nothing.
 */
#include "Tivor/Firewall/IFirewall.h"

namespace Tivor {

bool IFirewall::setOption(const Poco::Any& value, FirewallOption option)
{
    switch (option) {
    case FW_OPTION_FWD_HTTP_PORT:
    case FW_OPTION_FWD_HTTPS_PORT: {
        const auto* port = Poco::AnyCast<uint16_t>(&value);
        if (port == nullptr)
            return false;
        forwardPorts[option == FW_OPTION_FWD_HTTP_PORT ? 0 : 1] = *port;
        return true;
    }
    case FW_OPTION_HTTP_PORTS:
    case FW_OPTION_HTTPS_PORTS: {
        const auto* list = Poco::AnyCast<std::vector<uint16_t>>(&value);
        if (list == nullptr)
            return false;
        ports[option == FW_OPTION_HTTP_PORTS ? 0 : 1] = *list;
        return true;
    }
    case FW_OPTION_ACTIVE_HTTP:
    case FW_OPTION_ACTIVE_HTTPS: {
        const auto* n = Poco::AnyCast<int32_t>(&value);
        if (n == nullptr)
            return false;
        // Both flags share one bit set: with a value of 1, HTTP adds 1 and HTTPS adds 2, so
        // setting both gives 3.
        activeProtocols |= static_cast<uint32_t>(option == FW_OPTION_ACTIVE_HTTP ? *n : 2 * *n);
        return true;
    }
    }
    return false;
}

} // namespace Tivor
