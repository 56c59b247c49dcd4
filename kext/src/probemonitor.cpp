/*
 * Tracks whether a service still answers and switches a special mode on and off accordingly.
 * Counted time-outs plus an elapsed watching period turn the mode on, but only when
 * avpm_sd_active_smode is called, not when a time-out arrives. An awaited answer ends the mode,
 * and so does a timely reply to the current probe. The state lives in separate atomics that
 * avpm_sd_init resets before it subscribes to the options read here.
 */
#include "kext/probemonitor.h"
#include "kext/configuration.h"
#include "kext/logger.h"

#include "Tivor/Kpi/Clock.h"

#include <atomic>

namespace {

std::atomic<uint32_t> isSpecialMode{0};
std::atomic<int64_t> watching_time{0};
std::atomic<int32_t> timeouts_counter{0};
std::atomic<uint32_t> probe_request_id{0};
std::atomic<int64_t> probe_request_begin{0};
std::atomic<int32_t> probe_request_timeout{0};
// When the service last answered anything, waited for or late, or said a file is still in the
// engine; 0: never.
std::atomic<uint64_t> last_answer_us{0};
avpm_cfg_handler* hdl = nullptr;

int64_t now_ms()
{
    const uint64_t us = Tivor::Kpi::microtime();
    return static_cast<int64_t>((us / 1000000) * 1000 + (us % 1000000) / 1000);
}

uint32_t option(uint32_t type)
{
    // Stays 0 if the lookup writes nothing.
    uint32_t value = 0;
    avpm_cfg_value_u32(hdl, type, &value, 1);
    return value;
}

// One compare-and-swap against the value just read: a concurrent change wins and this one is lost.
template <typename T>
void swap_from(std::atomic<T>& cell, T seen, T value)
{
    cell.compare_exchange_strong(seen, value);
}

} // namespace

int avpm_sd_init()
{
    isSpecialMode = 0;
    watching_time = 0;
    timeouts_counter = 0;
    probe_request_id = 0;
    probe_request_begin = 0;
    probe_request_timeout = 0;
    last_answer_us = 0;
    hdl = avpm_cfg_subscribe(0, 3, CFG_PROBE_THRESHOLD, CFG_PROBE_PERIOD, CFG_PROBE_VALIDITY);
    return hdl != nullptr ? 0 : -1;
}

void avpm_sd_stop()
{
    avpm_cfg_unsubscribe(hdl);
    hdl = nullptr;
}

int avpm_sd_active_smode()
{
    if (isSpecialMode.load() == 1)
        return 1;
    const int64_t now = now_ms();
    const int64_t watching = watching_time.load();
    const int32_t timeouts = timeouts_counter.load();
    const auto threshold = static_cast<int32_t>(option(CFG_PROBE_THRESHOLD));
    const auto period = static_cast<int64_t>(option(CFG_PROBE_PERIOD));
    // Both comparisons are strict: with threshold 3, period 8000 and watching 1000000, four
    // time-outs switch the mode on at 1008001, not at 1008000.
    if (timeouts > threshold && now > watching + period) {
        KLOG(3, "halvex: PROBEMONITOR: TURNING ON special mode -> watching period elapsed(watching:(%ld) now:(%ld) "
                "timeouts:(%d) threshold:(%d)",
             static_cast<long>(watching), static_cast<long>(now), timeouts, threshold);
        swap_from<uint32_t>(isSpecialMode, 0, 1);
        swap_from(timeouts_counter, timeouts, 0);
        swap_from<int64_t>(watching_time, watching, 0);
        return 1;
    }
    return 0;
}

int avpm_sd_active_probe()
{
    const int64_t begin = probe_request_begin.load();
    // The last millisecond counts: a probe begun at 1000000 with validity 5000 is active through
    // 1005000. A begin of 0 means no probe was sent.
    return begin != 0 && now_ms() <= begin + static_cast<int64_t>(option(CFG_PROBE_VALIDITY)) ? 1 : 0;
}

void avpm_sd_update_probe(uint32_t id, int32_t timeout_ms)
{
    probe_request_id = id;
    probe_request_timeout = timeout_ms;
    // Stored last, because a nonzero begin makes the probe active; id and time-out are in place by
    // then.
    probe_request_begin = now_ms();
}

void avpm_sd_timed_out(uint32_t id, uint64_t sent_us, int32_t waits_in_flight, bool analysing)
{
    if (analysing) {
        KLOG(5, "halvex: PROBEMONITOR: time-out not counted, its file was in the engine: id=%u", id);
        return;
    }
    const uint64_t answered = last_answer_us.load();
    // A tie counts as answered. sent_us must come from the same microsecond clock as
    // last_answer_us.
    if (answered != 0 && answered >= sent_us) {
        KLOG(5, "halvex: PROBEMONITOR: time-out not counted, the service answered since: id=%u", id);
        return;
    }
    avpm_sd_monitor(SD_TIMEOUT, id, waits_in_flight);
}

void avpm_sd_monitor(int event, uint32_t id, int32_t waits_in_flight)
{
    if (event == SD_ANSWER || event == SD_UNMATCHED_ANSWER || event == SD_STILL_ANALYSING)
        last_answer_us = Tivor::Kpi::microtime();
    switch (event) {
    case SD_SYNC_SENT:
        // Swaps only from 0, so later sends don't extend a period already running.
        swap_from<int64_t>(watching_time, 0, now_ms());
        break;
    case SD_TIMEOUT:
        ++timeouts_counter;
        break;
    case SD_UNMATCHED_ANSWER:
        // The id must match and the reply must be in time: with begin 1000000 and time-out 1000,
        // it is accepted through 1001000. Otherwise the mode stays on.
        if (isSpecialMode.load() == 1 && id == probe_request_id.load() &&
            probe_request_begin.load() + probe_request_timeout.load() >= now_ms()) {
            KLOG(3, "halvex: PROBEMONITOR: TURNING OFF special mode -> successful probe request: id=%u", id);
            swap_from<uint32_t>(isSpecialMode, 1, 0);
            swap_from(timeouts_counter, timeouts_counter.load(), 0);
            swap_from(watching_time, watching_time.load(), int64_t{0});
        }
        break;
    case SD_ANSWER:
        if (isSpecialMode.load() == 1) {
            KLOG(3, "halvex: PROBEMONITOR: TURNING OFF special mode -> successful response: id=%u", id);
            swap_from<uint32_t>(isSpecialMode, 1, 0);
        }
        // With one wait in flight the period is cleared until the next send; with more, it
        // restarts now, giving the remaining waits a full period.
        swap_from(watching_time, watching_time.load(), waits_in_flight == 1 ? int64_t{0} : now_ms());
        swap_from(timeouts_counter, timeouts_counter.load(), 0);
        break;
    default:
        break;
    }
}
