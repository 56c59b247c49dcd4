/*
 * Runs OAuth password and refresh grants as a small state machine on one czmq actor thread. A
 * public call checks the state under the command mutex, sends a command down the actor's pipe and
 * blocks until the worker signals a status; the worker signals before it starts the HTTP post, so
 * callers do not wait for the network. The reply becomes a numeric code that decides the next
 * state, the stored tokens, the remembered password and the backoff timer. RequestInProgres lasts
 * through a whole backoff sequence, and the notification is posted when a request leaves it.
 */
#include "SecurityTokenServiceImpl.h"

#include "Tivor/Account/ZaZodizozSOAP.h"

#include <Tivor/Configuration/IConfigurationManager.h>
#include <Tivor/Notify/Notifications.h>

#include <Poco/Delegate.h>
#include <Poco/Exception.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/NotificationCenter.h>
#include <Poco/StreamCopier.h>
#include <Poco/URI.h>

#include <json-parser/json.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>
#include <log4cplus/thread/threads.h>

#include <array>
#include <sstream>

namespace Tivor::STS {

namespace {

using Configuration::IConfigurationManager;
constexpr auto P0 = IConfigurationManager::PROFILE_DEFAULT;
constexpr int ReceiveTimeoutSeconds = 30;

// The order here is the order of the fields in the form. Each key is read from the configuration
// with the prefix "sts.", and an empty value stops the request.
const std::vector<std::string> LoginKeys {"client_id", "client_secret", "scope"};
const std::vector<std::string> RefreshKeys {"refresh_token", "client_id", "client_secret", "scope"};

// The index is the code that _updateTokens returns, so the order is tied to STS_WS_ErrorCode:
// entry 3 is unrecognized_client_secret, 12 temporarily_unavailable, 13 server_error. A text added
// at index 15 would collide with OtherFailure.
const std::array<const char*, 14> ErrorTexts {"", "invalid_redirect_uri", "unrecognized_client_id",
    "unrecognized_client_secret", "unauthorized_client", "unsupported_grant_type", "invalid_grant",
    "unsupported_response_type", "invalid_scope", "access_denied", "invalid_request", "invalid_client",
    "temporarily_unavailable", "server_error"};

log4cplus::Logger logger()
{
    return log4cplus::Logger::getInstance("STS");
}

const char* stateName(uint32_t state)
{
    static const char* const names[] = {"LoginNeeded", "RefreshNeeded", "RequestInProgres", "ValidToken"};
    return state < 4 ? names[state] : "Unknown";
}

// application/x-www-form-urlencoded: only unreserved characters stay as they are.
std::string formEncode(const std::string& value)
{
    std::string encoded;
    // "a&b=c+d%" becomes "a%26b%3Dc%2Bd%25". A plus left as it is would be read as a space by a
    // form decoder.
    Poco::URI::encode(value, "!#$&'()*+,/:;=?@[]%\"<>\\^`{|} ", encoded);
    return encoded;
}

// Only these two answers of the server lead to a timed retry. A dropped connection or an
// unreadable reply is OtherFailure and ends the request.
bool isRecoverable(int code)
{
    return code == SecurityTokenServiceImpl::TemporarilyUnavailable || code == SecurityTokenServiceImpl::ServerError;
}

} // namespace

// userName and requestType may stay: the next sequence sets requestType, and userName is read only
// after a login has set it again.
void SecurityTokenServiceImpl::BackoffInfo::reset()
{
    active = false;
    retries = 0;
    password.clear();
    sequence.clear();
}

SecurityTokenServiceImpl::SecurityTokenServiceImpl(Configuration::IConfigurationManager& configuration,
    AccountSource account, SecurityTokenService::ContextFactory tlsContext)
    : _configuration(configuration)
    , _accountSource(std::move(account))
    , _tlsContext(std::move(tlsContext))
{ }

// Does nothing after an explicit terminate, which leaves _actor null. Otherwise the account client
// must still exist, as terminate unsubscribes from it.
SecurityTokenServiceImpl::~SecurityTokenServiceImpl()
{
    terminate();
}

// A non-empty access token in the configuration counts as valid, with no check of its age.
// _account must be set before the thread starts, because the worker asks it for credentials. The
// subscription comes last, once there is an actor to take the password.
void SecurityTokenServiceImpl::initialize()
{
    _account = &_accountSource();
    if (!_configuration.getString(P0, "sts.access_token", false).empty()) {
        _state.exchange(ValidToken);
    }
    LOG4CPLUS_DEBUG(logger(), "starting STS thread");
    _actor = zactor_new(&SecurityTokenServiceImpl::actorBody, this);
    if (_actor == nullptr) {
        LOG4CPLUS_ERROR(logger(), "Failed to initialize ManagerActor");
        return;
    }
    *_account += Poco::delegate(this, &SecurityTokenServiceImpl::onZaZodizozLogin);
}

// Unsubscribes first, so that account logins no longer lead to commands for an actor that is
// ending. zactor_destroy sends $TERM, waits for the thread and sets _actor to null. A running HTTP
// exchange is finished first, since the pipe is read only between callbacks; a waiting backoff
// timer causes no delay.
void SecurityTokenServiceImpl::terminate()
{
    if (_actor == nullptr) {
        return;
    }
    LOG4CPLUS_DEBUG(logger(), "terminating STS thread");
    *_account -= Poco::delegate(this, &SecurityTokenServiceImpl::onZaZodizozLogin);
    zactor_destroy(&_actor);
}

void SecurityTokenServiceImpl::actorBody(zsock_t* pipe, void* self)
{
    static_cast<SecurityTokenServiceImpl*>(self)->_workerRun(pipe);
}

void SecurityTokenServiceImpl::_workerRun(zsock_t* pipe)
{
    _pipe = pipe;
    _loop = zloop_new();
    if (_loop == nullptr) {
        LOG4CPLUS_ERROR(logger(), "Failed to initialize ManagerReactor");
        zsock_signal(pipe, 0);
        return;
    }
    if (zloop_reader(_loop, pipe, &SecurityTokenServiceImpl::onCommand, this) != 0) {
        LOG4CPLUS_ERROR(logger(), "Can't create poller");
    } else {
        // Set before the signal, which lets zactor_new return: a command sent right after that
        // would be refused while the flag is false.
        _actorRunning = true;
        zsock_signal(pipe, 0);
        // Blocks here and runs onCommand and onTimer one at a time until one returns -1. As both
        // run on this thread, _backoff and _timerId need no lock.
        zloop_start(_loop);
    }
    _actorRunning = false;
    zloop_destroy(&_loop);
    LOG4CPLUS_INFO(logger(), "stopped workerRun thread");
    log4cplus::threadCleanup();
}

// czmq takes a plain function, so the object travels in the last argument. The result goes back to
// the loop: 0 continues, -1 ends it.
int SecurityTokenServiceImpl::onCommand(zloop_t*, zsock_t* reader, void* self)
{
    return static_cast<SecurityTokenServiceImpl*>(self)->_onManagerCmd(reader);
}

int SecurityTokenServiceImpl::onTimer(zloop_t*, int, void* self)
{
    return static_cast<SecurityTokenServiceImpl*>(self)->_onBackoffTimer();
}

// The mutex is held until the status is back, so commands and replies stay paired. The state is
// checked before sending because the worker does not read the pipe during a post, and the caller
// would block until its end. A password given while a request runs is not used.
STS_Error SecurityTokenServiceImpl::Login(const std::string& password)
{
    std::lock_guard<std::mutex> lock(_commandMutex);
    if (_state.load() == RequestInProgres) {
        LOG4CPLUS_DEBUG(logger(), "STS request already in progress");
        return STS_Accepted;
    }
    return _enqueueMessage("REQUEST_LOGIN", password);
}

// Sends from RefreshNeeded and from ValidToken, so a token still counted as valid can be renewed
// too. If a login is running, STS_Accepted refers to that login and no refresh follows.
STS_Error SecurityTokenServiceImpl::RefreshToken()
{
    std::lock_guard<std::mutex> lock(_commandMutex);
    const uint32_t state = _state.load();
    if (state == LoginNeeded) {
        LOG4CPLUS_ERROR(logger(), "STS login needed");
        return STS_LoginNeeded;
    }
    if (state == RequestInProgres) {
        LOG4CPLUS_DEBUG(logger(), "STS request already in progress");
        return STS_Accepted;
    }
    return _enqueueMessage("REQUEST_REFRESH", {});
}

// Uses a new account login to obtain a token unasked, but only when there is no valid token and no
// request running. The status is dropped; a request that starts reports through the notification.
void SecurityTokenServiceImpl::onZaZodizozLogin(const void*, const std::string& password)
{
    LOG4CPLUS_DEBUG(logger(), "onZaZodizozLogin called");
    std::lock_guard<std::mutex> lock(_commandMutex);
    const uint32_t state = _state.load();
    if (state == LoginNeeded || state == RefreshNeeded) {
        _enqueueMessage("PASSWORD_UPDATED", password);
    }
}

// The caller must hold _commandMutex, or two threads could take each other's status. The result is
// the byte signalled by the worker, or STS_Failure when sending or waiting fails.
STS_Error SecurityTokenServiceImpl::_enqueueMessage(const std::string& command, const std::string& argument)
{
    if (_actor == nullptr || !_actorRunning) {
        LOG4CPLUS_ERROR(logger(), "Failed to enqueue message " << command);
        return STS_Failure;
    }
    zmsg_t* message = zmsg_new();
    zmsg_addstr(message, command.c_str());
    // An empty argument is not sent as a frame; zmsg_popstr then gives null on the other side,
    // which _onManagerCmd turns back into an empty string.
    if (!argument.empty()) {
        zmsg_addstr(message, argument.c_str());
    }
    // On success zmsg_send takes the message over and sets the pointer to null; after a failure it
    // is still owned here.
    if (zmsg_send(&message, _actor) != 0) {
        zmsg_destroy(&message);
        LOG4CPLUS_ERROR(logger(), "Failed to enqueue message " << command);
        return STS_Failure;
    }
    const int status = zsock_wait(_actor);
    return status < 0 ? STS_Failure : static_cast<STS_Error>(status);
}

// Handles one message from the pipe. Every command except $TERM must be answered by one signal,
// because its sender waits for it with the command mutex held.
int SecurityTokenServiceImpl::_onManagerCmd(zsock_t* pipe)
{
    zmsg_t* message = zmsg_recv(pipe);
    if (message == nullptr) {
        return -1;
    }
    char* rawCommand = zmsg_popstr(message);
    char* rawArgument = zmsg_popstr(message);
    const std::string command = rawCommand != nullptr ? rawCommand : "";
    std::string password = rawArgument != nullptr ? rawArgument : "";
    zstr_free(&rawCommand);
    zstr_free(&rawArgument);
    zmsg_destroy(&message);
    // The argument is a password.
    LOG4CPLUS_INFO(logger(), "command on command socket: " << command);
    // Sent by zactor_destroy; -1 makes zloop_start return, and the thread ends.
    if (command == "$TERM") {
        return -1;
    }
    if (command == "REQUEST_LOGIN" || command == "PASSWORD_UPDATED") {
        std::string userName;
        const STS_Error status = _updateState(command, userName, password);
        // Signalled after the state is set and before the post: the caller is released at once,
        // and the next one already sees RequestInProgres.
        zsock_signal(pipe, static_cast<byte>(status));
        // PASSWORD_UPDATED is answered with STS_Accepted even when no login can start, for example
        // without a known account, so the status alone does not tell whether to post.
        if (_state.load() == RequestInProgres && status == STS_Accepted) {
            _loginRequest(userName, password);
        }
    } else if (command == "REQUEST_REFRESH") {
        // RefreshToken has already checked the state and a refresh needs no password, so nothing
        // is left to refuse here.
        _setState(RequestInProgres);
        zsock_signal(pipe, STS_Accepted);
        _refreshTokenRequest();
    } else {
        LOG4CPLUS_ERROR(logger(), "Unknown command " << command);
        zsock_signal(pipe, STS_Failure);
    }
    return 0;
}

// Decides whether a login can start and completes userName and password for _loginRequest.
// REQUEST_LOGIN reports what is missing to the caller, while PASSWORD_UPDATED only logs it and
// leaves the state alone. A password passed in wins over the remembered one.
STS_Error SecurityTokenServiceImpl::_updateState(
    const std::string& command, std::string& userName, std::string& password)
{
    std::string stored;
    const bool known = _account->getCredentials(userName, stored);
    if (command == "REQUEST_LOGIN") {
        if (!known) {
            LOG4CPLUS_ERROR(logger(), "Login to my account needed");
            return STS_NoAccount;
        }
        if (password.empty()) {
            password = stored;
        }
        if (password.empty()) {
            LOG4CPLUS_ERROR(logger(), "No password to perform STS login");
            return STS_NoPassword;
        }
        _setState(RequestInProgres);
        return STS_Accepted;
    }
    if (command == "PASSWORD_UPDATED") {
        if (!known) {
            LOG4CPLUS_ERROR(logger(), "ZaZodizoz login needed");
            return STS_Accepted;
        }
        if (password.empty()) {
            LOG4CPLUS_ERROR(logger(), "No password in " << command << " command");
            return STS_Accepted;
        }
        _setState(RequestInProgres);
        return STS_Accepted;
    }
    return STS_Failure;
}

void SecurityTokenServiceImpl::_setState(TokenState state)
{
    _state.exchange(state);
    LOG4CPLUS_DEBUG(logger(), "state " << stateName(state));
}

// Observers run synchronously on the actor thread. They must not call Login or RefreshToken
// directly, since these wait for a signal from this same thread.
void SecurityTokenServiceImpl::_notify(uint64_t returnCode)
{
    LOG4CPLUS_INFO(logger(), "Posting NtfSTSRequestComplete notification with returnCode " << returnCode);
    try {
        Poco::NotificationCenter::defaultCenter().postNotification(new NtfSTSRequestComplete(returnCode));
    } catch (const std::bad_alloc&) {
        LOG4CPLUS_ERROR(logger(), "Failed to create NtfSTSRequestComplete");
    }
}

// Runs one login attempt, from a command or from the backoff timer. It ends in ValidToken with
// code 11, in LoginNeeded with code 10, or stays in RequestInProgres without a notification while
// a retry is scheduled.
void SecurityTokenServiceImpl::_loginRequest(const std::string& userName, const std::string& password)
{
    RequestInfo info;
    info.url = _configuration.getString(P0, "sts.login_url", false);
    info.body = "grant_type=password&username=" + formEncode(userName) + "&password=" + formEncode(password);
    // Kept when a setting is empty: nothing is posted, and the login fails with code 10.
    int code = OtherFailure;
    TokenState next = LoginNeeded;
    if (_fillRequestBody(LoginKeys, info)) {
        std::string errorMessage;
        code = _updateTokens(info, errorMessage);
        if (code == Success) {
            LOG4CPLUS_DEBUG(logger(), "Login request succeed");
            next = ValidToken;
        } else if (isRecoverable(code)) {
            LOG4CPLUS_DEBUG(logger(), "Login request failed with recoverable error");
            next = RequestInProgres;
        } else {
            LOG4CPLUS_DEBUG(logger(), "Login request failed with unrecoverable error");
        }
    }
    // The password may be the backoff record's own, which the update below resets.
    const std::string sent = password;
    // False means that no retry is coming, so a recoverable error becomes final too.
    if (!_updateBackoffInfo(isRecoverable(code), LoginRequest, userName, sent)) {
        next = LoginNeeded;
    }
    // A password that worked is remembered and one that failed for good is forgotten. After a
    // recoverable error it is kept, even when the backoff sequence is used up.
    if (next == ValidToken) {
        _account->setPassword(sent);
    } else if (!isRecoverable(code)) {
        _account->setPassword({});
    }
    // Set before the notification, so that an observer or a thread it wakes finds the final state
    // and can start the next request.
    _setState(next);
    if (next != RequestInProgres) {
        _notify(next == ValidToken ? 11 : 10);
    }
}

// Differs from a login when retries run out: the state becomes RefreshNeeded with code 1 and the
// access token stays stored. Success gives code 2, an unrecoverable error LoginNeeded with code 0.
void SecurityTokenServiceImpl::_refreshTokenRequest()
{
    RequestInfo info;
    info.url = _configuration.getString(P0, "sts.token_url", false);
    info.body = "grant_type=refresh_token";
    int code = OtherFailure;
    if (_fillRequestBody(RefreshKeys, info)) {
        std::string errorMessage;
        code = _updateTokens(info, errorMessage);
    }
    TokenState next = LoginNeeded;
    if (code == Success) {
        LOG4CPLUS_DEBUG(logger(), "Refresh request succeed");
        next = ValidToken;
    } else if (isRecoverable(code)) {
        LOG4CPLUS_DEBUG(logger(), "Refresh request failed with recoverable error");
        next = RequestInProgres;
    } else {
        LOG4CPLUS_DEBUG(logger(), "Refresh request failed with unrecoverable error");
        // With the access token gone, the next initialize no longer starts in ValidToken. The
        // refresh token is left in place.
        _configuration.setString(P0, "sts.access_token", "", false, false);
    }
    if (!_updateBackoffInfo(isRecoverable(code), RefreshRequest, {}, {})) {
        next = RefreshNeeded;
    }
    _setState(next);
    if (next != RequestInProgres) {
        _notify(next == RefreshNeeded ? 1 : next == ValidToken ? 2 : 0);
    }
}

// Appends to the body the caller has begun, which must not be empty: an empty fallback body is
// taken below to mean that there is no secondary secret.
bool SecurityTokenServiceImpl::_fillRequestBody(const std::vector<std::string>& keys, RequestInfo& info)
{
    info.fallbackBody = info.body;
    for (const std::string& key : keys) {
        const std::string value = _configuration.getString(P0, "sts." + key, false);
        if (value.empty()) {
            info.body.clear();
            info.fallbackBody.clear();
            LOG4CPLUS_ERROR(logger(), "The key " << key << " is empty");
            return false;
        }
        if (key == "client_secret") {
            const std::string secondary = _configuration.getString(P0, "sts.client_secondarysecret", false);
            if (!secondary.empty()) {
                info.fallbackBody += "&" + key + "=" + formEncode(secondary);
            } else {
                // Once emptied it stays empty for the keys that follow, such as scope, so no
                // partial fallback form can be sent.
                info.fallbackBody.clear();
            }
        } else if (!info.fallbackBody.empty()) {
            info.fallbackBody += "&" + key + "=" + formEncode(value);
        }
        info.body += "&" + key + "=" + formEncode(value);
    }
    return true;
}

// Posts once, and a second time with the fallback body only if the first answer was
// unrecognized_client_secret. Any other result, Success included, reaches the break at the start
// of the second round and is returned.
int SecurityTokenServiceImpl::_updateTokens(const RequestInfo& info, std::string& errorMessage)
{
    int result = OtherFailure;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 1) {
            if (result != UnrecognizedClientSecret) {
                break;
            }
            if (info.fallbackBody.empty()) {
                LOG4CPLUS_ERROR(logger(), "Fallback request body is empty");
                break;
            }
        }
        // The second attempt replaces the first result: a 3 followed by no reply gives 15, not 3.
        result = OtherFailure;
        LOG4CPLUS_DEBUG(logger(), "Post HTTP request --- url: " << info.url);
        std::string response;
        // The reply body decides, whatever the status: an error status carries the OAuth error.
        _HTTP_Post(info.url, attempt == 0 ? info.body : info.fallbackBody, response);
        std::map<std::string, std::string> members;
        if (response.empty()) {
            continue;
        }
        if (!_parseJSON(response, members)) {
            LOG4CPLUS_ERROR(logger(), "Failed to parse json response");
            continue;
        }
        const auto access = members.find("access_token");
        const auto refresh = members.find("refresh_token");
        // Both tokens are required before either is stored, so a stored pair comes from one reply.
        // An access token alone, without an error member, ends as OtherFailure.
        if (access != members.end() && !access->second.empty() && refresh != members.end()
            && !refresh->second.empty()) {
            _configuration.setString(P0, "sts.access_token", access->second, false, false);
            _configuration.setString(P0, "sts.refresh_token", refresh->second, false, false);
            LOG4CPLUS_DEBUG(logger(), "Succeed updating STS tokens");
            result = Success;
            continue;
        }
        const auto error = members.find("error");
        if (error == members.end()) {
            LOG4CPLUS_ERROR(logger(), "Failed to parse error code");
            continue;
        }
        errorMessage = error->second;
        // Starts at 1, because an empty error text would match entry 0 and pass for Success.
        // "server_error" gives 13.
        for (std::size_t code = 1; code < ErrorTexts.size(); ++code) {
            if (error->second == ErrorTexts[code]) {
                result = static_cast<int>(code);
            }
        }
        if (result == OtherFailure) {
            LOG4CPLUS_ERROR(logger(), "Undocumented error: " << error->second);
        }
    }
    if (result == Success) {
        errorMessage.clear();
    }
    LOG4CPLUS_DEBUG(logger(), "Return code " << result << " error message: " << errorMessage);
    return result;
}

