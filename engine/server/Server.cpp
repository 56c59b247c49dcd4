// Connection threads, the instance registry and the inactivity sweep.
#include "QivapiServer.h"

#include "EngineLibrary.h"
#include "QivapiCLID.h"
#include "ServerIo.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include <sys/socket.h>
#include <unistd.h>

namespace Tivor::QivapiServer {

using namespace QivapiWire;

namespace {

// Created on first use and never destroyed, so threads that outlive main's
// return never touch a destroyed registry.
struct Registry {
    // Guards the map and the moment a request claims an instance. newServer also holds it while
    // loading the engine, so connection threads load one at a time.
    std::recursive_mutex lock;
    std::map<Id16, std::shared_ptr<QivapiCLID>> instances;
};

Registry& registry()
{
    static auto* r = new Registry;
    return *r;
}

// Set by each connection thread once the engine has loaded, and read by stopDaemon.
std::atomic<QIVAPI_STOP_ALL> g_stopAll{nullptr};

// Sockets of the running connection threads, so a stop can shut them down.
std::mutex g_threadsLock;
std::map<pthread_t, int> g_connectionSockets;

// The request a connection thread runs that may read a user's file, for the request limit:
// when it began on the steady clock (ms), 0 while none runs.
struct Running {
    int fd;
    // Atomic because the connection thread writes it without g_threadsLock, while abandonOverdue
    // reads it from the sweep thread.
    std::atomic<std::int64_t> since{0};
};
// Points at objects on the stacks of newServer calls, so each entry must be erased before its call
// returns.
std::map<pthread_t, Running*> g_running;  // under g_threadsLock
thread_local Running* t_running = nullptr;

// The steady clock is used because a change of the system time must not make a request look
// overdue.
std::int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Marks the request as running while it lives.
struct RunningRequest {
    // Only the two types named here are timed; for others the pointer is null and both constructor
    // and destructor do nothing.
    explicit RunningRequest(std::uint32_t type)
        : running(type == QIVAPI_OPEN_ITEM || type == QIVAPI_ANTI_MALWARE_ANALYSIS ? t_running : nullptr)
    {
        if (running != nullptr)
            running->since = steadyMs();
    }
    ~RunningRequest()
    {
        if (running != nullptr)
            running->since = 0;
    }
    RunningRequest(const RunningRequest&) = delete;
    RunningRequest& operator=(const RunningRequest&) = delete;
    Running* running;
};

// A request stuck in the engine (a read that never returns) holds only its own connection
// thread: its socket is shut down, so its client stops waiting at once and every other
// connection goes on. The stuck thread ends whenever the engine lets it go.
void abandonOverdue(std::int64_t limitMs)
{
    const std::int64_t now = steadyMs();
    // newServer erases its entry under this lock before it closes the socket, so the descriptor
    // used below cannot already belong to another connection.
    std::lock_guard lock(g_threadsLock);
    for (auto& [thread, running] : g_running) {
        const std::int64_t since = running->since;
        // The limit itself is still allowed: with 5000 ms, a request begun at 1000 stays at 6000
        // and is abandoned at 6001.
        if (since == 0 || now - since <= limitMs)
            continue;
        LOGGER_log("SERVER request over its limit abandoned: socket %d after %lld ms", running->fd,
                   static_cast<long long>(now - since));
        // Cleared so the next tick does not report and shut down the same request again.
        running->since = 0;
        ::shutdown(running->fd, SHUT_RDWR);
    }
}
// The sweep thread's state, under g_threadsLock. The flag tells whether g_sweepThread holds a real
// thread, as pthread_t has no portable invalid value.
bool g_sweepRunning = false;
pthread_t g_sweepThread{};
std::condition_variable g_sweepWake;

// Holds a registered instance for one request; the sweep leaves it alone meanwhile.
struct Held {
    std::shared_ptr<QivapiCLID> instance;
    explicit Held(std::shared_ptr<QivapiCLID> i)
        : instance(std::move(i))
    {
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held()
    {
        if (instance)
            --instance->inFlight;
    }
};

// Looks up the instance and counts the request in one step under the registry lock. The sweep
// holds the same lock, so it either sees the count or has already removed the entry. The result
// must go into a Held, which takes the count back.
std::shared_ptr<QivapiCLID> findCLID(const MsgHeader& header)
{
    auto& reg = registry();
    std::lock_guard lock(reg.lock);
    const auto it = reg.instances.find(header.clid);
    if (it == reg.instances.end())
        return nullptr;
    ++it->second->inFlight;
    return it->second;
}

// These requests are served by an instance made for the one message and never registered.
bool isTemporary(std::uint32_t type)
{
    return type == QIVAPI_SET_CONFIG_DEBUG || type == QIVAPI_SET_CONFIG_SYSTEM || type == QIVAPI_GET_CONFIG_SYSTEM;
}

// Routes one message. An initialize request creates an instance and registers it only on success;
// temporary types use a throwaway one; the rest need an instance already registered under the
// header's clid.
std::uint32_t ProcessHeader(Connection& conn, const MsgHeader& header)
{
    if (!header.magicOk)
        return QIVAPI_SERVER_BAD_MAGIC;
    if (header.type == QIVAPI_IGNORED)
        return QIVAPI_SERVER_OK;
    if (header.type == QIVAPI_INITIALIZE_ANTI_MALWARE_SYSTEM || isTemporary(header.type)) {
        auto instance = std::make_shared<QivapiCLID>();
        const std::uint32_t r = instance->ProcessMsg(conn, header);
        if (header.type == QIVAPI_INITIALIZE_ANTI_MALWARE_SYSTEM && r == QIVAPI_SERVER_OK) {
            LOGGER_log("SERVER add new CLID %p", static_cast<void*>(instance.get()));
            registerInstance(instance);
        }
        return r;
    }
    Held held(findCLID(header));
    if (!held.instance) {
        // The payload has to be read away even though nobody handles it, or its bytes would be
        // taken for the next header.
        const std::uint32_t r = Discard(conn.fd, header.length);
        if (r != QIVAPI_SERVER_OK)
            return r;
        SendErrorMsg(conn.fd, QIVAPI_SERVER_NO_INSTANCE);
        return QIVAPI_SERVER_NO_INSTANCE;
    }
    const RunningRequest running(header.type);
    const std::uint32_t r = held.instance->ProcessMsg(conn, header);
    // Any failure drops the instance from the registry, so later requests with its clid get
    // QIVAPI_SERVER_NO_INSTANCE. The object lives on until held releases its reference.
    if (r != QIVAPI_SERVER_OK)
        unregisterInstance(held.instance.get());
    return r;
}

std::uint32_t ProcessConnection(Connection& conn)
{
    if (conn.fd < 0)
        return QIVAPI_SERVER_INVALID_SOCKET;
    std::uint8_t raw[kHeaderSize];
    const std::uint32_t r = RecvHeader(conn.fd, raw, sizeof raw);
    if (r != QIVAPI_SERVER_OK)
        return r;
    return ProcessHeader(conn, decodeHeader(raw));
}

// Ends serving for the whole process. The flag is set first and the lock taken before the notify,
// so a sweep thread between testing the flag and falling asleep cannot miss the wake-up.
void stopServing()
{
    g_continueServer = false;
    std::lock_guard lock(g_threadsLock);
    g_sweepWake.notify_all();
}

} // namespace

// An instance already stored under the same identifier is replaced.
void registerInstance(const std::shared_ptr<QivapiCLID>& instance)
{
    auto& reg = registry();
    std::lock_guard lock(reg.lock);
    reg.instances[instance->identifier()] = instance;
}

void unregisterInstance(const QivapiCLID* instance)
{
    std::shared_ptr<QivapiCLID> removed;  // destroyed after the lock is released
    auto& reg = registry();
    {
        std::lock_guard lock(reg.lock);
        const auto it = reg.instances.find(instance->identifier());
        // The pointer is compared as well as the identifier, so another instance registered since
        // under the same identifier is left alone.
        if (it != reg.instances.end() && it->second.get() == instance) {
            removed = std::move(it->second);
            reg.instances.erase(it);
        }
    }
}

void stopDaemon()
{
    if (QIVAPI_STOP_ALL stop = g_stopAll.load())
        stop();
}

} // namespace Tivor::QivapiServer

using namespace Tivor::QivapiServer;
using namespace Tivor::QivapiWire;

extern "C" {

// Runs one connection from start to end: publishes its socket, loads the engine, serves messages
// until the peer is gone or serving stops, then withdraws the socket, closes it and reports the
// result through thread_ends.
void* newServer(void* startRecord)
{
    auto* rec = static_cast<SERVER_START_RECORD*>(startRecord);
    Connection conn{rec->socket, rec->peer_uid};
    const pthread_t self = ::pthread_self();
    LOGGER_log("SERVER newServer\n");
    Running running{conn.fd};
    t_running = &running;
    {
        std::lock_guard lock(g_threadsLock);
        g_connectionSockets[self] = conn.fd;
        g_running[self] = &running;
    }
    std::uint32_t result;
    {
        std::lock_guard lock(registry().lock);
        result = LoadModules(rec->qivapi_path != nullptr ? rec->qivapi_path : "");
    }
    if (result != QIVAPI_SERVER_OK) {
        SendErrorMsg(conn.fd, result);
    } else {
        g_stopAll = rec->stop_all;
        while (g_continueServer) {
            result = ProcessConnection(conn);
            // Only these results end the connection; after others, such as a missing instance, the
            // client may send its next request. A stop ends the loop through its condition.
            if (result == ERROR_REMOTE_SOCKET_CLOSED || result == QIVAPI_SERVER_INVALID_SOCKET
                || result == QIVAPI_SERVER_SOCKET_CLOSED_2) {
                if (g_continueServer)
                    SendErrorMsg(conn.fd, result);
                break;
            }
        }
    }
    {
        // Must come before close(): once closed, the number may be reused, and a late cancel or
        // abandon would shut down a stranger's socket.
        std::lock_guard lock(g_threadsLock);
        g_connectionSockets.erase(self);
        g_running.erase(self);
    }
    t_running = nullptr;
    ::shutdown(conn.fd, SHUT_RDWR);
    ::close(conn.fd);
    if (rec->thread_ends != nullptr)
        rec->thread_ends(self, result);
    std::free(rec->qivapi_path);
    std::free(rec);
    LOGGER_log("SERVER newServer EXIT\n");
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(result));
}

void* inactivityThread(void* startRecord)
{
    auto* rec = static_cast<INACTIVITY_START_RECORD*>(startRecord);
    const std::int64_t timeout = rec->timeout_seconds;
    // An interval of 0 would make the loop spin without sleeping.
    const std::chrono::seconds interval(std::max<std::uint32_t>(rec->interval_seconds, 1));
    // Widened before multiplying, since 32 bits would overflow above 4294967 seconds.
    const std::int64_t requestLimitMs = static_cast<std::int64_t>(rec->request_limit_seconds) * 1000;
    // With a request limit the thread wakes often enough to keep it; the sweep keeps its interval.
    const std::chrono::milliseconds tick =
        requestLimitMs > 0 ? std::chrono::milliseconds(100) : std::chrono::milliseconds(interval);
    auto nextSweep = std::chrono::steady_clock::now() + interval;
    LOGGER_log("SERVER inactivityThread\n");
    {
        // Published so that QivapiServer_CancelThread can recognise this thread.
        std::lock_guard lock(g_threadsLock);
        g_sweepRunning = true;
        g_sweepThread = ::pthread_self();
    }
    while (g_continueServer) {
        {
            std::unique_lock lock(g_threadsLock);
            g_sweepWake.wait_for(lock, tick, [] { return !g_continueServer.load(); });
        }
        if (!g_continueServer)
            break;
        if (requestLimitMs > 0)
            abandonOverdue(requestLimitMs);
        // With a request limit the loop turns about every 100 ms, and most turns end here; at an
        // interval of 60 s the registry is swept on roughly one turn in 600.
        if (std::chrono::steady_clock::now() < nextSweep)
            continue;
        nextSweep = std::chrono::steady_clock::now() + interval;
        auto& reg = registry();
        std::lock_guard lock(reg.lock);
        const std::int64_t now = wallSeconds();
        for (auto it = reg.instances.begin(); it != reg.instances.end();) {
            const auto& instance = it->second;
            // An instance with a request in progress (an analysis waiting for
            // its client, say) is never swept from under that request.
            if (instance->inFlight == 0 && now - instance->lastActivity() > timeout) {
                // Logged before the erase, which may destroy the instance and leaves this
                // reference dangling.
                LOGGER_log("SERVER inactivityThread elimino CLID %p\n", static_cast<void*>(instance.get()));
                it = reg.instances.erase(it);
            } else {
                ++it;
            }
        }
    }
    {
        std::lock_guard lock(g_threadsLock);
        g_sweepRunning = false;
    }
    if (rec->thread_ends != nullptr)
        rec->thread_ends(::pthread_self(), QIVAPI_SERVER_OK);
    std::free(rec);
    LOGGER_log("SERVER inactivityThread EXIT\n");
    return nullptr;
}

// Stops all serving, whichever thread is named; the argument only decides which socket is shut
// down and what is returned. Even a result of 0 leaves the server stopped.
int QivapiServer_CancelThread(pthread_t thread)
{
    stopServing();
    // Taken only after stopServing has released it, as this mutex is not recursive.
    std::lock_guard lock(g_threadsLock);
    const auto it = g_connectionSockets.find(thread);
    if (it != g_connectionSockets.end()) {
        LOGGER_log("SERVER pthread_cancel_handler socket %d\n", it->second);
        ::shutdown(it->second, SHUT_RDWR);
        return 1;
    }
    if (g_sweepRunning && ::pthread_equal(g_sweepThread, thread)) {
        LOGGER_log("SERVER pthread_cancel_handler_inactivity\n");
        g_sweepWake.notify_all();
        return 1;
    }
    return 0;
}

// The recursive type lets the owning thread enter again; it must leave as many times as it
// entered.
void InitializeCriticalSection(CRITICAL_SECTION* section)
{
    pthread_mutexattr_t attr;
    ::pthread_mutexattr_init(&attr);
    ::pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    ::pthread_mutex_init(section, &attr);
    ::pthread_mutexattr_destroy(&attr);
}

void EnterCriticalSection(CRITICAL_SECTION* section)
{
    ::pthread_mutex_lock(section);
}

void LeaveCriticalSection(CRITICAL_SECTION* section)
{
    ::pthread_mutex_unlock(section);
}

void DeleteCriticalSection(CRITICAL_SECTION* section)
{
    ::pthread_mutex_destroy(section);
}

} // extern "C"

namespace {

// Library unload: free the engine instances still registered, then the engine.
__attribute__((destructor)) void ModuleStop()
{
    // registry() makes an empty registry when none exists yet, so an unload before the first
    // request works too.
    auto& reg = registry();
    std::lock_guard lock(reg.lock);
    reg.instances.clear();
    FreeModules();
}

} // namespace
