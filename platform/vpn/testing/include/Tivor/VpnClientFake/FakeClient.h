#pragma once

// A VPN client with scripted answers, for the daemon's tests. Every completion and status
// change is queued on the loop, as the real client's are. With `holding` set, completions
// wait until release() queues them, so a test can look at the daemon while a call is open.

#include "Tivor/MsgPort/RunLoop.h"
#include "Tivor/VpnClient/Client.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Tivor::VpnClientFake {

using namespace Tivor::VpnClient;

struct LocationsAnswer {
    std::optional<std::vector<ServerLocation>> list;
    std::optional<Error> error;
};

struct TrafficAnswer {
    std::optional<Traffic> traffic;
    std::optional<Error> error;
};

class FakeClient : public Client {
public:
    explicit FakeClient(MsgPort::RunLoop& loop);

    // Answers, taken in order; when a queue is empty its default answers.
    std::deque<std::optional<Error>> loginAnswers;
    std::deque<std::optional<Error>> logoutAnswers;
    std::deque<LocationsAnswer> locationsAnswers;
    std::deque<TrafficAnswer> trafficAnswers;
    std::deque<std::optional<Error>> startAnswers;
    std::deque<std::optional<Error>> stopAnswers;
    // Defaults: de and fr; OK with limit 1000000 and 1000 used; every call succeeds.
    LocationsAnswer defaultLocations;
    TrafficAnswer defaultTraffic;
    // The location a start reports connecting to; nullopt reports none. Defaults to the
    // selected one.
    std::optional<std::optional<ServerLocation>> startLocation;
    // Statuses a successful start and stop pass through, in order.
    std::vector<int64_t> startStatuses{Connecting, Connected};
    std::vector<int64_t> stopStatuses{Disconnecting, Disconnected};
    // The status configure() leads to.
    int64_t configuredStatus = Disconnected;

    bool holding = false;
    // Queues the held completions on the loop.
    void release();
    size_t held() const { return _held.size(); }

    // A status change from outside (the tunnel dropped), announced on the loop.
    void changeStatus(int64_t status);

    // What the daemon asked for.
    std::vector<std::string> calls;
    std::optional<Configuration> configuration;
    std::optional<Authentication> lastAuthentication;
    std::optional<ServerLocation> selected;

    void configure(const Configuration& configuration) override;
    int64_t status() const override { return _status; }
    void setStatusObserver(std::function<void()> observer) override { _observer = std::move(observer); }
    Authentication makeAuth(const std::string& provider, const std::string& token) const override;
    void login(const Authentication& authentication,
               std::function<void(std::optional<UserProfile>, std::optional<Error>)> completion) override;
    void logout(std::function<void(std::optional<Error>)> completion) override;
    void serverLocations(
        std::function<void(std::optional<std::vector<ServerLocation>>, std::optional<Error>)> completion) override;
    void select(const ServerLocation& location) override;
    void start(std::function<void(std::optional<ServerLocation>, std::optional<Error>)> completion) override;
    void stop(std::function<void(std::optional<Error>)> completion) override;
    void remainingTraffic(std::function<void(std::optional<Traffic>, std::optional<Error>)> completion) override;
    std::string version() const override { return "hx_vpnclient_fake 1.0"; }

    static ServerLocation location(const std::string& country);

private:
    void later(std::function<void()> task);
    void passThrough(const std::vector<int64_t>& statuses);

    MsgPort::RunLoop& _loop;
    int64_t _status = Undefined;
    std::function<void()> _observer;
    std::vector<std::function<void()>> _held;
};

} // namespace Tivor::VpnClientFake
