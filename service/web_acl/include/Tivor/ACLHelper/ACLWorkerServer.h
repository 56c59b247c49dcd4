#pragma once

#include "Tivor/ACLChannel/ACLRequest.h"
#include "Tivor/ACLChannel/IPCMessage.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct ev_loop;
struct ev_io;
struct ev_async;
typedef struct _zsock_t zsock_t;

namespace Tivor::Configuration {
class IConfigurationManager;
}

namespace Tivor::ACLHelper {

// Who takes the requests the helpers send: the URL input, which sits above this server and
// hands itself in.
class ACLRequestSink {
public:
    virtual ~ACLRequestSink() = default;
    virtual void onRequest(int exchangeId, const ACLRequest& request) = 0;
    // On the loop thread, after wakeSink: the sink may offer again what it held back.
    virtual void onWake() {}
};

// The service's end of the ACL channel: one ROUTER socket that serves every ACL helper of the
// web proxy. Each request goes to the URL input (onRequest, on the server's loop thread); each
// verdict, queued from any thread, goes back to the helper that asked; every helper is kept
// supplied with the current settings.
//
// Locks: the queue lock may be held while the clients lock is taken, never the other way;
// the exchange lock and the settings lock are never held with another.
class ACLWorkerServer {
public:
    // Throws std::runtime_error when the loop or the socket cannot be made. The endpoint is
    // an ipc:// address whose file the server makes 0660 root:SquidProxy after binding.
    ACLWorkerServer(ACLRequestSink* input, Configuration::IConfigurationManager& configuration,
                    std::string endpoint);
    ~ACLWorkerServer();
    ACLWorkerServer(const ACLWorkerServer&) = delete;
    ACLWorkerServer& operator=(const ACLWorkerServer&) = delete;

    // Binds and serves; true at once when already started, false when the bind fails.
    bool start();
    // Whether it was started. Pending verdicts are forgotten; the clients are kept.
    bool stop();
    // Any thread: sends the verdict to the helper whose request had that id.
    void enqueueResponse(int32_t exchangeId, ACL_RESPONSE_ACTION action, const std::string& redirectURI,
                         uint16_t blockingCategory = 0, const std::string& blockingCategoryName = {});
    // Any thread: has the loop call the sink's onWake soon; wakes coalesce.
    void wakeSink();
    // Any thread: rebuilds the settings and sends them to every client when they changed.
    void updateConfig();
    ACLWorkerSettings buildSettings() const;
    // The processes whose requests the helpers let through; the caller then calls updateConfig.
    void setTrustedPids(const std::set<int32_t>& pids);

    const std::string& endpoint() const { return _endpoint; }

private:
    friend class ACLWorkerServerPeer;
    using Message = std::unique_ptr<IPCMessage>;
    struct Exchange {
        std::string client;
        std::chrono::steady_clock::time_point received;
    };

    static void onReadable(struct ev_loop* loop, ev_io* watcher, int events);
    static void onSendSignal(struct ev_loop* loop, ev_async* watcher, int events);
    static void onStopSignal(struct ev_loop* loop, ev_async* watcher, int events);
    static void onWakeSignal(struct ev_loop* loop, ev_async* watcher, int events);

    // Loop thread only.
    void inEvent();
    void outEvent();
    void dispatch(const std::string& client, const IPCMessage& message);
    void handleRequest(const std::string& client, const IPCMessage& message);
    void forgetClient(const std::string& client);
    bool prepareSocketFile();
    void protectSocketFile();
    void removeSocketFile();

    void enqueue(std::vector<std::pair<std::string, Message>> messages);
    ACLWorkerSettings currentSettings() const;

    ACLRequestSink* _input;
    Configuration::IConfigurationManager& _configuration;
    const std::string _endpoint;

    struct ev_loop* _loop = nullptr;
    std::unique_ptr<ev_io> _readWatcher;
    std::unique_ptr<ev_async> _sendWatcher;
    std::unique_ptr<ev_async> _stopWatcher;
    std::unique_ptr<ev_async> _wakeWatcher;
    zsock_t* _socket = nullptr;
    std::thread _thread;

    mutable std::mutex _settingsLock;
    ACLWorkerSettings _settings;
    std::set<int32_t> _trustedPids;

    std::mutex _queueLock;
    std::deque<std::pair<std::string, Message>> _queue;

    std::mutex _exchangeLock;
    std::map<int32_t, Exchange> _exchanges;

    std::mutex _clientsLock;
    std::set<std::string> _clients;

    std::atomic<bool> _started{false};
};

} // namespace Tivor::ACLHelper
