// Web protection's URL interception: the input with its ACL server, the web proxy, the
// firewall rules that send web traffic to it, and the classification client's connection.

#include "Tivor/Features/URLInterception.h"

#include "Tivor/AutoDiag/AutoDiagnostics.h"
#include "Tivor/ChildsWatcher/ChildsWatcher.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Decisions/URLActionInput.h"
#include "Tivor/Process/ProcessRunner.h"
#include "Tivor/thirdPartyAPI/SolvarSDK.h"

#include <Poco/Delegate.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <new>

namespace Tivor::Features {

namespace {

// Looks the logger up by name on every call. The feature's tests capture "url_intr", so a new name
// has to be changed there too.
log4cplus::Logger urlLogger()
{
    return log4cplus::Logger::getInstance("url_intr");
}

} // namespace

// Wires the feature up without creating its proxy, firewall or input, which initialize() does. The
// status callbacks are registered here already, so diagnostics can ask before initialize() and get
// the "Failed to start Squid" answer. The subscription to configuration changes comes last, when
// the members that a change may use are set.
URLInterception::URLInterception(bool noAclServer, bool noFwManager, bool noSquid, bool safeMode,
                                 Configuration::ConfigurationManager& configuration, AbstractChildsWatcher& watcher,
                                 thirdPartyAPI::SolvarSDK& classification, Collaborators collaborators)
    : _noAclServer(noAclServer)
    , _noFwManager(noFwManager)
    , _noSquid(noSquid)
    , _safeMode(safeMode)
    , _collaborators(std::move(collaborators))
    , _configuration(configuration)
    , _watcher(watcher)
    , _classification(classification)
{
    // A runner passed in is borrowed; otherwise the feature owns one, and later code uses the
    // collaborator pointer in both cases.
    if (_collaborators.runner == nullptr) {
        _ownRunner = std::make_unique<Process::SystemProcessRunner>();
        _collaborators.runner = _ownRunner.get();
    }
    if (AutoDiagnostics* diagnostics = _collaborators.diagnostics) {
        diagnostics->registerModule("URLProtectionModule",
                                    StatusCallback_t::make<URLInterception, &URLInterception::getURLProtectionStatus>(this));
        diagnostics->registerModule("URLFilteringModule",
                                    StatusCallback_t::make<URLInterception, &URLInterception::getURLFilteringStatus>(this));
        diagnostics->registerModule(URLInterceptManagers::SquidManager::ModuleName,
                                    StatusCallback_t::make<URLInterception, &URLInterception::getSquidStatus>(this));
    }
    _configuration.configChanged += Poco::delegate(this, &URLInterception::onConfigChanged);
}

// Unsubscribes first so that no further change can ask for a start, then joins the starter thread.
// The join must come before _mutex is taken, because that thread may be inside start(), which
// needs the same mutex.
URLInterception::~URLInterception()
{
    _configuration.configChanged -= Poco::delegate(this, &URLInterception::onConfigChanged);
    stopFollowingSwitches();
    const std::lock_guard lock(_mutex);
    _firewallManager.reset();
    _squidManager.reset();
    dropInput();
}

// Unsubscribes the input before destroying it, or the next PID change would call a dead object.
// The delegate must be built from the same base-class pointer and method as in initialize(), since
// Poco finds the entry to remove by comparing them. Callers hold _mutex.
void URLInterception::dropInput()
{
    if (!_input)
        return;
    _watcher.pidsChanged -= Poco::delegate(static_cast<Intercept::InterceptedActionInput*>(_input.get()),
                                           &Intercept::InterceptedActionInput::onTrustedPidsChanged);
    _input.reset();
}

// One of the two switches is enough. It takes no lock, so start() can call it with _mutex held and
// onConfigChanged() without it.
bool URLInterception::urlFeatureEnabled() const
{
    using Configuration::IConfigurationManager;
    return _configuration.getBool(IConfigurationManager::PROFILE_DEFAULT, Configuration::protection_url_filtering_enable,
                                  false) ||
           _configuration.getBool(IConfigurationManager::PROFILE_DEFAULT, Configuration::protection_url_malware_enable,
                                  false);
}

void URLInterception::updateFirewallState()
{
    const std::lock_guard lock(_mutex);
    if (!_firewallManager)
        return;
    LOG4CPLUS_DEBUG(urlLogger(), "Updating FirewallManager state");
    _firewallManager->updateState();
}

void URLInterception::restartFirewallManager()
{
    // Held across both steps, so no start() or stop() can slip in between taking the rules down
    // and setting them up again.
    const std::lock_guard lock(_mutex);
    if (!_firewallManager)
        return;
    LOG4CPLUS_DEBUG(urlLogger(), "Stopping FirewallManager");
    _firewallManager->deinitialize();
    LOG4CPLUS_DEBUG(urlLogger(), "Initializing FirewallManager");
    _firewallManager->initialize();
}

void URLInterception::setProxyOutgoingAddress(const std::string& address, bool reconfigure)
{
    const std::lock_guard lock(_mutex);
    LOG4CPLUS_DEBUG(urlLogger(), "Setting proxy outgoing address " << (address.empty() ? "(none)" : address));
    // Without a manager the address is only logged; it is not kept here for a manager created
    // later.
    if (!_squidManager) {
        LOG4CPLUS_DEBUG(urlLogger(), "No proxy runs: nothing to reconfigure");
        return;
    }
    _squidManager->setOutgoingAddress(address, reconfigure);
}

// Without auto-diagnostics the proxy's status would go nowhere and nothing could watch it.
void URLInterception::createSquidManager(uint16_t& httpPort, uint16_t& httpsPort)
{
    if (_noSquid || _collaborators.diagnostics == nullptr) {
        LOG4CPLUS_DEBUG(urlLogger(), "Skip initializing SquidManager, no SquidManager requested");
        return;
    }
    _squidManager = std::make_unique<URLInterceptManagers::SquidManager>(
        _configuration, *_collaborators.diagnostics, _watcher, *_collaborators.runner,
        _collaborators.squidSettings ? _collaborators.squidSettings()
                                     : URLInterceptManagers::SquidManager::Settings::installed());
    // Written only when a manager was made; otherwise the caller's ports stay 0. A
    // std::runtime_error thrown on the way here is caught by initialize().
    httpPort = _squidManager->getHttpPort();
    httpsPort = _squidManager->getHttpsPort();
}

// Builds the parts without starting them. A repeated call returns true and changes nothing, so a
// different controller passed then is ignored. Switched-off parts are left null, and the other
// methods check for that.
bool URLInterception::initialize(Intercept::ActionController* controller)
{
    const std::lock_guard lock(_mutex);
    if (controller == nullptr) {
        LOG4CPLUS_ERROR(urlLogger(), "Failed to initialize URL interception with wrong action controller");
        _initialized = false;
        return false;
    }
    if (_initialized) {
        LOG4CPLUS_TRACE(urlLogger(), "Skip initializing already initialized interception");
        return true;
    }
    if (_safeMode) {
        LOG4CPLUS_WARN(urlLogger(), "Skip initializing url interception, safe mode enabled");
        return false;
    }
    if (_noAclServer) {
        LOG4CPLUS_DEBUG(urlLogger(), "Skip initializing URLActionInput, no URLActionInput requested");
    } else {
        // The lambda holds a reference to the classification client itself rather than to this
        // feature, and asks for a category's name only when called.
        _input = std::make_unique<Intercept::URLActionInput>(
            _configuration, aclChannelEndpoint(),
            [&classification = _classification](uint16_t category) { return classification.categoryName(category); });
        _input->init();
    }
    uint16_t httpPort = 0;
    uint16_t httpsPort = 0;
    try {
        if (!_squidManager)
            createSquidManager(httpPort, httpsPort);
    } catch (const std::runtime_error& e) {
        // A configuration without its ports leaves the feature uninitialized.
        LOG4CPLUS_ERROR(urlLogger(), e.what());
        return false;
    }
    if (_noFwManager) {
        LOG4CPLUS_DEBUG(urlLogger(), "Skip initializing FirewallManager, no FirewallManager requested");
    } else if (!_firewallManager) {
        // The HTTPS port goes first. Both are uint16_t, so swapping them would compile without a
        // warning. Without a proxy both are 0.
        _firewallManager = std::make_unique<FirewallManager>(httpsPort, httpPort, _configuration, _collaborators.firewall);
    }
    // Subscribed only after the step that can fail, so an early return above leaves no delegate in
    // the watcher. The controller is set here because start() may begin serving requests through
    // the input straight afterwards.
    if (_input) {
        _watcher.pidsChanged += Poco::delegate(static_cast<Intercept::InterceptedActionInput*>(_input.get()),
                                               &Intercept::InterceptedActionInput::onTrustedPidsChanged);
        _input->setActionController(controller);
    }
    LOG4CPLUS_INFO(urlLogger(), "Creating SolvarSDK connection.");
    // The outcome is not checked here: a client that fails to load still lets initialize()
    // succeed, and shows up later as a module status that is not working.
    _classification.initialize();
    _initialized = true;
    return true;
}

bool URLInterception::deinitialize()
{
    // Must precede the lock, because the starter thread being joined may itself be waiting for
    // _mutex in start().
    stopFollowingSwitches();
    const std::lock_guard lock(_mutex);
    LOG4CPLUS_DEBUG(urlLogger(), "Stopping SolvarSDK");
    _classification.cleanup();
    dropInput();
    _firewallManager.reset();
    _squidManager.reset();
    _initialized = false;
    return true;
}

// Brings the parts up as proxy, firewall, input, so that rules sending traffic to the proxy come
// after the proxy itself. _mutex is held throughout, including the proxy's grace period, so stop()
// and status queries for an enabled module wait until it ends. False means safe mode or no switch
// on; a later switch can still start it.
bool URLInterception::start()
{
    const std::lock_guard lock(_mutex);
    if (_running) {
        LOG4CPLUS_DEBUG(urlLogger(), "Skip starting already running url interception");
        return true;
    }
    if (_safeMode) {
        LOG4CPLUS_INFO(urlLogger(), "Skip starting url interception, safe mode enabled");
        return false;
    }
    if (!urlFeatureEnabled()) {
        LOG4CPLUS_INFO(urlLogger(), "Skip starting url interception, no url feature enabled");
        return false;
    }
    if (_squidManager) {
        LOG4CPLUS_DEBUG(urlLogger(), "Starting SquidManager");
        _squidManager->start();
    }
    if (_firewallManager) {
        LOG4CPLUS_DEBUG(urlLogger(), "Initializing FirewallManager");
        _firewallManager->initialize();
    }
    if (_input) {
        LOG4CPLUS_DEBUG(urlLogger(), "Starting ACL Server");
        _input->start();
    }
    // Set whatever became of the single parts. Whether the proxy really runs is told by
    // getURLModuleStatus() and getSquidStatus().
    _running = true;
    return true;
}

bool URLInterception::stop()
{
    // A start still under way would otherwise finish after the stop and leave the proxy running.
    stopFollowingSwitches();
    const std::lock_guard lock(_mutex);
    if (!_running) {
        LOG4CPLUS_DEBUG(urlLogger(), "Skip stopping already stoped url interception");
        return true;
    }
    // The reverse of start(): the firewall manager is shut down before the proxy, so web traffic
    // is not still being redirected to a port nobody listens on.
    if (_input) {
        LOG4CPLUS_DEBUG(urlLogger(), "Stopping ACL Server");
        _input->stop();
    }
    if (_firewallManager) {
        LOG4CPLUS_DEBUG(urlLogger(), "Stopping FirewallManager");
        _firewallManager->deinitialize();
    }
    if (_squidManager) {
        LOG4CPLUS_DEBUG(urlLogger(), "Stopping SquidManager");
        _squidManager->stop();
    }
    _running = false;
    return true;
}

// Reacts only to the two protection switches, and only towards starting: turning both off leaves a
// running feature as it is. The start is handed to another thread so that whoever changed the
// setting need not wait for the proxy.
void URLInterception::onConfigChanged(const void*, const std::string& key)
{
    if (key != Configuration::protection_url_filtering_enable && key != Configuration::protection_url_malware_enable)
        return;
    if (urlFeatureEnabled())
        startInBackground();
}

// Folds requests together so that at most one starter thread works at a time. If three changes
// arrive while a start is under way, _startAgain is simply true, the thread calls start() once
// more, and that call returns at once if the feature is running.
void URLInterception::startInBackground()
{
    const std::lock_guard lock(_starterMutex);
    if (!_followSwitches)
        return;
    _startAgain = true;
    if (_starterBusy)
        return;
    _starterBusy = true;
    // The last starter has said it is done; what is left of it ends at once.
    if (_starter.joinable())
        _starter.join();
    _starter = std::thread([this] {
        for (;;) {
            {
                const std::lock_guard asked(_starterMutex);
                if (!_startAgain) {
                    // Cleared under the same lock as the check of _startAgain. A new request
                    // therefore either finds the thread busy and is seen by it, or finds it
                    // finished and creates a new one; none is lost in between.
                    _starterBusy = false;
                    return;
                }
                // Reset before start(), not after, so that a request arriving during the start
                // leads to another round.
                _startAgain = false;
            }
            start();
        }
    });
}

void URLInterception::stopFollowingSwitches()
{
    std::thread starter;
    {
        const std::lock_guard lock(_starterMutex);
        _followSwitches = false;
        _startAgain = false;
        // The thread is moved out and joined without the lock, since its loop needs _starterMutex
        // to see that nothing more is asked. A second call finds an empty thread and has nothing
        // to join.
        starter = std::move(_starter);
    }
    if (starter.joinable())
        starter.join();
}

// Fills in the status of one protection; the return value is true in every case. A module that is
// switched off reports status false with the error MODULE_STATUS_WORKING, meaning idle but not
// faulty, and is answered without waiting for _mutex.
bool URLInterception::getURLModuleStatus(ModuleStatus& status, const std::string& message, ModuleStatusError code,
                                         bool enabled)
{
    status.status = false;
    status.error = MODULE_STATUS_WORKING;
    if (!enabled)
        return true;
    const std::lock_guard lock(_mutex);
    const bool proxy = _squidManager && _squidManager->isRunning();
    const bool rules = _firewallManager && _firewallManager->rulesApplied();
    const bool classification = _classification.isInitialized();
    // All three parts are needed. With the proxy up and the rules applied but no classification
    // library loaded, the result is false with the caller's code and message.
    status.status = proxy && rules && classification;
    if (!status.status) {
        status.message = message;
        status.error = code;
        LOG4CPLUS_INFO(urlLogger(), "URL module status error: " << message << "; enabled in config: 1, state: 0");
    }
    return true;
}

bool URLInterception::getURLFilteringStatus(ModuleStatus& status)
{
    using Configuration::IConfigurationManager;
    return getURLModuleStatus(
        status, "URL Filtering has impropriate state.", MODULE_STATUS_URL_FILTERING_IMPROPER,
        _configuration.getBool(IConfigurationManager::PROFILE_DEFAULT, Configuration::protection_url_filtering_enable, false));
}

bool URLInterception::getURLProtectionStatus(ModuleStatus& status)
{
    using Configuration::IConfigurationManager;
    return getURLModuleStatus(
        status, "URL Protection has impropriate state.", MODULE_STATUS_URL_PROTECTION_IMPROPER,
        _configuration.getBool(IConfigurationManager::PROFILE_DEFAULT, Configuration::protection_url_malware_enable, false));
}

bool URLInterception::getSquidStatus(ModuleStatus& status)
{
    const std::lock_guard lock(_mutex);
    // The manager answers for itself while it exists. The failure below covers the time before
    // initialize(), after deinitialize(), and a feature created without a proxy.
    if (_squidManager)
        return _squidManager->getStatus(status);
    status.status = false;
    status.message = "Failed to start Squid";
    status.error = MODULE_STATUS_FAILURE;
    return true;
}

} // namespace Tivor::Features
