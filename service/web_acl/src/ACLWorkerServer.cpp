/*
 * Runs a libev loop on its own thread around one ZeroMQ ROUTER socket. A request is decoded,
 * entered in the exchange table under its id and handed to the sink; its verdict later finds the
 * client through that id, joins the send queue and is sent by the loop thread. While that thread
 * runs, it alone touches the socket: other threads change the queue and tables under their locks
 * and signal the loop through async watchers. Stopping joins the thread before the socket is
 * replaced and pending work is dropped.
 */
#include "Tivor/ACLHelper/ACLWorkerServer.h"

#include "Tivor/ACLChannel/IPCSerializer.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/IConfigurationManager.h"
#include "Tivor/Base/LogText.h"

#include <Poco/Exception.h>
#include <Poco/URI.h>

#include <czmq.h>
#include <ev.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include <grp.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tivor::ACLHelper {

namespace {

log4cplus::Logger& logger()
{
    static log4cplus::Logger instance = log4cplus::Logger::getInstance("url_intr");
    return instance;
}

constexpr const char* HelperGroup = "SquidProxy";
constexpr const char* IpcScheme = "ipc://";
// A payload larger than this is not an ACL message; ZeroMQ drops the peer that sends one.
constexpr int64_t MaxMessageSize = 1 << 20;
// An exchange whose verdict never came is forgotten after this many helper time-outs.
constexpr int ExchangeLifetimeInTimeouts = 10;

std::string zmqError()
{
    return zmq_strerror(zmq_errno());
}

std::string socketPath(const std::string& endpoint)
{
    return endpoint.rfind(IpcScheme, 0) == 0 ? endpoint.substr(std::strlen(IpcScheme)) : std::string();
}

void ensureSignalHandlersStayOurs()
{
    static std::once_flag once;
    // A null handler turns off CZMQ's own SIGINT and SIGTERM handling. The constructor calls this
    // before its first zsock_new, so that creating the socket does not take those signals from the
    // process.
    std::call_once(once, [] { zsys_handler_set(nullptr); });
}

// One received frame; false when nothing could be read (the reason is in errno).
bool receiveFrame(void* handle, zmq_msg_t& frame)
{
    // After true the caller must close the frame; after false it is already closed. The read does
    // not block, so the loop thread cannot hang on it.
    zmq_msg_init(&frame);
    if (zmq_msg_recv(&frame, handle, ZMQ_DONTWAIT) >= 0)
        return true;
    zmq_msg_close(&frame);
    return false;
}

void skipRest(void* handle, bool more)
{
    // Drains the remaining frames so that the next read starts at an identity frame again.
    while (more) {
        zmq_msg_t frame;
        if (!receiveFrame(handle, frame))
            return;
        more = zmq_msg_more(&frame) != 0;
        zmq_msg_close(&frame);
    }
}

#ifdef HX_TEST_HOOKS
// Test builds only: HX_TEST_ACL_VERDICT_HOLD_MS holds every verdict that long before it is
// matched to its request, so that a test through a real service can make two requests
// overlap, or stop the channel while a verdict is still on its way.
std::chrono::milliseconds testVerdictHold()
{
    // Read from the environment once; an unset variable or text without a leading number gives 0,
    // which means no hold.
    static const std::chrono::milliseconds hold = [] {
        const char* text = std::getenv("HX_TEST_ACL_VERDICT_HOLD_MS");
        return std::chrono::milliseconds(text != nullptr ? std::strtol(text, nullptr, 10) : 0);
    }();
    return hold;
}
#endif

} // namespace

ACLWorkerServer::ACLWorkerServer(ACLRequestSink* input, Configuration::IConfigurationManager& configuration,
                                 std::string endpoint)
    : _input(input), _configuration(configuration), _endpoint(std::move(endpoint)),
      _readWatcher(std::make_unique<ev_io>()), _sendWatcher(std::make_unique<ev_async>()),
      _stopWatcher(std::make_unique<ev_async>()), _wakeWatcher(std::make_unique<ev_async>())
{
    _loop = ev_loop_new(EVFLAG_AUTO);
    if (_loop == nullptr)
        throw std::runtime_error("ACLServer: cannot create its event loop");
    ensureSignalHandlersStayOurs();
    _socket = zsock_new(ZMQ_ROUTER);
    if (_socket == nullptr) {
        // The destructor does not run when a constructor throws, so the loop is freed by hand.
        ev_loop_destroy(_loop);
        throw std::runtime_error("ACLServer: cannot create its socket: " + zmqError());
    }
    ev_async_init(_sendWatcher.get(), &ACLWorkerServer::onSendSignal);
    ev_async_init(_stopWatcher.get(), &ACLWorkerServer::onStopSignal);
    ev_async_init(_wakeWatcher.get(), &ACLWorkerServer::onWakeSignal);
    ev_init(_readWatcher.get(), &ACLWorkerServer::onReadable);
    // libev calls plain static functions, which find their way back to this object through the
    // data pointer.
    _readWatcher->data = this;
    _sendWatcher->data = this;
    _stopWatcher->data = this;
    _wakeWatcher->data = this;
}

