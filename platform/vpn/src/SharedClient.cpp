// The client object: the provider's API for the session, the locations and the traffic, the
// tunnel for start and stop. It keeps the access token in memory only, for the tunnel.

#include "Tivor/VpnClient/SharedClient.h"

#include "OpenVpnTunnel.h"
#include "ProviderClient.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace Tivor::VpnClient {

namespace {

// The members carry no lock, so the methods belong on the loop's thread, where call() also
// delivers the replies. A successful login fills the session and the token, later calls read them,
// and a successful logout clears them.
class SharedClient : public Client {
public:
    SharedClient(MsgPort::RunLoop& loop, ClientSettings settings)
        : _loop(loop), _settings(std::move(settings)),
          _provider(ProviderClient::Settings{_settings.caFolder, _settings.providerTimeout}),
          _tunnel(loop,
                  OpenVpnTunnel::Settings{_settings.dataFolder, _settings.openvpn, _settings.connectTimeout,
                                          std::chrono::milliseconds(10000), _settings.log},
                  [this] { changed(); }),
          _alive(std::make_shared<bool>(true))
    {
    }
    ~SharedClient() override { *_alive = false; }

    void configure(const Configuration& configuration) override
    {
        // Taken before _configured is set, so a first configuration counts as a change from
        // Undefined, and the observer hears of the status the tunnel has by then, such as that of
        // one found running by attach().
        const int64_t before = status();
        _configuration = configuration;
        _configured = true;
        _tunnel.setProfileName(configuration.profileName);
        _tunnel.attach();
        if (status() != before)
            changed();
    }

    int64_t status() const override { return _configured ? _tunnel.status() : Undefined; }

    void setStatusObserver(std::function<void()> observer) override { _observer = std::move(observer); }

    Authentication makeAuth(const std::string& provider, const std::string& token) const override
    {
        return Authentication{provider, token};
    }

    void login(const Authentication& authentication,
               std::function<void(std::optional<UserProfile>, std::optional<Error>)> completion) override
    {
        const std::string body =
            nlohmann::json{{"provider", authentication.provider}, {"access_token", authentication.token}}.dump();
        // The authentication is copied into the callback because the caller's object may be gone
        // by the time the reply comes. Session and token are stored only on success, and before
        // completion runs, so completion may at once ask for the locations.
        call(ProviderCall::Login, "", body, [this, authentication, completion](const ProviderReply& reply) {
            if (reply.error) {
                completion(std::nullopt, reply.error);
                return;
            }
            _session = reply.session;
            _token = authentication.token;
            completion(UserProfile{authentication.provider}, std::nullopt);
        });
    }

    void logout(std::function<void(std::optional<Error>)> completion) override
    {
        call(ProviderCall::Logout, _session, "{}", [this, completion](const ProviderReply& reply) {
            // A failed logout keeps both, so it can be tried again with the same session.
            if (!reply.error) {
                _session.clear();
                _token.clear();
            }
            completion(reply.error);
        });
    }

    void serverLocations(
        std::function<void(std::optional<std::vector<ServerLocation>>, std::optional<Error>)> completion) override
    {
        call(ProviderCall::Locations, _session, "", [this, completion](const ProviderReply& reply) {
            if (reply.error) {
                completion(std::nullopt, reply.error);
                return;
            }
            // Kept for start(), which takes the first entry when nothing is selected; each call
            // here still asks the provider afresh.
            _locations = reply.locations;
            completion(reply.locations, std::nullopt);
        });
    }

    void select(const ServerLocation& location) override { _selected = location; }

    void start(std::function<void(std::optional<ServerLocation>, std::optional<Error>)> completion) override
    {
        if (_token.empty()) {
            // Posted rather than called, so that completion does not run before start() has
            // returned.
            _loop.post([completion] { completion(std::nullopt, Error{OtherError, "not logged in"}); });
            return;
        }
        // A selection wins over the list and is used even if no list was ever fetched.
        if (_selected) {
            startWith(*_selected, completion);
            return;
        }
        // Without a selection the first location of the list is taken; the list is fetched
        // when none is known yet.
        if (_locations && !_locations->empty()) {
            startWith(_locations->front(), completion);
            return;
        }
        serverLocations([this, completion](std::optional<std::vector<ServerLocation>> list, std::optional<Error> error) {
            // An error of the fetch is passed on as it is; an empty list brings none, so one is
            // made here.
            if (error || !list || list->empty()) {
                completion(std::nullopt, error ? error : Error{OtherError, "the VPN provider lists no location"});
                return;
            }
            startWith(list->front(), completion);
        });
    }

    void stop(std::function<void(std::optional<Error>)> completion) override { _tunnel.stop(std::move(completion)); }

    void remainingTraffic(std::function<void(std::optional<Traffic>, std::optional<Error>)> completion) override
    {
        call(ProviderCall::Traffic, _session, "", [completion](const ProviderReply& reply) {
            if (reply.error)
                completion(std::nullopt, reply.error);
            else
                completion(reply.traffic, std::nullopt);
        });
    }

    std::string version() const override { return "hx_vpnclient 1.0 (OpenVPN 2.6)"; }

private:
    void changed()
    {
        if (_observer)
            _observer();
    }

    void startWith(const ServerLocation& location,
                   const std::function<void(std::optional<ServerLocation>, std::optional<Error>)>& completion)
    {
        // The location is captured by copy: the reference may point into _selected or _locations,
        // which can be replaced before the tunnel answers.
        _tunnel.start(location, _token, [location, completion](std::optional<Error> error) {
            if (error)
                completion(std::nullopt, error);
            else
                completion(location, std::nullopt);
        });
    }

    // The answer comes on the provider's thread and is handed to the loop; a client gone by
    // then drops it.
    void call(ProviderCall which, const std::string& session, const std::string& body,
              std::function<void(const ProviderReply&)> done)
    {
        const std::string url = _configuration.baseUrl;
        std::weak_ptr<bool> alive = _alive;
        // This closure uses the client on the provider's thread. That holds because _provider
        // joins the thread when it is destroyed, while _loop, declared before it, is still there.
        _provider.call(url, which, session, body, [this, alive, done](ProviderReply reply) {
            _loop.post([alive, done, reply = std::move(reply)] {
                // Checked on the loop and not on the provider's thread: if the client is destroyed
                // on the loop as well, it cannot vanish between this check and done.
                if (auto living = alive.lock(); living && *living)
                    done(reply);
            });
        });
    }

    MsgPort::RunLoop& _loop;
    // Declared ahead of the provider and the tunnel, whose initialisers read it.
    ClientSettings _settings;
    ProviderClient _provider;
    OpenVpnTunnel _tunnel;
    std::shared_ptr<bool> _alive;
    Configuration _configuration;
    bool _configured = false;
    std::function<void()> _observer;
    std::string _session;
    // Empty until a login succeeds; start() refuses to go on without it.
    std::string _token;
    // Unset until a first fetch succeeds. An empty list makes start() fetch again.
    std::optional<std::vector<ServerLocation>> _locations;
    std::optional<ServerLocation> _selected;
};

} // namespace

// The client keeps a reference to the loop, so the loop must outlive it.
std::unique_ptr<Client> makeSharedClient(MsgPort::RunLoop& loop, ClientSettings settings)
{
    return std::make_unique<SharedClient>(loop, std::move(settings));
}

} // namespace Tivor::VpnClient
