// The URL classification client over the library loaded by path.

#include "Tivor/thirdPartyAPI/SolvarSDK.h"

#include "RAVOSDK/CException.h"
#include "RAVOSDK/CModule.h"
#include "RAVOSDK/IUrlCat.h"
#include "RAVOSDK/IUrlCatList.h"
#include "Tivor/Base/LogText.h"
#include "Tivor/Checkpoint/CheckpointManager.h"
#include "Tivor/Configuration/ConcurrentDelegate.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cstring>
#include <mutex>
#include <optional>
#include <sstream>

#include <netdb.h>
#include <netinet/in.h>

namespace Tivor::thirdPartyAPI {

namespace {

using Configuration::IConfigurationManager;
constexpr auto Profile = IConfigurationManager::PROFILE_DEFAULT;

log4cplus::Logger& logger()
{
    static log4cplus::Logger instance = log4cplus::Logger::getInstance("url_tech");
    return instance;
}

std::mutex& lookupMutex()
{
    // Being static, the mutex is shared by the whole process, as the static host name callback has
    // no client object to keep one in.
    static std::mutex mutex;
    return mutex;
}

// A value as the library's connection-string grammar takes it whole: plain, or in double
// quotes when it holds a separator, so a setting can never add a pair of its own
// (";TempDir=…"). None for a value that no quoting carries.
std::optional<std::string> pairValue(const std::string& value)
{
    // The explicit length 4 keeps the trailing NUL in the search set; without it the string would
    // end before the NUL and such values would pass.
    if (value.find_first_of(std::string("\"\r\n\0", 4)) != std::string::npos)
        return std::nullopt;
    // For example, p;ServerAddress=x comes back in double quotes and stays one value, while p"x
    // has already been refused above.
    if (value.find_first_of(";=") != std::string::npos)
        return "\"" + value + "\"";
    return value;
}

} // namespace

// A reload waits for the checkpoint writer, which writes the configuration and so notifies this
// same receiver: a delegate that lets one call in at a time would never let the writer through.
using KeyDelegate = ConcurrentDelegate<SolvarSDK, const std::string>;

// Only subscribes; the library is loaded by initialize or by a change to one of the watched keys.
// The delegate holds this object's address, so the object must stay in place until the destructor
// removes it.
SolvarSDK::SolvarSDK(Collaborators collaborators) : _collaborators(std::move(collaborators))
{
    _collaborators.configuration.configChanged += KeyDelegate(this, &SolvarSDK::onConfigChanged);
}

SolvarSDK::~SolvarSDK()
{
    // Unsubscribing comes before cleanup, since a change notified afterwards would make
    // onConfigChanged create a new main object. The delegate is built from the same object and
    // method as the one that was added.
    _collaborators.configuration.configChanged -= KeyDelegate(this, &SolvarSDK::onConfigChanged);
    cleanup();
}

bool SolvarSDK::initialize()
{
    Poco::ScopedWriteRWLock lock(_lock);
    return solvarSDKInit();
}

// Appends to a string that already holds the fixed pairs, so each addition starts with its own
// semicolon. With host h, port 3128, user u and password w it adds
// ;ProxyAccess=1;ProxyServerAddress=h;ProxyPort=3128;ProxyAuth=Basic;ProxyUserName=u;ProxyPassword=w.
// With the proxy disabled it adds ;ProxyAccess=0 and reads no other setting.
void SolvarSDK::addProxyParameters(std::string& connection)
{
    auto& configuration = _collaborators.configuration;
    const bool enabled = configuration.getBool(Profile, Configuration::proxy_enabled, false);
    LOG4CPLUS_DEBUG(logger(), "Proxy configuration for SolvarSDK: " << (enabled ? "true" : "false"));
    connection += std::string(";ProxyAccess=") + (enabled ? "1" : "0");
    if (!enabled)
        return;
    // A value that cannot be written leaves its pair out; the value itself is never logged.
    const auto append = [&](const char* pair, const std::string& key, const std::string& value) {
        if (const auto written = pairValue(value))
            connection += std::string(";") + pair + "=" + *written;
        else
            LOG4CPLUS_ERROR(logger(), "SolvarSDK: refusing proxy setting " << key);
    };
    if (const std::string host = configuration.getString(Profile, Configuration::proxy_host, false); !host.empty())
        append("ProxyServerAddress", Configuration::proxy_host, host);
    // Port 0 counts as not set and leaves the pair out. A number can hold no separator, so it
    // skips pairValue.
    if (const auto port = configuration.getUInt64(Profile, Configuration::proxy_port, false); port != 0)
        connection += ";ProxyPort=" + std::to_string(port);
    const std::string user = configuration.getString(Profile, Configuration::proxy_user, false);
    LOG4CPLUS_DEBUG(logger(), "Proxy authorization for SolvarSDK: " << (user.empty() ? "false" : "true"));
    // Without a user there is no authorization at all: a configured password is then neither read
    // nor written.
    if (user.empty())
        return;
    connection += ";ProxyAuth=Basic";
    append("ProxyUserName", Configuration::proxy_user, user);
    if (const std::string password = configuration.getString(Profile, Configuration::proxy_password, false);
        !password.empty())
        append("ProxyPassword", Configuration::proxy_password, password);
}

// Builds the whole string from the current settings, so a reload picks up changed values. The
// licence key and server pattern are required in writable form: if either is refused the method
// returns false and leaves out as it was, unlike a proxy pair, which is merely dropped.
bool SolvarSDK::connectionString(std::string& out)
{
    auto& configuration = _collaborators.configuration;
    const auto credential = pairValue(configuration.getString(Profile, Configuration::engine_url_tech_license_key, false));
    const auto pattern = pairValue(configuration.getString(Profile, Configuration::engine_url_tech_server_pattern, false));
    if (!credential || !pattern) {
        // Logs the name of the setting and not its value; if both are refused, the licence key is
        // the one named.
        LOG4CPLUS_ERROR(logger(), "SolvarSDK: refusing " << (credential ? Configuration::engine_url_tech_server_pattern
                                                                         : Configuration::engine_url_tech_license_key));
        return false;
    }
    out = "LicenseKey=" + *credential + ";ServerAddress=" + *pattern + ";RozIzuZeroLatencyMode=0";
    addProxyParameters(out);
    return true;
}

// The caller must hold _lock for writing, as initialize and onConfigChanged do, because _main is
// replaced here. Returns true when a main object exists at the end, whether new or already there,
// and false when a setting, the interception switch or the library prevents it.
bool SolvarSDK::solvarSDKInit()
{
    std::string connection;
    if (!connectionString(connection))
        return false;
    // Tested before the library is touched, so with interception off nothing is loaded from
    // libraryPath.
    if (!_collaborators.configuration.getBool(Profile, Configuration::interception_network_enable, false)) {
        LOG4CPLUS_WARN(logger(), "Skip loading SolvarSDK because network interception is disabled");
        return false;
    }
    {
        // The braces limit the checkpoint to loading the module and creating the main object; the
        // callback is registered after its scope has closed.
        Checkpoint checkpoint(TARGET_URL_SDK, _collaborators.checkpoints);
        ScopedCheckpoint scope(checkpoint);
        // The record is handed to a writer thread; it must be stored before the library runs,
        // or a crash inside it leaves nothing for the next start to find.
        if (checkpoint.enabled())
            _collaborators.checkpoints.waitForSaves();
        // A second initialize ends here and keeps the present object, with the string just built
        // going unused. A caller that wants new settings applied must reset _main first, as
        // onConfigChanged does.
        if (_main) {
            LOG4CPLUS_WARN(logger(), "RAVO Main object already initialized");
            return true;
        }
        try {
            LOG4CPLUS_TRACE(logger(), "ENTER: RAVOSDK::CreateMain(" << _collaborators.libraryPath << ")");
            const RAVOSDK::CPtr<RAVOSDK::CModule> module = RAVOSDK::CModule::create(_collaborators.libraryPath);
            _main = RAVOSDK::IMain::create(module, connection.c_str());
            LOG4CPLUS_TRACE(logger(), "EXIT(void): RAVOSDK::CreateMain");
        } catch (const RAVOSDK::CException& e) {
            LOG4CPLUS_DEBUG(logger(), "SolvarSDK: Error:" << e.description());
            return false;
        }
        if (!_main) {
            LOG4CPLUS_ERROR(logger(), "RAVO Main object initialization failed");
            return false;
        }
        LOG4CPLUS_INFO(logger(), "RAVO Main object initialization complete");
    }
    LOG4CPLUS_TRACE(logger(), "ENTER: SetGetHostByNameCallBack(");
    _main->SetGetHostByNameCallBack(&SolvarSDK::getHostByNameCallback);
    LOG4CPLUS_TRACE(logger(), "EXIT(void): SetGetHostByNameCallBack");
    return true;
}

// Lookups share the read lock, so they can run side by side while a reload or cleanup waits for
// them. Found ids are appended to what categories already holds. Without a main object the result
// is still true with nothing added, so true alone does not mean that the URL was classified; false
// means that the library threw.
bool SolvarSDK::categorizeUrl(const std::string& url, std::vector<uint16_t>& categories)
{
    Poco::ScopedReadRWLock lock(_lock);
    if (!_main) {
        LOG4CPLUS_ERROR(logger(), "SolvarSDK: No connection to RAVO SDK or is disabled in configuration");
        return true;
    }
    try {
        LOG4CPLUS_TRACE(logger(), "ENTER: ClassifyUrl(" << logSafeUri(url) << ")");
        const RAVOSDK::CPtr<RAVOSDK::IUrlCat> result = _main->ClassifyUrl(url.c_str());
        LOG4CPLUS_TRACE(logger(), "EXIT(" << (result ? 1 : 0) << "): ClassifyUrl");
        const uint16_t* ids = nullptr;
        uint16_t count = 0;
        LOG4CPLUS_TRACE(logger(), "ENTER: GetCategories(" << logSafeUri(url) << ")");
        const int32_t got = result->GetCategories(&ids, &count);
        LOG4CPLUS_TRACE(logger(), "EXIT(" << got << "): GetCategories");
        // A null array is treated as empty whatever count says, so the insert below gets an empty
        // range.
        if (ids == nullptr)
            count = 0;
        categories.insert(categories.end(), ids, ids + count);
        // The level is checked first so that the list of ids is put together only when it will be
        // logged.
        if (logger().isEnabledFor(log4cplus::DEBUG_LOG_LEVEL)) {
            std::ostringstream line;
            for (uint16_t i = 0; i < count; ++i)
                line << ids[i] << ' ';
            LOG4CPLUS_DEBUG(logger(), "SolvarSDK: URL: " << logSafeUri(url) << " CATEGORIES: " << line.str());
        }
        return true;
    } catch (const RAVOSDK::CCommError& e) {
        LOG4CPLUS_ERROR(logger(), "SolvarSDK: Error:" << e.description());
        // Only a communication error reports going offline; other library errors just fail the
        // call. The read lock is still held here, so the callback must not call methods of this
        // client that take _lock for writing, such as cleanup or isInitialized.
        if (_collaborators.goOffline)
            _collaborators.goOffline();
        return false;
    } catch (const RAVOSDK::CException& e) {
        LOG4CPLUS_ERROR(logger(), "SolvarSDK: Error:" << e.description());
        return false;
    }
}

// Gives an empty string for each kind of absence: no main object, no list, no entry for the id, a
// null name or a library error. The caller cannot tell these apart.
std::string SolvarSDK::categoryName(uint16_t category)
{
    Poco::ScopedReadRWLock lock(_lock);
    if (!_main)
        return {};
    try {
        const RAVOSDK::CPtr<RAVOSDK::IUrlCatList> list = _main->GetRozIzuCatList();
        RAVOSDK::ravostring name;
        RAVOSDK::ravostring description;
        // The null test must come before c_str() is turned into a std::string, which cannot be
        // built from a null pointer.
        if (!list || !list->Get(category, name, description) || name.isNull())
            return {};
        return name.c_str();
    } catch (const RAVOSDK::CException& e) {
        // Until the centre's list has come, the library has none.
        LOG4CPLUS_DEBUG(logger(), "SolvarSDK: no category names: " << logSafe(e.description()));
        return {};
    }
}

void SolvarSDK::loadRozIzuCache(const std::string& path)
{
    if (!_main) {
        LOG4CPLUS_ERROR(logger(), "SolvarSDK: No connection to RAVO SDK");
        return;
    }
    try {
        LOG4CPLUS_TRACE(logger(), "ENTER: LoadRozIzuCache(" << logSafe(path) << ")");
        _main->LoadRozIzuCache(path.c_str());
        LOG4CPLUS_TRACE(logger(), "EXIT(void): LoadRozIzuCache");
    } catch (const RAVOSDK::CException& e) {
        LOG4CPLUS_DEBUG(logger(), "SolvarSDK: Error:" << e.description());
    }
}

// Runs for every configuration change but acts on two keys. Changing the proxy host alone reloads
// nothing; the new host is read when the proxy transaction id changes next.
void SolvarSDK::onConfigChanged(const std::string& key)
{
    // The filter has to stay ahead of the lock. solvarSDKInit can wait for the checkpoint writer
    // with _lock held, and the writer's own notification comes through here; taking the lock first
    // would leave both waiting.
    if (key != Configuration::proxy_transaction_id && key != Configuration::interception_network_enable)
        return;
    Poco::ScopedWriteRWLock lock(_lock);
    LOG4CPLUS_INFO(logger(), "SolvarSDK configuration changed. Reload SolvarSDK. Key " << key);
    // Dropping the old object first is what makes solvarSDKInit load again. If that fails, or
    // interception was just switched off, the client stays without a main object.
    _main.reset();
    solvarSDKInit();
}

void SolvarSDK::cleanup()
{
    Poco::ScopedWriteRWLock lock(_lock);
    _main.reset();
}

bool SolvarSDK::isInitialized()
{
    // Taken for writing, so the answer waits for running lookups as well as for a reload in
    // progress.
    Poco::ScopedWriteRWLock lock(_lock);
    return static_cast<bool>(_main);
}

// Resolves a name to IPv4 addresses and returns how many were written, at most count, or -1 for
// null arguments or a failed lookup. Addresses stay in network byte order, as the resolver
// delivers them.
int32_t SolvarSDK::getHostByNameCallback(const char* name, RAVOSDK::SDK_IPBufferArrayType* buffer, int32_t count)
{
    if (buffer == nullptr || name == nullptr)
        return -1;
    // Clearing the name first leaves it empty when the lookup fails, and supplies the final NUL
    // that strncpy omits when the canonical name fills the remaining space.
    std::memset(buffer->name, 0, sizeof buffer->name);
    const std::lock_guard lock(lookupMutex());
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // One entry per address, not one per socket type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr)
        return -1;
    int32_t copied = 0;
    // A null address array ends the loop at once, so the result is 0 while the name is still
    // filled in.
    for (const addrinfo* entry = found; entry != nullptr && copied < count && buffer->addresses != nullptr;
         entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || entry->ai_addr == nullptr)
            continue;
        buffer->addresses[copied++] = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
    }
    // The resolver puts the canonical name in the first entry only. It belongs to the list, so it
    // is copied before freeaddrinfo.
    if (found->ai_canonname != nullptr)
        std::strncpy(buffer->name, found->ai_canonname, sizeof buffer->name - 1);
    ::freeaddrinfo(found);
    return copied;
}

} // namespace Tivor::thirdPartyAPI
