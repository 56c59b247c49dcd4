/*
 * Runs the engine of an external library as the configuration allows: creates it, hands it its
 * options, starts it, passes it event lines, log text and files, and releases it. initialize and
 * deinitialize bracket its life; startEngine, applyConfig and the send helpers expect _mutex to be
 * held by their caller. Options are closures that read the configuration when applied, so a first
 * start and a later reconfiguration share one path. A change of a watched key updates a running
 * engine, starts one that has become possible or releases one whose requirements are gone.
 */
#include "Tivor/Verdane/XEVEngine.h"

#include "Tivor/Base/AppDataPath.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Base/LogText.h"
#include "Tivor/Base/Logger.h"
#include "Tivor/Verdane/MachineIdentity.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/Delegate.h>
#include <Poco/Timestamp.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cstdio>
#include <vector>

namespace Tivor::Verdane {

namespace {

using Configuration::ConfigurationManager;
using Configuration::IConfigurationManager;
constexpr auto P0 = IConfigurationManager::PROFILE_DEFAULT;

log4cplus::Logger& logger()
{
    static log4cplus::Logger instance = log4cplus::Logger::getInstance("verdane");
    return instance;
}

// Codes below the base, not just 0, count as success, so results have to be tested through this
// function and not compared with 0.
bool failed(XEV_ERROR result)
{
    return result >= XEV_FAILURE_BASE;
}

std::string hex(XEV_ERROR value)
{
    // Large enough for an unsigned int, which takes at most eight hex digits and the terminator.
    char text[16];
    std::snprintf(text, sizeof(text), "%x", value);
    return text;
}

std::string joined(const std::vector<std::string>& fields, const char* separator)
{
    std::string line;
    // Empty fields keep their place: "a", "" and "b" joined with ";" give "a;;b". The event lines
    // depend on this for their fixed columns.
    for (size_t i = 0; i < fields.size(); ++i)
        line += (i == 0 ? "" : separator) + fields[i];
    return line;
}

std::string padded(const std::string& text, size_t width)
{
    // Longer text is returned whole, not cut: "abc" at width 5 gains two spaces, while at width 2
    // it stays "abc".
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// Event dates: UTC, microseconds and a literal 0.
std::string now()
{
    // The fraction has seven digits in all: five microseconds are written as ".0000050".
    return Poco::DateTimeFormatter::format(Poco::Timestamp(), "%m/%d/%Y %H:%M:%S.%F0");
}

// Host "h" and port 8080 give "h:8080". The colon is present even without a host, so an empty
// result cannot signal a missing proxy; option 8 tests proxy_enabled for that.
std::string proxyAddressOf(const IConfigurationManager& configuration)
{
    return configuration.getString(P0, Configuration::proxy_host, false) + ":" +
           std::to_string(configuration.getUInt64(P0, Configuration::proxy_port, false));
}

} // namespace

const std::string& XEVEngine::clientIdKey()
{
    return Configuration::product_license_zazodizoz_id;
}

XEVEngine::XEVEngine(std::unique_ptr<XEVEngineAPI> api, ConfigurationManager& configuration,
                     std::shared_ptr<const MachineIdentity> identity, const Logger& logger)
    : _api(std::move(api)), _configuration(configuration), _identity(std::move(identity)), _logger(logger)
{
    // The closures in the map capture this, so the object has to stay at its address. They are
    // built before subscribing, so that a change arriving at once finds the options in place.
    _options = initXEVConfigurationMap();
    _configuration.configChanged += Poco::delegate(this, &XEVEngine::onConfigChangedEvent);
}

XEVEngine::~XEVEngine()
{
    _configuration.configChanged -= Poco::delegate(this, &XEVEngine::onConfigChangedEvent);
}

std::string XEVEngine::getClientId(const IConfigurationManager& configuration)
{
    return configuration.getString(P0, clientIdKey(), false);
}

std::string XEVEngine::getProxyAddress(const IConfigurationManager& configuration)
{
    return proxyAddressOf(configuration);
}

std::string XEVEngine::clientId() const
{
    return _configuration.getString(P0, clientIdKey(), false);
}

std::string XEVEngine::proxyAddress() const
{
    return proxyAddressOf(_configuration);
}

// Builds the table of options as id, name, value and optional condition. Nothing is read from the
// configuration here except the choice of keys; values and conditions are evaluated each time
// applyConfig runs. An option whose condition is false is set to a null pointer.
XEVEngine::ConfigurationMap XEVEngine::initXEVConfigurationMap()
{
    const auto text = [this](const std::string& key) {
        // The key is copied into the inner closure, which outlives this call and the reference
        // passed to it.
        return [this, key] { return _configuration.getString(P0, key, false); };
    };
    // User name and password go together: with a user but an empty password, options 9 and 10 are
    // both set to null, as they are when the proxy is disabled.
    const auto credentialsComplete = [this] {
        return _configuration.getBool(P0, Configuration::proxy_enabled, false) &&
               !_configuration.getString(P0, Configuration::proxy_user, false).empty() &&
               !_configuration.getString(P0, Configuration::proxy_password, false).empty();
    };
    ConfigurationMap map;
    // The folder name is appended directly, so the data path has to end with a separator.
    map[2] = {2, "ENGINE_PRODUCT_COMMON_PATH", [] { return AppDataPath::GetAppDataPath().toString() + "xev/"; }, {}};
    map[3] = {3, "ENGINE_MACHINE_ID", [this] { return _identity->getMuid(); }, {}};
    map[4] = {4, "ENGINE_CLIENT_ID", [this] { return clientId(); }, {}};
    map[5] = {5, "ENGINE_DEVICE_ID", text(Configuration::product_managed_device_id), {}};
    map[6] = {6, "ENGINE_PRODUCT_ID",
              [this] { return std::to_string(_configuration.getUInt64(P0, Configuration::product_id, false)); }, {}};
    map[7] = {7, "ENGINE_PRODUCT_VERSION", text(Configuration::product_version), {}};
    map[8] = {8, "ENGINE_PROXY_SERVER", [this] { return proxyAddress(); },
              [this] { return _configuration.getBool(P0, Configuration::proxy_enabled, false); }};
    map[9] = {9, "ENGINE_PROXY_CREDENTIALS_USERNAME", text(Configuration::proxy_user), credentialsComplete};
    map[10] = {10, "ENGINE_PROXY_CREDENTIALS_PASSWORD", text(Configuration::proxy_password), credentialsComplete};
    map[11] = {11, "ENGINE_MACHINE_NAME", [this] { return _identity->getHostName(); }, {}};
    // Key 20, id 1: the debug log is switched last, after every other option.
    map[20] = {1, "ENGINE_DEBUG_LOG_TO_PATH", [] { return AppDataPath::GetAppDataPath().toString() + "log"; },
               [this] { return _logger.getModuleLogLevel("xev_engine") == 0; }};
    return map;
}

// Maps a configuration key to the keys of the _options entries that depend on it. These are map
// keys and not library ids: logger_level names 20, whose id is 1.
const XEVEngine::ReconfigurationTable& XEVEngine::reconfigurationTable()
{
    // A key that startEngine itself writes must not be added: its handler would lock _mutex again
    // on the same thread. module_vd_enable is absent as well; VdTaskProcessor handles it through
    // start and stop. The proxy settings are watched only through proxy_transaction_id, so a
    // change of host or port alone does not reach the engine until that key changes.
    static const ReconfigurationTable table = {
        {Configuration::product_id, {6}},
        {Configuration::product_version, {7}},
        {Configuration::product_managed_device_id, {5}},
        {clientIdKey(), {4}},
        {Configuration::proxy_transaction_id, {8, 9, 10}},
        {Configuration::logger_level, {20}},
    };
    return table;
}

uint32_t XEVEngine::logCode(XEV_LOGGER_LEVEL level)
{
    // The codes are not consecutive, so they cannot be computed from the level. A value outside
    // the enumeration yields 0.
    switch (level) {
    case XEV_LOG_LEVEL_0:
        return 0x666;
    case XEV_LOG_LEVEL_1:
        return 0x667;
    case XEV_LOG_LEVEL_2:
        return 0x669;
    case XEV_LOG_LEVEL_3:
        return 0x999;
    }
    return 0;
}

// The password reaches the engine only: in every log line its value is empty.
std::string XEVEngine::loggableValue(const xevConfig& option)
{
    return option.id == ProxyPasswordOption ? std::string() : logSafe(option.value());
}

bool XEVEngine::canInitialize() const
{
    // All four conditions are evaluated before deciding, so one log line shows everything that is
    // missing. If only the client id is empty, it reads 0, 0, 1, 0.
    const bool enabled = _configuration.getBool(P0, Configuration::module_vd_enable, false);
    const bool deviceId = !_configuration.getString(P0, Configuration::product_managed_device_id, false).empty();
    const bool client = !clientId().empty();
    const bool muid = _identity->getMuid() != Util::SystemInfo::MuidFallback;
    if (enabled && deviceId && client && muid)
        return true;
    LOG4CPLUS_ERROR(logger(), "Cannot initialize engine due to invalid configuration: verdane disabled:("
                                  << !enabled << ") no device id:(" << !deviceId << ") no client id:(" << !client
                                  << ") no muid:(" << !muid << ")");
    return false;
}

bool XEVEngine::initialize()
{
    std::lock_guard<std::mutex> lock(_mutex);
    LOG4CPLUS_DEBUG(logger(), "Initializing XEVEngine");
    // Makes repeated calls harmless: VdTaskProcessor::start and a configuration change may both
    // get here, and the second finds the engine of the first.
    if (_engine != nullptr) {
        LOG4CPLUS_INFO(logger(), "XEVEngine was already initialized. Skipping.");
        return true;
    }
    if (!canInitialize()) {
        LOG4CPLUS_INFO(logger(), "Requiured XEVEngine config not availble. Skipping.");
        return false;
    }
    // A library without all its entry points is never called, not even to create.
    if (!_api->isLoaded() || !_api->isComplete()) {
        LOG4CPLUS_ERROR(logger(), "XEV library is not usable. Skipping.");
        return false;
    }
    _engine = _api->CreateEngine();
    if (_engine == nullptr) {
        LOG4CPLUS_ERROR(logger(), "Failed to create XEVEngine instance.");
        return false;
    }
    // A start that fails halfway gives the engine back and clears the pointer, so the next
    // initialize begins with a new one instead of taking the early return above.
    if (!startEngine()) {
        _api->ReleaseEngine(_engine);
        _engine = nullptr;
        return false;
    }
    LOG4CPLUS_TRACE(logger(), "XEVEngine is ready");
    // Set only after the start events went out. Until then isInitialized reports false and
    // sendFile refuses, while sendLog already works because it looks at _engine.
    _initialized = true;
    return true;
}

// Runs under the lock of initialize, which releases the engine when this returns false. Options
// are applied first, then the engine is started, then the events are sent; the first option that
// fails ends the attempt.
bool XEVEngine::startEngine()
{
    if (_engine == nullptr) {
        LOG4CPLUS_INFO(logger(), "Skipping configuring and starting engine: not initialized.");
        return false;
    }
    LOG4CPLUS_TRACE(logger(), "Set engine configuration:");
    for (const auto& [key, option] : _options) {
        if (failed(applyConfig(option))) {
            LOG4CPLUS_ERROR(logger(), "Failed to set xev config option " << option.name << " with value "
                                                                          << loggableValue(option));
            return false;
        }
    }
    LOG4CPLUS_DEBUG(logger(), "Starting XEVEngine...");
    const XEV_ERROR started = _api->StartEngine(_engine);
    if (failed(started)) {
        LOG4CPLUS_ERROR(logger(), "Failed to start XEVEngine. Error code: " << hex(started));
        return false;
    }
    LOG4CPLUS_INFO(logger(), "Started XEVEngine sucessfully.");
    // Has to precede the first event, since statusLine and appEventLine take the client id from
    // this member and not from the configuration.
    _clientId = clientId();

    if (failed(sendStatusEvent("Starting Verdane Agent")))
        return false;
    XEV_ERROR last = sendStatusEvent("Running");
    // The first start after an installation or an upgrade is announced once; a flag stays set
    // until its event was delivered.
    if (_configuration.getBool(P0, Configuration::module_vd_product_first_installation, false))
        last = sendAppEvent(APP_EVENT_INSTALLATION);
    else if (_configuration.getBool(P0, Configuration::module_vd_product_upgrade, false))
        last = sendAppEvent(APP_EVENT_UPGRADE);
    // Returning here leaves both flags set, so the announcement is tried again at the next start.
    // If both are set, only the installation is sent, and after its delivery both are cleared.
    if (failed(last))
        return false;
    // These writes raise configChanged while _mutex is held, and also the processor's mutex when
    // its start is the caller. Neither handler takes a lock for these two keys.
    _configuration.setBool(P0, Configuration::module_vd_product_first_installation, false, false, false);
    _configuration.setBool(P0, Configuration::module_vd_product_upgrade, false, false, false);
    return true;
}

bool XEVEngine::deinitialize()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _initialized = false;
    if (_engine != nullptr) {
        LOG4CPLUS_INFO(logger(), "Deinitializing XEVEngine.");
        // Sent before the release because it needs the engine. Its result is ignored: a failed
        // farewell must not keep the engine alive.
        sendStatusEvent("Stopping Verdane Agent");
        _api->ReleaseEngine(_engine);
        _engine = nullptr;
    }
    return true;
}

bool XEVEngine::isInitialized()
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _initialized;
}

