#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace Tivor {

// How far back a report reaches. For URL statistics TIMESPAN_24_HOURS means today (UTC).
enum REPORT_TIMESPAN : int {
    TIMESPAN_ANY = 0,
    TIMESPAN_30_DAYS = 1,
    TIMESPAN_7_DAYS = 2,
    TIMESPAN_24_HOURS = 3,
};

// URL statistics one element per stored day, or one total.
enum URL_AGREGATION : int {
    AGREGATION_BY_DAY = 0,
    AGREGATION_TOTAL = 1,
};

// (first, last): event ids or day numbers. Asked for as bounds, answered as what was covered.
using ReportRange = std::pair<int32_t, int32_t>;

// A copy of one stored event: the serialized service-API event message.
using SerializedEventPtr = std::shared_ptr<const std::string>;

// How many events of one name were stored, in total and per malware category.
struct EventTypeCount {
    uint32_t total = 0;
    std::map<std::string, uint32_t> categories;
};
// Event name → its counts.
using EventsCount = std::map<std::string, EventTypeCount>;

// The allowed and denied web requests of one day (UTC, year × 10000 + month × 100 + day), or of
// all time under the day number 1, per URL category.
struct URLCounters {
    static constexpr uint32_t TotalDay = 1;

    uint32_t day = 0;
    // category → (allowed, denied)
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> categories;
};

} // namespace Tivor