ACLWorkerServer::~ACLWorkerServer()
{
    // Comes first because it joins the thread that uses the socket and the loop destroyed below.
    // On a server that is not running it does nothing.
    stop();
    zsock_destroy(&_socket);
    ev_loop_destroy(_loop);
}

bool ACLWorkerServer::start()
{
    if (_started.load())
        return true;
    LOG4CPLUS_INFO(logger(), "Starting ACLServer");
    // stop leaves a null socket when it could not create the replacement, so creation is tried
    // again here.
    if (_socket == nullptr && (_socket = zsock_new(ZMQ_ROUTER)) == nullptr) {
        LOG4CPLUS_ERROR(logger(), "Caught exception while starting ACLServer. What:" << zmqError());
        return false;
    }
    // By default a ROUTER silently drops messages it cannot route. In mandatory mode the send
    // fails instead, and outEvent relies on that error to keep a message for a full peer or forget
    // a client that is gone.
    zsock_set_router_mandatory(_socket, 1);
    // A helper that reconnects (after a restart of the channel) takes its identity over from
    // its old connection, which ZeroMQ may not have torn down yet.
    zsock_set_router_handover(_socket, 1);
    // Has to precede the bind, since ZeroMQ applies it only to endpoints bound afterwards.
    zsock_set_maxmsgsize(_socket, MaxMessageSize);
    if (!prepareSocketFile())
        return false;
    // The endpoint is passed as an argument because zsock_bind takes a printf format; a percent
    // sign in the path stays literal.
    if (zsock_bind(_socket, "%s", _endpoint.c_str()) < 0) {
        LOG4CPLUS_ERROR(logger(), "Caught exception while starting ACLServer. What:" << zmqError());
        return false;
    }
    protectSocketFile();
    {
        // Built before the lock is taken, because buildSettings locks the same non-recursive
        // mutex. It also has to be stored before the loop runs, as the first INIT is answered from
        // this copy.
        const ACLWorkerSettings settings = buildSettings();
        std::lock_guard lock(_settingsLock);
        _settings = settings;
    }
    // Started here, before the thread: starting an async watcher clears a signal sent to it,
    // so a stop right after this start would otherwise be lost.
    ev_io_set(_readWatcher.get(), zsock_fd(_socket), EV_READ);
    // libev loops are not thread-safe: watchers are started while no other thread runs the loop,
    // and afterwards other threads may only use ev_async_send on it.
    ev_io_start(_loop, _readWatcher.get());
    ev_async_start(_loop, _sendWatcher.get());
    ev_async_start(_loop, _stopWatcher.get());
    ev_async_start(_loop, _wakeWatcher.get());
    _thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "ACLServer");
        // The descriptor only signals edges: what arrived or was queued before the loop
        // watched it would otherwise wait for the next message.
        inEvent();
        outEvent();
        ev_run(_loop, 0);
    });
    _started.store(true);
    return true;
}

bool ACLWorkerServer::stop()
{
    // Must not be reached from the loop thread, for example from inside the sink's onRequest,
    // because a thread cannot join itself.
    if (!_started.load())
        return false;
    LOG4CPLUS_INFO(logger(), "Stopping ACLServer");
    ev_async_send(_loop, _stopWatcher.get());
    // Only after the join may the watchers and the socket be touched from this thread.
    _thread.join();
    ev_io_stop(_loop, _readWatcher.get());
    ev_async_stop(_loop, _sendWatcher.get());
    ev_async_stop(_loop, _stopWatcher.get());
    ev_async_stop(_loop, _wakeWatcher.get());
    if (zsock_unbind(_socket, "%s", _endpoint.c_str()) != 0)
        LOG4CPLUS_ERROR(logger(), "Caught exception while stopping ACLServer. What:" << zmqError());
    removeSocketFile();
    // Unbinding keeps the helpers' connections and their identities: a fresh socket for the
    // next start, so a helper that reconnects is served as a new connection.
    zsock_destroy(&_socket);
    _socket = zsock_new(ZMQ_ROUTER);
    {
        std::lock_guard lock(_queueLock);
        _queue.clear();
    }
    {
        // A verdict that arrives after this finds no exchange, so it is logged and dropped rather
        // than sent to a helper of the next run.
        std::lock_guard lock(_exchangeLock);
        _exchanges.clear();
    }
    _started.store(false);
    return true;
}

