#pragma once

// How the daemon reads and prints the texts of its messages and log lines.

#include <map>
#include <optional>
#include <string>

namespace Tivor::Tunneld {

// ["key": "value", …] in key order; [:] when empty.
std::string printedMap(const std::map<std::string, std::string>& map);
// Seconds always with a fractional part: 600.0, 0.2.
std::string printedSeconds(double seconds);
// A whole decimal number of seconds ("40", "0.2", "1e3"); nullopt for any other text and for
// a period that is not a finite positive number, which no timer can run with.
std::optional<double> parseSeconds(const std::string& text);
// True when, after leading white space, a sign and leading zeros, the text begins with Y, y,
// T, t or a digit 1 to 9.
bool readBool(const std::string& text);

} // namespace Tivor::Tunneld
