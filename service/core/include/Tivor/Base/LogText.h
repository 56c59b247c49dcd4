#pragma once

#include <string>
#include <string_view>

namespace Tivor {

// Text that came from outside (a client's identity, a key or route name, a filter, a file
// name) as it may stand in a log line: a newline in it would start a line of its own that
// looks like the service's, and terminal escapes would act on whoever reads the log.
// "\n", "\r" and "\t" become those two-character forms, every other byte below 0x20 and
// 0x7f becomes "\xNN" (lower-case hex), the UTF-8 controls U+0080..U+009F become "\u00NN"
// and the backslash itself "\\"; everything else, UTF-8 included, stays as it is.
std::string logSafe(std::string_view text);

// A URL as it may stand in a log line: logSafe, and a password in its user information shown
// as "***" ("http://user:***@host/"), so credentials a user typed never reach the log.
std::string logSafeUri(std::string_view uri);

} // namespace Tivor