void XEVEngine::onConfigChangedEvent(const void* /*sender*/, const std::string& key)
{
    onConfigChanged(key);
}

void XEVEngine::onConfigChanged(const std::string& key)
{
    // The store raises this on the changing thread, also for the flags startEngine clears
    // under the engine lock: unwatched keys must return before anything locks.
    if (reconfigurationTable().count(key) == 0)
        return;
    // Checked without the lock, and isInitialized gives the lock back before the chosen action
    // takes it again. The state may change in between, so initialize, reconfigureEngine and
    // deinitialize each test _engine for themselves.
    const bool valid = canInitialize();
    const bool initialized = isInitialized();
    const std::string prefix = "Configuration changed key = " + key;
    if (valid && initialized) {
        LOG4CPLUS_DEBUG(logger(), prefix << ", reconfiguring XEVEngine.");
        reconfigureEngine(key);
    } else if (valid) {
        // Reached when the changed key supplied what was missing, for example the client id, so
        // the engine comes up without a restart of the processor.
        LOG4CPLUS_DEBUG(logger(), prefix << ", initializing XEVEngine.");
        initialize();
    } else if (initialized) {
        // The opposite case: a running engine lost a requirement, such as its device id. If it is
        // neither valid nor running, there is nothing to do.
        LOG4CPLUS_DEBUG(logger(), prefix << ", deinitializing XEVEngine.");
        deinitialize();
    }
}

