#pragma once

#include <map>
#include <string>

namespace Tivor::Testing {

// Names of this process's threads and how many carry each.
std::map<std::string, int> threadCensus();

} // namespace Tivor::Testing