// A stale socket of an earlier run is removed; anything else at the address makes the bind
// fail rather than be replaced.
bool ACLWorkerServer::prepareSocketFile()
{
    const std::string path = socketPath(_endpoint);
    struct stat status {};
    // lstat does not follow links, so a symbolic link at the address counts as something other
    // than a socket and makes the start fail. When nothing can be examined, the decision is left
    // to the bind.
    if (path.empty() || ::lstat(path.c_str(), &status) != 0)
        return true;
    if (!S_ISSOCK(status.st_mode)) {
        LOG4CPLUS_ERROR(logger(), "Caught exception while starting ACLServer. What:" << logSafe(path)
                                                                                       << " exists and is not a socket");
        return false;
    }
    ::unlink(path.c_str());
    return true;
}

// ZeroMQ leaves the listener's file behind: removed here, so no helper connects to a channel
// nobody serves.
void ACLWorkerServer::removeSocketFile()
{
    const std::string path = socketPath(_endpoint);
    struct stat status {};
    // The type is checked again, so a file of another kind that has since taken the path is kept.
    if (!path.empty() && ::lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode))
        ::unlink(path.c_str());
}

// Only the proxy's helpers (group SquidProxy) may connect besides root.
void ACLWorkerServer::protectSocketFile()
{
    const std::string path = socketPath(_endpoint);
    if (path.empty())
        return;
    // Holds the strings that entry points to, so it has to live as long as entry is used.
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group* found = nullptr;
    // A missing group is reported as return value 0 with a null result, hence both checks. This
    // failure and the one below do not stop the server: the file becomes 0600 and only the log
    // tells why the helpers cannot connect.
    if (::getgrnam_r(HelperGroup, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        ::chmod(path.c_str(), 0600);
        LOG4CPLUS_ERROR(logger(), "ACL channel is root-only: group SquidProxy not found");
        return;
    }
    // Ownership changes before the mode is set to 0660, so the group permission is granted here
    // only once the group is the right one.
    if (::chown(path.c_str(), 0, found->gr_gid) != 0) {
        ::chmod(path.c_str(), 0600);
        LOG4CPLUS_ERROR(logger(), "ACL channel is root-only: cannot give it to group SquidProxy: " << std::strerror(errno));
        return;
    }
    ::chmod(path.c_str(), 0660);
}

void ACLWorkerServer::onReadable(struct ev_loop* /*loop*/, ev_io* watcher, int events)
{
    // libev can also call back with EV_ERROR, in which case nothing is read.
    if ((events & EV_READ) == 0)
        return;
    auto* self = static_cast<ACLWorkerServer*>(watcher->data);
    self->inEvent();
    // A readable descriptor also reports that a full peer queue took messages again.
    self->outEvent();
}

void ACLWorkerServer::onSendSignal(struct ev_loop* /*loop*/, ev_async* watcher, int /*events*/)
{
    // Several signals sent before the loop gets round to them arrive as one call. That is enough,
    // because outEvent works through the whole queue as far as the socket accepts messages.
    auto* self = static_cast<ACLWorkerServer*>(watcher->data);
    self->outEvent();
    // Sending reads the socket's state, which may consume the edge of a message that arrived.
    self->inEvent();
}

void ACLWorkerServer::onWakeSignal(struct ev_loop* /*loop*/, ev_async* watcher, int /*events*/)
{
    // Runs with none of this server's locks held, so the sink may call enqueueResponse from
    // onWake.
    static_cast<ACLWorkerServer*>(watcher->data)->_input->onWake();
}

void ACLWorkerServer::wakeSink()
{
    // Needs no lock: ev_async_send is the libev call made for use from other threads.
    ev_async_send(_loop, _wakeWatcher.get());
}

void ACLWorkerServer::onStopSignal(struct ev_loop* loop, ev_async* /*watcher*/, int /*events*/)
{
    // Ends ev_run without draining the send queue; stop discards what is left in it.
    ev_break(loop, EVBREAK_ONE);
}

void ACLWorkerServer::inEvent()
{
    void* handle = zsock_resolve(_socket);
    // Reads until ZeroMQ reports no more input, since the descriptor would not signal again for
    // messages left behind. Each message is expected as identity, delimiter and payload, the
    // identity being the frame the ROUTER itself puts in front.
    while ((zsock_events(_socket) & ZMQ_POLLIN) != 0) {
        zmq_msg_t identity;
        if (!receiveFrame(handle, identity)) {
            if (zmq_errno() == EAGAIN)
                LOG4CPLUS_ERROR(logger(), "Failed to recv identity, skipping message");
            else
                LOG4CPLUS_ERROR(logger(), "Failed to recv identity, skipping message. What:" << zmqError());
            continue;
        }
        const std::string client(static_cast<const char*>(zmq_msg_data(&identity)), zmq_msg_size(&identity));
        const bool identityHasMore = zmq_msg_more(&identity) != 0;
        zmq_msg_close(&identity);
        // With no frame following, the message is already used up, so the loop can go straight on
        // to the next one without draining.
        if (!identityHasMore) {
            LOG4CPLUS_ERROR(logger(), "Failed to recv identity, skipping message");
            continue;
        }
        zmq_msg_t delimiter;
        if (!receiveFrame(handle, delimiter)) {
            LOG4CPLUS_ERROR(logger(), "Failed to recv delimiter, skipping message. What:" << zmqError());
            continue;
        }
        // Only the presence of a further frame is checked; the delimiter's content is not looked
        // at.
        const bool delimiterHasMore = zmq_msg_more(&delimiter) != 0;
        zmq_msg_close(&delimiter);
        if (!delimiterHasMore) {
            LOG4CPLUS_ERROR(logger(), "Failed to recv delimiter, skipping message");
            continue;
        }
        zmq_msg_t payload;
        if (!receiveFrame(handle, payload)) {
            LOG4CPLUS_ERROR(logger(), "Failed to recv payload, skipping message. What:" << zmqError());
            continue;
        }
        // The message is dispatched after its frame is closed, so the decoded object must not
        // point into the frame's memory.
        const Message message = IPCSerializer::decode(zmq_msg_data(&payload), zmq_msg_size(&payload));
        // Frames beyond the payload belong to no message of the channel.
        skipRest(handle, zmq_msg_more(&payload) != 0);
        zmq_msg_close(&payload);
        {
            // The sender is recorded even when its payload did not decode, and from then on
            // updateConfig addresses it. The lock is released before dispatch, which may take the
            // exchange and queue locks.
            std::lock_guard lock(_clientsLock);
            _clients.insert(client);
        }
        if (message)
            dispatch(client, *message);
    }
}

void ACLWorkerServer::dispatch(const std::string& client, const IPCMessage& message)
{
    switch (message.type()) {
    case IPCMessage::LOG:
        LOG4CPLUS_TRACE(logger(), "ACLWorker[" << logSafe(client) << "]: "
                                               << logSafe(static_cast<const IPCLog&>(message).message()));
        break;
    case IPCMessage::REQUEST:
        handleRequest(client, message);
        break;
    // Answered from the stored settings without asking the configuration again. The answer goes
    // through the queue like every other outgoing message, so outEvent remains the only place that
    // sends.
    case IPCMessage::INIT: {
        std::vector<std::pair<std::string, Message>> answer;
        answer.emplace_back(client, std::make_unique<IPCSettings>(currentSettings()));
        enqueue(std::move(answer));
        break;
    }
    // These two kinds travel from the server to the helpers, so one that arrives here is ignored.
    case IPCMessage::RESPONSE:
    case IPCMessage::SETTINGS:
        break;
    }
}

void ACLWorkerServer::handleRequest(const std::string& client, const IPCMessage& message)
{
    const auto& request = static_cast<const IPCRequest&>(message);
    const int32_t id = request.exchangeID();
    const auto now = std::chrono::steady_clock::now();
    // The time-out is in milliseconds: 3000 keeps an exchange for 30000 ms, or 30 s. It is read
    // before the exchange lock is taken because the settings lock must not be held together with
    // it.
    const auto lifetime = std::chrono::milliseconds(currentSettings().timeout) * ExchangeLifetimeInTimeouts;
    bool duplicate = false;
    {
        std::lock_guard lock(_exchangeLock);
        // There is no timer for expiry: old entries go only when another request arrives. The
        // sweep runs before the insertion, so an id whose exchange has expired can be used again
        // at once.
        for (auto entry = _exchanges.begin(); entry != _exchanges.end();) {
            if (now - entry->second.received <= lifetime) {
                ++entry;
                continue;
            }
            LOG4CPLUS_DEBUG(logger(), "Forgetting unanswered ACL request. ClientId:" << logSafe(entry->second.client)
                                                                                      << " exchangeID:" << entry->first);
            // erase returns the following entry, which is why only the branch that keeps an entry
            // advances the iterator.
            entry = _exchanges.erase(entry);
        }
        // A second pending request with the same id would receive the first one's verdict.
        duplicate = !_exchanges.try_emplace(id, Exchange{client, now}).second;
    }
    // Ids are shared by all clients. If helper A has id 7 pending and helper B also sends 7, A's
    // entry stays untouched and A still gets its verdict, while B is answered ERROR and its
    // request does not reach the sink.
    if (duplicate) {
        LOG4CPLUS_ERROR(logger(), "Duplicate ACL exchange id " << id << " from client " << logSafe(client));
        std::vector<std::pair<std::string, Message>> answer;
        answer.emplace_back(client, std::make_unique<IPCResponse>(id, ERROR, ""));
        enqueue(std::move(answer));
        return;
    }
    LOG4CPLUS_DEBUG(logger(), "Posting ACL request. ClientId:" << logSafe(client) << " exchangeID:" << id
                                                               << " uri:" << logSafeUri(request.requestData().uri));
    // The exchange is already in the table and no lock is held, so the sink may answer from within
    // this call.
    _input->onRequest(id, request.requestData());
}

void ACLWorkerServer::outEvent()
{
    void* handle = zsock_resolve(_socket);
    // Held for the whole round, so threads that queue messages wait meanwhile; the sends do not
    // block, which keeps that short. forgetClient takes the clients lock inside it, which is the
    // permitted order.
    std::lock_guard queueLock(_queueLock);
    while (!_queue.empty() && (zsock_events(_socket) & ZMQ_POLLOUT) != 0) {
        // Both names refer into the front element and are invalid once it is popped.
        auto& [client, message] = _queue.front();
        std::string payload;
        // A message that cannot be encoded would fail again on every round, so it is dropped
        // instead of blocking the queue.
        if (!IPCSerializer::encode(*message, payload)) {
            LOG4CPLUS_ERROR(logger(), "Failed to encode ACL message for client " << logSafe(client));
            _queue.pop_front();
            continue;
        }
        if (zmq_send(handle, client.data(), client.size(), ZMQ_SNDMORE | ZMQ_DONTWAIT) < 0) {
            // The helper's queue is full: the message waits for the next round.
            if (zmq_errno() == EAGAIN)
                break;
            LOG4CPLUS_DEBUG(logger(), "Failed to send message to " << logSafe(client)
                                                                   << ", removing from client list. What:" << zmqError());
            // Has to come before the pop, because client refers to the element being removed. The
            // helper is listed again as soon as it sends something.
            forgetClient(client);
            _queue.pop_front();
            continue;
        }
        // Once the identity frame is accepted the rest of the message goes with it.
        zmq_send(handle, "", 0, ZMQ_SNDMORE | ZMQ_DONTWAIT);
        zmq_send(handle, payload.data(), payload.size(), ZMQ_DONTWAIT);
        _queue.pop_front();
    }
}

void ACLWorkerServer::forgetClient(const std::string& client)
{
    std::lock_guard lock(_clientsLock);
    _clients.erase(client);
}

void ACLWorkerServer::enqueue(std::vector<std::pair<std::string, Message>> messages)
{
    {
        // The whole batch goes in under one lock, so messages from another thread cannot land
        // between its parts.
        std::lock_guard lock(_queueLock);
        for (auto& message : messages)
            _queue.push_back(std::move(message));
    }
    // Signalled after the messages are in the queue, so the round it triggers finds them, and
    // after the lock is released, so the loop does not wake just to wait for it.
    ev_async_send(_loop, _sendWatcher.get());
}

void ACLWorkerServer::enqueueResponse(int32_t exchangeId, ACL_RESPONSE_ACTION action, const std::string& redirectURI,
                                      uint16_t blockingCategory, const std::string& blockingCategoryName)
{
#ifdef HX_TEST_HOOKS
    // The sleep is on the calling thread and before any lock is taken, so the loop goes on serving
    // requests meanwhile.
    if (const auto hold = testVerdictHold(); hold.count() > 0)
        std::this_thread::sleep_for(hold);
#endif
    std::string client;
    {
        // Looking up and erasing under one lock gives each exchange at most one verdict. A second
        // call for the same id, or one after expiry or stop, ends in the error branch and sends
        // nothing.
        std::lock_guard lock(_exchangeLock);
        const auto found = _exchanges.find(exchangeId);
        if (found == _exchanges.end()) {
            LOG4CPLUS_ERROR(logger(), "Failed to enqueue ACL response because we can not find clientId."
                                          << " ClientId:<empty> exchangeID:" << exchangeId << " action:" << action
                                          << " redirectURI:" << logSafeUri(redirectURI));
            return;
        }
        // Copied out because erasing the entry destroys the string.
        client = found->second.client;
        _exchanges.erase(found);
    }
    LOG4CPLUS_DEBUG(logger(), "Enqueue ACL response. ClientId:" << logSafe(client) << " exchangeID:" << exchangeId
                                                                << " action:" << action
                                                                << " redirectURI:" << logSafeUri(redirectURI));
    std::vector<std::pair<std::string, Message>> answer;
    answer.emplace_back(client, std::make_unique<IPCResponse>(exchangeId, action, redirectURI, blockingCategory,
                                                              blockingCategoryName));
    // The exchange lock has been released by now, as enqueue takes the queue lock and the two are
    // not to be held together.
    enqueue(std::move(answer));
}

ACLWorkerSettings ACLWorkerServer::buildSettings() const
{
    using Configuration::IConfigurationManager;
    constexpr auto profile = IConfigurationManager::PROFILE_DEFAULT;
    ACLWorkerSettings settings;
    settings.timeout =
        static_cast<int64_t>(_configuration.getUInt64(profile, Configuration::interception_network_timeout, false));
    const std::string redirectTemplate =
        _configuration.getString(profile, Configuration::engine_url_redirection_template, false);
    // Only the part before the query is kept: a template ending in "/blocked?id=1" leaves
    // "/blocked". If the template does not parse, the error is logged and redirectURI keeps its
    // default value.
    try {
        Poco::URI uri(redirectTemplate);
        uri.setRawQuery("");
        settings.redirectURI = uri.toString();
    } catch (const Poco::Exception& error) {
        LOG4CPLUS_ERROR(logger(), "Unable to decode URI " << logSafeUri(redirectTemplate) << ": "
                                                          << logSafe(error.displayText()));
    }
    // Helpers are asked for their log lines only when this logger would write them, as dispatch
    // logs them at TRACE.
    settings.logToService = logger().isEnabledFor(log4cplus::TRACE_LOG_LEVEL);
    // Taken after the configuration calls, so they do not run under the lock; only the trusted
    // pids need it.
    std::lock_guard lock(_settingsLock);
    settings.pidWhitelist = _trustedPids;
    return settings;
}

void ACLWorkerServer::setTrustedPids(const std::set<int32_t>& pids)
{
    std::lock_guard lock(_settingsLock);
    // _settings is not changed here. The difference between the two is what makes the next
    // updateConfig notice a change and send it.
    _trustedPids = pids;
}

ACLWorkerSettings ACLWorkerServer::currentSettings() const
{
    // Returns a copy, so the caller can work with it after the lock is released.
    std::lock_guard lock(_settingsLock);
    return _settings;
}

void ACLWorkerServer::updateConfig()
{
    LOG4CPLUS_INFO(logger(), "Updating ACL Workers settings");
    const ACLWorkerSettings settings = buildSettings();
    {
        std::lock_guard lock(_settingsLock);
        // Comparing and storing under one lock means that two threads reporting the same change
        // lead to one round of messages, not two.
        if (settings == _settings) {
            LOG4CPLUS_DEBUG(logger(), "ACL Workers settings are up-to-date");
            return;
        }
        // Stored before the clients are listed: a helper whose INIT comes in between is answered
        // with the new settings, and at worst receives them twice.
        _settings = settings;
    }
    std::vector<std::pair<std::string, Message>> messages;
    {
        // Released before enqueue takes the queue lock. outEvent takes the clients lock while
        // holding the queue lock, so holding both here in the opposite order could deadlock.
        std::lock_guard lock(_clientsLock);
        for (const std::string& client : _clients) {
            LOG4CPLUS_TRACE(logger(), "Enqueue worker settings for client:" << logSafe(client));
            messages.emplace_back(client, std::make_unique<IPCSettings>(settings));
        }
    }
    enqueue(std::move(messages));
}

} // namespace Tivor::ACLHelper
