#pragma once

#include "Tivor/Kpi/Log.h"

#include <cstdint>

// The kernel log: a line of level n is printed only while the level is at least n; no text is
// built below it.
bool logger_enabled(uint32_t level);
void logger_set_level(uint32_t level);
uint32_t logger_level();

#define KLOG(level, ...)                                                                                               \
    do {                                                                                                               \
        if (logger_enabled(level))                                                                                     \
            Tivor::Kpi::kprintf(__VA_ARGS__);                                                                          \
    } while (0)
