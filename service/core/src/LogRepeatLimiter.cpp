/*
 * Decides for one place in the code whether a log line is written or only counted. A written line
 * opens a window; lines within it are held, and the first one after it brings a summary of the
 * count. The window doubles while the place keeps firing and falls back after a quiet spell. Each
 * limiter guards its state with its own mutex and compares a global generation number to notice a
 * general reset.
 */
#include "Tivor/Base/LogRepeatLimiter.h"

#include <algorithm>
#include <atomic>

namespace Tivor {

namespace {

// Bumped by startAllAfresh; each site compares it with the one it last saw.
std::atomic<unsigned> generation{0};

} // namespace

// Needs the mutex held. Whatever was held is dropped without a summary.
void LogRepeatLimiter::followGeneration()
{
    // Relaxed order is enough: the number is only compared, and no other data is passed along with
    // it.
    const unsigned current = generation.load(std::memory_order_relaxed);
    if (current != _generation) {
        _generation = current;
        _open = false;
        _held = 0;
        _window = Window;
        _openingText.clear();
    }
}

std::string LogRepeatLimiter::summary() const
{
    if (_held == 0)
        return {};
    return _openingText + " ... repeated " + std::to_string(_held) + " times";
}

LogRepeatLimiter::Turn LogRepeatLimiter::next(Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(_mutex);
    followGeneration();
    Turn turn;
    if (_open && now - _opened < _window) {
        ++_held;
        return turn;
    }
    if (_open && _held > 0 && now - _opened < 2 * _window)
        _window = std::min<Clock::duration>(2 * _window, LongestWindow);
    else
        _window = Window;
    // Must come after the window is chosen and before the count and text are cleared, since both
    // steps need the old values.
    turn.summary = summary();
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

// Returns nothing while the window runs, and otherwise resets the limiter and returns its summary,
// which is empty if no line was held.
std::optional<std::string> LogRepeatLimiter::close(Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(_mutex);
    followGeneration();
    if (_open && now - _opened < _window)
        return std::nullopt;
    std::string told = summary();
    _open = false;
    _held = 0;
    _window = Window;
    _openingText.clear();
    return told;
}

void LogRepeatLimiter::startAllAfresh()
{
    generation.fetch_add(1, std::memory_order_relaxed);
}

} // namespace Tivor
