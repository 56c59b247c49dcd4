/*
 * Looks up KEY=value lines in an os-release style file and derives a dotted version from
 * VERSION_ID. Values come back raw, so callers strip quotes with unquote.
 */
#include "Tivor/Platform/OsRelease.h"

#include <fstream>

namespace Tivor::Platform {

std::optional<std::string> osReleaseValue(const std::string& key, const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    const std::string prefix = key + "=";
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0)
            return line.substr(prefix.size());
    }
    return std::nullopt;
}

std::string unquote(const std::string& text)
{
    // The size check keeps a lone quote from serving as both ends.
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
        return text.substr(1, text.size() - 2);
    return text;
}

std::optional<std::string> osVersion(const std::string& path)
{
    const auto raw = osReleaseValue("VERSION_ID", path);
    if (!raw)
        return std::nullopt;
    std::string version = unquote(*raw);
    if (version.empty())
        return std::nullopt;
    // A bare "12" becomes "12.0", while "22.04" is kept.
    if (version.find('.') == std::string::npos)
        version += ".0";
    return version;
}

} // namespace Tivor::Platform
