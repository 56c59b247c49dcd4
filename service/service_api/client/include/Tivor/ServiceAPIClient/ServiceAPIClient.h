#pragma once

#include <Tivor/ServiceAPIClient/AbstractRequest.h>
#include <Tivor/ServiceAPIClient/ClientContext.h>
#include <Tivor/ServiceAPIClient/NotificationObserver.h>
#include <Tivor/ServiceAPIClient/yasper.h>

#include <pthread.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <string>

namespace Tivor::ServiceAPI {

class ServiceAPIResponse;
class ServiceAPINotification;

extern const std::string REQUEST_DISCONNECTED_ERROR_MESSAGE;

// The request half of the service-API client: typed requests matched to their answers by id
// and waited for with a time-out, and observers of notifications by their full type name.
class ServiceAPIClient : public ClientContext, public IConnectionStateListener {
public:
    ServiceAPIClient(const std::string& identity, const CertificatesInfo& certificates,
                     const std::string& endpoint = endpointFromEnvironment());
    ~ServiceAPIClient() override;

    // Where this library's own log lines go (CZMQ's system log); null restores the default.
    static void setOutputStream(FILE* stream);

    void enqueue(const yasper::ptr<AbstractRequest>& request);
    void dequeue(int id);
    yasper::ptr<AbstractRequest> findRequest(int id);
    // 0, 1, 2, … for the whole process, never reused.
    virtual int nextRequestId();

    virtual int post(int id);
    // Never on the worker thread (an observer or a listener): it would wait for itself.
    virtual int wait(int id, int timeoutMs);
    virtual int cancel(int id);

    void onConnectionStateChange(const ConnectionState& state) override;

    // Callbacks run on the worker thread and must not add or remove observers.
    template <typename Owner, typename Ntf>
    bool addNotificationObserver(Owner* object, typename NotificationObserver<Owner, Ntf>::Callback callback)
    {
        const std::string key = Ntf::default_instance().GetTypeName();
        std::lock_guard lock(_observersMutex);
        yasper::ptr<AbstractNotificationObserver>& slot = _observers[key];
        if (slot.isNull()) {
            slot = yasper::ptr<AbstractNotificationObserver>(new NotificationObserver<Owner, Ntf>());
        }
        auto* observer = dynamic_cast<NotificationObserver<Owner, Ntf>*>(slot.get());
        if (observer == nullptr) {
            return false;
        }
        observer->add(object, callback);
        return true;
    }

    // Once this returns, the callback no longer runs.
    template <typename Owner, typename Ntf>
    void removeNotificationObserver(Owner* object, typename NotificationObserver<Owner, Ntf>::Callback callback)
    {
        const std::string key = Ntf::default_instance().GetTypeName();
        std::lock_guard lock(_observersMutex);
        auto found = _observers.find(key);
        if (found == _observers.end()) {
            return;
        }
        auto* observer = dynamic_cast<NotificationObserver<Owner, Ntf>*>(found->second.get());
        if (observer == nullptr) {
            return;
        }
        observer->remove(object, callback);
        if (observer->empty()) {
            _observers.erase(found);
        }
    }

    // Deadlines on the monotonic clock, so that a change of the wall clock moves none.
    static void getCurrentTimeAbsolute(timespec* now);
    static void getDeadlineTimeAbsolute(timespec* deadline, int ms);
    static int pthreadCondInitAbsolute(pthread_cond_t* condition);
    static int pthreadCondWaitAbsolute(pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* deadline);

protected:
    void onMessageReceived(IPCMsg* msg) override;
    void handleRequestResponse(const ServiceAPIResponse& response);
    void updateRequest(const yasper::ptr<AbstractRequest>& request, const ServiceAPIResponse& response);
    void handleNotification(const ServiceAPINotification& notification, const std::string& source);

private:
    friend class AbstractRequest;

    int failPost(const yasper::ptr<AbstractRequest>& request, const std::string& text);
    void broadcast();

    std::map<int, yasper::ptr<AbstractRequest>> _requests;
    pthread_cond_t _wakeCondition;
    pthread_mutex_t _wakeMutex = PTHREAD_MUTEX_INITIALIZER;
    std::mutex _requestsMutex;
    std::map<std::string, yasper::ptr<AbstractNotificationObserver>> _observers;
    std::mutex _observersMutex;
};

} // namespace Tivor::ServiceAPI
