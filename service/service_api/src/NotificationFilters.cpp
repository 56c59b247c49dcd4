/*
 * Keeps a set of filter strings for each client identity and decides from it whether a
 * notification goes to that client. A client's requests change its set through apply, and forget
 * drops the whole entry. For a notification, passes cuts the type text down with shortType and
 * tries the client's filters one by one with matches until one accepts. No lock is taken here, so
 * a call that changes the map must not overlap with another call.
 */
#include "Tivor/ServiceAPI/NotificationFilters.h"

#include "ServerLog.h"

#include <Tivor/Base/LogText.h>

#include <log4cplus/loggingmacros.h>

namespace Tivor::ServiceAPI {

namespace {
constexpr const char* AllFilter = "ALL";
} // namespace

NotificationFilters::NotificationFilters() : _logger(serverLogger())
{
}

void NotificationFilters::apply(const std::string& identity, int action, const std::vector<std::string>& filters)
{
    switch (action) {
    case Set:
        LOG4CPLUS_TRACE(_logger, "Set new filter for " << logSafe(identity));
        // Replaces the whole set and drops duplicates; an empty list leaves an empty set, which
        // lets nothing through.
        _filters[identity] = std::set<std::string>(filters.begin(), filters.end());
        break;
    case Add:
        LOG4CPLUS_TRACE(_logger, "Add new filter for " << logSafe(identity));
        _filters[identity].insert(filters.begin(), filters.end());
        break;
    case Remove: {
        LOG4CPLUS_TRACE(_logger, "Remove filter for " << logSafe(identity));
        // An unknown identity gets an empty entry here, which passes treats like no entry; erasing
        // an absent filter does nothing.
        std::set<std::string>& set = _filters[identity];
        for (const std::string& filter : filters) {
            set.erase(filter);
        }
        break;
    }
    case Clear:
        LOG4CPLUS_TRACE(_logger, "Clear filter for " << logSafe(identity));
        _filters[identity].clear();
        break;
    // The action arrives as a plain int, so a value outside the four cases leaves the filters as
    // they were.
    default:
        break;
    }
}

bool NotificationFilters::passes(const std::string& identity, const std::string& typeText) const
{
    LOG4CPLUS_TRACE(_logger, "Filtering ntf " << logSafe(typeText) << " to " << logSafe(identity));
    const std::string shortName = shortType(typeText);
    const auto found = _filters.find(identity);
    // Delivery is opt-in: a client without an entry, or with an empty set, receives nothing.
    if (found != _filters.end()) {
        for (const std::string& filter : found->second) {
            if (filter == AllFilter) {
                LOG4CPLUS_TRACE(_logger, "Pass by ALL filter.");
                return true;
            }
            LOG4CPLUS_TRACE(_logger, "Compare ntf " << logSafe(shortName) << " with filter " << logSafe(filter));
            if (matches(filter, shortName)) {
                LOG4CPLUS_TRACE(_logger, "Pass by filter " << logSafe(filter));
                return true;
            }
        }
    }
    LOG4CPLUS_TRACE(_logger, "User " << logSafe(identity) << " ignore notification " << logSafe(shortName));
    return false;
}

void NotificationFilters::forget(const std::string& identity)
{
    _filters.erase(identity);
}

// Strips the dotted prefix but keeps the sub-type: "a.b.Type:sub" has its colon at 8, the part
// before it is "a.b.Type", the last dot is at 3, and the result is "Type:sub". Dots after the
// colon are not looked at.
std::string NotificationFilters::shortType(const std::string& typeText)
{
    const std::size_t colon = typeText.find(':');
    const std::string type = typeText.substr(0, colon);
    const std::size_t dot = type.rfind('.');
    std::string shortName = dot == std::string::npos ? type : type.substr(dot + 1);
    if (colon != std::string::npos) {
        shortName += typeText.substr(colon);
    }
    return shortName;
}

bool NotificationFilters::matches(const std::string& filter, const std::string& shortType)
{
    const std::size_t typeColon = shortType.find(':');
    const bool filterHasColon = filter.find(':') != std::string::npos;
    if (filterHasColon && typeColon == std::string::npos) {
        return false;
    }
    // The comparison takes in the whole filter, not a prefix: for "Type:sub" the filter "Type"
    // matches, but "Typ" does not.
    if (!filterHasColon && typeColon != std::string::npos) {
        // A bare type accepts every sub-type of exactly that type.
        return shortType.compare(0, typeColon, filter) == 0;
    }
    return filter == shortType;
}

} // namespace Tivor::ServiceAPI
