// Payloads of the VPN ports come from the other process: binary or XML property lists, or
// anything else. A payload that parses to pairs must survive being written and read again.
#include "Tivor/VPN/Message.h"

#include <log4cplus/logger.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
        return true;
    }();
    (void)quiet;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Tivor::VPN::Message message;
    if (!Tivor::VPN::parseMessage(bytes, message) || message.empty())
        return 0;
    std::string written;
    if (!Tivor::VPN::serializeMessage(message, written))
        return 0; // a text the list cannot hold is refused, not mangled
    Tivor::VPN::Message again;
    if (!Tivor::VPN::parseMessage(written, again) || again != message)
        std::abort();
    return 0;
}
