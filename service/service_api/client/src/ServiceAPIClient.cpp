/*
 * Sends requests to the service and matches the answers that come back to them by id. A request is
 * tracked in a map from before it is sent until it is answered, cancelled or fails to send; post()
 * sends it, onMessageReceived() takes in the answer, and wait() sleeps until that has happened.
 * One condition variable serves all waiters, so whoever changes a request's state does so under
 * _wakeMutex and then broadcasts. Losing the connection also wakes them. Notifications travel the
 * same way in, but go to observers chosen by type.
 */
#include "Tivor/ServiceAPIClient/ServiceAPIClient.h"

#include "ClientLog.h"

#include <hx/Proto/ProtoChecked.h>
#include <service_api/service_api.pb.h>

#include <cerrno>

namespace Tivor::ServiceAPI {

const std::string REQUEST_DISCONNECTED_ERROR_MESSAGE = "Not connected to ServiceAPI";

namespace {

// The counter is shared by all clients in the process, so ids do not repeat between two of them.
std::mutex requestIdMutex;
int requestIdCounter = 0;

constexpr long NanosPerSecond = 1000000000L;

} // namespace

ServiceAPIClient::ServiceAPIClient(const std::string& identity, const CertificatesInfo& certificates,
                                   const std::string& endpoint)
    : ClientContext(identity, certificates, endpoint)
{
    // Must come before the listener is registered, since a state change broadcasts on this
    // condition.
    pthreadCondInitAbsolute(&_wakeCondition);
    addConnectionStateListener(this);
}

ServiceAPIClient::~ServiceAPIClient()
{
    // Listener and connection go first, because both lead to broadcast(); only then may the
    // condition and its mutex be destroyed.
    removeConnectionStateListener(this);
    stopConnection();
    pthread_cond_destroy(&_wakeCondition);
    pthread_mutex_destroy(&_wakeMutex);
}

void ServiceAPIClient::setOutputStream(FILE* stream)
{
    ClientLog::setStream(stream);
}

void ServiceAPIClient::enqueue(const yasper::ptr<AbstractRequest>& request)
{
    std::lock_guard lock(_requestsMutex);
    _requests[request->id()] = request;
}

void ServiceAPIClient::dequeue(int id)
{
    std::lock_guard lock(_requestsMutex);
    _requests.erase(id);
}

// Returns a handle of its own, so the request lives on for the caller even if another thread
// dequeues it meanwhile. An unknown id gives an empty handle.
yasper::ptr<AbstractRequest> ServiceAPIClient::findRequest(int id)
{
    std::lock_guard lock(_requestsMutex);
    const auto found = _requests.find(id);
    return found != _requests.end() ? found->second : yasper::ptr<AbstractRequest>();
}

int ServiceAPIClient::nextRequestId()
{
    std::lock_guard lock(requestIdMutex);
    return requestIdCounter++;
}

void ServiceAPIClient::broadcast()
{
    // A waiter holds this mutex from checking its request until it sleeps. Taking it here keeps
    // the wake-up from falling in between and being lost.
    pthread_mutex_lock(&_wakeMutex);
    pthread_cond_broadcast(&_wakeCondition);
    pthread_mutex_unlock(&_wakeMutex);
}

int ServiceAPIClient::failPost(const yasper::ptr<AbstractRequest>& request, const std::string& text)
{
    ClientLog::error("%s", text.c_str());
    pthread_mutex_lock(&_wakeMutex);
    request->setError(text);
    // Released before cancel(), since a cancel that comes back to this client locks the same mutex
    // in broadcast().
    pthread_mutex_unlock(&_wakeMutex);
    request->cancel();
    return -1;
}

int ServiceAPIClient::post(int id)
{
    yasper::ptr<AbstractRequest> request = findRequest(id);
    if (request.isNull()) {
        ClientLog::warning("Request #%d not being tracked; not posted", id);
        return -1;
    }
    ServiceAPIClientMsg envelope;
    envelope.set_id(id);
    envelope.set_service(request->service());
    envelope.set_operation(request->operation());

    std::string args;
    // A negative size is a failure. Zero means there is nothing to send, and the data field is
    // then left out instead of being set empty.
    const int argSize = request->serializeArgs(args);
    ClientLog::info("Arg size: %d", argSize);
    if (argSize < 0) {
        return failPost(request, "Failed to serialize request argument");
    }
    if (argSize > 0) {
        envelope.set_data(std::move(args));
    }
    if (envelope.ByteSizeLong() == 0) {
        return failPost(request, "Client message ByteSize is zero, probably missed some required fields");
    }
    std::string bytes;
    if (!Proto::serializeChecked(envelope, bytes)) {
        return failPost(request, "Failed to serialize request message");
    }
    auto* msg = new IPCMsg();
    msg->size = static_cast<int>(bytes.size());
    msg->data = new char[bytes.size()];
    std::copy(bytes.begin(), bytes.end(), msg->data);

    // Held across both tracking and sending. An answer that arrives at once has to wait in
    // findRequest() until it is settled that the request stays tracked.
    std::unique_lock lock(_requestsMutex);
    _requests[id] = request;
    if (postMsg(msg) != 0) {
        _requests.erase(id);
        // The map must be unlocked before failPost(), because cancelling can lead to dequeue(),
        // which locks it again.
        lock.unlock();
        return failPost(request, "Failed to send request");
    }
    return 0;
}

// Returns 0 once the request is completed, or cancelled while connected. It returns -1 if the
// request is not tracked, the time runs out or the connection is gone; only the last of these puts
// an error on the request and cancels it.
int ServiceAPIClient::wait(int id, int timeoutMs)
{
    yasper::ptr<AbstractRequest> request = findRequest(id);
    if (request.isNull()) {
        ClientLog::warning("Request #%d is not being tracked, not waiting.", id);
        return -1;
    }
    // Any other negative value means the same as -1, no time limit.
    if (timeoutMs < -1) {
        timeoutMs = -1;
    }
    timespec deadline{};
    // The deadline is fixed once, before the loop, so wake-ups meant for other requests do not
    // lengthen the wait.
    if (timeoutMs >= 0) {
        getDeadlineTimeAbsolute(&deadline, timeoutMs);
    }

    pthread_mutex_lock(&_wakeMutex);
    // A broadcast wakes all waiters whatever it was for, so each one checks its own request again
    // before going on.
    while (connectionState() == STATE_CONNECTED && !request->isCompleted() && !request->isCancelled()) {
        ClientLog::debug("Result for request #%d not available, waiting...", id);
        const int outcome = timeoutMs < 0 ? pthread_cond_wait(&_wakeCondition, &_wakeMutex)
                                          : pthreadCondWaitAbsolute(&_wakeCondition, &_wakeMutex, &deadline);
        ClientLog::debug("Woke up for request #%d", id);
        // The request stays tracked and unchanged, so a later answer can still complete it and a
        // caller can wait again.
        if (outcome == ETIMEDOUT) {
            pthread_mutex_unlock(&_wakeMutex);
            ClientLog::info("Timeout while waiting for request #%d", id);
            return -1;
        }
        if (outcome == EINVAL) {
            pthread_mutex_unlock(&_wakeMutex);
            ClientLog::warning("Incorrect timeout specified for request #%d", id);
            return -1;
        }
        if (outcome == EPERM) {
            pthread_mutex_unlock(&_wakeMutex);
            ClientLog::warning("Mutex was not owned by caller for request #%d", id);
            return -1;
        }
    }
    pthread_mutex_unlock(&_wakeMutex);

    // An answer that came in just as the connection went is kept.
    if (connectionState() != STATE_CONNECTED && !request->isCompleted()) {
        pthread_mutex_lock(&_wakeMutex);
        request->setError(REQUEST_DISCONNECTED_ERROR_MESSAGE);
        pthread_mutex_unlock(&_wakeMutex);
        request->cancel();
        return -1;
    }
    ClientLog::debug("Finished waiting for request #%d", id);
    return 0;
}

// Once untracked, a late answer finds no request and is dropped. The broadcast lets a thread
// waiting for it look again.
int ServiceAPIClient::cancel(int id)
{
    dequeue(id);
    broadcast();
    return 0;
}

void ServiceAPIClient::onConnectionStateChange(const ConnectionState& state)
{
    ClientLog::info("Connection state change: %d", state);
    // Only a loss can end a wait; wait() sleeps only while connected, so a new connection has
    // nobody to wake.
    if (state != STATE_CONNECTED) {
        broadcast();
    }
}

void ServiceAPIClient::onMessageReceived(IPCMsg* msg)
{
    ServiceAPIServerMsg envelope;
    const bool parsed = envelope.ParseFromArray(msg->data, msg->size);
    // The parsed envelope holds its own copy of the data, so the message is freed here, on the
    // failure path too.
    delete msg;
    if (!parsed) {
        ClientLog::error("Failed to parse IPC message");
        return;
    }
    // Response and notification are tested separately, so an envelope carrying both has both
    // handled.
    if (envelope.has_response()) {
        handleRequestResponse(envelope.response());
    }
    if (envelope.has_notification()) {
        const ServiceAPINotification& notification = envelope.notification();
        handleNotification(notification, notification.has_source() ? notification.source() : std::string("INTERNAL"));
    }
}

void ServiceAPIClient::handleRequestResponse(const ServiceAPIResponse& response)
{
    ClientLog::info("Incoming response to request #%d", response.id());
    yasper::ptr<AbstractRequest> request = findRequest(response.id());
    if (request.isNull()) {
        ClientLog::warning("No request #%d awaiting response, nothing to handle", response.id());
        return;
    }
    ClientLog::info("Request #%d found in queue, handling", response.id());
    updateRequest(request, response);
    ClientLog::info("Request #%d handled", response.id());
}

void ServiceAPIClient::updateRequest(const yasper::ptr<AbstractRequest>& request, const ServiceAPIResponse& response)
{
    ClientLog::debug("Updating request #%d", request->id());
    // The result is stored under the mutex that wait() holds while it checks, so a waiter sees the
    // request either untouched or finished, not half filled.
    pthread_mutex_lock(&_wakeMutex);
    if (response.has_error()) {
        // Error wins over Result.
        request->setError(response.error());
    } else if (response.has_result()) {
        const std::string& result = response.result();
        if (!request->parseResult(result.data(), static_cast<int>(result.size()))) {
            request->setError("Failed to parse server response");
        }
    } else {
        // Neither an error nor a result: the operation succeeded and has nothing to return.
        request->markSucceeded();
    }
    pthread_mutex_unlock(&_wakeMutex);
    // Runs after the mutex is released, because broadcast() locks it itself. The caller's handle
    // keeps the request alive once it has left the map.
    dequeue(request->id());
    ClientLog::debug("Broadcasting wakeup");
    broadcast();
    ClientLog::info("Request #%d updated", request->id());
}

void ServiceAPIClient::handleNotification(const ServiceAPINotification& notification, const std::string& source)
{
    ClientLog::info("Incoming notification %s", notification.type().c_str());
    // Stays locked while the callbacks run, so a client handles one notification at a time.
    std::lock_guard lock(_observersMutex);
    const auto found = _observers.find(notification.type());
    if (found == _observers.end()) {
        ClientLog::info("No observer for notification %s", notification.type().c_str());
        return;
    }
    found->second->notify(notification.data(), source);
}

void ServiceAPIClient::getCurrentTimeAbsolute(timespec* now)
{
    clock_gettime(CLOCK_MONOTONIC, now);
}

void ServiceAPIClient::getDeadlineTimeAbsolute(timespec* deadline, int ms)
{
    getCurrentTimeAbsolute(deadline);
    // No time left: the deadline is now, and pthreadCondWaitAbsolute() reports a timeout at once.
    if (ms <= 0) {
        return;
    }
    deadline->tv_sec += ms / 1000;
    deadline->tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    // One carry is enough, as both parts are below a second. With 700000000 ns on the clock, 2500
    // ms add 2 s and 500000000 ns; the sum of 1200000000 ns becomes one more second and 200000000
    // ns.
    if (deadline->tv_nsec >= NanosPerSecond) {
        deadline->tv_sec += 1;
        deadline->tv_nsec -= NanosPerSecond;
    }
}

int ServiceAPIClient::pthreadCondInitAbsolute(pthread_cond_t* condition)
{
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    // The condition must use the clock the deadlines are taken from. On the default real-time
    // clock a monotonic deadline would mean a quite different moment, and setting the system time
    // would shift waits.
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    const int result = pthread_cond_init(condition, &attributes);
    pthread_condattr_destroy(&attributes);
    return result;
}

int ServiceAPIClient::pthreadCondWaitAbsolute(pthread_cond_t* condition, pthread_mutex_t* mutex,
                                              const timespec* deadline)
{
    timespec now{};
    getCurrentTimeAbsolute(&now);
    // A deadline equal to the present counts as passed. The mutex is still held on return, as
    // after a real timed wait.
    if (now.tv_sec > deadline->tv_sec || (now.tv_sec == deadline->tv_sec && now.tv_nsec >= deadline->tv_nsec)) {
        return ETIMEDOUT;
    }
    return pthread_cond_timedwait(condition, mutex, deadline);
}

} // namespace Tivor::ServiceAPI