bool XEVEngine::reconfigureEngine(const std::string& key)
{
    std::lock_guard<std::mutex> lock(_mutex);
    const auto row = reconfigurationTable().find(key);
    if (row == reconfigurationTable().end() || _engine == nullptr) {
        LOG4CPLUS_ERROR(logger(), "Failed to configure unsupported option");
        return false;
    }
    // proxy_transaction_id applies options 8, 9 and 10 in turn; with the proxy disabled all three
    // become null. The first failure ends the loop, and the options already applied stay in force.
    for (const int optionKey : row->second) {
        const auto option = _options.find(optionKey);
        if (option == _options.end()) {
            LOG4CPLUS_ERROR(logger(), "Failed to configure unsupported option");
            return false;
        }
        const XEV_ERROR result = applyConfig(option->second);
        if (failed(result)) {
            LOG4CPLUS_ERROR(logger(), "Failed to set xev config option " << option->second.name << " with value "
                                                                          << loggableValue(option->second) << " error "
                                                                          << hex(result));
            return false;
        }
    }
    return true;
}

// Passes one option to the library with its current value and returns the library's code for the
// caller to judge. Needs a live _engine and _mutex held.
XEV_ERROR XEVEngine::applyConfig(const xevConfig& option)
{
    XEV_ERROR result = 0;
    std::string shown = "NULL";
    // An option without a condition always applies. An unmet condition sends a null pointer, which
    // differs from an empty string.
    if (option.condition && !option.condition()) {
        result = _api->SetConfiguration(_engine, option.id, nullptr);
    } else {
        // Held in a local so that the pointer from c_str stays valid during the call, and so that
        // the logged value is the one that was sent.
        const std::string value = option.value();
        result = _api->SetConfiguration(_engine, option.id, value.c_str());
        // The password is blanked here too, because this trace is written for successful calls as
        // well.
        shown = option.id == ProxyPasswordOption ? std::string() : logSafe(value);
    }
    LOG4CPLUS_TRACE(logger(), "  " << padded(option.name, 37) << padded(shown, 40));
    return result;
}

