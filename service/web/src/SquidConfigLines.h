#pragma once

// The directives of squid.conf that the service owns, found in the file's lines, and the
// checks a configured value passes before it may become one: a value with a line break or a
// blank would add lines or arguments of its own to the proxy's configuration.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace Tivor::URLInterceptManagers::SquidConfigLines {

inline constexpr const char* WhiteListMarker = "acl whitelist dstdomain";
inline constexpr const char* OutgoingAddressKeyword = "tcp_outgoing_address";
inline constexpr const char* DebugOptionsKeyword = "debug_options";

// The text split at line feeds, which are dropped; a last line without one counts all the same.
std::vector<std::string> split(const std::string& text);
// Every line followed by a line feed.
std::string join(const std::vector<std::string>& lines);

// The first line holding the white-list marker anywhere.
std::optional<size_t> findWhiteList(const std::vector<std::string>& lines);
// The first line that begins with the keyword, is at least 11 bytes long and names
// "transparent": the intercepting port of that kind.
std::optional<size_t> findInterceptPort(const std::vector<std::string>& lines, const std::string& keyword);
// The first token of the line made of ASCII digits alone; blanks and colons separate tokens.
std::optional<std::string> portToken(const std::string& line);
// The first line that begins with the keyword.
std::optional<size_t> findBeginning(const std::vector<std::string>& lines, const std::string& keyword);

// Letters, digits, "-" and dots, and not empty.
bool isHostName(const std::string& entry);
// An IPv4 or IPv6 literal.
bool isAddressLiteral(const std::string& address);
// Sections and levels: letters, digits, "_", ",", "." and blanks.
bool isDebugOptionsValue(const std::string& value);

} // namespace Tivor::URLInterceptManagers::SquidConfigLines
