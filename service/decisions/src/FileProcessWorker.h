#pragma once

#include "Tivor/Decisions/FileProcessActionInput.h"
#include "Tivor/Decisions/KernelEventClient.h"

#include <ev.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <thread>

namespace Tivor::Proc {
class ExitEvents;
}

namespace Tivor::Intercept {

// The input's background part: thread "FPWorker" runs a libev loop of its own over the kernel
// control client, reads events into samples, sends the answers and configuration records other
// threads queue, follows the kernel daemon's arrival and departure, and, while executions are
// intercepted, watches process exits. It is the process-wide worker the client's static
// callbacks reach.
class FileProcessActionInput::Worker {
public:
    explicit Worker(FileProcessActionInput* owner);
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void start();
    void stop();
    // Any thread; the worker owns the record from here on.
    void queueResponse(std::unique_ptr<fsps_kevent_response_st> response);
    void queueConfig(std::unique_ptr<fsps_kevent_config_st> config);
    // Any thread: the file of the held request id went into the engine (inEngine) or came out.
    // While it is in, the kernel side is told so half-way into its wait for the answer (wait, of
    // which waited is gone) and again each third of it, so that its own time-out never ends the
    // wait of a file the engine is still reading.
    void analysing(uint32_t id, std::chrono::milliseconds waited, std::chrono::milliseconds wait, bool inEngine);

    // The context is the worker that registered them.
    static void recieveCallback(const fsps_kevent_st* event, void* context);
    static void statusCallback(int status, void* context);

    // For tests: whether the exit watcher runs, and how many pids it waits for.
    bool exitWatcherRunning() const { return _exitFd.load() >= 0; }
    std::size_t exitSubscriptions() const;
    bool exitSubscribed(pid_t pid) const;
    // For tests: whether queued records wait for the daemon to make room.
    bool waitingForRoom() const { return _waitingForRoom.load(); }

private:
    void run();
    void initWatchers();
    void startWatchers();
    void watchControl(int fd);
    static void readSocketCallback(struct ev_loop* loop, ev_io* watcher, int events);
    static void readSysSocketCallback(struct ev_loop* loop, ev_io* watcher, int events);
    static void writeCallback(struct ev_loop* loop, ev_async* watcher, int events);
    static void stopCallback(struct ev_loop* loop, ev_async* watcher, int events);
    static void analysingCallback(struct ev_loop* loop, ev_timer* watcher, int events);
    // On the loop's thread: tells what is due, and sets the timer for the next one.
    void tellStillAnalysing();
    void onEvent(const fsps_kevent_st& event);
    void onStatus(int status);
    void drainQueues();
    // Keeps unsent answers (in order, ahead of newer ones) until the daemon has room.
    void keepForRoom(std::deque<std::unique_ptr<fsps_kevent_response_st>> unsent);
    void waitForRoom();
    static void roomCallback(struct ev_loop* loop, ev_io* watcher, int events);

    void procOnExitSubscribe(pid_t pid, pid_t pgid);
    void procOnExitSubscribeAll();
    void procOnExitWatcherStart();
    void procOnExitWatcherStop();
    void procOnExitWatcherMain();
    void procOnExitForgetEnded();

    int _controlFd = 0;
    ev_io _controlWatcher{};
    int _sysFd = -1;
    ev_io _sysWatcher{};
    std::atomic<int> _exitFd{-1};
    // The error of the last failed open of the exit listener, 0 after one that worked: each
    // configuration of the kernel side tries again, and the same failure is told once.
    std::atomic<int> _exitOpenError{0};
    std::unique_ptr<Proc::ExitEvents> _exitEvents;
    std::thread _exitThread;
    mutable std::mutex _exitMutex;
    std::map<pid_t, pid_t> _exitPgids;
    struct ev_loop* _loop = nullptr;
    ev_async _writeWatcher{};
    ev_async _stopWatcher{};
    // Armed while the daemon's queue is full; what is queued waits for it.
    ev_io _roomWatcher{};
    std::atomic<bool> _waitingForRoom{false};
    std::thread _thread;
    FileProcessActionInput* _owner;
    std::deque<std::unique_ptr<fsps_kevent_response_st>> _answers;
    std::deque<std::unique_ptr<fsps_kevent_config_st>> _configs;
    std::mutex _answerMutex;
    std::mutex _configMutex;
    struct InEngine {
        int count = 0; // analyses of it in the engine at once
        std::chrono::steady_clock::time_point due;
        std::chrono::milliseconds every{};
    };
    std::mutex _inEngineMutex;
    std::map<uint32_t, InEngine> _inEngine;
    ev_timer _analysingTimer{};
    bool _isAttached = false;
};

} // namespace Tivor::Intercept
