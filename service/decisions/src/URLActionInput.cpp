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

// The host of a tunnel's target as the proxy names it ("host:443", "[::1]:443"); a URI with a
// scheme is no tunnel's target and stays as it is.
std::string tunnelTarget(const std::string& uri)
{
    if (uri.empty() || uri == Absent || uri.find("://") != std::string::npos)
        return uri;
    const size_t colon = uri.rfind(':');
    const bool portFollows = colon != std::string::npos && (uri.front() != '[' || uri[colon - 1] == ']');
    return "https://" + (portFollows ? uri.substr(0, colon) : uri);
}

// An HTTPS exchange is known by the server name the client asked for, or else by the
// certificate's name, or else by the host the tunnel was opened to.
std::string urlOf(const ACLHelper::ACLRequest& request)
{
    if (request.protocol != ACLHelper::ACLRequest::HTTPS)
        return request.uri;
    if (request.sni != Absent)
        return "https://" + request.sni;
    if (request.certificateCN != Absent)
        return "https://" + request.certificateCN;
    return tunnelTarget(request.uri);
}

} // namespace

URLActionInput::URLActionInput(Configuration::ConfigurationManager& configuration, std::string endpoint,
                               CategoryNames categoryNames)
    : InterceptedActionInput(configuration)
    , _server(this, configuration, std::move(endpoint)), _wake(std::make_shared<Wake>())
    , _categoryNames(std::move(categoryNames))
{
    _wake->server = &_server;
    configHandlers[Configuration::interception_network_timeout] = &URLActionInput::updateServerConfig;
    configHandlers[Configuration::engine_url_redirection_template] = &URLActionInput::updateServerConfig;
    configHandlers[Configuration::engine_url_redirection_max_size] = &URLActionInput::updateServerConfig;
}

URLActionInput::~URLActionInput()
{
    configHandlers.clear();
    {
        std::lock_guard lock(_wake->lock);
        _wake->server = nullptr;
    }
    _server.stop();
    dropWaiting();
}

int URLActionInput::init()
{
    return 0;
}

int URLActionInput::start()
{
    readWaitLimit();
    if (ActionController* controller = actionController())
        controller->setURLRoomListener([wake = _wake] {
            if (!wake->someWait.load())
                return;
            std::lock_guard lock(wake->lock);
            if (wake->server != nullptr)
                wake->server->wakeSink();
        });
    _server.start();
    return 0;
}

void URLActionInput::stop()
{
    _server.stop();
    // The loop has ended: nothing else touches the waiting requests.
    dropWaiting();
}

void URLActionInput::postResponse(int eventId, int verdict, unsigned /*value*/)
{
    _server.enqueueResponse(eventId, actionOf(verdict), "");
}

void URLActionInput::postResponse(int eventId, int verdict, const std::string& uri)
{
    _server.enqueueResponse(eventId, actionOf(verdict), uri);
}

bool URLActionInput::postRedirect(int eventId, const std::string& uri, uint16_t blockingCategory)
{
    // Only the proxy's own page shows the name; a block page address carries the number.
    const std::string name =
        uri.empty() && blockingCategory != 0 && _categoryNames ? _categoryNames(blockingCategory) : std::string();
    _server.enqueueResponse(eventId, actionOf(1), uri, blockingCategory, name);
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
    readWaitLimit();
    _server.updateConfig();
}

// Half the helper's time-out: a request let in at the end of its wait still has the other
// half for its analysis before the helper gives up on it and applies its default.
void URLActionInput::readWaitLimit()
{
    const uint64_t timeout = configuration().getUInt64(Configuration::IConfigurationManager::PROFILE_DEFAULT,
                                                       Configuration::interception_network_timeout, false);
    _waitLimitMs.store(static_cast<int64_t>(timeout / 2));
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
    if (controller == nullptr) {
        delete sample;
        return;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(_waitLimitMs.load());
    // Behind requests that wait for room a new one waits too: none overtakes another.
    if (_waiting.empty()) {
        _wake->someWait.store(true);
        if (controller->postURLSample(sample) == ERR_SUCCESS) {
            _wake->someWait.store(false);
            return;
        }
        _waiting.push_back({sample, until});
        return;
    }
    _waiting.push_back({sample, until});
    admitWaiting();
}

void URLActionInput::onWake()
{
    admitWaiting();
}

// A full queue is met by waiting for room rather than by the helper's default verdict, which
// lets the request through unanalysed: a burst of requests would otherwise carry some past
// the filter.
void URLActionInput::admitWaiting()
{
    ActionController* controller = actionController();
    const auto now = std::chrono::steady_clock::now();
    while (!_waiting.empty()) {
        _wake->someWait.store(true);
        Waiting& first = _waiting.front();
        if (controller != nullptr && now <= first.until) {
            if (controller->postURLSample(first.sample) != ERR_SUCCESS)
                break;
            _waiting.pop_front();
            continue;
        }
        // Refused: no verdict is queued, and the helper's own time-out and default apply.
        delete first.sample;
        _waiting.pop_front();
    }
    _wake->someWait.store(!_waiting.empty());
}

void URLActionInput::dropWaiting()
{
    for (const Waiting& waiting : _waiting)
        delete waiting.sample;
    _waiting.clear();
    _wake->someWait.store(false);
}

} // namespace Tivor::Intercept
