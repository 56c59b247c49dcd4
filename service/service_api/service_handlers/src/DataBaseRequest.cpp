/*
 * Answers the report requests by calling the report manager in the handler context and copying
 * what it returns into protobuf messages. A handler with a result reads its arguments, queries the
 * manager, allocates the message, fills it and hands it over as a raw pointer the caller must
 * free. Failure travels through the error string, with a null pointer where a result is expected.
 * The context's manager pointer may be null: the statistics counters then read as zero, while the
 * other handlers report the same error as for a failed call.
 */
#include "DataBaseRequest.h"

#include <Tivor/Reports/ReportManager.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <new>

namespace Tivor::ServiceAPI {

namespace {

log4cplus::Logger logger()
{
    return log4cplus::Logger::getInstance("HX_API");
}

// The window the client asked for; an absent one covers every id or day.
::Tivor::ReportRange window(bool hasRange, const ReportRange& range)
{
    // Without a range the result is INT32_MIN to INT32_MAX. A range that begins at 5 and has no
    // end becomes 5 to INT32_MAX, so the two ends are open independently of the upper one being
    // sent.
    return {hasRange ? range.begin() : INT32_MIN, hasRange && range.has_end() ? range.end() : INT32_MAX};
}

} // namespace

// Succeeds only as a whole: a failed query, one unreadable event or a lack of memory gives null
// and an error, never a partial list.
MsgArgsReport* GetEvents::doProcessing(const MsgArgsReportParameters& args, std::string& error)
{
    const std::vector<std::string> types(args.eventstypes().begin(), args.eventstypes().end());
    ::Tivor::ReportRange range = window(args.has_range(), args.range());
    // An absent scan id reaches the manager as -1 and an absent limit as 0, so these two values
    // can't be told apart from the same ones sent by a client.
    const int32_t scanId = args.has_scanid() ? args.scanid() : -1;
    const int32_t limit = args.has_limit() ? args.limit() : 0;
    std::vector<SerializedEventPtr> stored;
    ReportManager* reports = context().reports;
    // The same range variable goes into the query and later into the answer, so the client sees
    // the window as it stands after this call.
    if (reports == nullptr || !reports->getEvents(stored, static_cast<REPORT_TIMESPAN>(args.timespan()), range, types,
                                                  scanId, static_cast<uint32_t>(limit))) {
        error = "Database error";
        return nullptr;
    }
    LOG4CPLUS_DEBUG(logger(), "Serialized events count: " << stored.size());
    // The unique_ptr frees the half-filled message on the early returns in the loop; only the
    // release at the end gives it away.
    std::unique_ptr<MsgArgsReport> result(new (std::nothrow) MsgArgsReport());
    if (!result) {
        error = "Failed to allocate memory for request result";
        return nullptr;
    }
    for (const SerializedEventPtr& bytes : stored) {
        NtfEvent event;
        // The stored bytes are a serialized NtfEvent. A null entry is treated like bytes that
        // don't parse.
        if (bytes == nullptr || !event.ParseFromString(*bytes)) {
            error = "Internal error: failed to deserialize event data from DB.";
            return nullptr;
        }
        try {
            // Swapping moves the parsed contents into the new element without a deep copy; the
            // local event is left empty and dies with this pass.
            result->add_events()->Swap(&event);
        } catch (const std::bad_alloc&) {
            error = "Failed to copy events to request result";
            return nullptr;
        }
    }
    LOG4CPLUS_DEBUG(logger(), "Returned events report for range " << range.first << "  " << range.second);
    // The range is filled in even when the request had none, so the client can tell which window
    // the events belong to.
    result->mutable_range()->set_begin(range.first);
    result->mutable_range()->set_end(range.second);
    return result.release();
}

// There is no result to return, so an untouched error string is the only sign of success.
void ResetEvents::doProcessing(std::string& error)
{
    ReportManager* reports = context().reports;
    if (reports == nullptr || !reports->clearEventsInDb())
        error = "Failed to reset events in DB";
}

// Unlike the event list, the counts take only the time span and the types from the request; a
// range, scan id or limit in the arguments is not read here.
MsgArgsEventsCount* GetEventCounters::doProcessing(const MsgArgsReportParameters& args, std::string& error)
{
    const std::vector<std::string> types(args.eventstypes().begin(), args.eventstypes().end());
    LOG4CPLUS_DEBUG(logger(), "Event types count: " << types.size());
    ::Tivor::EventsCount counts;
    ReportManager* reports = context().reports;
    if (reports == nullptr || !reports->getEventsCount(counts, static_cast<REPORT_TIMESPAN>(args.timespan()), types)) {
        error = "Database error";
        return nullptr;
    }
    auto* result = new (std::nothrow) MsgArgsEventsCount();
    if (result == nullptr) {
        error = "Failed to allocate memory for MsgArgsEventsCount";
        return nullptr;
    }
    // Two types share the name EventsCount: the map filled by the manager and the message entry
    // built from it, hence the full qualification. Each type becomes one entry with its categories
    // nested inside.
    for (const auto& [type, count] : counts) {
        ::Tivor::ServiceAPI::EventsCount* entry = result->add_eventscount();
        entry->set_eventtype(type);
        // The total comes from the manager as it is and is not summed from the categories below.
        entry->set_count(static_cast<int32_t>(count.total));
        for (const auto& [category, number] : count.categories) {
            LOG4CPLUS_DEBUG(logger(), "Event type " << type << " category " << category << " count: " << number);
            CategoryEventsCount* perCategory = entry->add_categoryeventscount();
            perCategory->set_category(category);
            perCategory->set_eventscount(static_cast<int32_t>(number));
        }
    }
    LOG4CPLUS_DEBUG(logger(), "Statistics request processed.");
    return result;
}

MsgArgsStatCounters* GetStatCounters::doProcessing(std::string& error)
{
    LOG4CPLUS_DEBUG(logger(), "Processing statistics counters request");
    ReportManager* reports = context().reports;
    // Counter 0 is answered as scanned and counter 1 as detected. Without a manager both are 0 and
    // the request still succeeds.
    const int64_t scanned = reports != nullptr ? reports->getStatCounter(0) : 0;
    const int64_t detected = reports != nullptr ? reports->getStatCounter(1) : 0;
    char line[96];
    // The casts to int match the %5d conversions, which pad to five columns: 42 is printed after
    // three spaces.
    std::snprintf(line, sizeof line, "Statistics counters (Scanned: %5d, Detected: %5d)", static_cast<int>(scanned),
                  static_cast<int>(detected));
    LOG4CPLUS_DEBUG(logger(), line);
    auto* result = new (std::nothrow) MsgArgsStatCounters();
    if (result == nullptr) {
        error = "Can't allocate memory for return arg";
        return nullptr;
    }
    result->set_totalscanned(static_cast<int32_t>(scanned));
    result->set_totaldetected(static_cast<int32_t>(detected));
    return result;
}

URLStatistics* GetUrlStatCounters::doProcessing(const MsgArgsURLStatParameters& args, std::string& error)
{
    LOG4CPLUS_DEBUG(logger(), "URL get statistics counters request");
    ::Tivor::ReportRange range = window(args.has_range(), args.range());
    // Only the by-day value selects daily grouping; any other value falls back to the total.
    const URL_AGREGATION aggregation =
        args.agregation() == MsgArgsURLStatParameters::AGREGATE_BY_DAY ? AGREGATION_BY_DAY : AGREGATION_TOTAL;
    std::vector<URLCounters> days;
    ReportManager* reports = context().reports;
    if (reports == nullptr ||
        !reports->getUrlStatistics(static_cast<REPORT_TIMESPAN>(args.timespan()), aggregation, range, days)) {
        error = "Database error";
        return nullptr;
    }
    std::unique_ptr<URLStatistics> result(new (std::nothrow) URLStatistics());
    if (!result) {
        error = "Can't allocate memory for return arg";
        return nullptr;
    }
    // Each element becomes one dated record, with one entry per category; in the pair, the first
    // number is the allowed count and the second the denied one.
    for (const URLCounters& day : days) {
        URLRecord* record = result->add_records();
        record->set_date(day.day);
        for (const auto& [category, counts] : day.categories) {
            URLCategory* entry = record->add_statistics();
            entry->set_category(category);
            entry->set_allowed(counts.first);
            entry->set_denied(counts.second);
        }
    }
    LOG4CPLUS_DEBUG(logger(), "Returned url statistics for range " << range.first << "  " << range.second);
    result->mutable_range()->set_begin(range.first);
    result->mutable_range()->set_end(range.second);
    return result.release();
}

// Success leaves the error untouched. The failure text is the same as for the event reset, so the
// text alone doesn't tell which reset failed.
void ResetUrlStatCounters::doProcessing(std::string& error)
{
    ReportManager* reports = context().reports;
    if (reports == nullptr || !reports->resetUrlStatCounter(0, 0))
        error = "Failed to reset events in DB";
}

} // namespace Tivor::ServiceAPI
