/*
 * Runs the account operations against the web service and keeps the account id, email and state in
 * the configuration. Each operation goes through _call, which completes the arguments, posts them
 * over a new session and maps the reply code to a state. In the result, errorType 1 marks a local
 * failure or an unusable reply, 2 an HTTP status other than 200, and 3 a reply code that is not
 * accepted. Changes of the id also arrive through onConfigChanged, which sets the state itself, so
 * the order of storing id and state matters.
 */
#include "ZaZodizozSOAPImpl.h"

#include "Tivor/Base/AppDataPath.h"
#include "Tivor/Tls/TlsClientContext.h"
#include "Tivor/Account/RequestDigest.h"

#include <Tivor/Configuration/ConfigurationManager.h>

#include <Poco/Delegate.h>
#include <Poco/Exception.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/NumberParser.h>
#include <Poco/URI.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <functional>
#include <memory>

namespace Tivor::ZaZodizoz {

namespace {

using Configuration::IConfigurationManager;
constexpr auto P0 = IConfigurationManager::PROFILE_DEFAULT;

const char* const AccountIdKey = "product.license.zazodizoz.id";
const char* const AccountEmailKey = "product.license.user.email";
const char* const RefreshRequiredKey = "product.license.zazodizoz.update.required";
const char* const DigestSecretKey = "product.license.zazodizoz.secret";
const char* const StateKey = "product.zazodizoz.state";
const char* const ActionHeaderPart = "/IZaZodizoz/";

// Bits of the members a reply code makes mandatory.
constexpr int MandatoryEmail = 1;
constexpr int MandatoryId = 2;

// argNames fixes both the order in which arguments are filled and the order of the elements in the
// envelope. "Digest" has to come last, because it is computed over the arguments present at that
// moment.
struct RequestInfo {
    std::string actionName;
    std::string inputName;
    std::vector<std::string> argNames;
};

const std::map<int, RequestInfo>& requestsMap()
{
    // Built on first use and shared from then on. Each requestType needs an entry here and in
    // newStateCallbacks, since both are read with at(), which throws for a missing key.
    static const std::map<int, RequestInfo> map {
        {ZaZodizozSOAPImpl::GetZaZodizoz, {"GetZaZodizoz", "input", {"ZaZodizozId", "ComputerId", "Digest"}}},
        {ZaZodizozSOAPImpl::GetLoginUser, {"GetLoginUser", "loginUserStatusInput", {"Email", "Password", "Digest"}}},
    };
    return map;
}

const std::map<std::string, std::string>& configKeys()
{
    // Arguments that can be read from the configuration. A name that is neither listed here,
    // preset by the caller, nor handled specially in _fillRequestArguments makes the filling fail.
    static const std::map<std::string, std::string> map {{"ZaZodizozId", AccountIdKey}, {"Email", AccountEmailKey}};
    return map;
}

const char* stateName(unsigned state)
{
    static const char* const names[] = {"Undefined", "Reserved", "Valid", "UserConfirmed"};
    // The state value is the index: 2 gives "Valid", 4 and above give "Unknown". A longer table
    // needs a higher bound too.
    return state < 4 ? names[state] : "Unknown";
}

// Reply code -> new state; an unaccepted code makes the result type 3.
using NewStateFunction = std::function<unsigned(int code, ZaZodizozError&, bool& changed, int& mandatory)>;

// With the codes of GetZaZodizoz, 102 returns ZaZodizozState_Valid and sets changed, while 199 is
// not listed and yields errorType 3 with errorCode 199. An accepted code leaves error alone, so
// the type 0 of a successful post stands; a rejected one leaves mandatory alone, so the caller has
// to initialise it.
unsigned acceptCode(
    const std::map<int, unsigned>& accepted, int code, ZaZodizozError& error, bool& changed, int& mandatory, int bits)
{
    const auto found = accepted.find(code);
    if (found == accepted.end()) {
        error.errorType = 3;
        error.errorCode = code;
        changed = false;
        return ZaZodizozState_Undefined;
    }
    changed = true;
    mandatory = bits;
    return found->second;
}

const std::map<int, NewStateFunction>& newStateCallbacks()
{
    static const std::map<int, NewStateFunction> map {
        {ZaZodizozSOAPImpl::GetZaZodizoz,
            [](int code, ZaZodizozError& error, bool& changed, int& mandatory) {
                return acceptCode({{101, ZaZodizozState_Reserved}, {102, ZaZodizozState_Valid}}, code, error, changed,
                    mandatory, MandatoryEmail | MandatoryId);
            }},
        {ZaZodizozSOAPImpl::GetLoginUser,
            [](int code, ZaZodizozError& error, bool& changed, int& mandatory) {
                // A login reply must carry the id again, while the email may be absent.
                return acceptCode({{1000, ZaZodizozState_UserConfirmed}}, code, error, changed, mandatory, MandatoryId);
            }},
    };
    return map;
}

log4cplus::Logger logger()
{
    return log4cplus::Logger::getInstance("my_account");
}

// The account password travels in "GetLoginUser"; plain http is for a local test peer only.
bool isLoopbackHost(const std::string& host)
{
    if (host == "localhost") {
        return true;
    }
    Poco::Net::IPAddress address;
    // Names are not resolved: anything but "localhost" has to be an IP literal, otherwise the host
    // counts as remote.
    return Poco::Net::IPAddress::tryParse(host, address) && address.isLoopback();
}

// True only for an entry that exists, holds a string and is not empty. A missing entry or one of
// another type leaves text unchanged.
bool replyText(const SOAP::SOAPRequest::Reply& reply, const std::string& name, std::string& text)
{
    const auto found = reply.find(name);
    if (found == reply.end()) {
        return false;
    }
    if (found->second.type() != typeid(std::string)) {
        LOG4CPLUS_INFO(logger(), "Failed to parse ZaZodizoz id");
        return false;
    }
    text = Poco::AnyCast<std::string>(found->second);
    return !text.empty();
}

} // namespace

// An empty tlsContext is replaced by a factory that builds a client context from the CA folder. An
// empty muid is accepted here, but requests that need ComputerId then fail while their arguments
// are filled. loginEvent and configuration are kept as references and have to outlive this object.
ZaZodizozSOAPImpl::ZaZodizozSOAPImpl(ZaZodizozSOAP& loginEvent, Configuration::ConfigurationManager& configuration,
    ZaZodizozSOAP::MuidProvider muid, ZaZodizozSOAP::ContextFactory tlsContext)
    : _loginEvent(loginEvent)
    , _configuration(configuration)
    , _muid(std::move(muid))
    , _tlsContext(tlsContext ? std::move(tlsContext) : [] { return Tls::createClientContext(caFolderPath()); })
{
    _configuration.configChanged += Poco::delegate(this, &ZaZodizozSOAPImpl::onConfigChanged);
    // The subscription is already active, so a change event on another thread could arrive while
    // the state is being set up.
    std::lock_guard<std::recursive_mutex> lock(_stateLock);
    // The stored state counts only when both id and email are present; otherwise memory and
    // configuration both start again from the undefined state.
    if (!_configuration.getString(P0, AccountIdKey, false).empty()
        && !_configuration.getString(P0, AccountEmailKey, false).empty()) {
        _state = static_cast<unsigned>(_configuration.getUInt64(P0, StateKey, false));
    } else {
        _state = ZaZodizozState_Undefined;
        _configuration.setUInt64(P0, StateKey, 0, false, false);
    }
    LOG4CPLUS_INFO(logger(), "ZaZodizoz state is " << stateName(_state));
}

ZaZodizozSOAPImpl::~ZaZodizozSOAPImpl()
{
    // The delegate holds a plain pointer to this object, so it has to be removed before the
    // members are destroyed.
    _configuration.configChanged -= Poco::delegate(this, &ZaZodizozSOAPImpl::onConfigChanged);
}

void ZaZodizozSOAPImpl::onConfigChanged(const void*, const std::string& key)
{
    // Ignoring other keys also covers the state and refresh keys written below, so the handler's
    // own writes cannot start another round.
    if (key != AccountIdKey) {
        return;
    }
    const std::string id = _configuration.getString(P0, AccountIdKey, false);
    // An id that became empty is only logged; the state and the refresh flag stay as they are.
    if (!id.empty()) {
        std::lock_guard<std::recursive_mutex> lock(_stateLock);
        _state = ZaZodizozState_Valid;
        _configuration.setUInt64(P0, StateKey, ZaZodizozState_Valid, false, false);
        _configuration.setBool(P0, RefreshRequiredKey, true, false, false);
        LOG4CPLUS_INFO(logger(), "My account state changed to ZaZodizozState_Valid");
    }
    LOG4CPLUS_INFO(logger(), "My account id changed " << id);
}

// The refresh flag is cleared after _call has finished, because storing a received id in there can
// set the flag through onConfigChanged.
ZaZodizozError ZaZodizozSOAPImpl::getZaZodizoz()
{
    ZaZodizozError result;
    {
        std::lock_guard<std::mutex> request(_requestLock);
        result = _call(GetZaZodizoz, {});
    }
    // 199 asks for the record to be fetched again later.
    if (result.errorType == 0 || (result.errorType == 3 && result.errorCode != 199)) {
        // Reached once the service has given a final answer: an unaccepted code 103 (type 3)
        // clears the flag just as a success does, while a failed post (1/55) or an HTTP 503
        // (2/503) leaves it set.
        _clearRefreshRequired();
    }
    LOG4CPLUS_DEBUG(logger(), "getZaZodizoz result " << result.errorType);
    return result;
}

void ZaZodizozSOAPImpl::_clearRefreshRequired()
{
    _configuration.setBool(P0, RefreshRequiredKey, false, false, false);
    LOG4CPLUS_INFO(logger(), "Account refresh no longer required");
}

// Logs in with the stored email and the given password. The account must already be past the
// Reserved state, otherwise the call ends with 1/57 and nothing is sent. The password is kept only
// after the service has accepted it.
ZaZodizozError ZaZodizozSOAPImpl::getLoginUser(const std::string& password)
{
    ZaZodizozError result;
    {
        std::lock_guard<std::mutex> request(_requestLock);
        {
            // This scope ends before the request goes out, so a slow server does not keep
            // onConfigChanged waiting for the state lock.
            std::lock_guard<std::recursive_mutex> state(_stateLock);
            if (_state == ZaZodizozState_Undefined || _state == ZaZodizozState_Reserved) {
                result.errorType = 1;
                result.errorCode = 57;
                LOG4CPLUS_ERROR(
                    logger(), "ZaZodizoz not in Valid state, login is imposible, state is " << stateName(_state));
                return result;
            }
        }
        result = _getLoginUserRequest(password);
    }
    // The token service's delegate posts to its actor, which takes the password lock: raised
    // with no lock of ours held.
    if (result.errorType == 0) {
        // Stored before the notification, so a listener that asks for the credentials already gets
        // the new password.
        setPassword(password);
        if (_configuration.getBool(P0, "sts.login.required", false)) {
            LOG4CPLUS_DEBUG(logger(), "Notify STS that successfull login performed");
            _loginEvent.notify(&_loginEvent, password);
        }
    }
    LOG4CPLUS_DEBUG(logger(), "getLoginUser result " << result.errorType);
    return result;
}

ZaZodizozError ZaZodizozSOAPImpl::_getLoginUserRequest(const std::string& password)
{
    // Only the password is preset; _call adds the email from the configuration and then the digest
    // over both.
    const ZaZodizozError result = _call(GetLoginUser, {{"Password", password}});
    LOG4CPLUS_DEBUG(logger(), "_getLoginUserRequest request result " << result.errorType);
    return result;
}

// arguments is a copy because filling adds to it. Failure to fill gives 1/56 without any network
// traffic. A successful post is not yet a success: _handleSOAPResponse may still turn result into
// an error.
ZaZodizozError ZaZodizozSOAPImpl::_call(requestType type, SOAP::SOAPRequest::Arguments arguments)
{
    ZaZodizozError result;
    if (!_fillRequestArguments(requestsMap().at(type).argNames, arguments)) {
        LOG4CPLUS_ERROR(logger(), "Failed to fill request body");
        result.errorType = 1;
        result.errorCode = 56;
        return result;
    }
    SOAP::SOAPRequest::Reply reply;
    result = _postSOAPRequest(type, arguments, reply);
    if (result.errorType == 0) {
        _handleSOAPResponse(type, reply, result);
    } else {
        LOG4CPLUS_ERROR(logger(), "Failed to post SOAP request");
    }
    return result;
}

// Returns false only when no email is stored, and then leaves password untouched. True does not
// promise a password: it is held in memory, not read from the configuration, and is empty until
// setPassword or a successful login has set it.
bool ZaZodizozSOAPImpl::getCredentials(std::string& userName, std::string& password)
{
    userName = _configuration.getString(P0, AccountEmailKey, false);
    if (userName.empty()) {
        return false;
    }
    std::lock_guard<std::mutex> lock(_passwordLock);
    password = _password;
    return true;
}

void ZaZodizozSOAPImpl::setPassword(const std::string& password)
{
    LOG4CPLUS_DEBUG(logger(), "Setting password");
    std::lock_guard<std::mutex> lock(_passwordLock);
    _password = password;
}

// Reads the key by its stored type and renders it as text: the integer 42 gives "42", a set flag
// gives "true" and the double 0.5 gives "0.500000". An unknown type or a Poco exception from a
// getter gives false.
bool ZaZodizozSOAPImpl::_configText(const std::string& key, std::string& text)
{
    Configuration::CONFIG_VALUE_TYPE type {};
    if (!_configuration.getKeyType(P0, key, type)) {
        LOG4CPLUS_ERROR(logger(), "Failed to get type of key " << key);
        return false;
    }
    try {
        switch (type) {
        case Configuration::TYPE_UINT64:
            text = std::to_string(_configuration.getUInt64(P0, key, false));
            break;
        case Configuration::TYPE_BOOL:
            text = _configuration.getBool(P0, key, false) ? "true" : "false";
            break;
        case Configuration::TYPE_STRING:
            text = _configuration.getString(P0, key, false);
            break;
        case Configuration::TYPE_DOUBLE:
            text = std::to_string(_configuration.getDouble(P0, key, false));
            break;
        default:
            LOG4CPLUS_ERROR(logger(), "Invalid config key type " << key);
            return false;
        }
    } catch (const Poco::Exception&) {
        LOG4CPLUS_ERROR(logger(), "Failed to get key " << key);
        return false;
    }
    return true;
}

// Fills the missing arguments in list order and stops at the first one that cannot be supplied, so
// arguments may be partly filled when the result is false.
bool ZaZodizozSOAPImpl::_fillRequestArguments(
    const std::vector<std::string>& argNames, SOAP::SOAPRequest::Arguments& arguments)
{
    for (const std::string& name : argNames) {
        // A preset value takes precedence. Password depends on this, as it has no configuration
        // key.
        if (arguments.count(name) != 0) {
            continue;
        }
        if (name == "ComputerId") {
            // A missing provider and one that returns nothing are treated alike.
            const std::string muid = _muid ? _muid() : std::string();
            if (muid.empty()) {
                LOG4CPLUS_ERROR(logger(), "Failed to get  key: ComputerId is empty");
                return false;
            }
            arguments[name] = muid;
        } else if (name == "Digest") {
            arguments[name] = _generateDigest(arguments);
        } else {
            const auto key = configKeys().find(name);
            if (key == configKeys().end()) {
                LOG4CPLUS_ERROR(logger(), "No key in the config: " << name);
                return false;
            }
            std::string text;
            if (!_configText(key->second, text)) {
                return false;
            }
            // An empty string is read successfully by _configText, so it is refused here to keep a
            // blank id or email out of the request.
            if (text.empty()) {
                LOG4CPLUS_ERROR(logger(), "Key is empty: " << key->second);
                return false;
            }
            arguments[name] = text;
        }
    }
    return true;
}

// Copying into a std::map puts the values in name order, independent of the order of filling:
// ComputerId before ZaZodizozId, Email before Password. Each value has to hold a std::string for
// the cast to succeed.
std::string ZaZodizozSOAPImpl::_generateDigest(const SOAP::SOAPRequest::Arguments& arguments)
{
    std::map<std::string, std::string> texts;
    for (const auto& [name, value] : arguments) {
        texts[name] = Poco::AnyCast<std::string>(value);
    }
    return requestDigest(texts, digestTime(), _configuration.getString(P0, DigestSecretKey, false));
}

ZaZodizozError ZaZodizozSOAPImpl::_postSOAPRequest(
    requestType type, const SOAP::SOAPRequest::Arguments& arguments, SOAP::SOAPRequest::Reply& reply)
{
    ZaZodizozError result;
    const std::string url = _configuration.getString(P0, "product.zazodizoz.url", false);
    const std::string xmlNamespace = _configuration.getString(P0, "product.zazodizoz.xml.namespace", false);
    std::unique_ptr<Poco::Net::HTTPClientSession> session;
    Poco::URI uri;
    try {
        uri = Poco::URI(url);
        if (uri.getScheme() == "https") {
            session = std::make_unique<Poco::Net::HTTPSClientSession>(uri.getHost(), uri.getPort(), _tlsContext());
        } else if (uri.getScheme() == "http") {
            if (isLoopbackHost(uri.getHost())) {
                session = std::make_unique<Poco::Net::HTTPClientSession>(uri.getHost(), uri.getPort());
            } else {
                LOG4CPLUS_ERROR(logger(), "Refusing plain http for a non-loopback host: " << uri.getHost());
            }
        } else {
            LOG4CPLUS_ERROR(logger(), "Unknown scheme of ZaZodizoz WS INT: " << uri.getScheme());
        }
    } catch (const Poco::Exception& e) {
        LOG4CPLUS_ERROR(logger(), "Failed to set up the session: " << e.name() << "/" << e.message());
    }
    if (!session) {
        LOG4CPLUS_ERROR(logger(), "Failed to create http/https client session");
        return result;
    }
    // The proxy has to be set before the session connects, which first happens inside send.
    if (_configuration.getBool(P0, "proxy.enabled", false)) {
        session->setProxy(_configuration.getString(P0, "proxy.host", false),
            static_cast<Poco::UInt16>(_configuration.getUInt64(P0, "proxy.port", false)));
        session->setProxyCredentials(
            _configuration.getString(P0, "proxy.user", false), _configuration.getString(P0, "proxy.password", false));
    }
    const RequestInfo& info = requestsMap().at(type);
    // The action header joins the namespace, the fixed part and the action name: "urn:x" gives
    // "urn:x/IZaZodizoz/GetLoginUser". The request borrows the session, and both live until the
    // end of this method.
    SOAP::SOAPRequest request(*session, uri.getPathEtc(), xmlNamespace + ActionHeaderPart + info.actionName,
        info.actionName, info.inputName, xmlNamespace, info.argNames);
    int status = 0;
    // send also succeeds for error statuses, so the status is tested before the reply: a 500 with
    // a readable body gives 2/500, while a 200 without any entries gives 1/54.
    if (!request.send(arguments, reply, status)) {
        result.errorType = 1;
        result.errorCode = 55;
    } else if (status != 200) {
        result.errorType = 2;
        result.errorCode = status;
    } else if (reply.empty()) {
        result.errorType = 1;
        result.errorCode = 54;
    } else {
        result.errorType = 0;
    }
    LOG4CPLUS_DEBUG(logger(), "_postSOAPRequest result " << result.errorType);
    return result;
}

// Expects errorType 0 on entry. The reply code decides the new state, then id and email are
// stored, and the state follows last, only if the mandatory members were present.
void ZaZodizozSOAPImpl::_handleSOAPResponse(
    requestType type, const SOAP::SOAPRequest::Reply& reply, ZaZodizozError& result)
{
    std::string codeText;
    int code = 0;
    // The whole text has to be a number: "101" is accepted, "101x" gives 1/52.
    if (!replyText(reply, "ReturnCode", codeText) || !Poco::NumberParser::tryParse(codeText, code)) {
        result.errorType = 1;
        result.errorCode = 52;
        LOG4CPLUS_ERROR(logger(), "Failed to parse SOAP response");
        return;
    }
    bool changed = false;
    int mandatory = 0;
    // For an unaccepted code this sets errorType 3 in result, which selects the first of the two
    // blocks below and skips the second.
    const unsigned newState = newStateCallbacks().at(type)(code, result, changed, mandatory);
    LOG4CPLUS_INFO(logger(),
        "newstate " << newState << " isStateChanged " << (changed ? 1 : 0) << " configUpdateIsMandatory " << mandatory);
    if (result.errorType == 3) {
        // The help text is optional; without it errorMessage stays as it was.
        const auto help = reply.find("HelpUrl");
        if (help != reply.end()) {
            if (help->second.type() == typeid(std::string)) {
                result.errorMessage = Poco::AnyCast<std::string>(help->second);
            } else {
                LOG4CPLUS_INFO(logger(), "Failed to parse HelpUrl");
            }
        }
    }
    if (result.errorType == 0) {
        std::string id;
        std::string email;
        // Members that did arrive are stored before the mandatory check. A 101 reply with an id
        // but no email therefore stores the id, then ends as 1/52 and skips the state update
        // below.
        const bool idStored = replyText(reply, "ZaZodizozId", id);
        if (idStored) {
            _configuration.setString(P0, AccountIdKey, id, false, false);
            LOG4CPLUS_INFO(logger(), "Set ZaZodizoz id " << id);
        }
        const bool emailStored = replyText(reply, "Email", email);
        if (emailStored) {
            _configuration.setString(P0, AccountEmailKey, email, false, false);
            LOG4CPLUS_INFO(logger(), "email is changed " << email);
        }
        if ((mandatory & MandatoryId) != 0 && !idStored) {
            LOG4CPLUS_ERROR(logger(), "ZaZodizozID update is mandatory, but not present in response");
            result.errorType = 1;
            result.errorCode = 52;
        } else if ((mandatory & MandatoryEmail) != 0 && !emailStored) {
            LOG4CPLUS_ERROR(logger(), "Email update is mandatory, but not present in response");
            result.errorType = 1;
            result.errorCode = 52;
        }
    }
    if (changed && result.errorType == 0) {
        // Comes after the id is stored, because that can run onConfigChanged, which sets the state
        // to Valid. Writing the state last lets the reply decide: code 101 ends in Reserved.
        std::lock_guard<std::recursive_mutex> lock(_stateLock);
        // Compares the configuration as well as the member, so a stored value that differs is
        // rewritten even when _state already matches.
        if (newState != _state || newState != _configuration.getUInt64(P0, StateKey, false)) {
            LOG4CPLUS_INFO(logger(), "ZaZodizoz state changed " << stateName(newState));
            _state = newState;
            _configuration.setUInt64(P0, StateKey, newState, false, false);
        }
    }
    LOG4CPLUS_DEBUG(logger(),
        "ZaZodizoz SOAP response errorType: " << result.errorType << " errorCode: " << result.errorCode
                                              << " errorMessage: " << result.errorMessage);
}

} // namespace Tivor::ZaZodizoz
