/*
 * Limits repeated log lines per key, with one LogRepeatLimiter for each key up to a bound and one
 * shared by the keys beyond it. A line first asks next(), and if told to write, its text is handed
 * in through opened(). The Locked variants and the helpers expect the mutex to be held.
 */
#include "Tivor/Base/KeyedLogRepeatLimiter.h"

namespace Tivor {

KeyedLogRepeatLimiter::Turn KeyedLogRepeatLimiter::next(const std::string& key, Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(_mutex);
    return nextLocked(key, now);
}

void KeyedLogRepeatLimiter::opened(const std::string& key, std::string text)
{
    std::lock_guard<std::mutex> lock(_mutex);
    openedLocked(key, std::move(text));
}

KeyedLogRepeatLimiter::Turn KeyedLogRepeatLimiter::nextLocked(const std::string& key, Clock::time_point now)
{
    Turn turn;
    if (_sites.find(key) == _sites.end()) {
        if (_sites.size() >= _maxKeys)
            makeRoom(now, turn.summaries);
        // Asked again because makeRoom frees nothing while every site's window is still running;
        // the key then uses the shared limiter.
        if (_sites.size() < _maxKeys)
            _sites.try_emplace(key);
    }
    const LogRepeatLimiter::Turn own = siteOf(key).next(now);
    turn.write = own.write;
    if (!own.summary.empty())
        turn.summaries.push_back(own.summary);
    return turn;
}

void KeyedLogRepeatLimiter::openedLocked(const std::string& key, std::string text)
{
    siteOf(key).opened(std::move(text));
}

LogRepeatLimiter& KeyedLogRepeatLimiter::siteOf(const std::string& key)
{
    const auto found = _sites.find(key);
    return found == _sites.end() ? _others : found->second;
}

// Drops each site whose window is over. No value from close() means still running, an empty text
// means nothing was held, and other text is a count that would be lost with the site.
void KeyedLogRepeatLimiter::makeRoom(Clock::time_point now, std::vector<std::string>& summaries)
{
    for (auto site = _sites.begin(); site != _sites.end();) {
        std::optional<std::string> told = site->second.close(now);
        if (!told) {
            ++site;
            continue;
        }
        if (!told->empty())
            summaries.push_back(std::move(*told));
        site = _sites.erase(site);
    }
}

} // namespace Tivor
