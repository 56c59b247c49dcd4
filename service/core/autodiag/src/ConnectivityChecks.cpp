// Connectivity: the polling timer, the checks and the network and volume events.
#include "Tivor/AutoDiag/AutoDiagnostics.h"

#include "AutoDiagnosticsSupport.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/URI.h>
#include <czmq.h>
#include <log4cplus/loggingmacros.h>
#include <algorithm>

namespace Tivor {

using namespace AutoDiagnosticsSupport;

// Finds out whether the service is online and how soon to look again. The zloop timer runs
// checkConnection(), which probes the URL and publishes a change through updateConnectionStatus().
// While the result is not CONNECTED the timer is set again with a longer interval, whereas a
// network event or offlineMode() goes back to the shortest one. nextPolling() only computes the
// step from its arguments; resetConnectionTimer() applies it to the shared interval and timer id.
AutoDiagnostics::PollStep AutoDiagnostics::nextPolling(uint32_t previous, bool increase)
{
    PollStep step{previous, true, false, {}};
    if (!increase) {
        // A trigger: check again soon, also out of the hourly state.
        step.interval = MinimalPollInterval;
        step.log = "Setting minimal polling interval " + std::to_string(MinimalPollInterval);
    } else if (previous == MinimalPollInterval) {
        step.interval = DefaultPollInterval;
        step.log = "Setting default polling interval " + std::to_string(DefaultPollInterval);
    } else {
        // Doubled in 64 bits so that the product cannot wrap before the cap is applied: 3000000000
        // becomes 6000000000 here, but would be 1705032704 in 32 bits.
        step.interval = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(previous) * 2, MaximalPollInterval));
        step.log = "Setting polling interval to " + std::to_string(step.interval);
        // The hourly timer repeats by itself.
        if (previous == MaximalPollInterval)
            step.rearm = false;
    }
    step.repeating = step.interval == MaximalPollInterval;
    return step;
}

AutoDiagnostics::CONNECTION_STATUS AutoDiagnostics::getConnectionStatus() const
{
    return static_cast<CONNECTION_STATUS>(_connectionStatus.load());
}

bool AutoDiagnostics::isConnected() const
{
    return getConnectionStatus() == CONNECTED;
}

void AutoDiagnostics::setConnectivityUrl(std::string url)
{
    _connectivityUrl = std::move(url);
}

AutoDiagnostics::CONNECTION_STATUS AutoDiagnostics::tryConnection(const std::string& url)
{
    LOG4CPLUS_DEBUG(logger(), "tryConnection to " << url);
    const bool proxyEnabled = _configuration.getBool(DefaultProfile, Configuration::proxy_enabled, false);
    try {
        const Poco::URI uri(url);
        Poco::Net::HTTPClientSession session(uri.getHost(), uri.getPort());
        LOG4CPLUS_INFO(logger(), "PROXY STATE [disabled = 0 : enabled = 1] = " << (proxyEnabled ? 1 : 0));
        if (proxyEnabled) {
            session.setProxy(_configuration.getString(DefaultProfile, Configuration::proxy_host, false),
                             static_cast<Poco::UInt16>(_configuration.getUInt64(DefaultProfile, Configuration::proxy_port, false)));
            session.setProxyCredentials(_configuration.getString(DefaultProfile, Configuration::proxy_user, false),
                                        _configuration.getString(DefaultProfile, Configuration::proxy_password, false));
        }
        // Only the host and port of the URL are used: the request always goes to "/", and HEAD
        // asks for the headers without a body.
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_HEAD, "/", Poco::Net::HTTPMessage::HTTP_1_1);
        session.sendRequest(request);
        Poco::Net::HTTPResponse response;
        session.receiveResponse(response);
        // The response code is not looked at, so a 404 or 500 counts as connected too. A malformed
        // URL, a refused connection or a timeout throws and ends up as OFFLINE.
        return CONNECTED;
    } catch (const std::exception&) {
        return OFFLINE;
    }
}

