/*
 * Blocks threads in pass until release opens the latch for good; later passes go straight through.
 * Holders and waitHeld share one condition variable, hence notify_all.
 */
#include "Latch.h"

namespace Tivor::Testing {

void Latch::pass()
{
    std::unique_lock lock(_mutex);
    ++_held;
    _changed.notify_all();
    _changed.wait(lock, [this] { return _released; });
    --_held;
}

void Latch::release()
{
    {
        std::lock_guard lock(_mutex);
        _released = true;
    }
    _changed.notify_all();
}

bool Latch::waitHeld(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, timeout, [&] { return _held >= count; });
}

} // namespace Tivor::Testing
