#pragma once

#include "hx/test/TestSupport.h"

#include <Poco/Dynamic/Var.h>
#include <Poco/JSON/Object.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hx::test {

// A data folder laid down by the provisioning script (secrets, installation copy of the
// configuration, catalogs, service API keys), with the build tree as installation folder, and
// real hx_service runs on it.
class Installation {
public:
    // The last start-up step that always logs: a run counts as started once it is in the log.
    static constexpr const char* StartedLine = "Starting File and Process interception.";

    struct Setup {
        // An installation folder of its own inside the temporary folder (made 0711), for the
        // web proxy, which runs the ACL helper as SquidProxy: bin/ with a copy of the helper
        // and links to the other built programs, lib/, qivapi/ and share/ linked to the build
        // tree's, squid/sbin/squid and a copy of squid/errors. Otherwise the build tree is the installation.
        bool ownInstallation = false;
        // Further arguments of the provisioning ("--squid-ports", "A,B,C").
        std::vector<std::string> provisionArguments;
        // configure() lays its members over the provisioned installation copy, so the keys keep
        // the client attributes that ship; otherwise it writes them alone, and no key is open to
        // clients unless a member gives it attributes.
        bool shippedConfiguration = false;
    };

    Installation();
    explicit Installation(const Setup& setup);

    std::string data() const { return _dir / "data"; }
    // The installation folder, without a trailing "/".
    std::string app() const { return _app; }
    std::string path(const std::string& relative) const { return data() + "/" + relative; }
    std::string conf() const { return path("etc/hx_service.conf"); }
    std::string log() const;

    // The configuration: "logger.level" and further members of the default profile.
    void configure(const std::string& loggerLevel, const std::string& members = "");
    // The deciphered configuration as a JSON object.
    Poco::JSON::Object::Ptr configuration() const;
    void storeConfiguration(const Poco::JSON::Object::Ptr& json);
    // Sets one key ("engine.pool.configuration") of one profile ("on_access") in the stored
    // configuration, making the objects on its way; a text, or a switch (a separate name, since a
    // literal text would convert to bool before std::string), or a number.
    void setUserValue(const std::string& profile, const std::string& key, const std::string& value);
    void setUserSwitch(const std::string& profile, const std::string& key, bool value);
    void setUserNumber(const std::string& profile, const std::string& key, uint64_t value);

    // The provisioned engine daemon configuration, pointed at the build's stand-in engine
    // with the daemon's log in <data>/log/qivapi-daemon.log; its socket stays in the run folder.
    void useStandInEngine();
    std::string daemonIni() const { return path("qivapi/qivapi-daemon.ini"); }

    // Replaces the catalog of that number (the newest row wins).
    void addCatalog(int id, const std::string& xml);

    // Runs the service with a crash list in place and a fresh log, and stops it with SIGTERM
    // once it started; a run expected to end by itself is only waited for.
    ChildResult run(const std::vector<std::string>& arguments = {},
                    const std::vector<std::pair<std::string, std::string>>& env = {}, bool endsByItself = false);

    // The switches that leave out the web proxy, ACL server, firewall, checkpoints, VPN and
    // engine daemon.
    static std::vector<std::string> quietSwitches();

    // Starts the service with its API on a free loopback port (with the switches) and waits,
    // at most 10 s, until hx_api_probe gets an answer: the bind is not in the log. Null (after
    // a test failure) when it never answers. A launcher (a program that runs its arguments, such
    // as prlimit with its options) is put in front of the service's command line.
    std::unique_ptr<ChildProcess> startWithApi(const std::vector<std::string>& launcher = {},
                                               const std::vector<std::string>& switches = quietSwitches());
    std::string apiEndpoint() const { return _endpoint; }

    // hx_api_probe against the running service, with the installation's keys.
    std::vector<std::string> probeCommand(const std::vector<std::string>& arguments) const;
    ChildResult probe(const std::vector<std::string>& arguments,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    ChildOptions environment() const;

private:
    void setUser(const std::string& profile, const std::string& key, const Poco::Dynamic::Var& value);

    void layDownInstallation();

    TempDir _dir;
    std::string _app;
    bool _ownInstallation = false;
    bool _shippedConfiguration = false;
    std::string _endpoint;
};

// Stops a service that startWithApi() started with SIGTERM and expects it to exit with 0
// within 15 s (a test failure otherwise, also when there is no service).
void stopService(std::unique_ptr<ChildProcess>& service);

// A TCP port on 127.0.0.1 that was free a moment ago.
int freeLoopbackPort();
// Something listens on 127.0.0.1:port and accepts a connection.
bool acceptsOnLoopback(int port);

} // namespace hx::test
