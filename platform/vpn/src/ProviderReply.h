#pragma once

// The reader of the VPN provider's answers: an HTTP status and a body in, the call's result
// or an error out. Everything it reads comes from the network, and the locations end up in
// the tunnel's profile, so every field is checked before it is kept.

#include "Tivor/VpnClient/Client.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Tivor::VpnClient {

enum class ProviderCall { Login, Logout, Locations, Traffic };

// Larger bodies are refused before they are read to the end.
inline constexpr size_t MaxProviderBody = 1024 * 1024;

struct ProviderReply {
    std::optional<Error> error;
    std::string session;                   // Login
    std::vector<ServerLocation> locations; // Locations
    Traffic traffic;                       // Traffic
};

ProviderReply readProviderReply(ProviderCall call, int status, const std::string& body);

// The checks a location's fields pass before they are written to a profile.
bool validHost(const std::string& host);
bool validFingerprint(const std::string& fingerprint);
bool validCountry(const std::string& country);

} // namespace Tivor::VpnClient
