/*
 * Passes samples from enter() through a single thread to _admit in the order of the line, and to
 * _giveUp when _admit refuses them. _mutex guards the line, its key index and the running flag;
 * _admit, _giveUp and superseded are called outside it, while the key function runs under it.
 * stop() closes the room to newcomers, joins the thread and then gives up whatever is left.
 */
#include "WaitingRoom.h"

#include <log4cplus/thread/threads.h>

#include <pthread.h>
#include <utility>

namespace Tivor::Intercept {

WaitingRoom::WaitingRoom(Admit admit, GiveUp giveUp, std::optional<Coalescing> coalescing)
    : _admit(std::move(admit)), _giveUp(std::move(giveUp)), _coalescing(std::move(coalescing))
{
}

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
        // Cleared before the join, so that enter() adds nothing more once the thread is ending.
        _running = false;
    }
    _thread.request_stop();
    _thread.join();
    giveUpAll();
}

bool WaitingRoom::enter(Sample* sample, Clock::time_point deadline)
{
    Sample* superseded = nullptr;
    {
        std::lock_guard lock(_mutex);
        if (!_running)
            return false;
        if (_coalescing) {
            std::string key = _coalescing->key(*sample);
            if (const auto found = _byKey.find(key); found != _byKey.end()) {
                // The newer sample inherits the older one's place in the line, so the count of
                // occupants stays as it is.
                superseded = std::exchange(found->second->sample, sample);
                found->second->deadline = deadline;
            } else if (_waiters.size() >= _coalescing->capacity) {
                return false;
            } else {
                _waiters.push_back(Waiter{sample, deadline});
                _byKey.emplace(std::move(key), &_waiters.back());
                ++_occupied;
            }
        } else {
            _waiters.push_back(Waiter{sample, deadline});
            ++_occupied;
        }
    }
    if (superseded != nullptr) {
        _coalescing->superseded(superseded);
        return true;
    }
    _arrived.notify_one();
    return true;
}

WaitingRoom::Waiter WaitingRoom::takeFirst()
{
    Waiter waiter = _waiters.front();
    // The key must come out the same as on entry, or the index would keep a pointer to a waiter
    // that is gone.
    if (_coalescing)
        _byKey.erase(_coalescing->key(*waiter.sample));
    _waiters.pop_front();
    return waiter;
}

void WaitingRoom::run(std::stop_token stop)
{
    ::pthread_setname_np(::pthread_self(), "FPWaiting");
    for (;;) {
        Waiter waiter{};
        {
            std::unique_lock lock(_mutex);
            // A stop request ends this wait with false only when the line is empty. Waiters still
            // there are taken one by one and offered to _admit with the stop already requested.
            if (!_arrived.wait(lock, stop, [&] { return !_waiters.empty(); }))
                break;
            waiter = takeFirst();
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
        _byKey.clear();
    }
    for (const Waiter& waiter : left) {
        _giveUp(waiter.sample);
        --_occupied;
    }
}

} // namespace Tivor::Intercept
