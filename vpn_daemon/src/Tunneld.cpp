/*
 * Connects the service's message port to the VPN client. Requests arrive at PortCallback, which
 * decodes them and picks a handler by id; results and state changes go back through sendMessage
 * over a second port opened on demand. Client status changes and cache updates come in through the
 * notification center, and they also decide which refresh timers run and how often. start must
 * succeed before requests are served, since it creates the logger and the cache that the handlers
 * use.
 */
#include "Tivor/Tunneld/Tunneld.h"

#include "Tivor/Base/LogText.h"
#include "Tivor/MsgPort/PlistCodec.h"
#include "Tivor/Tunneld/TextForms.h"
#include "Tivor/VPN/MessageIDs.h"

namespace Tivor::Tunneld {

namespace {

constexpr double SendTimeout = 1.0;

// Used for the greeting alone. States in between, such as a tunnel still coming up, count as
// "Disconnected" here, whereas onStatusChange sends nothing for them.
const char* stateText(int64_t status)
{
    switch (status) {
    case VpnClient::Undefined:
    case VpnClient::Invalid:
        return "undefined";
    case VpnClient::Connected:
        return "Connected";
    default:
        return "Disconnected";
    }
}

} // namespace

// The folder is copied into both callbacks, but the loop is held by reference and must outlive the
// ports.
DaemonPorts DaemonPorts::inRunFolder(const std::string& runDir, MsgPort::RunLoop& loop)
{
    DaemonPorts ports;
    ports.openLocal = [runDir, &loop](const std::string& name, MsgPort::MessageHandler handler) {
        return MsgPort::LocalPort::open(runDir, name, loop, std::move(handler));
    };
    ports.connectRemote = [runDir](const std::string& name) { return MsgPort::RemotePort::connect(runDir, name); };
    return ports;
}

Tunneld::Tunneld(MsgPort::RunLoop& loop, VpnClient::Client& client, NotificationCenter& center, DaemonPorts ports,
                 DaemonSettings settings)
    : _loop(loop), _client(client), _center(center), _ports(std::move(ports)), _settings(std::move(settings))
{
    // PortCallback looks ids up with at(), which throws on a gap, so a new id up to
    // VPNInvalidMessage needs an entry here.
    messageHandlers = {
        {VPN::VPNConfigure, &Tunneld::configureHandler},
        {VPN::VPNLogin, &Tunneld::loginHandler},
        {VPN::VPNLogout, &Tunneld::logoutHandler},
        {VPN::VPNConnect, &Tunneld::connectHandler},
        {VPN::VPNDisconnect, &Tunneld::disconnectHandler},
        {VPN::VPNGetCountries, &Tunneld::getCountriesHandler},
        {VPN::VPNGetTraffic, &Tunneld::getTrafficHandler},
        {VPN::VPNInvalidateCache, &Tunneld::invalidateCacheHandler},
        {VPN::VPNLogsControl, &Tunneld::logsControlHandler},
        {VPN::VPNTerminate, &Tunneld::terminateHandler},
        {VPN::VPNInvalidMessage, &Tunneld::invalidMessageHandler},
    };
}

// The cache shares the logger, so the logger may live on after this object, which it uses as its
// sink.
Tunneld::~Tunneld()
{
    if (logger)
        logger->detach();
}

void Tunneld::log(const std::string& line)
{
    if (logger)
        logger->line(line);
}

// The order matters. Without the logger, log() does nothing; the cache must exist before the port
// opens, because handlers use it unchecked; and the observers are added after the port, so a
// failed start leaves none behind. Their callbacks capture this object and must not run after it
// is gone.
bool Tunneld::start()
{
    logger = std::make_shared<Logger>(this, _settings.print);
    cache = std::make_unique<Cache>(_client, _center, logger);
    if (!initLocalMessagePort()) {
        log("Failed to init local message port, finalizing...");
        return false;
    }
    _center.addObserver(CountriesCacheUpdated, [this] { onCountriesCacheUpdate(); });
    _center.addObserver(TrafficCacheUpdated, [this] { onTrafficCacheUpdate(); });
    _center.addObserver(NotifVPNStatusChange, [this] { onStatusChange(); });
    _client.setStatusObserver([this] { _center.post(NotifVPNStatusChange); });
    log("started VPN Daemon");
    return true;
}

bool Tunneld::initLocalMessagePort()
{
    _localPort = _ports.openLocal(messagePortLocal, [this](int32_t msgid, const std::string& data) {
        // Every request is answered, with no data when its handler gives none, so that a
        // sender waiting for the reply never runs into its time-out.
        return std::optional<std::string>(PortCallback(msgid, data).value_or(std::string()));
    });
    if (!_localPort) {
        log("failed to create local port");
        return false;
    }
    return true;
}

// Data that is missing, unreadable or has a bad entry still reaches the handler, without
// parameters. A property list that is not a dictionary stops here. An empty dictionary counts as
// parameters, so VPNConfigure logs it as "[:]" rather than "nil".
std::optional<std::string> Tunneld::PortCallback(int32_t msgid, const std::string& data)
{
    std::optional<Message> params;
    Message map;
    switch (MsgPort::PlistCodec::read(data, map)) {
    case MsgPort::PlistCodec::Read::NoData:
    case MsgPort::PlistCodec::Read::NotPlist:
        break;
    case MsgPort::PlistCodec::Read::NotDictionary:
        log("Received invalid data type");
        return std::nullopt;
    case MsgPort::PlistCodec::Read::BadEntry:
        break;
    case MsgPort::PlistCodec::Read::EmptyDictionary:
        params = Message();
        break;
    case MsgPort::PlistCodec::Read::Dictionary:
        for (const auto& [key, value] : map) {
            // The value of the access token is left out, as log lines are printed and forwarded to
            // the service.
            if (key == "access_token")
                log("Key: access_token - Value:");
            else
                log("Key: " + logSafe(key) + " - Value: " + logSafe(value));
        }
        params = std::move(map);
        break;
    }
    // Ids such as 11 or -1 are handled as VPNInvalidMessage, while the handler still receives the
    // number that was sent.
    const int32_t id = msgid >= 0 && msgid <= VPN::VPNInvalidMessage ? msgid : VPN::VPNInvalidMessage;
    const Handler handler = messageHandlers.at(id);
    return (this->*handler)(msgid, params);
}

// Connects when there is no valid port, and greets the service with the current state before the
// message itself. Nothing may be logged in here: the logger forwards through writeLog, which would
// call this again without end. Callers log a false result, except the logger, which prints it.
bool Tunneld::sendMessage(int32_t msgid, const std::optional<Message>& params)
{
    if (!port || !port->isValid()) {
        port = _ports.connectRemote(messagePortRemote);
        if (!port)
            return false;
        std::string greeting;
        if (MsgPort::PlistCodec::write({{"State", stateText(_client.status())}}, greeting))
            port->send(VPN::VPNGreeting, greeting, SendTimeout, SendTimeout, false, nullptr);
    }
    if (!port)
        return false;
    std::string data;
    if (params && !MsgPort::PlistCodec::write(*params, data))
        return false;
    return port->send(msgid, data, SendTimeout, SendTimeout, false, nullptr) == MsgPort::Success;
}

bool Tunneld::writeLog(const std::string& line)
{
    return sendMessage(VPN::VPNLog, Message{{"Log", line}});
}

// Repeats of the same state are dropped. States without a message are still remembered, so going
// from Disconnected through one of them back to Disconnected tells the service "Disconnected" a
// second time.
void Tunneld::onStatusChange()
{
    const int64_t status = _client.status();
    if (status == VPNState)
        return;
    VPNState = status;
    Message map;
    switch (status) {
    case VpnClient::Undefined:
        map = {{"NewState", "undefined"}};
        break;
    case VpnClient::Disconnected:
        map = {{"NewState", "Disconnected"}};
        log("Stopping trafficCacheTimer");
        // The period depends on the state, and startTimer refuses a running timer, so a stop comes
        // first. With unlimited traffic and no connection, no new timer starts.
        stopTimer(trafficCacheTimer);
        startTimer(VPNTrafficCacheTimer, trafficCacheTimer);
        break;
    case VpnClient::Connected:
        map = {{"NewState", "Connected"}};
        // Fetches fresh figures now; otherwise the first would come one timer period later.
        if (cache)
            cache->invalidateTraffic();
        stopTimer(trafficCacheTimer);
        startTimer(VPNTrafficCacheTimer, trafficCacheTimer);
        break;
    default:
        break;
    }
    if (map.empty())
        return;
    log(printedMap(map));
    if (!sendMessage(VPN::VPNStateChanged, map))
        log("Failed to send StateChanged notification");
}

// Traffic is refreshed fastest when it is limited and being used up: 40 seconds by default when
// limited and connected, 3600 when just one of the two holds, and no timer at all when neither
// does.
std::optional<double> Tunneld::periodOf(VPNTimerType type) const
{
    if (type == VPNCountriesCacheTimer)
        return ttlCountriesCache.value_or(600.0);
    const bool connected = _client.status() == VpnClient::Connected;
    if (trafficLimited && connected)
        return ttlTrafficCache.value_or(40.0);
    if (trafficLimited || connected)
        return ttlTrafficUnlimitedCache.value_or(3600.0);
    return std::nullopt;
}

void Tunneld::startTimer(VPNTimerType type, CacheTimer& timer)
{
    const std::string name = type == VPNCountriesCacheTimer ? "CountriesCacheTimer" : "TrafficCacheTimer";
    const std::optional<double> period = periodOf(type);
    if (!period)
        return;
    if (timer.timer) {
        log("Timer " + name + " already started");
        return;
    }
    // The callback carries a fresh number instead of the timer, so a late call from a timer since
    // stopped or replaced matches nothing in onCacheTimer and is ignored.
    const uint64_t id = ++_lastTimerId;
    timer.timer = _loop.startTimer(*period, *period, [this, id] { onCacheTimer(id); });
    timer.id = id;
    if (!timer.timer) {
        log("Failed to start timer " + name);
        return;
    }
    log("Started " + name + " with period " + printedSeconds(*period) + " seconds");
}

void Tunneld::stopTimer(CacheTimer& timer)
{
    timer.timer.reset();
    timer.id = 0;
}

void Tunneld::onCacheTimer(uint64_t id)
{
    if (countriesCacheTimer.timer && countriesCacheTimer.id == id) {
        log("Countries cache timer fires");
        if (cache)
            cache->invalidateCountries();
    } else if (trafficCacheTimer.timer && trafficCacheTimer.id == id) {
        log("Traffic cache timer fires");
        if (cache)
            cache->invalidateTraffic();
    }
}

void Tunneld::onCountriesCacheUpdate()
{
    if (!cache)
        return;
    const std::optional<std::string> countries = cache->getCountriesList();
    if (!countries)
        return;
    log("Send Countries Updated notification");
    if (!sendMessage(VPN::VPNListOfCountriesUpdated, Message{{"CountriesList", *countries}}))
        log("Failed to send Countries Updated notification");
}

// Passes the new figures on, then adapts the refresh period to them.
void Tunneld::onTrafficCacheUpdate()
{
    if (!cache)
        return;
    const Cache::TrafficMap stats = cache->getTrafficStats();
    log("send traffic stats updated notification");
    if (!sendMessage(VPN::VPNTrafficStatsUpdated, stats))
        log("Failed to send traffic stats updated notification");
    const auto limit = stats.find("limit");
    if (limit == stats.end())
        return;
    // A limit of "-1" stands for unlimited. If the first figures while connected say "1000000",
    // the timer moves from 3600 seconds to 40. Without a limit entry the earlier setting stays.
    const bool limited = limit->second != "-1";
    if (trafficLimited != limited) {
        trafficLimited = limited;
        stopTimer(trafficCacheTimer);
        startTimer(VPNTrafficCacheTimer, trafficCacheTimer);
    }
}

} // namespace Tivor::Tunneld
