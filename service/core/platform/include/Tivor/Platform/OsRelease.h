#pragma once

#include <optional>
#include <string>

namespace Tivor::Platform {

constexpr const char* OsReleasePath = "/etc/os-release";

// The text after "KEY=" on the first line of the file that begins with it, as written
// (quotes kept); nothing when the file cannot be read or has no such line.
std::optional<std::string> osReleaseValue(const std::string& key, const std::string& path = OsReleasePath);

// The text without one pair of surrounding double or single quotes.
std::string unquote(const std::string& text);

// VERSION_ID without quotes, with ".0" appended when it has no dot ("12" -> "12.0");
// nothing when it is missing or empty.
std::optional<std::string> osVersion(const std::string& path = OsReleasePath);

} // namespace Tivor::Platform
