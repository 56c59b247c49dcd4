#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace Tivor {

// Reads a task manager's pool configuration, "priority:threads" entries separated by ","
// (" 2:2 , ,1:3,0:10"): empty entries are skipped, blanks around entries and fields ignored,
// a priority given twice keeps its last count. Each field is a signed 32-bit decimal number
// read from its leading digits. Throws Poco::RangeException for an entry without a second
// field, std::invalid_argument for a field that does not begin with a number and
// std::out_of_range for a number beyond 32 bits.
std::map<int, int64_t> parsePoolConfiguration(const std::string& text);

} // namespace Tivor
