// Stand-in for web protection's ACL worker server, until the web proxy is built: the real
// server replaces this file and keeps the header.

#include "Tivor/ACLHelper/ACLWorkerServer.h"

#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/LogText.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace Tivor::ACLHelper {

namespace {

log4cplus::Logger& logger()
{
    // Built once, on the first call, even when several threads make it together.
    static log4cplus::Logger instance = log4cplus::Logger::getInstance("url_intr");
    return instance;
}

// The helpers' settings as one text, to tell whether anything changed.
std::string currentSettings()
{
    using Configuration::IConfigurationManager;
    const auto& configuration = Configuration::ConfigurationManager::instance();
    const auto profile = IConfigurationManager::PROFILE_DEFAULT;
    // The line feeds keep the values apart: without them a timeout of 1500 with a size of 325 and
    // one of 15003 with 25 would both read 1500325. The template comes last, so a line feed inside
    // it cannot blur the two numbers.
    return std::to_string(configuration.getUInt64(profile, Configuration::interception_network_timeout, false)) +
           "\n" + std::to_string(configuration.getUInt64(profile, Configuration::engine_url_redirection_max_size, false)) +
           "\n" + configuration.getString(profile, Configuration::engine_url_redirection_template, false);
}

} // namespace

ACLWorkerServer::ACLWorkerServer(Intercept::URLActionInput* input) : _input(input) {}

ACLWorkerServer::~ACLWorkerServer() = default;

bool ACLWorkerServer::start()
{
    LOG4CPLUS_INFO(logger(), "Starting ACLServer");
    return true;
}

void ACLWorkerServer::stop()
{
    LOG4CPLUS_INFO(logger(), "Stopping ACLServer");
}

void ACLWorkerServer::enqueueResponse(int exchangeId, ACL_RESPONSE_ACTION action, const std::string& uri)
{
    LOG4CPLUS_DEBUG(logger(), "ACL response: exchange(" << exchangeId << ") action(" << action << ") uri("
                                                         << logSafe(uri) << ")");
    // The answer is only appended to the list that responses() copies. The log line is written
    // before the lock is taken, so logging holds up no thread waiting for _mutex.
    std::lock_guard lock(_mutex);
    _responses.push_back({exchangeId, action, uri});
}

void ACLWorkerServer::updateConfig()
{
    LOG4CPLUS_INFO(logger(), "Updating ACL Workers settings");
    // Read before the lock, so no configuration call runs under _mutex.
    std::string settings = currentSettings();
    std::lock_guard lock(_mutex);
    // The pids are compared on their own because the text does not hold them; a change in either
    // part counts.
    if (settings == _sentSettings && trustedPids == _sentPids) {
        LOG4CPLUS_INFO(logger(), "ACL Workers settings are up-to-date");
        return;
    }
    _sentSettings = std::move(settings);
    _sentPids = trustedPids;
}

std::vector<ACLWorkerServer::Response> ACLWorkerServer::responses() const
{
    // The copy is complete before the guard lets go, so later answers do not alter the caller's
    // list.
    std::lock_guard lock(_mutex);
    return _responses;
}

} // namespace Tivor::ACLHelper
