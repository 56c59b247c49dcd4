#pragma once

#include <cstdint>

enum : int {
    SD_SYNC_SENT = 1,
    SD_TIMEOUT = 2,
    SD_UNMATCHED_ANSWER = 3,
    SD_ANSWER = 4,
    // The service said a request's file is still in the engine: it is not stuck.
    SD_STILL_ANALYSING = 5,
};

int avpm_sd_init();
void avpm_sd_stop();
int avpm_sd_active_smode();
int avpm_sd_active_probe();
void avpm_sd_update_probe(uint32_t id, int32_t timeout_ms);
void avpm_sd_monitor(int event, uint32_t id, int32_t waits_in_flight);
// A wait sent at sent_us (Kpi microtime) ran out. It counts as a time-out only when no answer
// came from the service since it was sent: a service that answers others meanwhile is slow on
// this file, not stuck. One held while the service said its file is still in the engine is
// never counted (analysing).
void avpm_sd_timed_out(uint32_t id, uint64_t sent_us, int32_t waits_in_flight, bool analysing = false);
