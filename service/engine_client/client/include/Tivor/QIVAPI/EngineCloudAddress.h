#pragma once

#include <log4cplus/logger.h>

#include <string>

namespace Tivor::QIVAPI {

// The cloud file query's address as the service hands it to the engine: the engine library
// reads it as the "ras_url" line of its own settings file when it loads, so the address is
// written there before the daemon starts. The file's lines are single words up to a length,
// read by a plain line matcher: an address that is not one clean URL could add a line of its
// own or be cut, so only a checked address is ever written.
class EngineCloudAddress {
public:
    // Longest address whose line still fits the engine's line buffer.
    static constexpr size_t MaxLength = 1000;

    // An https URL with a host, or an http URL whose host is a loopback address (a cloud of
    // this machine); printable ASCII without spaces, no user information, no fragment.
    static bool acceptable(const std::string& url);

    // The settings text with every "ras_url" line taken out and, for a non-empty url, one
    // line for it added; the other lines (the machine identifier's among them) stay as they
    // are, in their order.
    static std::string withAddress(const std::string& settings, const std::string& url);

    // Puts url (empty: none) into the settings file at path, which keeps its other lines. A
    // refused address leaves the engine without a cloud address. False when the address was
    // refused or the file could not be read or written; logged either way. Without an address
    // a missing file stays missing.
    static bool write(const std::string& path, const std::string& url, log4cplus::Logger& logger);

    // Where the service's connectivity test looks when the cloud has this address: the
    // cloud's own host, asked over http at the address's port for an http address and at
    // port 80 for an https one. Empty for an address that is not acceptable.
    static std::string connectivityUrl(const std::string& url);
};

} // namespace Tivor::QIVAPI
