/*
 * Holds one shared log threshold, initially 0: a message passes when its level is at or below the
 * stored value.
 */
#include "kext/logger.h"

#include <atomic>

namespace {
std::atomic<uint32_t> gLogLevel{0};
}

bool logger_enabled(uint32_t level)
{
    return gLogLevel.load(std::memory_order_relaxed) >= level;
}

void logger_set_level(uint32_t level)
{
    uint32_t seen = gLogLevel.load();
    gLogLevel.compare_exchange_strong(seen, level);
}

uint32_t logger_level()
{
    return gLogLevel.load();
}
