#pragma once
// "--info": the product facts and protection states, asked of the service and written as one
// JSON object only once every answer is in, so a failure never leaves partial JSON.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace hx::cmd {

class CServiceAPI;

// Where the service keeps the installation time (100-ns ticks since 1582-10-15 UTC).
inline constexpr const char* InstallTimeKey = "product.install.datetime";

void printInfoJson(CServiceAPI& api);
nlohmann::json getProtectionStatus(CServiceAPI& api, const std::string& availableKey, const std::string& enableKey);
// "%Y-%m-%dT%H:%M:%S" in UTC, or "<not available>" for 0.
std::string timeToString(int64_t ticks);

} // namespace hx::cmd
