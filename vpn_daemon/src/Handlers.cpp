// The daemon's request handlers. None waits for the library: each starts an operation with a
// completion and returns, and the completion reports to the service later, on the same loop.

#include "Tivor/MsgPort/PlistCodec.h"
#include "Tivor/Tunneld/TextForms.h"
#include "Tivor/Tunneld/Tunneld.h"
#include "Tivor/VPN/MessageIDs.h"

namespace Tivor::Tunneld {

namespace {

constexpr const char* Carrier = "tivor";
constexpr const char* ProfileName = "Tivor Caprel";

// Gives null both when the request had no dictionary and when the key is absent, so callers need
// one test. The pointer refers into params and must not be kept for a completion that runs later;
// loginHandler and connectHandler use or copy the string before they return.
const std::string* find(const std::optional<Message>& params, const char* key)
{
    if (!params)
        return nullptr;
    const auto found = params->find(key);
    return found == params->end() ? nullptr : &found->second;
}

// A map the codec will not write becomes no data, which the local port then answers with an empty
// reply.
std::optional<std::string> reply(const Message& map)
{
    std::string data;
    if (!MsgPort::PlistCodec::write(map, data))
        return std::nullopt;
    return data;
}

} // namespace

// Reports the outcome of a request as a message of its own, since the reply to the request itself
// went out long before. A failed send is logged and not repeated.
void Tunneld::sendRequestHandled(const Message& map, const char* failure)
{
    if (!sendMessage(VPN::VPNRequestHandled, map))
        log(failure);
}

// Stores the cache periods, configures the client and tells the service at once when there is no
// tunnel. Other states are not sent from here.
std::optional<std::string> Tunneld::configureHandler(int32_t, const std::optional<Message>& params)
{
    log("VPNConfigure " + (params ? printedMap(*params) : std::string("nil")));
    if (params) {
        const std::pair<const char*, std::optional<double>*> ttls[] = {
            {"countriesCacheTTL", &ttlCountriesCache},
            {"trafficCacheTTL", &ttlTrafficCache},
            {"unlimitedTrafficCacheTTl", &ttlTrafficUnlimitedCache},
        };
        // A key that is absent keeps the earlier period, but one that does not parse clears it,
        // and periodOf falls back to its default: "0.2" gives 0.2 seconds, "abc" gives 600 for the
        // countries. A timer already running keeps the period it was started with.
        for (const auto& [key, field] : ttls)
            if (const std::string* value = find(params, key))
                *field = parseSeconds(*value);
    }
    // "protocol" is read and left: the tunnel is OpenVPN whatever the service asks for.
    log("Configuring VPN Daemon");
    _client.configure(VpnClient::Configuration{_settings.providerUrl, Carrier, ProfileName, false});
    log(_client.version());
    const int64_t status = _client.status();
    if (status == VpnClient::Invalid || status == VpnClient::Disconnected)
        sendMessage(VPN::VPNStateChanged, Message{{"NewState", "Disconnected"}});
    return std::nullopt;
}

// Request and ErrorCode travel back as text in a VPNRequestHandled message. The completion carries
// msgid along because the handler has returned by the time it runs.
std::optional<std::string> Tunneld::loginHandler(int32_t msgid, const std::optional<Message>& params)
{
    log("VPNLogin");
    const std::string* token = find(params, "access_token");
    // Without a token the client is not called, and the failure is reported straight away with
    // code -1.
    if (token == nullptr) {
        log("Login error: missing access_token");
        sendRequestHandled({{"Request", std::to_string(msgid)}, {"ErrorCode", "-1"}}, "Failed to send VPNLogin response");
        return std::nullopt;
    }
    log("Login with access token");
    _client.login(_client.makeAuth(Carrier, *token),
                  [this, msgid](std::optional<VpnClient::UserProfile>, std::optional<VpnClient::Error> error) {
                      Message map{{"Request", std::to_string(msgid)}};
                      if (error) {
                          log("Login error: " + error->printed());
                          map["ErrorCode"] = std::to_string(error->code);
                      } else {
                          log("Login success");
                          map["ErrorCode"] = "0";
                          // Data fetched before this login may belong to another session, so both
                          // caches are refreshed. The traffic timer is not started here: it
                          // follows the connection state and the limit in the traffic data.
                          cache->invalidateCountries();
                          cache->invalidateTraffic();
                          // When a second login finds the timer running, startTimer logs that and
                          // leaves it as it is.
                          startTimer(VPNCountriesCacheTimer, countriesCacheTimer);
                      }
                      sendRequestHandled(map, "Failed to send VPNLogin response");
                  });
    return std::nullopt;
}

std::optional<std::string> Tunneld::logoutHandler(int32_t msgid, const std::optional<Message>&)
{
    log("VPNLogout");
    _client.logout([this, msgid](std::optional<VpnClient::Error> error) {
        Message map{{"Request", std::to_string(msgid)}};
        if (error) {
            log("failed to logout, error " + error->printed());
            map["ErrorCode"] = std::to_string(error->code);
        } else {
            log("succeed to logout");
            map["ErrorCode"] = "0";
            log("Stopping countriesCacheTimer");
            // A failed logout skips this, so the periodic refresh goes on.
            stopTimer(countriesCacheTimer);
        }
        sendRequestHandled(map, "Failed to send VPNLogout response");
    });
    return std::nullopt;
}

// A named country can only be matched against a loaded list. When the list is missing or empty it
// is fetched first and connect runs from the callback; "any" needs no list and starts directly.
std::optional<std::string> Tunneld::connectHandler(int32_t, const std::optional<Message>& params)
{
    log("VPNConnect");
    const std::string* given = find(params, "country");
    const std::string country = given != nullptr ? *given : "any";
    if (country == "any") {
        connect(country);
    } else if (const auto& locations = cache->getServerLocations(); locations && !locations->empty()) {
        connect(country);
    } else {
        // The country is captured by value, because params is gone when the fetch ends.
        cache->invalidateCountries([this, country] { connect(country); });
    }
    return std::nullopt;
}

// Runs either inside the request or after a countries fetch. It has no msgid, so its reports name
// request 3, the id of VPNConnect, as a literal.
void Tunneld::connect(const std::string& country)
{
    log("VPNConnect");
    if (country != "any") {
        const auto& locations = cache->getServerLocations();
        const VpnClient::ServerLocation* match = nullptr;
        // The match is exact and case-sensitive, and locations without a country are passed over.
        // A list that is still missing after the fetch ends up here too and is logged with size 0.
        if (locations)
            for (const auto& location : *locations)
                if (location.country && *location.country == country) {
                    match = &location;
                    break;
                }
        if (match == nullptr) {
            log("Failed to set server " + country + ", no such country in available countries list, list size " +
                std::to_string(locations ? locations->size() : 0));
            // The tunnel is not started for an unknown country; the service gets -1 instead of
            // being connected somewhere else.
            sendRequestHandled({{"Request", "3"}, {"ErrorCode", "-1"}}, "Failed to send VPNConnect response");
            return;
        }
        _client.select(*match);
        log("Set server " + country);
    }
    _client.start([this](std::optional<VpnClient::ServerLocation> location, std::optional<VpnClient::Error> error) {
        Message map{{"Request", "3"}};
        if (error) {
            log("Failed to connect VPN, error: " + error->printed());
            map["ErrorCode"] = std::to_string(error->code);
        } else {
            // The client may succeed without naming a location. The log then says "n/a", while the
            // service receives "any".
            const std::optional<std::string> connected = location ? location->country : std::nullopt;
            log("Start VPN success, country: " + connected.value_or("n/a"));
            map["ErrorCode"] = "0";
            map["country"] = connected.value_or("any");
        }
        sendRequestHandled(map, "Failed to send VPNConnect response");
    });
}

// Success sends no VPNRequestHandled; the service learns of it from the VPNStateChanged message
// that onStatusChange sends. A failure changes no state and so needs a report of its own.
std::optional<std::string> Tunneld::disconnectHandler(int32_t msgid, const std::optional<Message>&)
{
    log("VPNDisconnect");
    _client.stop([this, msgid](std::optional<VpnClient::Error> error) {
        if (!error) {
            log("succeed to stop VPN");
            return;
        }
        log("failed to stop VPN, error " + error->printed());
        sendRequestHandled({{"Request", std::to_string(msgid)}, {"ErrorCode", std::to_string(error->code)}},
                           "Failed to send VPNDisconnect response");
    });
    return std::nullopt;
}

// Answers from the cache without waiting. Before the first fetch the reply is empty, and the list
// follows later as a VPNListOfCountriesUpdated message.
std::optional<std::string> Tunneld::getCountriesHandler(int32_t, const std::optional<Message>&)
{
    log("VPNGetCountries");
    const std::optional<std::string> countries = cache->getCountriesList();
    if (!countries)
        return std::nullopt;
    return reply({{"CountriesList", *countries}});
}

std::optional<std::string> Tunneld::getTrafficHandler(int32_t, const std::optional<Message>&)
{
    log("VPNGetTraffic");
    // An empty map is no data: an empty dictionary would be a malformed message to the service.
    return reply(cache->getTrafficStats());
}

// Refreshes the countries and leaves the traffic data alone.
std::optional<std::string> Tunneld::invalidateCacheHandler(int32_t, const std::optional<Message>&)
{
    log("VPNInvalidateCache");
    cache->invalidateCountries();
    return std::nullopt;
}

// Both keys are required, and with one missing neither switch changes. The opening log line is
// written under the old switches, so the request that turns forwarding off is itself still
// forwarded.
std::optional<std::string> Tunneld::logsControlHandler(int32_t, const std::optional<Message>& params)
{
    log("VPNLogsControl");
    const std::string* prints = find(params, "enablePrints");
    if (prints == nullptr) {
        log("No enablePrints key in VPNLogsControl message");
        return std::nullopt;
    }
    const std::string* ipcLogs = find(params, "enableIPCLogs");
    if (ipcLogs == nullptr) {
        log("No enableIPCLogs key in VPNLogsControl message");
        return std::nullopt;
    }
    logger->enableLogs(readBool(*prints), readBool(*ipcLogs));
    return std::nullopt;
}

std::optional<std::string> Tunneld::terminateHandler(int32_t, const std::optional<Message>&)
{
    // At once, inside the callback: the tunnel is left to OpenVPN.
    _settings.exit(0);
    return std::nullopt;
}

// PortCallback also sends ids outside the known range here, so the sender gets an empty reply and
// the log shows the error.
std::optional<std::string> Tunneld::invalidMessageHandler(int32_t, const std::optional<Message>&)
{
    log("Error: VPNInvalidMessage");
    return std::nullopt;
}

} // namespace Tivor::Tunneld
