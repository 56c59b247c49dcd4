// The idle shut-down: waiting for scans, the announcement, the halt.
#include "Tivor/AutoDiag/AutoDiagnostics.h"

#include "AutoDiagnosticsSupport.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"

#include <czmq.h>
#include <log4cplus/loggingmacros.h>
#include <algorithm>

namespace Tivor {

using namespace AutoDiagnosticsSupport;

// Halts the machine after a request, once no scan is active, in stages kept in _shutdownState: 1
// is requested, 2 is announced, and a cancel sets 0. A request starts the idle timer if the
// service is idle; its expiry posts SHUTDOWN_EXPECTED and starts the ready timer, whose expiry
// runs the shutdown command. startIdleTimer() checks state and idleness itself, so it can be
// called at other moments too.
void AutoDiagnostics::setActiveScanCheck(std::function<bool()> hasActiveScan)
{
    std::lock_guard<std::mutex> lock(_commandMutex);
    _hasActiveScan = std::move(hasActiveScan);
}

bool AutoDiagnostics::isServiceIdle()
{
    std::function<bool()> hasActiveScan;
    {
        std::lock_guard<std::mutex> lock(_commandMutex);
        // Copied under the lock and called after its release, so a slow check does not hold
        // _commandMutex and one that calls setActiveScanCheck() does not deadlock. With no check
        // set, the service counts as idle.
        hasActiveScan = _hasActiveScan;
    }
    if (hasActiveScan && hasActiveScan()) {
        LOG4CPLUS_DEBUG(logger(), "Scans are not finished yet");
        return false;
    }
    LOG4CPLUS_DEBUG(logger(), "Service is idle.");
    return true;
}

void AutoDiagnostics::onShutdownRequested()
{
    _shutdownState = 1;
    // If a scan is active no timer starts, but the state stays 1, so a later startIdleTimer() can
    // go ahead.
    if (isServiceIdle())
        startIdleTimer();
}

void AutoDiagnostics::startIdleTimer()
{
    if (_shutdownState != 1 || !isServiceIdle())
        return;
    // A setting of 90 gives 90000 ms. One above TimerMaximum / 1000 gets TimerMaximum, while the
    // log line below still shows the configured seconds.
    const Poco::UInt64 seconds = _configuration.getUInt64(DefaultProfile, Configuration::shutdown_delay_seconds, false);
    // Computed wide and clamped: a large setting must not wrap round to a short delay.
    const uint64_t delay = std::min<uint64_t>(seconds > TimerMaximum / 1000 ? TimerMaximum : seconds * 1000, TimerMaximum);
    if (_idleTimer >= 0)
        zloop_timer_end(_loop, _idleTimer);
    _idleTimer = zloop_timer(_loop, static_cast<size_t>(delay), 1, &AutoDiagnostics::onIdleTimer, this);
    if (_idleTimer < 0) {
        LOG4CPLUS_ERROR(logger(), "Failed to create shutdown pending timer");
        return;
    }
    LOG4CPLUS_INFO(logger(), "Started shutdownIdleTimer #" << _idleTimer << ", for sec: " << seconds);
}

// Ends only the delay. The state is left as it is, so a request stays pending and startIdleTimer()
// can begin the full delay again.
void AutoDiagnostics::cancelIdleTimer()
{
    LOG4CPLUS_INFO(logger(), "Cancel shutdownIdleTimer #" << _idleTimer);
    if (_idleTimer >= 0)
        zloop_timer_end(_loop, _idleTimer);
    _idleTimer = -1;
}

int AutoDiagnostics::onIdleTimer(zloop_t*, int, void* arg)
{
    auto* self = static_cast<AutoDiagnostics*>(arg);
    // The one-shot timer is gone once it fired, so its id is cleared before a later cancel could
    // try to end it.
    self->_idleTimer = -1;
    self->onShutdownExpected();
    return 0;
}

void AutoDiagnostics::onShutdownExpected()
{
    // A cancel that came while the idle delay ran has set the state back.
    if (_shutdownState != 1)
        return;
    // From here startIdleTimer() does nothing until a new request sets the state back to 1.
    _shutdownState = 2;
    auto* notification = new (std::nothrow) NtfShutdownProcess("SHUTDOWN_EXPECTED");
    if (notification == nullptr)
        LOG4CPLUS_ERROR(logger(), "Failed allocate memory for NtfShutdownProcess");
    else
        post(notification);
    // Started even if the announcement could not be allocated: the halt does not depend on it.
    // Until this timer fires, onShutdownCanceled() can still stop the halt.
    _readyTimer = zloop_timer(_loop, _readyDelay, 1, &AutoDiagnostics::onReadyTimer, this);
    if (_readyTimer < 0) {
        LOG4CPLUS_ERROR(logger(), "Failed to create 1 min timer");
        return;
    }
    LOG4CPLUS_INFO(logger(), "Started shutdownReadyTimer #" << _readyTimer);
}

int AutoDiagnostics::onReadyTimer(zloop_t*, int, void* arg)
{
    auto* self = static_cast<AutoDiagnostics*>(arg);
    self->_readyTimer = -1;
    self->shutdown();
    return 0;
}

void AutoDiagnostics::onShutdownCanceled()
{
    LOG4CPLUS_INFO(logger(), "Cancel shutdownReadyTimer #" << _readyTimer);
    if (_readyTimer >= 0)
        zloop_timer_end(_loop, _readyTimer);
    _readyTimer = -1;
    if (_idleTimer >= 0)
        zloop_timer_end(_loop, _idleTimer);
    _idleTimer = -1;
    _shutdownState = 0;
}

void AutoDiagnostics::shutdown()
{
    LOG4CPLUS_INFO(logger(), "Shutting down PC now");
    runCommand(shutdownCommand());
}

} // namespace Tivor
