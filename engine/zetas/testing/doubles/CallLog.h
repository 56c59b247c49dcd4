// The call log every recording double keeps: one line per call, read by the test through the
// double's HXDOUBLE_Log, and a small table of scripted answers it sets through HXDOUBLE_Set.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

// Collects log lines and scripted answers in one State per double, with the lock held around each
// access. The double's own functions call record and scripted, while the test reaches the same
// State through the three exports. Those are not inline, so include this in just one source file
// of a double.
#define HXDOUBLE_EXPORT extern "C" __attribute__((visibility("default")))

namespace hxdouble {

struct State {
    std::mutex lock;
    std::string log;
    std::string snapshot;
    std::map<uint32_t, uint32_t> script;
};

inline State& state()
{
    static State s;
    return s;
}

// Lines longer than 511 characters are cut. Formatting happens before the lock is taken, so it is
// held only for the append.
__attribute__((format(printf, 1, 2))) inline void record(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::lock_guard hold(state().lock);
    state().log += line;
    state().log += '\n';
}

// The bytes 0a ff become "0a ff"; null data gives an empty text.
inline std::string hex(const void* data, uint32_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; data != nullptr && i < size; ++i) {
        if (i != 0)
            text += ' ';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

inline uint32_t scripted(uint32_t key, uint32_t otherwise)
{
    std::lock_guard hold(state().lock);
    auto found = state().script.find(key);
    return found == state().script.end() ? otherwise : found->second;
}

} // namespace hxdouble

HXDOUBLE_EXPORT const char* HXDOUBLE_Log(void)
{
    std::lock_guard hold(hxdouble::state().lock);
    // The returned pointer stays valid until the next HXDOUBLE_Log call, even while record grows
    // the log.
    hxdouble::state().snapshot = hxdouble::state().log;
    return hxdouble::state().snapshot.c_str();
}

HXDOUBLE_EXPORT void HXDOUBLE_Clear(void)
{
    std::lock_guard hold(hxdouble::state().lock);
    hxdouble::state().log.clear();
    hxdouble::state().script.clear();
}

HXDOUBLE_EXPORT void HXDOUBLE_Set(uint32_t key, uint32_t value)
{
    std::lock_guard hold(hxdouble::state().lock);
    hxdouble::state().script[key] = value;
}
