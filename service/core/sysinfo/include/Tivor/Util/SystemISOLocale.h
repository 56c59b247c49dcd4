#pragma once

#include <map>
#include <string>

namespace Tivor {

// The user's preferred language, as a language tag and as an ISO 639-2 code.
class SystemISOLocale {
public:
    // Language prefix -> ISO 639-2 code, in ascending byte order of the prefix.
    static const std::map<std::string, std::string> convert_table;

    // Writes the preferred language ("pt-BR", "de-DE") into out; true when out is non-empty.
    static bool getRawSystemISOLocale(std::string& out);

    // Writes the first table key that prefixes the preferred language, or its ISO code when
    // isoCode is set; out keeps its value when nothing matches. True when out is non-empty.
    static bool getSystemISOLocale(bool isoCode, std::string& out);
    // The same for a given preferred language.
    static bool matchLanguage(const std::string& raw, bool isoCode, std::string& out);
};

// The operating system's product version.
class OSInfo {
public:
    // Major and minor of the system version; false when unknown or without a ".".
    static bool getProductVersion_OSX(int& major, int& minor);
    static bool getProductVersion_OSX(int& major, int& minor, const std::string& osReleasePath);
    // True when the version is known and at least 10.15.
    static bool isCatalinaOrNewer_OSX();
    static bool isCatalinaOrNewer_OSX(const std::string& osReleasePath);
};

} // namespace Tivor
