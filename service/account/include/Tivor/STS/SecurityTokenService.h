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
};

} // namespace Tivor::STS
