#pragma once

#include <functional>
#include <string>

namespace Tivor::Platform {

constexpr const char* DefaultLocalePath = "/etc/default/locale";

// Looks an environment variable up; null when unset.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The user's preferred language as a tag such as "pt-BR" or "de-DE": the first non-empty of
// LANGUAGE (its first element), LC_ALL, LC_MESSAGES and LANG, then LANG= of the system's
// default-locale file. The codeset and modifier are dropped and "_" becomes "-"; the C and
// POSIX locales give an empty text.
std::string preferredLanguage(const EnvironmentLookup& environment, const std::string& defaultLocalePath = DefaultLocalePath);

// The same for the running process's environment.
std::string preferredLanguage();

// "pt_BR.UTF-8@euro" -> "pt-BR"; "C" and "POSIX" -> "".
std::string normaliseLocaleName(const std::string& name);

} // namespace Tivor::Platform
