#pragma once

#include <map>
#include <string>
#include <vector>

namespace Tivor::Process {

// This process's environment as "NAME=value" entries, for a child that should inherit it.
std::vector<std::string> currentEnvironment();

// base with each named variable set: an entry of base with that name is replaced.
std::vector<std::string> withVariables(std::vector<std::string> base,
                                       const std::map<std::string, std::string>& variables);

} // namespace Tivor::Process
