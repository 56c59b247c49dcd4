#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace Tivor::Testing {

// Holds the threads that pass it until it is released; counts who is held.
class Latch {
public:
    void pass();
    void release();
    // Waits until at least count threads are held; false when the time runs out.
    bool waitHeld(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

private:
    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    bool _released = false;
    size_t _held = 0;
};

} // namespace Tivor::Testing
