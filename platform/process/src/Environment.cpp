/*
 * Copies the process environment into a list of strings and overlays variables on such a list,
 * dropping old entries of a name before the new one is added.
 */
#include "Tivor/Process/Environment.h"

extern char** environ;

namespace Tivor::Process {

std::vector<std::string> currentEnvironment()
{
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

std::vector<std::string> withVariables(std::vector<std::string> base,
                                       const std::map<std::string, std::string>& variables)
{
    std::erase_if(base, [&variables](const std::string& entry) {
        // Without '=' find gives npos and substr keeps the whole entry, so "ODD" counts as a name.
        return variables.count(entry.substr(0, entry.find('='))) != 0;
    });
    // Appended in map order, sorted by name.
    for (const auto& [name, value] : variables)
        base.push_back(name + "=" + value);
    return base;
}

} // namespace Tivor::Process
