#include "CrashList.h"

#include <Tivor/Base/AtomicFile.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace Tivor::Boot {

namespace {

// Fields the text does not hold stay zero, which makes a time long past. The daylight-saving
// flag is left to mktime: a clear flag would read every summer stamp an hour late, and the
// window would then keep it an hour too long.
std::time_t timeOf(const std::string& entry)
{
    std::tm stamp{};
    ::strptime(entry.c_str(), "%D %T", &stamp);
    stamp.tm_isdst = -1;
    return std::mktime(&stamp);
}

} // namespace

// A two-digit year, as %D writes it: the format is shared with the service and older installations.
std::string crashStamp(std::time_t time)
{
    std::tm local{};
    ::localtime_r(&time, &local);
    std::array<char, 32> text{};
    const int length = std::snprintf(text.data(), text.size(), "%02d/%02d/%02d %02d:%02d:%02d", local.tm_mon + 1,
                                     local.tm_mday, local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec);
    return std::string(text.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
}

std::vector<std::string> readCrashList(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    if (file)
        content << file.rdbuf();
    const std::string text = content.str();

    std::vector<std::string> entries;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        entries.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (start < text.size() || entries.empty())
        entries.push_back(text.substr(start));
    return entries;
}

void pruneCrashList(std::vector<std::string>& entries, std::time_t now)
{
    for (const std::string& entry : entries) {
        if (entry.rfind(GiveUpPrefix, 0) == 0) {
            entries.clear();
            return;
        }
    }
    std::erase_if(entries, [now](const std::string& entry) {
        const std::time_t stamp = timeOf(entry);
        return stamp == static_cast<std::time_t>(-1) || std::difftime(now, stamp) > CrashWindowSeconds;
    });
}

void appendCrashEntry(std::vector<std::string>& entries, const std::string& prefix, std::time_t now,
                      const std::string& path)
{
    entries.push_back(prefix + crashStamp(now));
    std::string text;
    for (const std::string& entry : entries)
        text += entry + '\n';
    try {
        writeFileAtomically(path, text, 0600);
    } catch (...) {
        // The launcher reports nothing; a list that cannot grow only means no give-up.
    }
}

} // namespace Tivor::Boot