void AutoDiagnostics::checkConnection()
{
    const CONNECTION_STATUS status = tryConnection(_connectivityUrl);
    const auto interfaces = Util::SystemInfo::getNetworkInterfaces();
    LOG4CPLUS_DEBUG(logger(), "CONNECTION_STATUS [1- connected , 2 - offline , 3 - unknown] = " << status);
    // The interfaces are compared as well, so a move to another network is published even when the
    // status stays the same. Without this return, each poll would send a notification.
    if (status == getConnectionStatus() && interfaces == _lastInterfaces)
        return;
    updateConnectionStatus(status, interfaces);
}

void AutoDiagnostics::updateConnectionStatus(CONNECTION_STATUS status, const Util::SystemInfo::stringListPair& interfaces)
{
    // Stored before anyone is told, so an observer that asks for the status from its handler gets
    // the new one. Observers are notified even if the allocation below fails.
    _connectionStatus.store(status);
    _lastInterfaces = interfaces;
    connectionStatusChanged.notify(this, status);
    auto* notification = new (std::nothrow) NtfConnectionEvent(static_cast<ServiceAPI::DiagnosticNetworkStatus>(status));
    if (notification == nullptr) {
        LOG4CPLUS_ERROR(logger(), "Failed allocate memory for NtfConnectionEvent");
        return;
    }
    post(notification);
}

int AutoDiagnostics::resetConnectionTimer(bool increase)
{
    const PollStep step = nextPolling(_pollInterval, increase);
    // While not running, the interval keeps its value and a timer set below uses it unchanged.
    if (_running) {
        _pollInterval = step.interval;
        LOG4CPLUS_DEBUG(logger(), step.log);
    }
    // The repeating timer is left alone when its interval would not change. Without a loop only
    // the interval is updated.
    if (!step.rearm || _loop == nullptr)
        return 0;
    // A trigger can come while a timer is still waiting; ending that one first keeps a single
    // timer alive.
    if (_connectionTimer >= 0)
        zloop_timer_end(_loop, _connectionTimer);
    // The last number is the run count: 0 repeats without end, 1 fires once. The divided delay is
    // kept at 1 ms or more: 500 with a divisor of 1000 would otherwise be 0.
    _connectionTimer = zloop_timer(_loop, std::max<size_t>(_pollInterval / _timerDivisor, 1),
                                   _pollInterval == MaximalPollInterval ? 0 : 1, &AutoDiagnostics::onConnectionTimer, this);
    if (_connectionTimer < 0) {
        LOG4CPLUS_ERROR(logger(), "Can't create connection timer");
        return -1;
    }
    return 0;
}

int AutoDiagnostics::onConnectionTimer(zloop_t*, int timerId, void* arg)
{
    auto* self = static_cast<AutoDiagnostics*>(arg);
    // A one-shot timer is gone once it fired; the hourly one stays.
    if (self->_pollInterval != MaximalPollInterval && self->_connectionTimer == timerId)
        self->_connectionTimer = -1;
    self->checkConnection();
    // Once connected, a one-shot timer is not replaced, so polling rests until a network event or
    // offlineMode() sets it again. The repeating timer goes on.
    if (self->getConnectionStatus() == CONNECTED)
        return 0;
    // A -1 from a failed timer creation is passed on to zloop, which ends the loop on it.
    return self->resetConnectionTimer(true);
}

int AutoDiagnostics::onNetworkEvent(zloop_t*, zmq_pollitem_t*, void* arg)
{
    auto* self = static_cast<AutoDiagnostics*>(arg);
    // The check is not made here but when the new timer fires. Each event of a burst replaces the
    // timer, so the burst leads to one check.
    if (self->_networkWatcher && self->_networkWatcher->eventHandler())
        self->resetConnectionTimer(false);
    return 0;
}

int AutoDiagnostics::onFilesystemEvent(zloop_t*, zmq_pollitem_t*, void* arg)
{
    auto* self = static_cast<AutoDiagnostics*>(arg);
    if (self->_volumeWatcher && self->_volumeWatcher->eventHandler()) {
        if (const auto event = self->_volumeWatcher->getEventResult())
            self->filesystemChanged.notify(self, *event);
    }
    return 0;
}

void AutoDiagnostics::offlineMode()
{
    if (getConnectionStatus() != CONNECTED)
        return;
    // The empty interface list differs from what the next check finds on a machine with
    // interfaces, so that check publishes again even if the status is still OFFLINE.
    updateConnectionStatus(OFFLINE, {});
    resetConnectionTimer(false);
}

} // namespace Tivor
