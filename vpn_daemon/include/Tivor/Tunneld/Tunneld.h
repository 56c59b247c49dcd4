#pragma once

// The VPN daemon: it serves the service's requests on "com.vpn.ipc.daemon.port", carries them
// out through the VPN client library and sends its notifications and log lines to
// "com.vpn.ipc.service.port". Everything runs on one run loop: port messages, timers, the
// library's completions and the notifications of the registry.

#include "Tivor/MsgPort/MessagePort.h"
#include "Tivor/MsgPort/RunLoop.h"
#include "Tivor/Tunneld/Cache.h"
#include "Tivor/Tunneld/Logger.h"
#include "Tivor/Tunneld/NotificationCenter.h"
#include "Tivor/VpnClient/Client.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace Tivor::Tunneld {

using Message = std::map<std::string, std::string>;

// How the daemon reaches its two ports.
struct DaemonPorts {
    std::function<std::unique_ptr<MsgPort::LocalPort>(const std::string& name, MsgPort::MessageHandler handler)>
        openLocal;
    std::function<std::unique_ptr<MsgPort::RemotePort>(const std::string& name)> connectRemote;

    // Socket ports in the product's run folder.
    static DaemonPorts inRunFolder(const std::string& runDir, MsgPort::RunLoop& loop);
};

struct DaemonSettings {
    // The VPN provider's base URL, as <data>/etc/tunneld.conf gives it.
    std::string providerUrl;
    // One line to standard output.
    std::function<void(const std::string&)> print;
    // Ends the process at once with the status.
    std::function<void(int)> exit;
};

enum VPNTimerType { VPNCountriesCacheTimer, VPNTrafficCacheTimer };

class Tunneld : public LogSink {
public:
    // A handler takes the request id as received and the parameters, and gives the reply data.
    using Handler = std::optional<std::string> (Tunneld::*)(int32_t msgid, const std::optional<Message>& params);

    Tunneld(MsgPort::RunLoop& loop, VpnClient::Client& client, NotificationCenter& center, DaemonPorts ports,
            DaemonSettings settings);
    ~Tunneld() override;
    Tunneld(const Tunneld&) = delete;
    Tunneld& operator=(const Tunneld&) = delete;

    // False: the program exits with status 30.
    bool start();
    bool initLocalMessagePort();
    std::optional<std::string> PortCallback(int32_t msgid, const std::string& data);
    bool sendMessage(int32_t msgid, const std::optional<Message>& params);
    bool writeLog(const std::string& line) override;
    // One log line of the daemon, through its logger.
    void log(const std::string& line);

    // The handlers of the eleven requests.
    std::optional<std::string> configureHandler(int32_t msgid, const std::optional<Message>& params);
    std::optional<std::string> loginHandler(int32_t msgid, const std::optional<Message>& params);
    std::optional<std::string> logoutHandler(int32_t msgid, const std::optional<Message>& params);
    std::optional<std::string> connectHandler(int32_t msgid, const std::optional<Message>& params);
    std::optional<std::string> disconnectHandler(int32_t msgid, const std::optional<Message>& params);
    std::optional<std::string> getCountriesHandler(int32_t msgid, const std::optional<Message>& params);
    std::optional<std::string> getTrafficHandler(int32_t msgid, const std::optional<Message>& params);
    std::optional<std::string> invalidateCacheHandler(int32_t msgid, const std::optional<Message>& params);
    std::optional<std::string> logsControlHandler(int32_t msgid, const std::optional<Message>& params);
    std::optional<std::string> terminateHandler(int32_t msgid, const std::optional<Message>& params);
    std::optional<std::string> invalidMessageHandler(int32_t msgid, const std::optional<Message>& params);

private:
    friend class TunneldPeer;

    // A repeating timer and the token its callback names it by.
    struct CacheTimer {
        std::unique_ptr<MsgPort::RunLoop::Timer> timer;
        uint64_t id = 0;
    };

    void connect(const std::string& country);
    void onStatusChange();
    void startTimer(VPNTimerType type, CacheTimer& timer);
    void stopTimer(CacheTimer& timer);
    void onCacheTimer(uint64_t id);
    void onCountriesCacheUpdate();
    void onTrafficCacheUpdate();
    // The period a timer of that type starts with now; nullopt: no timer.
    std::optional<double> periodOf(VPNTimerType type) const;
    void sendRequestHandled(const Message& map, const char* failure);

    MsgPort::RunLoop& _loop;
    VpnClient::Client& _client;
    NotificationCenter& _center;
    DaemonPorts _ports;
    DaemonSettings _settings;

    const std::string NotifVPNStatusChange = VpnClient::StatusChangeNotification;
    std::unique_ptr<MsgPort::RemotePort> port;
    std::shared_ptr<Logger> logger;
    std::unique_ptr<Cache> cache;
    int64_t VPNState = 0;
    std::optional<double> ttlCountriesCache;
    std::optional<double> ttlTrafficCache;
    std::optional<double> ttlTrafficUnlimitedCache;
    bool trafficLimited = true;
    CacheTimer countriesCacheTimer;
    CacheTimer trafficCacheTimer;
    const std::string messagePortLocal = "com.vpn.ipc.daemon.port";
    const std::string messagePortRemote = "com.vpn.ipc.service.port";
    std::map<int32_t, Handler> messageHandlers;

    std::unique_ptr<MsgPort::LocalPort> _localPort;
    uint64_t _lastTimerId = 0;
};

} // namespace Tivor::Tunneld
