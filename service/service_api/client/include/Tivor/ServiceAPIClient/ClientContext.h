#pragma once

#include <Tivor/ServiceAPIClient/CertificatesInfo.h>
#include <Tivor/ServiceAPIClient/IConnectionStateListener.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

struct _zactor_t;
struct _zsock_t;
struct _zpoller_t;
struct _zmsg_t;

namespace Tivor::ServiceAPI {

// The transport half of the service-API client: one worker thread owns a DEALER connected to
// the broker, a monitor that turns connects and disconnects into a state with listeners, and
// an idle keep-alive. Callers hand it opaque byte buffers through an in-process queue; it knows
// nothing of the message schema.
class ClientContext {
public:
    using ConnectionState = ServiceAPI::ConnectionState;

    // One message payload; whoever receives one owns it.
    struct IPCMsg {
        char* data = nullptr;
        int size = 0;
        ~IPCMsg() { delete[] data; }
    };

    static constexpr const char* SendQueueEndpoint = "inproc://rpc_client_queue";
    static constexpr const char* DefaultEndpoint = "tcp://127.0.0.1:4575";
    static constexpr int KeepAliveMs = 10000;

    // HX_SERVICE_API_ENDPOINT when it is set and not empty, else DefaultEndpoint.
    static std::string endpointFromEnvironment();

    // Starts the worker and asks it to connect. The state is 1 when the worker runs, 2 when any
    // step failed. Only one client can exist in a process at a time (the send queue's name).
    ClientContext(const std::string& identity, const CertificatesInfo& certificates, const std::string& endpoint);
    virtual ~ClientContext();
    ClientContext(const ClientContext&) = delete;
    ClientContext& operator=(const ClientContext&) = delete;

    const std::string& identity() const { return _identity; }
    ConnectionState connectionState() const { return _state.load(); }

    void addConnectionStateListener(IConnectionStateListener* listener);
    // Removes every occurrence.
    void removeConnectionStateListener(IConnectionStateListener* listener);

    // Takes the message, frames it and queues it for the worker; never touches the network.
    // Callers must serialize their calls. 0 when queued, -1 otherwise.
    int postMsg(IPCMsg* msg);
    _zmsg_t* buildMessage(const IPCMsg* msg) const;

    // Stops the worker; the subclass calls it before its own members go. Idempotent.
    void stopConnection();

protected:
    // Every incoming payload, on the worker thread.
    virtual void onMessageReceived(IPCMsg* msg) = 0;

private:
    static void threadRunner(_zsock_t* pipe, void* context);
    void workerRun();
    bool setUpWorker();
    void tearDownWorker();
    void handlePipe();
    void handleDealer();
    void handleQueue();
    void handleMonitor();
    void pingAlive();
    void emitConnectionStateChange(ConnectionState state);

    CertificatesInfo _certificates;
    _zactor_t* _worker = nullptr;
    _zsock_t* _dealer = nullptr;
    _zactor_t* _monitor = nullptr;
    _zsock_t* _queueIn = nullptr;
    _zsock_t* _queueOut = nullptr;
    _zsock_t* _pipe = nullptr;
    _zpoller_t* _poller = nullptr;
    std::atomic<ConnectionState> _state{STATE_NOT_STARTED};
    std::vector<IConnectionStateListener*> _listeners;
    std::mutex _listenersMutex;
    bool _terminate = false;
    bool _plainMode = false;
    std::atomic<bool> _workerReady{false};
    std::string _identity;
    std::string _endpoint;
};

} // namespace Tivor::ServiceAPI
