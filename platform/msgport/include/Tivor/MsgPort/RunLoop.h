#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct ev_loop;

namespace Tivor::MsgPort {

// One event loop per thread over libev. Every callback runs on the thread that calls run();
// post() and stop() are the only members other threads may call.
class RunLoop {
public:
    RunLoop();
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // Runs until stop() (also one that came before run()); tasks posted before run() are
    // run first. The loop can run again afterwards.
    void run();
    // Ends run() once the callback under way has returned. Any thread.
    void stop();
    // Runs the task on the loop's thread. Any thread. False once the loop has been stopped.
    bool post(std::function<void()> task);

    // A timer that fires once after `seconds`, then every `repeat` seconds when repeat > 0.
    // Stopped when the object goes. Loop thread only.
    class Timer {
    public:
        ~Timer();
        Timer(const Timer&) = delete;
        Timer& operator=(const Timer&) = delete;

    private:
        friend class RunLoop;
        struct Watcher;
        explicit Timer(std::unique_ptr<Watcher> watcher);
        std::unique_ptr<Watcher> _watcher;
    };
    std::unique_ptr<Timer> startTimer(double seconds, double repeat, std::function<void()> callback);

    // Calls back whenever the descriptor is readable, until the object goes. Loop thread only.
    class Reader {
    public:
        ~Reader();
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;

    private:
        friend class RunLoop;
        struct Watcher;
        explicit Reader(std::unique_ptr<Watcher> watcher);
        std::unique_ptr<Watcher> _watcher;
    };
    std::unique_ptr<Reader> watchReadable(int fd, std::function<void()> callback);

    // True on the thread that runs the loop.
    bool isLoopThread() const;

private:
    struct Async;
    void drainPosted();

    struct ev_loop* _loop;
    std::unique_ptr<Async> _async;
    std::mutex _mutex;
    std::vector<std::function<void()>> _posted;
    bool _stopped = false;
    std::thread::id _thread;
};

} // namespace Tivor::MsgPort
