#pragma once

#include <Tivor/ErrorType.h>
#include <Tivor/ServiceAPI/BackendPost.h>
#include <Tivor/ServiceAPI/NotificationFilters.h>
#include <Tivor/ServiceAPI/ServerKeys.h>

#include <czmq.h>
#include <log4cplus/logger.h>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Tivor::ServiceAPI {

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

// The request broker: a CURVE-secured ROUTER for the clients, an in-process ROUTER for the
// workers and posters, and the per-client notification filters. Runs on its own thread.
class IPCServer {
public:
    static constexpr const char* DefaultFrontendEndpoint = "tcp://127.0.0.1:4575";

    // The frontend endpoint to bind (a port "*" picks a free one) and the folder holding
    // server.key_secret and the allow-list folder clients/.
    explicit IPCServer(std::string frontendEndpoint = DefaultFrontendEndpoint,
                       std::string keyFolder = defaultKeyFolder());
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
    void cleanUp();
    void handlePipe();
    void handleIPC();
    void handleMonitor();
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

    std::set<std::string> _peers;
    NotificationFilters _filters;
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
};

} // namespace Tivor::ServiceAPI
