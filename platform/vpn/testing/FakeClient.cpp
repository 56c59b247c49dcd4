/*
 * Plays a VPN client from scripted data. A call that takes a completion notes itself in `calls`,
 * picks its answer at once and hands the completion to later(), which posts it on the run loop or
 * keeps it for release(). A successful start or stop first queues its statuses, so the observer
 * hears of them before the completion runs. Queued status changes capture `this`, so the object
 * must outlive the tasks on the loop.
 */
#include "Tivor/VpnClientFake/FakeClient.h"

namespace Tivor::VpnClientFake {

namespace {

// An empty queue is left alone and the fallback is copied out, so a script with one error fails
// the first call and lets the second take the default.
template <typename T> T take(std::deque<T>& answers, const T& fallback)
{
    if (answers.empty())
        return fallback;
    T answer = answers.front();
    answers.pop_front();
    return answer;
}

} // namespace

FakeClient::FakeClient(MsgPort::RunLoop& loop) : _loop(loop)
{
    defaultLocations.list = std::vector<ServerLocation>{location("de"), location("fr")};
    defaultTraffic.traffic = Traffic{std::string("OK"), 1000000, 1000};
}

ServerLocation FakeClient::location(const std::string& country)
{
    ServerLocation location;
    location.country = country;
    location.host = country + ".vpn.test";
    location.port = 1194;
    return location;
}

void FakeClient::later(std::function<void()> task)
{
    // The flag is read when the task arrives; clearing it later does not free tasks already held,
    // only release() does.
    if (holding)
        _held.push_back(std::move(task));
    else
        _loop.post(std::move(task));
}

void FakeClient::release()
{
    // Holding stays as it was, so calls made after a release are held again if the flag is still
    // set.
    auto held = std::move(_held);
    _held.clear();
    for (auto& task : held)
        _loop.post(std::move(task));
}

void FakeClient::changeStatus(int64_t status)
{
    // The status is written inside the task, so status() gives the old value until the loop gets
    // there.
    _loop.post([this, status] {
        _status = status;
        if (_observer)
            _observer();
    });
}

void FakeClient::passThrough(const std::vector<int64_t>& statuses)
{
    for (const int64_t status : statuses)
        changeStatus(status);
}

void FakeClient::configure(const Configuration& given)
{
    calls.push_back("configure");
    configuration = given;
    // Only a client not yet configured moves on; configuring again while Connected keeps that
    // status. The observer is not told.
    if (_status == Undefined || _status == Invalid)
        _status = configuredStatus;
}

Authentication FakeClient::makeAuth(const std::string& provider, const std::string& token) const
{
    return Authentication{provider, token};
}

void FakeClient::login(const Authentication& authentication,
                       std::function<void(std::optional<UserProfile>, std::optional<Error>)> completion)
{
    calls.push_back("login");
    lastAuthentication = authentication;
    // Taken at call time, so held calls still get their answers in call order.
    const auto error = take(loginAnswers, std::optional<Error>());
    later([completion, error, provider = authentication.provider] {
        completion(error ? std::nullopt : std::optional<UserProfile>(UserProfile{provider}), error);
    });
}

void FakeClient::logout(std::function<void(std::optional<Error>)> completion)
{
    calls.push_back("logout");
    const auto error = take(logoutAnswers, std::optional<Error>());
    later([completion, error] { completion(error); });
}

void FakeClient::serverLocations(
    std::function<void(std::optional<std::vector<ServerLocation>>, std::optional<Error>)> completion)
{
    calls.push_back("serverLocations");
    const auto answer = take(locationsAnswers, defaultLocations);
    later([completion, answer] { completion(answer.list, answer.error); });
}

void FakeClient::select(const ServerLocation& location)
{
    calls.push_back("select " + location.country.value_or(""));
    selected = location;
}

void FakeClient::start(std::function<void(std::optional<ServerLocation>, std::optional<Error>)> completion)
{
    calls.push_back("start");
    const auto error = take(startAnswers, std::optional<Error>());
    // Fixed now: a select() made while this start is held does not alter the location reported.
    const std::optional<ServerLocation> reported = startLocation ? *startLocation : selected;
    if (error) {
        later([completion, error] { completion(std::nullopt, error); });
        return;
    }
    later([this, completion, reported] {
        passThrough(startStatuses);
        // Posted behind the statuses; calling it directly here would run it before Connecting and
        // Connected are announced.
        _loop.post([completion, reported] { completion(reported, std::nullopt); });
    });
}

void FakeClient::stop(std::function<void(std::optional<Error>)> completion)
{
    calls.push_back("stop");
    const auto error = take(stopAnswers, std::optional<Error>());
    later([this, completion, error] {
        // A failed stop leaves the status untouched.
        if (!error)
            passThrough(stopStatuses);
        _loop.post([completion, error] { completion(error); });
    });
}

void FakeClient::remainingTraffic(std::function<void(std::optional<Traffic>, std::optional<Error>)> completion)
{
    calls.push_back("remainingTraffic");
    const auto answer = take(trafficAnswers, defaultTraffic);
    later([completion, answer] { completion(answer.traffic, answer.error); });
}

} // namespace Tivor::VpnClientFake
