/*
 * Picks the user's language and returns it as a tag such as "pt-BR", or empty when none applies.
 * The environment is asked first, then the default locale file.
 */
#include "Tivor/Platform/SystemLocale.h"

#include "Tivor/Platform/OsRelease.h"

#include <cstdlib>

namespace Tivor::Platform {

std::string normaliseLocaleName(const std::string& name)
{
    std::string tag = name.substr(0, name.find_first_of(".@"));
    // Tested after the suffix is cut, so "C.UTF-8" also gives an empty result.
    if (tag == "C" || tag == "POSIX")
        return {};
    for (char& c : tag) {
        if (c == '_')
            c = '-';
    }
    return tag;
}

std::string preferredLanguage(const EnvironmentLookup& environment, const std::string& defaultLocalePath)
{
    std::string chosen;
    if (const char* language = environment("LANGUAGE"); language != nullptr) {
        const std::string list = language;
        // Only the first entry counts: "sv:en_GB:en" gives "sv".
        chosen = list.substr(0, list.find(':'));
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (!chosen.empty())
            break;
        if (const char* value = environment(name); value != nullptr)
            chosen = value;
    }
    // LANG=C is not empty, so it keeps the file from being read and the result is empty.
    if (chosen.empty()) {
        // The same KEY=value form as os-release, written by the system's locale tools.
        if (const auto lang = osReleaseValue("LANG", defaultLocalePath))
            chosen = unquote(*lang);
    }
    return normaliseLocaleName(chosen);
}

std::string preferredLanguage()
{
    return preferredLanguage([](const char* name) { return static_cast<const char*>(std::getenv(name)); });
}

} // namespace Tivor::Platform
