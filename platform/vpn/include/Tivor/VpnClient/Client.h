#pragma once

// The VPN client library as the VPN daemon drives it: one shared client object that logs in
// with the VPN provider's service, lists its server locations and remaining traffic, and
// brings a tunnel up and down. Every completion and every status change is delivered on the
// run loop the client was made with, never on another thread, so its user needs no lock.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Tivor::VpnClient {

// What the daemon relies on of the client's status.
enum Status : int64_t {
    Undefined = 0,     // not configured
    Invalid = 1,       // configured, no VPN profile
    Disconnected = 2,
    Connecting = 3,    // also while reconnecting and while the tunnel is being configured
    Connected = 4,
    Disconnecting = 5,
};

// Codes of the errors the client makes itself; the provider's own codes pass unchanged.
enum ErrorCode : int64_t {
    OtherError = -1,
    TimedOut = -1001,
    NotConnectedToInternet = -1009,
    AuthenticationFailed = 301,
};

struct Error {
    int64_t code = OtherError;
    std::string description;
    // "<code>: <description>"
    std::string printed() const;
};

struct ServerLocation {
    std::optional<std::string> country;
    std::string host;
    int port = 0;
    // SHA-256 of the server's certificate, colon-separated hex, as the tunnel checks it.
    std::string fingerprint;
};

struct Traffic {
    std::optional<std::string> result; // "OK" when the figures are valid
    std::optional<int64_t> limit;      // -1 for an unlimited plan
    std::optional<int64_t> used;
};

struct Configuration {
    std::string baseUrl;
    std::string carrierId;
    std::string profileName;
    bool debugLogging = false;
};

struct Authentication {
    std::string provider;
    std::string token;
};

struct UserProfile {
    std::string provider;
};

// Name under which a status change is announced to the client's user.
inline constexpr const char* StatusChangeNotification = "HXVPNStatusDidChange";

class Client {
public:
    virtual ~Client() = default;

    // Applies a configuration; returns at once. A second call replaces the first.
    virtual void configure(const Configuration& configuration) = 0;
    virtual int64_t status() const = 0;
    // Called on the loop after every change of status().
    virtual void setStatusObserver(std::function<void()> observer) = 0;

    virtual Authentication makeAuth(const std::string& provider, const std::string& token) const = 0;
    virtual void login(const Authentication& authentication,
                       std::function<void(std::optional<UserProfile>, std::optional<Error>)> completion) = 0;
    virtual void logout(std::function<void(std::optional<Error>)> completion) = 0;
    virtual void serverLocations(
        std::function<void(std::optional<std::vector<ServerLocation>>, std::optional<Error>)> completion) = 0;
    // The next start uses this location; without one it takes the first of the list.
    virtual void select(const ServerLocation& location) = 0;
    virtual void start(std::function<void(std::optional<ServerLocation>, std::optional<Error>)> completion) = 0;
    virtual void stop(std::function<void(std::optional<Error>)> completion) = 0;
    virtual void remainingTraffic(std::function<void(std::optional<Traffic>, std::optional<Error>)> completion) = 0;
    virtual std::string version() const = 0;
};

} // namespace Tivor::VpnClient
