#pragma once

namespace Tivor::STS {

// The token service's facade. Stand-in.
class SecurityTokenService {
public:
    SecurityTokenService() = default;
    ~SecurityTokenService() = default;
    SecurityTokenService(const SecurityTokenService&) = delete;
    SecurityTokenService& operator=(const SecurityTokenService&) = delete;

    void initialize();
    void terminate();

    // Starts a refresh of the access token; 0 when started. The stand-in answers 4 (no
    // implementation).
    int RefreshToken();
    // The token's state; the stand-in answers 0 (a login is needed).
    int getState();
};

} // namespace Tivor::STS
