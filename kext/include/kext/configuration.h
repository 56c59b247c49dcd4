#pragma once

#include <cstdint>

struct avpm_cfg_handler;

enum : uint32_t {
    CFG_ENABLED = 1,
    CFG_TIMEOUT = 2,
    CFG_DEFAULT_ACTION = 4,
    CFG_DEFAULT_TTL = 8,
    CFG_TRUSTED_PIDS = 16,
    CFG_TRUSTED_UIDS = 32,
    CFG_TRUSTED_PREFIXES = 64,
    CFG_TRUSTED_SUFFIXES = 128,
    CFG_PROBE_THRESHOLD = 256,
    CFG_PROBE_PERIOD = 512,
    CFG_PROBE_VALIDITY = 1024,
    CFG_LOG_LEVEL = 2048,
    CFG_TRUSTED_WILDCARDS = 4096,
    CFG_SPECIAL_LOCATIONS = 8192,
    // No value kept: the service says something that could change a verdict changed.
    CFG_FORGET_VERDICTS = 16384,
    // Milliseconds from a request's sending that its open may be held for a service that keeps
    // saying the file is still in the engine; 0: never beyond the time-out.
    CFG_LONGEST_ANALYSIS = 32768,
};

int avpm_cfg_init();
void avpm_cfg_stop();
avpm_cfg_handler* avpm_cfg_subscribe(uint32_t profile, int count, ...);
void avpm_cfg_unsubscribe(avpm_cfg_handler* handler);
int avpm_cfg_update(avpm_cfg_handler* handler, uint32_t option, const void* value, uint32_t length);
int avpm_cfg_update_u32(avpm_cfg_handler* handler, uint32_t option, uint32_t value);
// mode 1 without the lock, mode 2 under the shared lock.
void avpm_cfg_value_u32(avpm_cfg_handler* handler, uint32_t option, uint32_t* destination, int mode);
int avpm_cfg_list_find(avpm_cfg_handler* handler, uint32_t option, const void* key);
