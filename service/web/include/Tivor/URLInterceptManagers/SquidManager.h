#pragma once

#include "Tivor/AutoDiag/AutoDiagnostics.h"

#include <Poco/Semaphore.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Tivor {
class AbstractChildsWatcher;
struct ModuleStatus;
namespace Configuration {
class ConfigurationManager;
}
namespace Process {
class ProcessRunner;
}
} // namespace Tivor

namespace Tivor::URLInterceptManagers {

// Runs the web proxy as the service's own child with the product's squid.conf, restarts it
// when it exits (giving up after three failed starts in a row), and owns the few lines of that
// file the service decides: the product white list, the intercepting ports, the outgoing
// address and the debug options. Every other line is the proxy's and is written back as read.
//
// One mutex guards the lines, the proxy's pid and every proxy command; it is not recursive,
// so an edit lets it go before it asks the proxy to reread the file.
class SquidManager {
public:
    // Start results.
    static constexpr int NoProxyUser = -12;
    static constexpr int InvalidConfiguration = -11;
    static constexpr int LaunchFailed = -8;

    static constexpr const char* ModuleName = "Squid";
    static constexpr const char* ProxyUser = "SquidProxy";

    struct Settings {
        std::string program;       // <app>/squid/sbin/squid
        std::string configuration; // <data>/etc/squid.conf
        std::string pidFile;       // <data>/run/squid.pid, written by the proxy
        // Exactly what the proxy and the helpers it starts get.
        std::vector<std::string> environment;
        // A proxy that ends within this long after its launch did not start.
        std::chrono::milliseconds startupGrace{3000};
        // How long a proxy asked to shut down gets before it is killed.
        std::chrono::milliseconds stopGrace{5000};
        // The proxy's own time to take a reread file into use.
        std::chrono::milliseconds reconfigurePause{3000};

        // The installation's and data folder's own.
        static Settings installed();
    };

    SquidManager(Configuration::ConfigurationManager& configuration, AutoDiagnostics& diagnostics,
                 AbstractChildsWatcher& watcher, Process::ProcessRunner& runner, Settings settings);
    ~SquidManager();
    SquidManager(const SquidManager&) = delete;
    SquidManager& operator=(const SquidManager&) = delete;

    void start();
    bool stop();
    void restart();
    // The stored pid names a live process.
    bool isRunning() const;
    // The module status that auto-diagnostics collects; always true.
    bool getStatus(ModuleStatus& status);

    // Writes the configured white list into its line; false when the file has none or an
    // entry is no host name (then nothing changes).
    bool setProductWhiteList(bool reconfigure);
    // The intercepting ports; std::runtime_error when the file names none.
    uint16_t getHttpPort();
    uint16_t getHttpsPort();
    bool setPort(const std::string& keyword, uint16_t port);
    bool setHttpPort(uint16_t port);
    bool setHttpsPort(uint16_t port);
    // Empty removes the line. False, with nothing changed, for a value that is no IP literal.
    bool setOutgoingAddress(const std::string& address, bool reconfigure);
    // Empty removes the lines. False, with nothing changed, for a value outside the options'
    // alphabet.
    bool setDebugOptions(const std::string& value);
    // Writes the file; with apply the running proxy rereads it. -1 when writing failed, 1 when
    // not applied, else the reread's result.
    int reconfigure(bool apply);
    // 1, InvalidConfiguration or LaunchFailed (the command failed). Asked while a reread of
    // the same file is under way or within the pause after one, it returns 1 at once, and one
    // reread after that pause takes it and every other such request.
    int reconfigure(const std::string& path);

    void onConfigChanged(const void* sender, const std::string& key);
    void onConnectionStatusChanged(const void* sender, AutoDiagnostics::CONNECTION_STATUS& status);

    // The exit code, the negated signal of a killed child, 0 for a stopped one or one still
    // running under WNOHANG, -1 for no child of ours.
    static int waitForPID(int pid, int options);

private:
    friend class SquidManagerPeer;

    int startSquidDaemon();
    int stopSquidDaemon();
    void watchDogWorker();
    int monitorProcess(int pid);
    void updateTrustedPids();
    bool invoke(const std::vector<std::string>& argv);
    int rereadOnce(const std::string& path);
    void deferredRereads();
    void stopDeferredRereads();
    // The proxy accepts the file (squid -k parse); called with the mutex held.
    bool configurationValid(const std::string& path);
    std::vector<std::string> proxyCommand(const std::string& path, const char* action) const;
    uint16_t interceptPort(const std::string& keyword, const char* error);
    void postStatus(bool working, const std::string& message);
    void signalWatchdog();
    void removePidFile();

    Configuration::ConfigurationManager& _configuration;
    AutoDiagnostics& _diagnostics;
    AbstractChildsWatcher& _watcher;
    Process::ProcessRunner& _runner;
    const Settings _settings;

    mutable std::mutex _mutex;
    std::vector<std::string> _lines;
    // Written under the mutex; read without it, so a status query does not wait out a start.
    std::atomic<int> _pid{-1};
    // The launched proxy nobody has reaped yet, -1 when none: only it may be killed, since a
    // reaped pid may already be another process's.
    std::atomic<int> _unreaped{-1};
    std::atomic<bool> _running{false};
    Poco::Semaphore _semaphore{0, 1};
    // The rereads of the file: whether one is under way, until when the proxy is left to take
    // the last one into use, and whether an edit came in meanwhile for the rereader thread.
    std::mutex _rereadMutex;
    std::condition_variable _rereadWake;
    bool _rereading = false;
    bool _rereadAgain = false;
    bool _rereaderRunning = false;
    bool _stopRereads = false;
    std::chrono::steady_clock::time_point _quietUntil{};
    std::string _rereadPath;
    std::thread _rereader;
    std::thread _watchdog;
};

} // namespace Tivor::URLInterceptManagers
