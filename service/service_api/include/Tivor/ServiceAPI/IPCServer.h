#pragma once

#include <Tivor/Base/ErrorType.h>
#include <Tivor/ServiceAPIPost/BackendPost.h>
#include <Tivor/ServiceAPI/NotificationFilters.h>
#include <Tivor/ServiceAPI/ServerKeys.h>

#include <czmq.h>
#include <log4cplus/logger.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Tivor::ServiceAPI {

class FrontendConnections;
class ServiceAPIClientMsg;

// A request as a worker holds it: the client's routing identity and the parsed envelope.
struct ClientMsg {
    ClientMsg(std::string identity, ServiceAPIClientMsg* owned);
    ~ClientMsg();
    ClientMsg(const ClientMsg&) = delete;
    ClientMsg& operator=(const ClientMsg&) = delete;

    std::string identity;
    std::unique_ptr<ServiceAPIClientMsg> message;
};

// What the frontend grants the connections of its clients.
struct FrontendLimits {
    // The largest request a route takes is a list: a scan's paths, a configuration list.
    // 8 MiB hold 2,000 paths of the longest length Linux allows (4,096 bytes) or some 40,000
    // ordinary ones. libzmq drops a connection whose frame announces more before it reads or
    // allocates the frame, and that holds for the handshake's frames of a peer that has not
    // authenticated as well. (Answers go out unchecked: this bounds what comes in.)
    std::size_t maxRequestBytes = 8u << 20;
    // A local client finishes the CURVE handshake in milliseconds; libzmq closes a
    // connection that is still handshaking after this, so a connection that never
    // handshakes holds its descriptor this long at most (libzmq's own default is 30 s).
    std::chrono::milliseconds handshakeInterval{5000};
    // Each connection takes a descriptor of the service from its acceptance on. The clients
    // are a handful per user and finish their handshake at once; 64 connections in their
    // handshake leave room for a burst of them, while a flood of connections that never
    // authenticate holds no more than 64 descriptors (beyond that the oldest are closed), far
    // below even a limit of 1,024, so authenticated clients and the service's own files keep
    // theirs.
    std::size_t maxUnauthenticated = 64;
    // A client whose connection drops (the broker restarted, say) reconnects within a tenth
    // of a second and greets at once (its router probe), and so finds its filters; a client
    // that went away is forgotten this long after its last connection closed.
    std::chrono::milliseconds clientGrace{5000};
};

// The request broker: a CURVE-secured ROUTER for the clients, an in-process ROUTER for the
// workers and posters, and the per-client notification filters. Runs on its own thread.
class IPCServer {
public:
    static constexpr const char* DefaultFrontendEndpoint = "tcp://127.0.0.1:4575";

    // The frontend endpoint to bind (a port "*" picks a free one) and the folder holding
    // server.key_secret and the allow-list folder clients/.
    explicit IPCServer(std::string frontendEndpoint = DefaultFrontendEndpoint,
                       std::string keyFolder = defaultKeyFolder(), const FrontendLimits& limits = FrontendLimits());
    virtual ~IPCServer();
    IPCServer(const IPCServer&) = delete;
    IPCServer& operator=(const IPCServer&) = delete;

    ERR_TYPE start();
    void stop();
    void destroy();

    // The endpoint the frontend is bound to (with the chosen port); empty when not listening.
    std::string boundEndpoint() const;

    static bool compareNtfTypeWithFilter(const std::string& filter, const std::string& shortType);
    // The type text of a notification ("Type" or "Type:SubType") reduced to what filters name:
    // the part after the last "." of the type, then the sub-type unchanged.
    static std::string shortNtfType(const std::string& typeText);

private:
    static void threadRunner(zsock_t* pipe, void* self);
    void run();
    bool setUp();
    // Logs the failure at ERROR and keeps its reason for start().
    bool failSetUp(const std::string& reason);
    void cleanUp();
    void handlePipe();
    void handleIPC();
    void handleMonitor();
    void onAccepted(int fd, const std::string& listenerEndpoint);
    void noteSpeaker(zmsg_t* msg);
    void forgetExpiredClients();
    void handleOutputChannel();
    void drainBackend();
    void handleNtfMessage(zmsg_t* msg);
    void handleConfigMessage(zmsg_t* msg);
    void sendNtfMessage(const std::string& identity, const std::string& type, zmsg_t* msg);
    void addPeerIdentity(const std::string& identity);
    void removePeerIdentity(const std::string& identity);

    log4cplus::Logger _logger;
    const std::string _frontendEndpoint;
    const std::string _keyFolder;
    const FrontendLimits _limits;

    std::set<std::string> _peers;
    NotificationFilters _filters;
    // Lives across restarts, like the filters whose expiry it keeps.
    std::unique_ptr<FrontendConnections> _connections;
    // The connections closed since the cap was passed; 0 while under it.
    std::size_t _evictedInARow = 0;
    zactor_t* _authenticator = nullptr;
    zactor_t* _actor = nullptr;
    zactor_t* _monitor = nullptr;
    zsock_t* _frontend = nullptr;
    zcert_t* _certificate = nullptr;
    zsock_t* _backend = nullptr;
    std::deque<zframe_t*> _readyWorkers;
    zsock_t* _pipe = nullptr;
    zpoller_t* _poller = nullptr;
    bool _frontendPolled = false;
    bool _terminated = false;

    mutable std::mutex _endpointMutex;
    std::string _boundEndpoint;
    // Why the thread's set-up failed, empty when it succeeded; written before the thread
    // signals its start, read by start() after it.
    std::string _setUpFailure;
};

} // namespace Tivor::ServiceAPI
