#pragma once

// Fakes of the VPN worker's collaborators, the test peer that reaches its state, and a
// fixture with a real configuration manager on a private data folder.

#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Base/Logger.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/VPNWorker/VPNManagerPrivate.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Tivor::VPN {

// Holds a plain reference, so it must not outlive the worker. The accessors that return references
// let a test both read and overwrite the field, without taking any lock.
class VPNManagerPrivatePeer {
public:
    explicit VPNManagerPrivatePeer(VPNManagerPrivate& worker) : w(worker) {}
    VPNManagerPrivate& w;

    // Writes the field directly: no event is processed, unlike raise(), so nothing that normally
    // accompanies a change of state happens here.
    void setState(int state) { w._state = state; }
    bool& reset() { return w._reset; }
    uint32_t& userState() { return w._userState; }
    int& pendingRequest() { return w._pendingRequest; }
    std::string& lastCountry() { return w._lastCountry; }
    // Tells whether a timer object is held, not whether it has yet to fire.
    bool timerRunning() const { return w._requestTimer != nullptr; }
    VPNManagerPrivate::BackoffInfo& backoff() { return w._backoff; }
    template <class Event>
    void raise(const Event& event) { w.process_event(event); }
};

} // namespace Tivor::VPN

namespace hx::test {

class FakeSupervisor : public Tivor::VPN::DaemonSupervisor {
public:
    void start() override { ++starts; }
    void stop() override { ++stops; }
    void restart() override { ++restarts; }
    // Stays false even after start(), so callers see a daemon that is down throughout.
    bool isRunning() override { return false; }
    std::atomic<int> starts{0}, stops{0}, restarts{0};
};

class FakeRouter : public Tivor::VPN::ProxyRouter {
public:
    void sync() override { record("sync"); }
    // The call is recorded before the outcome is decided, so failed attempts show up in calls()
    // too. With applyWorks false, isApplied is cleared even if an earlier attempt had set it.
    bool applyRoute() override
    {
        record("applyRoute");
        isApplied = applyWorks.load();
        return applyWorks;
    }
    void removeRoute() override
    {
        record("removeRoute");
        isApplied = false;
    }
    bool applied() override { return isApplied; }
    std::string getRoute() override { return "10.8.0.1"; }
    std::string getIPSecInterface() override { return "tun0"; }
    // Returns a copy made under the lock, so the caller can walk it while further calls are
    // recorded.
    std::vector<std::string> calls() const
    {
        std::lock_guard lock(mutex);
        return recorded;
    }
    std::atomic<bool> applyWorks{true};
    std::atomic<bool> isApplied{false};

private:
    void record(const char* call)
    {
        std::lock_guard lock(mutex);
        recorded.emplace_back(call);
    }
    mutable std::mutex mutex;
    std::vector<std::string> recorded;
};

class FakeTokenService : public Tivor::VPN::TokenService {
public:
    // Leaves state alone: a test that wants a refresh to change the state has to set that itself.
    int RefreshToken() override
    {
        ++refreshes;
        return refreshResult;
    }
    int getState() override { return state; }
    std::atomic<int> refreshes{0};
    std::atomic<int> refreshResult{0};
    std::atomic<int> state{0};
};

class FakeProxyControl : public Tivor::VPN::ProxyControl {
public:
    void restartFirewallManager() override { ++firewallRestarts; }
    // Repeated addresses are kept as separate entries, in call order, each with its reconfigure
    // flag.
    void setProxyOutgoingAddress(const std::string& address, bool reconfigure) override
    {
        std::lock_guard lock(mutex);
        addresses.emplace_back(address, reconfigure);
    }
    std::vector<std::pair<std::string, bool>> outgoing() const
    {
        std::lock_guard lock(mutex);
        return addresses;
    }
    std::atomic<int> firewallRestarts{0};

private:
    mutable std::mutex mutex;
    std::vector<std::pair<std::string, bool>> addresses;
};

// Records the daemon requests instead of sending them.
class RecordingDaemonChannel : public Tivor::VPN::DaemonChannel {
public:
    bool connect() override { return reachable; }
    // Keeps the parsed message rather than the raw text. An entry is added whatever result holds,
    // and reachable is not consulted; the error text is left as the caller passed it.
    int send(int32_t requestId, const std::string& data, bool, std::string&) override
    {
        Tivor::VPN::Message message;
        Tivor::VPN::parseMessage(data, message);
        sent.emplace_back(requestId, message);
        return result;
    }
    // Has no lock, so read it when no other thread can be inside send().
    std::vector<std::pair<int32_t, Tivor::VPN::Message>> sent;
    bool reachable = true;
    int result = 0;
};

// A data folder with run/, a configuration manager on it and the fakes.
class VPNFixture : public ::testing::Test {
protected:
    // The order matters: the folders come before the files placed in them, and the secret store
    // before the configuration manager, which is constructed from it.
    void SetUp() override
    {
        makeDataFolder(dir.path());
        makeFolders(dir / "run");
        secrets = std::make_unique<Tivor::SecretStore>(dir / "etc/hx_secrets.json");
        configuration = std::make_unique<Tivor::Configuration::ConfigurationManager>(*secrets);
        configuration->setConfigPath(dir / "etc/hx_service.conf");
    }

    Tivor::VPN::VPNCollaborators collaborators(Tivor::VPN::DaemonChannel* channel = nullptr)
    {
        // The token service lambda looks at hasTokenService on each call, so a test can make the
        // service vanish or return while the worker lives.
        return Tivor::VPN::VPNCollaborators{
            *configuration, supervisor, router, proxy,
            [this]() -> Tivor::VPN::TokenService* { return hasTokenService ? &tokens : nullptr; },
            [this] { ++offlineModes; },  dir / "run", channel};
    }

    // A failed ASSERT leaves this helper only, not the calling test, which goes on with the old
    // value unless it checks for fatal failures.
    void setString(const std::string& key, const std::string& value)
    {
        ASSERT_TRUE(configuration->setString(Tivor::Configuration::IConfigurationManager::PROFILE_DEFAULT, key, value,
                                             true, false));
    }
    void setBool(const std::string& key, bool value)
    {
        ASSERT_TRUE(configuration->setBool(Tivor::Configuration::IConfigurationManager::PROFILE_DEFAULT, key, value,
                                           true, false));
    }

    // Members are destroyed in reverse order, so the configuration goes before the secrets it was
    // built from, and both before the folder.
    TempDir dir;
    std::unique_ptr<Tivor::SecretStore> secrets;
    std::unique_ptr<Tivor::Configuration::ConfigurationManager> configuration;
    FakeSupervisor supervisor;
    FakeRouter router;
    FakeProxyControl proxy;
    FakeTokenService tokens;
    std::atomic<bool> hasTokenService{true};
    std::atomic<int> offlineModes{0};
};

} // namespace hx::test