// True only for status 200, but response is filled for other statuses too. It stays empty when the
// exchange fails, which _updateTokens takes as OtherFailure.
bool SecurityTokenServiceImpl::_HTTP_Post(const std::string& url, const std::string& body, std::string& response)
{
    try {
        const Poco::URI uri(url);
        const std::string path = uri.getPathEtc();
        // An empty URL ends here, before a connection is opened.
        if (path.empty()) {
            LOG4CPLUS_ERROR(logger(), "Failed to parse URL: " << url);
            return false;
        }
        // Tokens and the account password travel here: always TLS, whatever the URL's scheme.
        Poco::Net::HTTPSClientSession session(uri.getHost(), uri.getPort(), _tlsContext());
        if (_configuration.getBool(P0, "proxy.enabled", false)) {
            Poco::Net::HTTPClientSession::ProxyConfig proxy;
            proxy.host = _configuration.getString(P0, "proxy.host", false);
            proxy.port = static_cast<Poco::UInt16>(_configuration.getUInt64(P0, "proxy.port", false));
            proxy.username = _configuration.getString(P0, "proxy.user", false);
            proxy.password = _configuration.getString(P0, "proxy.password", false);
            session.setProxyConfig(proxy);
        }
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, path, Poco::Net::HTTPMessage::HTTP_1_1);
        request.setContentType("application/x-www-form-urlencoded");
        if (!body.empty()) {
            request.setContentLength(static_cast<std::streamsize>(body.size()));
        }
        session.sendRequest(request) << body;
        // Set after sendRequest, which opens the connection. It limits each wait for data, not the
        // time for the whole reply.
        session.socket().setReceiveTimeout(Poco::Timespan(ReceiveTimeoutSeconds, 0));
        Poco::Net::HTTPResponse reply;
        std::istream& in = session.receiveResponse(reply);
        LOG4CPLUS_DEBUG(logger(), "HTTP error code: " << static_cast<int>(reply.getStatus()));
        std::ostringstream out;
        Poco::StreamCopier::copyStream(in, out, 8192);
        response = out.str();
        return reply.getStatus() == Poco::Net::HTTPResponse::HTTP_OK;
    } catch (const Poco::Exception& e) {
        LOG4CPLUS_ERROR(logger(), "Error posting HTTP request: " << e.name() << "/" << e.message());
    } catch (...) {
        // Nothing may be thrown past this point, since the callers above run inside a C callback
        // of zloop.
        LOG4CPLUS_ERROR(logger(), "Exception on posting HTTP request");
    }
    return false;
}

