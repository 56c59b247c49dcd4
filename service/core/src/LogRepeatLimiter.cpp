#include "Tivor/Base/LogRepeatLimiter.h"

#include <atomic>

namespace Tivor {

namespace {

// Bumped by startAllAfresh; each site compares it with the one it last saw.
std::atomic<unsigned> generation{0};

} // namespace

LogRepeatLimiter::Turn LogRepeatLimiter::next(Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(_mutex);
    const unsigned current = generation.load(std::memory_order_relaxed);
    if (current != _generation) {
        _generation = current;
        _open = false;
        _held = 0;
        _openingText.clear();
    }
    Turn turn;
    if (_open && now - _opened < Window) {
        ++_held;
        return turn;
    }
    if (_held > 0)
        turn.summary = _openingText + " ... repeated " + std::to_string(_held) + " times";
    turn.write = true;
    _open = true;
    _opened = now;
    _held = 0;
    _openingText.clear();
    return turn;
}

void LogRepeatLimiter::opened(std::string text)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _openingText = std::move(text);
}

void LogRepeatLimiter::startAllAfresh()
{
    generation.fetch_add(1, std::memory_order_relaxed);
}

} // namespace Tivor
