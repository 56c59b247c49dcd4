#pragma once

#include <Tivor/ErrorType.h>

#include <czmq.h>
#include <log4cplus/logger.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Tivor::ServiceAPI {

class ServiceAPIClientMsg;
class ServiceAPIServerMsg;

// A request as a worker holds it: the client's routing identity and the parsed envelope.
struct ClientMsg {
    ClientMsg(std::string identity, ServiceAPIClientMsg* owned);
    ~ClientMsg();
    ClientMsg(const ClientMsg&) = delete;
    ClientMsg& operator=(const ClientMsg&) = delete;

    std::string identity;
    std::unique_ptr<ServiceAPIClientMsg> message;
};

// A message to hand to the broker's backend. For a response the destination is the client
// identity; for a notification it is the receiver specification: "" for every client, "!ID" for
// every client but ID, or identities joined by ":".
struct ServerMsg {
    ServerMsg(std::string destination, ServiceAPIServerMsg* owned);
    ~ServerMsg();
    ServerMsg(const ServerMsg&) = delete;
    ServerMsg& operator=(const ServerMsg&) = delete;

    std::string destination;
    std::unique_ptr<ServiceAPIServerMsg> message;
};

// The server's CURVE key pair as two 40-character Z85 texts.
struct ServerKeyPair {
    std::string publicKey;
    std::string secretKey;
};

// Reads a CZMQ secret certificate file. Nothing when it is missing, unreadable or holds no
// valid pair.
std::optional<ServerKeyPair> loadServerKeyPair(const std::string& certificatePath);

// "<data>/etc/keys" of the data folder the process resolves.
std::string defaultKeyFolder();

// The pair of "<data>/etc/keys/server.key_secret", read on first use and kept for the process.
// Empty texts when the file could not be read.
const std::string& IPCServerGetPublicKey();
const std::string& IPCServerGetSecretKey();

// Turns off CZMQ's own SIGINT/SIGTERM handling (which would end every loop before the service's
// ordered shut-down). Safe to call many times; the first call must precede the first socket.
void initMessaging();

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

    static std::string backendAddress();
    static ERR_TYPE postMsg(zsock_t* socket, const ServerMsg& msg);
    static ERR_TYPE postConfigFilterMsg(zsock_t* socket, const std::string& identity, int action,
                                        const std::vector<std::string>& filters);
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
    bool filterIPCMessage(const std::string& identity, const std::string& type);
    void addPeerIdentity(const std::string& identity);
    void removePeerIdentity(const std::string& identity);
    void setNewFilter(const std::string& identity, const std::vector<std::string>& filters);
    void addNewFilter(const std::string& identity, const std::vector<std::string>& filters);
    void removeFilter(const std::string& identity, const std::vector<std::string>& filters);
    void clearFilter(const std::string& identity);

    log4cplus::Logger _logger;
    const std::string _frontendEndpoint;
    const std::string _keyFolder;

    std::set<std::string> _peers;
    std::map<std::string, std::set<std::string>> _filters;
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

// Posts one message to the broker over a short-lived DEALER on the backend, closed with a
// linger so that the message survives the close. Failures are logged on the caller's logger.
ERR_TYPE postToBackend(const ServerMsg& msg, log4cplus::Logger& logger);
ERR_TYPE postFilterToBackend(const std::string& identity, int action,
                             const std::vector<std::string>& filters, log4cplus::Logger& logger);

} // namespace Tivor::ServiceAPI
