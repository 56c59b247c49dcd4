#pragma once

#include <log4cplus/logger.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace Tivor::ServiceAPI {

// Which notifications each client asked for. A client with no filters receives none; "ALL"
// lets everything through; a bare type lets through every sub-type of exactly that type.
class NotificationFilters {
public:
    // What a filter message does with the filters it carries (the route's action numbers).
    enum Action { Set = 0, Add = 1, Remove = 2, Clear = 3 };

    NotificationFilters();

    // Unknown actions are ignored.
    void apply(const std::string& identity, int action, const std::vector<std::string>& filters);
    bool passes(const std::string& identity, const std::string& typeText) const;
    // Drops the identity's filters: its client is gone.
    void forget(const std::string& identity);

    // The type text of a notification ("Type" or "Type:SubType") reduced to what filters name:
    // the part after the last "." of the type, then the sub-type unchanged.
    static std::string shortType(const std::string& typeText);
    static bool matches(const std::string& filter, const std::string& shortType);

private:
    log4cplus::Logger _logger;
    std::map<std::string, std::set<std::string>> _filters;
};

} // namespace Tivor::ServiceAPI
