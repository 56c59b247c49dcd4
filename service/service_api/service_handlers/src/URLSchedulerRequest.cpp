/*
 * Reads and changes the weekly URL schedule through the scheduler in the request context. Both
 * handlers turn the schedule message into a list of windows per weekday and write it out again
 * with one entry for every day in order. Configuring merges the request into the current schedule
 * under a process-wide lock, while reading only copies. A missing scheduler or an exception from
 * it is answered as error text.
 */
#include "URLSchedulerRequest.h"

#include <Tivor/URLTech/URLScheduler.h>

#include <exception>
#include <memory>
#include <mutex>
#include <new>

namespace Tivor::ServiceAPI {

namespace {

using Week = URLScheduler::Week;

constexpr const char* NoScheduler = "No URLScheduler instance";

// Held from reading the schedule to storing it back: without it, of two requests changing
// different weekdays, the one that stores last would drop the other's change.
std::mutex& updateLock()
{
    // Created on first use, which C++ makes thread-safe, and shared by all requests in the
    // process.
    static std::mutex lock;
    return lock;
}

// Collects the windows by weekday in their stored order. Two entries for one day are joined here,
// unlike in a configure request, where the later replaces the earlier.
Week windowsOf(const MsgArgsSchedule& schedule)
{
    Week week;
    for (const MsgArgsSchedule_BaseSchedule& entry : schedule.schedule()) {
        // A negative value turns into a huge size_t, so the single comparison below rejects both
        // ends of the range.
        const auto day = static_cast<size_t>(entry.dayofweek());
        if (day >= week.size()) {
            continue;
        }
        for (const MsgArgsSchedule_TimeRange& range : entry.range()) {
            week[day].emplace_back(range.start(), range.end());
        }
    }
    return week;
}

} // namespace

void URLFilteringConfigureSchedule::doProcessing(const MsgArgsSchedule& args, std::string& error)
{
    URLScheduler* scheduler = context().urlScheduler;
    if (scheduler == nullptr) {
        error = NoScheduler;
        return;
    }
    try {
        // Taken inside the try block, so it is released on success and on an exception alike.
        std::lock_guard lock(updateLock());
        MsgArgsSchedule current;
        scheduler->getSchedule(current);
        Week week = windowsOf(current);
        // Each entry replaces its weekday's windows, so of two entries for one day the later wins.
        for (const MsgArgsSchedule_BaseSchedule& entry : args.schedule()) {
            const auto day = static_cast<size_t>(entry.dayofweek());
            if (day >= week.size()) {
                continue;
            }
            auto& windows = week[day];
            // Clearing before the loop is what lets an entry without windows empty its day; days
            // not named keep theirs.
            windows.clear();
            for (const MsgArgsSchedule_TimeRange& range : entry.range()) {
                windows.emplace_back(range.start(), range.end());
            }
        }
        MsgArgsSchedule updated;
        // The switch always comes from the request, even if it names no weekday.
        updated.set_enable(args.enable());
        // Every day is written, including empty ones, so the scheduler receives a complete week
        // and not just the changes.
        for (size_t day = 0; day < week.size(); ++day) {
            MsgArgsSchedule_BaseSchedule* entry = updated.add_schedule();
            entry->set_dayofweek(static_cast<MsgArgsSchedule_eDayOfWeek>(day));
            for (const URLScheduler::Range& range : week[day]) {
                MsgArgsSchedule_TimeRange* out = entry->add_range();
                out->set_start(range.first);
                out->set_end(range.second);
            }
        }
        scheduler->setSchedule(updated);
    } catch (const std::exception& e) {
        error = e.what();
    }
}

// Takes no update lock, as it reads the schedule in one call and stores nothing.
MsgArgsSchedule* URLFilteringGetSchedule::doProcessing(std::string& error)
{
    URLScheduler* scheduler = context().urlScheduler;
    if (scheduler == nullptr) {
        error = NoScheduler;
        return nullptr;
    }
    // Owned here until release() at the end, so each early return frees a partly built reply.
    std::unique_ptr<MsgArgsSchedule> result(new (std::nothrow) MsgArgsSchedule());
    if (result == nullptr) {
        error = "Failed allocate memory for MsgArgsSchedule";
        return nullptr;
    }
    Week week;
    bool enabled = false;
    try {
        MsgArgsSchedule current;
        scheduler->getSchedule(current);
        week = windowsOf(current);
        enabled = current.enable();
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
    for (size_t day = 0; day < week.size(); ++day) {
        MsgArgsSchedule_BaseSchedule* entry = nullptr;
        // Separate try blocks let the error name the step that ran out of memory.
        try {
            entry = result->add_schedule();
        } catch (const std::bad_alloc&) {
            error = "Failed add schedule";
            return nullptr;
        }
        entry->set_dayofweek(static_cast<MsgArgsSchedule_eDayOfWeek>(day));
        for (const URLScheduler::Range& range : week[day]) {
            try {
                MsgArgsSchedule_TimeRange* out = entry->add_range();
                out->set_start(range.first);
                out->set_end(range.second);
            } catch (const std::bad_alloc&) {
                error = "Failed add range for schedule";
                return nullptr;
            }
        }
    }
    result->set_enable(enabled);
    return result.release();
}

} // namespace Tivor::ServiceAPI
