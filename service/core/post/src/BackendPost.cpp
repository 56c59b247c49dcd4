#include "Tivor/ServiceAPIPost/BackendPost.h"

#include "Tivor/ServiceAPIPost/BackendFrames.h"

#include <hx/Proto/ProtoChecked.h>
#include <service_api/service_api.pb.h>

#include <log4cplus/loggingmacros.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>

namespace Tivor::ServiceAPI {

namespace {

// A message handed over just before its socket closes must still reach the broker.
constexpr int PostingLingerMs = 1000;
// A post waits this long for room on the backend. The broker drains it continuously, so only
// a broker that is gone makes a post wait this long: better a logged loss than a stuck module.
constexpr int PostingSendTimeoutMs = 5000;

log4cplus::Logger postLogger()
{
    return log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("server"));
}

// Raised whenever the backend endpoint goes away: a connection made to the old socket is dead
// for good, so every posting thread connects afresh on its next post.
std::atomic<unsigned long> backendGeneration{1};

// The posting sockets of all threads. CZMQ closes whatever is still open when the process ends,
// before the threads' own clean-up may run; so the sockets are closed here first, once, and a
// thread that ends later finds its socket already gone instead of closing it twice.
struct SocketRegistry {
    std::mutex mutex;
    std::set<zsock_t**> open;
    bool closed = false;
};

SocketRegistry& registry()
{
    // Never destroyed: threads may end after the static objects are gone.
    static SocketRegistry* instance = new SocketRegistry;
    return *instance;
}

void closeAllAtExit()
{
    SocketRegistry& sockets = registry();
    std::lock_guard<std::mutex> lock(sockets.mutex);
    sockets.closed = true;
    for (zsock_t** slot : sockets.open)
        zsock_destroy(slot);
    sockets.open.clear();
}

struct ThreadSocket {
    zsock_t* socket = nullptr;
    unsigned long generation = 0;

    ~ThreadSocket() { release(); }

    void release()
    {
        SocketRegistry& sockets = registry();
        std::lock_guard<std::mutex> lock(sockets.mutex);
        if (socket != nullptr && !sockets.closed) {
            sockets.open.erase(&socket);
            zsock_destroy(&socket);
        }
        socket = nullptr;
    }

    // The thread's connected socket, or nothing once the process is ending.
    zsock_t* acquire(log4cplus::Logger& logger)
    {
        const unsigned long current = backendGeneration.load(std::memory_order_acquire);
        if (socket != nullptr && generation == current)
            return socket;
        release();
        initMessaging();
        zsock_t* fresh = zsock_new(ZMQ_DEALER);
        if (fresh == nullptr) {
            LOG4CPLUS_ERROR(logger, "failed to create socket to backend");
            return nullptr;
        }
        // Registered after CZMQ's own exit handler (which the first socket installs), so it
        // runs before it.
        static std::once_flag atExit;
        std::call_once(atExit, [] { std::atexit(closeAllAtExit); });
        zsock_set_linger(fresh, PostingLingerMs);
        zsock_set_sndtimeo(fresh, PostingSendTimeoutMs);
        if (zsock_connect(fresh, "%s", BackendFrames::Address) != 0) {
            LOG4CPLUS_ERROR(logger, "failed to connect to backend");
            zsock_destroy(&fresh);
            return nullptr;
        }
        SocketRegistry& sockets = registry();
        std::lock_guard<std::mutex> lock(sockets.mutex);
        if (sockets.closed) {
            zsock_destroy(&fresh);
            return nullptr;
        }
        socket = fresh;
        generation = current;
        sockets.open.insert(&socket);
        return socket;
    }
};

template <typename Post>
ERR_TYPE withThreadSocket(log4cplus::Logger& logger, Post post)
{
    thread_local ThreadSocket threadSocket;
    zsock_t* socket = threadSocket.acquire(logger);
    if (socket == nullptr)
        return ERR_MSG_NOT_SENT;
    return post(socket);
}

} // namespace

ServerMsg::ServerMsg(std::string destination_, ServiceAPIServerMsg* owned)
    : destination(std::move(destination_)), message(owned)
{
}

ServerMsg::~ServerMsg() = default;

void initMessaging()
{
    static std::once_flag once;
    std::call_once(once, [] { zsys_handler_set(nullptr); });
}

std::string backendAddress()
{
    return BackendFrames::Address;
}

zsock_t* bindBackend()
{
    initMessaging();
    zsock_t* backend = zsock_new(ZMQ_ROUTER);
    if (backend == nullptr)
        return nullptr;
    if (zsock_bind(backend, "%s", BackendFrames::Address) == -1) {
        zsock_destroy(&backend);
        return nullptr;
    }
    return backend;
}

