#pragma once

// The countries and the remaining traffic, as last fetched from the VPN client library. A
// fetch that changes what is held posts "CountriesCacheUpdated" or "TrafficCacheUpdated";
// one that changes nothing posts nothing.

#include "Tivor/Tunneld/Logger.h"
#include "Tivor/Tunneld/NotificationCenter.h"
#include "Tivor/VpnClient/Client.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tivor::Tunneld {

inline constexpr const char* CountriesCacheUpdated = "CountriesCacheUpdated";
inline constexpr const char* TrafficCacheUpdated = "TrafficCacheUpdated";

class Cache {
public:
    using TrafficMap = std::map<std::string, std::string>;

    Cache(VpnClient::Client& client, NotificationCenter& center, std::weak_ptr<Logger> logger);

    // The countries text; without one and no fetch running, a fetch is started first.
    std::optional<std::string> getCountriesList();
    const std::optional<std::vector<VpnClient::ServerLocation>>& getServerLocations() const;
    // The counters ("limit", "trafficUsed"); when empty and no fetch running, a fetch is
    // started first.
    TrafficMap getTrafficStats();
    // Each call starts a fetch; the completion runs once it answered with a list or an error.
    void invalidateCountries(std::function<void()> completion = {});
    void invalidateTraffic();

    bool countriesInvalidated() const { return _countriesInvalidated; }
    bool trafficInvalidated() const { return _trafficInvalidated; }

private:
    void log(const std::string& line) const;
    void onServerList(const std::optional<std::vector<VpnClient::ServerLocation>>& list,
                      const std::optional<VpnClient::Error>& error, const std::function<void()>& completion);
    void onTraffic(const std::optional<VpnClient::Traffic>& traffic, const std::optional<VpnClient::Error>& error);

    VpnClient::Client& _client;
    NotificationCenter& _center;
    std::optional<std::string> _countries;
    std::optional<std::vector<VpnClient::ServerLocation>> _serverLocations;
    TrafficMap _trafficStats;
    bool _countriesInvalidated = false;
    bool _trafficInvalidated = false;
    std::weak_ptr<Logger> _logger;
};

} // namespace Tivor::Tunneld
