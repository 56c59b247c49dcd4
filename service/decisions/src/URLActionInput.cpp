#include "Tivor/Decisions/URLActionInput.h"

#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Decisions/ActionController.h"
#include "Tivor/Sample/Sample.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <set>

namespace Tivor::Intercept {

namespace {

log4cplus::Logger& logger()
{
    static log4cplus::Logger instance = log4cplus::Logger::getInstance("url_intr");
    return instance;
}

ACLHelper::ACL_RESPONSE_ACTION actionOf(int verdict)
{
    switch (verdict) {
    case 0:
        return ACLHelper::ALLOW;
    case 1:
        return ACLHelper::DENY;
    default:
        return ACLHelper::ERROR;
    }
}

const std::string Absent = "-";

// An HTTPS exchange is known by the server name the client asked for, or else by the
// certificate's name; the URI of a tunnelled request says nothing more.
std::string urlOf(const ACLHelper::ACLRequest& request)
{
    if (request.protocol != ACLHelper::ACLRequest::HTTPS)
        return request.uri;
    if (request.sni != Absent)
        return "https://" + request.sni;
    if (request.certificateCN != Absent)
        return "https://" + request.certificateCN;
    return request.uri;
}

} // namespace

URLActionInput::URLActionInput(Configuration::ConfigurationManager& configuration, std::string endpoint)
    : InterceptedActionInput(configuration)
    , _server(this, configuration, std::move(endpoint))
{
    configHandlers[Configuration::interception_network_timeout] = &URLActionInput::updateServerConfig;
    configHandlers[Configuration::engine_url_redirection_template] = &URLActionInput::updateServerConfig;
    configHandlers[Configuration::engine_url_redirection_max_size] = &URLActionInput::updateServerConfig;
}

URLActionInput::~URLActionInput()
{
    configHandlers.clear();
}

int URLActionInput::init()
{
    return 0;
}

int URLActionInput::start()
{
    _server.start();
    return 0;
}

void URLActionInput::stop()
{
    _server.stop();
}

void URLActionInput::postResponse(int eventId, int verdict, unsigned /*value*/)
{
    _server.enqueueResponse(eventId, actionOf(verdict), "");
}

void URLActionInput::postResponse(int eventId, int verdict, const std::string& uri)
{
    _server.enqueueResponse(eventId, actionOf(verdict), uri);
}

bool URLActionInput::postRedirect(int eventId, const std::string& uri)
{
    postResponse(eventId, 1, uri);
    return true;
}

void URLActionInput::setTrustedPids(const PIDVec& pids)
{
    LOG4CPLUS_INFO(logger(), "Updating trusted pid list: " << pids.size() << " pids.");
    _server.setTrustedPids(std::set<int32_t>(pids.begin(), pids.end()));
    _server.updateConfig();
}

void URLActionInput::onConfigChanged(const std::string& key)
{
    if (const auto found = configHandlers.find(key); found != configHandlers.end())
        (this->*found->second)();
}

void URLActionInput::updateServerConfig()
{
    _server.updateConfig();
}

void URLActionInput::onRequest(int exchangeId, const ACLHelper::ACLRequest& request)
{
    auto* sample = new Sample(exchangeId, this);
    sample->set(Sample::TYPE, Sample::TypeUrl);
    sample->set(Sample::PROTOCOL,
                request.protocol == ACLHelper::ACLRequest::HTTPS ? Sample::ProtocolHttps : Sample::ProtocolHttp);
    sample->set(Sample::URL, urlOf(request));
    sample->pid = request.pid;
    sample->uid = request.uid;
    ActionController* controller = actionController();
    // Refused: no verdict is queued, and the helper's own time-out and default apply.
    if (controller == nullptr || controller->postURLSample(sample) != ERR_SUCCESS)
        delete sample;
}

} // namespace Tivor::Intercept