std::pair<std::string, std::string> XEVEngine::formatNetworkInterfaces() const
{
    // The identity returns the entries with MAC first and the plain addresses second; the result
    // has them the other way round.
    const auto [withMac, addresses] = _identity->getNetworkInterfaces();
    const auto list = [](const std::vector<std::string>& items, const char* separator) {
        // Two addresses "a" and "b" become "{a,b}"; an empty list becomes an empty text and not
        // "{}".
        return items.empty() ? std::string() : "{" + joined(items, separator) + "}";
    };
    return {list(addresses, ","), list(withMac, "#")};
}

std::string XEVEngine::osText() const
{
    const auto os = _identity->getOSInfo();
    return std::string(os.uname.sysname) + "_" + os.version;
}

std::string XEVEngine::platformText() const
{
    const auto os = _identity->getOSInfo();
    return std::string(os.uname.sysname) + "_" + os.uname.machine;
}

std::string XEVEngine::statusLine(const std::string& status) const
{
    // The position of each field is its meaning, so the empty one after the OS text has to stay.
    // Only the address list is included, not the list with MACs.
    return joined({"0", status, now(), AgentVersion, _clientId, _identity->getMuid(), _identity->getHostName(),
                   osText(), "", platformText(), formatNetworkInterfaces().first},
                  ";");
}

