/*
 * Cuts the proxy's configuration text into lines, finds single directives among them and joins the
 * lines again, and checks values meant for those directives. The functions keep no state. A finder
 * gives the index of the first match in the caller's vector, good until lines are added or removed
 * before it, or nullopt.
 */
#include "SquidConfigLines.h"

#include <arpa/inet.h>

#include <algorithm>

namespace Tivor::URLInterceptManagers::SquidConfigLines {

std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> lines;
    size_t begin = 0;
    // A closing line feed adds no empty line: "a\nb\n" and "a\nb" both give two lines, and join
    // ends either with a line feed.
    while (begin < text.size()) {
        const size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            lines.push_back(text.substr(begin));
            break;
        }
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return lines;
}

std::string join(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

std::optional<size_t> findWhiteList(const std::vector<std::string>& lines)
{
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(WhiteListMarker) != std::string::npos)
            return i;
    return std::nullopt;
}

std::optional<size_t> findInterceptPort(const std::vector<std::string>& lines, const std::string& keyword)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // compare stops at the line's end, so a line shorter than the keyword is merely unequal.
        if (line.size() >= 11 && line.compare(0, keyword.size(), keyword) == 0 &&
            line.find("transparent") != std::string::npos)
            return i;
    }
    return std::nullopt;
}

std::optional<std::string> portToken(const std::string& line)
{
    size_t begin = 0;
    while (begin < line.size()) {
        // Without a further separator the search gives npos; min turns it into the line's size,
        // since npos + 1 would wrap to 0 and loop forever.
        const size_t end = std::min(line.find_first_of(" \t:", begin), line.size());
        if (end > begin) {
            const std::string token = line.substr(begin, end - begin);
            if (std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return token;
        }
        begin = end + 1;
    }
    return std::nullopt;
}

std::optional<size_t> findBeginning(const std::vector<std::string>& lines, const std::string& keyword)
{
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].compare(0, keyword.size(), keyword) == 0)
            return i;
    return std::nullopt;
}

namespace {

bool onlyOf(const std::string& text, bool (*allowed)(char))
{
    // all_of is true for an empty text, hence the separate test.
    return !text.empty() && std::all_of(text.begin(), text.end(), allowed);
}

bool isAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

bool isHostName(const std::string& entry)
{
    return onlyOf(entry, [](char c) { return isAlnum(c) || c == '-' || c == '.'; });
}

bool isAddressLiteral(const std::string& address)
{
    unsigned char buffer[16];
    // inet_pton reads only up to the first NUL and would accept a valid address with anything
    // behind it.
    if (address.find('\0') != std::string::npos)
        return false;
    return ::inet_pton(AF_INET, address.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, address.c_str(), buffer) == 1;
}

bool isDebugOptionsValue(const std::string& value)
{
    return onlyOf(value, [](char c) { return isAlnum(c) || c == '_' || c == ',' || c == '.' || c == ' '; });
}

} // namespace Tivor::URLInterceptManagers::SquidConfigLines
