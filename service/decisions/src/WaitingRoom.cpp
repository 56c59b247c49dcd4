#include "WaitingRoom.h"

#include <log4cplus/thread/threads.h>

#include <pthread.h>
#include <utility>

namespace Tivor::Intercept {

WaitingRoom::WaitingRoom(Admit admit, GiveUp giveUp) : _admit(std::move(admit)), _giveUp(std::move(giveUp)) {}

WaitingRoom::~WaitingRoom()
{
    stop();
}

void WaitingRoom::start()
{
    std::lock_guard lock(_mutex);
    if (_running)
        return;
    _running = true;
    _thread = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
}

void WaitingRoom::stop()
{
    {
        std::lock_guard lock(_mutex);
        if (!_running)
            return;
        _running = false;
    }
    _thread.request_stop();
    _thread.join();
    giveUpAll();
}

bool WaitingRoom::enter(Sample* sample, Clock::time_point deadline)
{
    {
        std::lock_guard lock(_mutex);
        if (!_running)
            return false;
        _waiters.push_back(Waiter{sample, deadline});
        ++_occupied;
    }
    _arrived.notify_one();
    return true;
}

void WaitingRoom::run(std::stop_token stop)
{
    ::pthread_setname_np(::pthread_self(), "FPWaiting");
    for (;;) {
        Waiter waiter{};
        {
            std::unique_lock lock(_mutex);
            if (!_arrived.wait(lock, stop, [&] { return !_waiters.empty(); }))
                break;
            waiter = _waiters.front();
            _waiters.pop_front();
        }
        if (!_admit(waiter.sample, waiter.deadline, stop))
            _giveUp(waiter.sample);
        --_occupied;
    }
    log4cplus::threadCleanup();
}

void WaitingRoom::giveUpAll()
{
    std::deque<Waiter> left;
    {
        std::lock_guard lock(_mutex);
        left.swap(_waiters);
    }
    for (const Waiter& waiter : left) {
        _giveUp(waiter.sample);
        --_occupied;
    }
}

} // namespace Tivor::Intercept