// {"access_token":"A","n":1} gives one member and true; {} or {"n":1} gives false. Of duplicate
// names the last string wins. members is expected to be empty on entry.
bool SecurityTokenServiceImpl::_parseJSON(const std::string& response, std::map<std::string, std::string>& members)
{
    if (response.empty()) {
        return false;
    }
    // The length is passed along, so the text needs no terminating zero.
    json_value* root = json_parse(response.data(), response.size());
    if (root == nullptr || root->type != json_object) {
        LOG4CPLUS_ERROR(logger(), "Failed to parse json");
        json_value_free(root);
        return false;
    }
    for (unsigned int i = 0; i < root->u.object.length; ++i) {
        const auto& entry = root->u.object.values[i];
        const std::string name(entry.name, entry.name_length);
        if (entry.value->type == json_string) {
            members[name] = std::string(entry.value->u.string.ptr, entry.value->u.string.length);
        } else {
            LOG4CPLUS_WARN(logger(), "key : " << name << " doesn't have a string value");
        }
    }
    json_value_free(root);
    return !members.empty();
}

// Schedules the next attempt after a recoverable error, or closes the sequence when a result is
// there. With the waits {1, 2} the first failure waits 1 s, the second 2 s, and the third finds
// retries at 2 and returns false: three posts. An empty list returns false after the first.
bool SecurityTokenServiceImpl::_updateBackoffInfo(
    bool backoff, RequestType type, const std::string& userName, const std::string& password)
{
    if (!backoff) {
        if (_backoff.active) {
            LOG4CPLUS_DEBUG(logger(), "Finish backoff sequence, result is already obtained");
            _backoff.reset();
        }
        return true;
    }
    if (!_backoff.active) {
        _backoff.active = true;
        _backoff.requestType = type;
        // Kept once per sequence, so that the timer can repeat the login without asking the
        // account client again.
        if (type == LoginRequest) {
            _backoff.userName = userName;
            _backoff.password = password;
        }
        _backoff.sequence.clear();
        for (const Poco::UInt64 wait : _configuration.getUInt64List(P0, "sts.backoff.sequense.seconds", false)) {
            _backoff.sequence.push_back(wait);
        }
        std::ostringstream text;
        for (const uint64_t wait : _backoff.sequence) {
            text << wait << " ";
        }
        LOG4CPLUS_DEBUG(logger(), "Backoff sequence : [ " << text.str() << "] ");
    }
    if (_backoff.retries >= _backoff.sequence.size()) {
        LOG4CPLUS_ERROR(logger(), "Retried all backoff sequence");
        _backoff.reset();
        return false;
    }
    if (_timerId != -1) {
        zloop_timer_end(_loop, _timerId);
        _timerId = -1;
    }
    const uint64_t seconds = _backoff.sequence[_backoff.retries];
    // The delay is in milliseconds and the timer fires once; a wait of 600 becomes 600000.
    _timerId = zloop_timer(_loop, static_cast<size_t>(seconds * 1000), 1, &SecurityTokenServiceImpl::onTimer, this);
    if (_timerId == -1) {
        LOG4CPLUS_ERROR(logger(), "Can't create timer");
        return false;
    }
    LOG4CPLUS_DEBUG(logger(), "Started backoff timer with wait timeout " << seconds << " seconds");
    return true;
}

int SecurityTokenServiceImpl::_onBackoffTimer()
{
    LOG4CPLUS_DEBUG(logger(), "onBackoffTimer");
    // The timer fired its one time, so its id must not be passed to zloop_timer_end later.
    _timerId = -1;
    // Counted before the request, because _updateBackoffInfo uses it as the index of the next
    // wait.
    ++_backoff.retries;
    if (_backoff.requestType == RefreshRequest) {
        LOG4CPLUS_DEBUG(logger(), "Refresh token request from backoff sequence, num tries " << _backoff.retries);
        _refreshTokenRequest();
    } else {
        LOG4CPLUS_DEBUG(logger(), "Login request from backoff sequence, num tries " << _backoff.retries);
        // Copies, because the request may reset the backoff record while it still uses its
        // arguments.
        const std::string userName = _backoff.userName;
        const std::string password = _backoff.password;
        _loginRequest(userName, password);
    }
    return 0;
}

} // namespace Tivor::STS