std::string XEVEngine::appEventLine(APP_EVENT_TYPE type) const
{
    const auto [addresses, interfaces] = formatNetworkInterfaces();
    // Has its own column order: the date is second here but third in the status line, and both
    // interface lists are included.
    return joined({"29", now(), std::to_string(static_cast<int>(type)), "0", "", AgentVersion, _clientId,
                   _identity->getMuid(), _identity->getHostName(), osText(), "", platformText(), addresses,
                   interfaces, "1", "1", "0.0.0.000"},
                  ";");
}

XEV_ERROR XEVEngine::sendStatusEvent(const std::string& status)
{
    const std::string line = statusLine(status);
    LOG4CPLUS_INFO(logger(), "Sending status event: " << logSafe(line));
    return sendLog(line, XEV_LOG_LEVEL_1);
}

XEV_ERROR XEVEngine::sendAppEvent(APP_EVENT_TYPE type)
{
    const std::string line = appEventLine(type);
    LOG4CPLUS_INFO(logger(), "Sending app event: " << logSafe(line));
    return sendLog(line, XEV_LOG_LEVEL_1);
}

// Hands one line to the library. The caller holds _mutex, which is why the class itself uses this
// and not log: std::mutex cannot be locked twice by one thread.
XEV_ERROR XEVEngine::sendLog(const std::string& text, XEV_LOGGER_LEVEL level)
{
    // Tests _engine and not _initialized, because the start events precede that flag and the stop
    // event follows its reset.
    if (_engine == nullptr) {
        LOG4CPLUS_ERROR(logger(), "XEVEngine was not initialized. Skipping sending log.");
        return NoInstance;
    }
    // The library gets writable memory that lives only during the call.
    std::vector<char> buffer(text.begin(), text.end());
    // The vector copies only the characters, so the terminator that a C string needs is added by
    // hand.
    buffer.push_back('\0');
    const XEV_ERROR result = _api->addLog(_engine, logCode(level), Channel, buffer.data());
    if (failed(result))
        LOG4CPLUS_ERROR(logger(), "Failed to send log to verdane. Error code: " << hex(result));
    else
        LOG4CPLUS_TRACE(logger(), "Log to verdane sent successfully.");
    return result;
}

bool XEVEngine::log(const std::string& text, XEV_LOGGER_LEVEL level)
{
    std::lock_guard<std::mutex> lock(_mutex);
    return !failed(sendLog(text, level));
}

bool XEVEngine::sendFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Stricter than log: a file is passed on only after the whole start succeeded, the events
    // included.
    if (!_initialized) {
        LOG4CPLUS_ERROR(logger(), "XEVEngine was not initialized. Skipping sending file.");
        return false;
    }
    std::vector<char> buffer(path.begin(), path.end());
    buffer.push_back('\0');
    return !failed(_api->sendFile(_engine, buffer.data()));
}

} // namespace Tivor::Verdane
