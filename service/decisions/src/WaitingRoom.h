#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>

namespace Tivor {
class Sample;
}

namespace Tivor::Intercept {

// Held opens and executions that found the analysis queue full wait here for room, in the
// order they came, on a thread of their own: the thread that reads the kernel channel goes on
// reading notices and sending answers meanwhile, and the task workers that make the room wait
// for nobody.
class WaitingRoom {
public:
    using Clock = std::chrono::steady_clock;
    // Hands a sample on, waiting for room until the deadline or the stop request; true when
    // the sample is no longer the room's.
    using Admit = std::function<bool(Sample*, Clock::time_point, std::stop_token)>;
    // Answers a sample that found no room in time, and owns it from then on.
    using GiveUp = std::function<void(Sample*)>;

    // For checks that nobody waits on (the one after a write): one analysis of a file as it is
    // now answers every check of it still waiting, so a newer check takes the place of an
    // older one of the same key, which is handed to superseded; and the room holds at most
    // capacity of them, so a flood of files cannot grow it without end.
    struct Coalescing {
        std::function<std::string(const Sample&)> key;
        GiveUp superseded;
        std::size_t capacity;
    };

    WaitingRoom(Admit admit, GiveUp giveUp, std::optional<Coalescing> coalescing = std::nullopt);
    ~WaitingRoom();
    WaitingRoom(const WaitingRoom&) = delete;
    WaitingRoom& operator=(const WaitingRoom&) = delete;

    void start();
    // The one being handed on stops waiting, and every sample still in the room is given up,
    // before this returns.
    void stop();
    // False when the room is not running or full: the sample stays the caller's.
    bool enter(Sample* sample, Clock::time_point deadline);
    // Somebody waits or is being handed on: a newcomer queues behind them rather than taking
    // the room they wait for.
    bool occupied() const { return _occupied.load() != 0; }

private:
    struct Waiter {
        Sample* sample;
        Clock::time_point deadline;
    };

    void run(std::stop_token stop);
    // The first waiter, out of the room; the caller holds the mutex.
    Waiter takeFirst();
    void giveUpAll();

    Admit _admit;
    GiveUp _giveUp;
    const std::optional<Coalescing> _coalescing;
    // The waiter of each key, when coalescing (a deque's elements stay where they are while
    // others come and go at its ends).
    std::unordered_map<std::string, Waiter*> _byKey;
    std::mutex _mutex;
    std::condition_variable_any _arrived;
    std::deque<Waiter> _waiters;
    bool _running = false;
    // Entered and not yet handed on or given up.
    std::atomic<std::size_t> _occupied{0};
    std::jthread _thread;
};

} // namespace Tivor::Intercept
