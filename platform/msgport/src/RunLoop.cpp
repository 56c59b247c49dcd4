// The event loop of one thread. Cross-thread wake-ups go through one ev_async watcher,
// the only libev call that is safe from another thread.

#include "Tivor/MsgPort/RunLoop.h"

#include <ev.h>

#include <stdexcept>

namespace Tivor::MsgPort {

// Runs one libev loop on the thread that calls run() and lets other threads hand it work. post()
// and stop() change state under the mutex and then signal the async watcher, whose callback calls
// drainPosted() on the loop thread to run the queued tasks and end the loop if asked. Timers and
// readers are heap-held watchers whose destructors unregister them from the loop, so each must be
// destroyed before the RunLoop is, and on the loop's own thread.
struct RunLoop::Async {
    ev_async watcher{};
    RunLoop* owner = nullptr;
};

struct RunLoop::Timer::Watcher {
    ev_timer timer{};
    struct ev_loop* loop = nullptr;
    std::function<void()> callback;
};

struct RunLoop::Reader::Watcher {
    ev_io io{};
    struct ev_loop* loop = nullptr;
    std::function<void()> callback;
};

RunLoop::RunLoop() : _loop(ev_loop_new(EVFLAG_AUTO)), _async(std::make_unique<Async>())
{
    if (_loop == nullptr)
        throw std::runtime_error("cannot create an event loop");
    _async->owner = this;
    ev_async_init(&_async->watcher, [](struct ev_loop*, ev_async* w, int) {
        static_cast<Async*>(w->data)->owner->drainPosted();
    });
    _async->watcher.data = _async.get();
    ev_async_start(_loop, &_async->watcher);
}

RunLoop::~RunLoop()
{
    ev_async_stop(_loop, &_async->watcher);
    ev_loop_destroy(_loop);
}

void RunLoop::run()
{
    {
        std::lock_guard lock(_mutex);
        _thread = std::this_thread::get_id();
    }
    // A stop() that came before run() is kept: its wake-up ends the loop at once.
    drainPosted();
    ev_run(_loop, 0);
    std::lock_guard lock(_mutex);
    _thread = std::thread::id();
    // Cleared only once the loop has ended, so post() accepts tasks again and run() can be called
    // anew.
    _stopped = false;
}

void RunLoop::stop()
{
    {
        std::lock_guard lock(_mutex);
        _stopped = true;
    }
    ev_async_send(_loop, &_async->watcher);
}

bool RunLoop::post(std::function<void()> task)
{
    {
        std::lock_guard lock(_mutex);
        // After stop() new tasks are refused, while those queued earlier still run in
        // drainPosted() before the loop breaks.
        if (_stopped)
            return false;
        _posted.push_back(std::move(task));
    }
    ev_async_send(_loop, &_async->watcher);
    return true;
}

void RunLoop::drainPosted()
{
    std::vector<std::function<void()>> tasks;
    bool stopped = false;
    {
        std::lock_guard lock(_mutex);
        // Swapping the queue out lets tasks run without the mutex, so a task may itself call
        // post() or stop(); what it adds waits for the next wake-up.
        tasks.swap(_posted);
        stopped = _stopped;
    }
    for (auto& task : tasks)
        task();
    if (stopped)
        ev_break(_loop, EVBREAK_ALL);
}

bool RunLoop::isLoopThread() const
{
    return std::this_thread::get_id() == _thread;
}

RunLoop::Timer::Timer(std::unique_ptr<Watcher> watcher) : _watcher(std::move(watcher)) {}

RunLoop::Timer::~Timer()
{
    ev_timer_stop(_watcher->loop, &_watcher->timer);
}

std::unique_ptr<RunLoop::Timer> RunLoop::startTimer(double seconds, double repeat, std::function<void()> callback)
{
    auto watcher = std::make_unique<Timer::Watcher>();
    watcher->loop = _loop;
    watcher->callback = std::move(callback);
    ev_timer_init(&watcher->timer, [](struct ev_loop*, ev_timer* w, int) {
        // Copied: the callback may destroy the timer that holds it.
        auto fire = static_cast<Timer::Watcher*>(w->data)->callback;
        // A repeat of zero or less makes the timer fire once.
        fire();
    }, seconds < 0 ? 0 : seconds, repeat > 0 ? repeat : 0);
    watcher->timer.data = watcher.get();
    // libev counts from its cached time. If that were 3 seconds old, a 5 second timer would fire
    // after 2.
    ev_now_update(_loop);
    ev_timer_start(_loop, &watcher->timer);
    return std::unique_ptr<Timer>(new Timer(std::move(watcher)));
}

RunLoop::Reader::Reader(std::unique_ptr<Watcher> watcher) : _watcher(std::move(watcher)) {}

RunLoop::Reader::~Reader()
{
    ev_io_stop(_watcher->loop, &_watcher->io);
}

std::unique_ptr<RunLoop::Reader> RunLoop::watchReadable(int fd, std::function<void()> callback)
{
    auto watcher = std::make_unique<Reader::Watcher>();
    watcher->loop = _loop;
    watcher->callback = std::move(callback);
    ev_io_init(&watcher->io, [](struct ev_loop*, ev_io* w, int) {
        auto fire = static_cast<Reader::Watcher*>(w->data)->callback;
        fire();
    }, fd, EV_READ);
    watcher->io.data = watcher.get();
    // libev reports readiness again while input remains, so a callback may read one record per
    // call.
    ev_io_start(_loop, &watcher->io);
    return std::unique_ptr<Reader>(new Reader(std::move(watcher)));
}

} // namespace Tivor::MsgPort
