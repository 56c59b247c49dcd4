/*
 * Maps the platform's preferred language to a table key or language code, and reads a major and
 * minor version from an os-release file to compare it with 10.14. The locale functions overwrite
 * the caller's string only when they find something and report whether it ends up non-empty, so a
 * value passed in survives a miss and counts as success.
 */
#include "Tivor/Util/SystemISOLocale.h"

#include "Tivor/Platform/OsRelease.h"
#include "Tivor/Platform/SystemLocale.h"

#include <cstdlib>

namespace Tivor {

const std::map<std::string, std::string> SystemISOLocale::convert_table = {
    {"da", "dan"},       {"de", "ger"},    {"en", "eng"},       {"es", "spa"}, {"fi", "fin"}, {"fr", "fra"},
    {"hu", "hun"},       {"it", "ita"},    {"ja", "jpn"},       {"nl", "nld"}, {"pt-BR", "por-BR"},
    {"pt-PT", "por"},    {"pt_br", "por-BR"}, {"pt_pt", "por"}, {"ru", "rus"}, {"sv", "swe"},
};

bool SystemISOLocale::getRawSystemISOLocale(std::string& out)
{
    const std::string language = Platform::preferredLanguage();
    if (!language.empty())
        out = language;
    return !out.empty();
}

bool SystemISOLocale::matchLanguage(const std::string& raw, bool isoCode, std::string& out)
{
    if (!raw.empty()) {
        for (const auto& [prefix, code] : convert_table) {
            // No key is a prefix of another, so at most one can match and the map's order does not
            // affect the result. "de-DE" matches "de", while a bare "pt" is shorter than each
            // Portuguese key and matches none.
            if (raw.compare(0, prefix.size(), prefix) == 0) {
                out = isoCode ? code : prefix;
                break;
            }
        }
    }
    return !out.empty();
}

bool SystemISOLocale::getSystemISOLocale(bool isoCode, std::string& out)
{
    std::string raw;
    if (getRawSystemISOLocale(raw))
        return matchLanguage(raw, isoCode, out);
    return !out.empty();
}

bool OSInfo::getProductVersion_OSX(int& major, int& minor)
{
    return getProductVersion_OSX(major, minor, Platform::OsReleasePath);
}

bool OSInfo::getProductVersion_OSX(int& major, int& minor, const std::string& osReleasePath)
{
    const auto version = Platform::osVersion(osReleasePath);
    if (!version)
        return false;
    const auto dot = version->find('.');
    if (dot == std::string::npos)
        return false;
    major = std::atoi(version->substr(0, dot).c_str());
    // atoi stops at the first character that is not a digit, so "10.14.6" gives 14 here and
    // "22.04" gives 4.
    minor = std::atoi(version->substr(dot + 1).c_str());
    return true;
}

bool OSInfo::isCatalinaOrNewer_OSX()
{
    return isCatalinaOrNewer_OSX(Platform::OsReleasePath);
}

bool OSInfo::isCatalinaOrNewer_OSX(const std::string& osReleasePath)
{
    int major = 0;
    int minor = 0;
    // 10.14.6 fails, 10.15.7 passes on the minor number and 22.04 on the major one. An unknown
    // version counts as not newer.
    return getProductVersion_OSX(major, minor, osReleasePath) && (major > 10 || minor > 14);
}

} // namespace Tivor
