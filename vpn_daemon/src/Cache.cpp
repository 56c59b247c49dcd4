/*
 * Keeps the last countries and traffic figures so that requests can be answered without waiting
 * for the client library. A getter hands out what is held and starts a fetch only when there is
 * nothing; the library's answer comes back through a callback, which compares it with the held
 * values, stores it and tells the observers. Two flags mark a running fetch for the getters. The
 * callbacks hold a plain this, so the cache must outlive a pending fetch.
 */
#include "Tivor/Tunneld/Cache.h"

namespace Tivor::Tunneld {

Cache::Cache(VpnClient::Client& client, NotificationCenter& center, std::weak_ptr<Logger> logger)
    : _client(client), _center(center), _logger(std::move(logger))
{
}

void Cache::log(const std::string& line) const
{
    if (auto logger = _logger.lock())
        logger->line(line);
}

std::optional<std::string> Cache::getCountriesList()
{
    if (!_countries && !_countriesInvalidated)
        invalidateCountries();
    // Read after the fetch was started: an answer that came within the call is returned already,
    // otherwise the caller gets nullopt and learns of the list by the notification.
    return _countries;
}

const std::optional<std::vector<VpnClient::ServerLocation>>& Cache::getServerLocations() const
{
    return _serverLocations;
}

Cache::TrafficMap Cache::getTrafficStats()
{
    if (_trafficStats.empty() && !_trafficInvalidated)
        invalidateTraffic();
    return _trafficStats;
}

void Cache::invalidateCountries(std::function<void()> completion)
{
    log("Invalidating countries cache");
    // Set before the call, because the answer clears it. Set afterwards, it would stay true if the
    // answer came within the call, and the getter would start no more fetches.
    _countriesInvalidated = true;
    _client.serverLocations([this, completion](std::optional<std::vector<VpnClient::ServerLocation>> list,
                                               std::optional<VpnClient::Error> error) {
        onServerList(list, error, completion);
    });
}

void Cache::onServerList(const std::optional<std::vector<VpnClient::ServerLocation>>& list,
                         const std::optional<VpnClient::Error>& error, const std::function<void()>& completion)
{
    _countriesInvalidated = false;
    if (error) {
        log("Countries error: " + error->printed());
        if (completion)
            completion();
        return;
    }
    if (!list)
        return;
    // Locations without a country are left out: "de", none, "fr" gives "de,fr".
    std::string text;
    bool first = true;
    for (const auto& location : *list) {
        if (!location.country)
            continue;
        if (!first)
            text += ",";
        text += *location.country;
        first = false;
    }
    // Order counts, so "fr,de" replaces "de,fr". A first list that is empty is also a change, from
    // nullopt to "". Both members are stored before the post, so observers read the new values.
    if (!_countries || *_countries != text) {
        _countries = text;
        _serverLocations = list;
        log("Post .CountriesCacheUpdated notification");
        _center.post(CountriesCacheUpdated);
    }
    if (completion)
        completion();
}

void Cache::invalidateTraffic()
{
    log("Invalidating traffic cache");
    _trafficInvalidated = true;
    _client.remainingTraffic([this](std::optional<VpnClient::Traffic> traffic, std::optional<VpnClient::Error> error) {
        onTraffic(traffic, error);
    });
}

void Cache::onTraffic(const std::optional<VpnClient::Traffic>& traffic, const std::optional<VpnClient::Error>& error)
{
    _trafficInvalidated = false;
    if (error) {
        log("Getting traffic info error: " + error->printed());
        return;
    }
    if (!traffic) {
        log("getting traffic info failed");
        return;
    }
    if (!traffic->result || *traffic->result != "OK" || !traffic->limit)
        return;
    if (*traffic->limit == -1) {
        const auto limit = _trafficStats.find("limit");
        if (limit != _trafficStats.end() && limit->second == "-1")
            return;
        // While the plan is unlimited the last figure used stays as it was.
        _trafficStats["limit"] = "-1";
    } else {
        // Both counters are stored before a single post. With limit "1000" held and used going
        // from 200 to 250, only trafficUsed changes, and that is enough to post.
        bool changed = false;
        auto store = [this, &changed](const char* key, int64_t value) {
            const std::string text = std::to_string(value);
            const auto found = _trafficStats.find(key);
            if (found == _trafficStats.end() || found->second != text) {
                _trafficStats[key] = text;
                changed = true;
            }
        };
        store("limit", *traffic->limit);
        if (traffic->used)
            store("trafficUsed", *traffic->used);
        if (!changed)
            return;
    }
    log("Post .TrafficCacheUpdated notification");
    _center.post(TrafficCacheUpdated);
}

} // namespace Tivor::Tunneld