void unbindBackend(zsock_t** backend)
{
    if (backend == nullptr || *backend == nullptr)
        return;
    // Closing releases the endpoint only later, on the library's own thread; unbinding
    // releases it now, so that a bind right after can take it.
    zsock_unbind(*backend, "%s", BackendFrames::Address);
    zsock_destroy(backend);
    backendGeneration.fetch_add(1, std::memory_order_acq_rel);
}

ERR_TYPE postMsg(zsock_t* socket, const ServerMsg& msg)
{
    log4cplus::Logger logger = postLogger();
    // Encoded straight into the frame that goes out: a large value is copied once, not into a
    // string first and then into the frame.
    zframe_t* body = msg.message ? zframe_new(nullptr, msg.message->ByteSizeLong()) : nullptr;
    if (body == nullptr || !Proto::serializeChecked(*msg.message, zframe_data(body), zframe_size(body))) {
        zframe_destroy(&body);
        LOG4CPLUS_ERROR(logger, "Cant serialize protobuf object.");
        return ERR_MSG_NOT_SENT;
    }
    zmsg_t* frames = zmsg_new();
    if (frames == nullptr) {
        zframe_destroy(&body);
        return ERR_MSG_NOT_SENT;
    }
    auto fail = [&frames, &body](log4cplus::Logger& log, const char* text) {
        if (text != nullptr) {
            LOG4CPLUS_ERROR(log, text);
        }
        zframe_destroy(&body);
        zmsg_destroy(&frames);
        return ERR_MSG_NOT_SENT;
    };
    if (msg.message->has_notification()) {
        const ServiceAPINotification& notification = msg.message->notification();
        if (zmsg_addstr(frames, BackendFrames::ServerMsgNtf) != 0) {
            return fail(logger, "Cant add msg type SERVER_MSG_NTF");
        }
        std::string type = notification.type();
        if (notification.has_subtype()) {
            type += ":" + notification.subtype();
        }
        if (zmsg_addmem(frames, type.data(), type.size()) != 0) {
            return fail(logger, "Cant add notification type");
        }
    }
    if (msg.message->has_response() && zmsg_addstr(frames, BackendFrames::ServerMsgResponse) != 0) {
        return fail(logger, "Cant add msg type SERVER_MSG_RESPONSE");
    }
    if (!msg.destination.empty() && zmsg_addmem(frames, msg.destination.data(), msg.destination.size()) != 0) {
        return fail(logger, "Cant add client address");
    }
    if (zmsg_addmem(frames, "", 0) != 0 || zmsg_append(frames, &body) != 0) {
        return fail(logger, nullptr);
    }
    if (zmsg_send(&frames, socket) != 0) {
        return fail(logger, "failed to send internal 0mq message.");
    }
    return ERR_SUCCESS;
}

ERR_TYPE postConfigFilterMsg(zsock_t* socket, const std::string& identity, int action,
                             const std::vector<std::string>& filters)
{
    zmsg_t* frames = zmsg_new();
    if (frames == nullptr) {
        return ERR_MSG_NOT_SENT;
    }
    bool built = zmsg_addstr(frames, BackendFrames::ConfigFilter) == 0
        && zmsg_addmem(frames, identity.data(), identity.size()) == 0
        && zmsg_addstrf(frames, "%d", action) == 0;
    for (const std::string& filter : filters) {
        built = built && zmsg_addmem(frames, filter.data(), filter.size()) == 0;
    }
    if (!built) {
        zmsg_destroy(&frames);
        return ERR_MSG_NOT_SENT;
    }
    if (zmsg_send(&frames, socket) != 0) {
        log4cplus::Logger logger = postLogger();
        LOG4CPLUS_ERROR(logger, "failed to send internal 0mq message.");
        zmsg_destroy(&frames);
        return ERR_MSG_NOT_SENT;
    }
    return ERR_SUCCESS;
}

ERR_TYPE postToBackend(const ServerMsg& msg, log4cplus::Logger& logger)
{
    return withThreadSocket(logger, [&](zsock_t* socket) {
        const ERR_TYPE result = postMsg(socket, msg);
        if (result != ERR_SUCCESS) {
            LOG4CPLUS_ERROR(logger, "Can't post notification to clients");
        }
        return result;
    });
}

ERR_TYPE postFilterToBackend(const std::string& identity, int action, const std::vector<std::string>& filters,
                             log4cplus::Logger& logger)
{
    return withThreadSocket(logger, [&](zsock_t* socket) {
        return postConfigFilterMsg(socket, identity, action, filters);
    });
}

} // namespace Tivor::ServiceAPI
