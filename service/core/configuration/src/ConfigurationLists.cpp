/*
 * Converts lists to the single text they are stored as, and back. Both splitters walk the text
 * from separator to separator and drop empty pieces, so leading, doubled or trailing separators
 * add no elements. The number splitter hands each piece to tryParseUInt64 and carries on past a
 * bad one, so the caller still gets the good numbers along with a false result.
 */
#include "ConfigurationLists.h"

#include "Tivor/Configuration/ConfigurationKeys.h"

#include <Poco/NumberFormatter.h>
#include <Poco/String.h>

#include <charconv>

namespace Tivor::Configuration {

bool tryParseUInt64(const std::string& text, Poco::UInt64& number)
{
    // The configuration library's own parser wraps around on overflow instead of failing.
    const std::string digits = Poco::trim(text);
    if (digits.empty())
        return false;
    const char* end = digits.data() + digits.size();
    Poco::UInt64 parsed = 0;
    const auto [stop, error] = std::from_chars(digits.data(), end, parsed);
    // Parsing stops at the first character that is no digit: "12a" leaves stop before end and is
    // refused. Overflow shows up in error. The caller's number is unchanged in both cases.
    if (error != std::errc() || stop != end)
        return false;
    number = parsed;
    return true;
}

std::vector<std::string> splitStringList(const std::string& text)
{
    std::vector<std::string> list;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(StringListSeparator, start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            list.push_back(text.substr(start, end - start));
        // When no separator was left, end is the text's size, so start moves past it and the loop
        // ends.
        start = end + StringListSeparator.size();
    }
    return list;
}

bool splitUInt64List(const std::string& text, std::vector<Poco::UInt64>& numbers)
{
    bool allNumbers = true;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(Uint64ListSeparator, start);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = Poco::trim(text.substr(start, end - start));
        if (!item.empty()) {
            Poco::UInt64 number = 0;
            if (tryParseUInt64(item, number))
                numbers.push_back(number);
            else
                allNumbers = false;
        }
        start = end + 1;
    }
    return allNumbers;
}

std::string joinStringList(const std::vector<std::string>& list)
{
    std::string text;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            text += StringListSeparator;
        text += list[i];
    }
    return text;
}

std::string joinUInt64List(const std::vector<Poco::UInt64>& list)
{
    // The brackets and the comma are all in Uint64ListSeparator, so splitUInt64List reads
    // "[80,8080]" back as 80 and 8080. An empty list becomes "[]".
    std::string text = "[";
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            text += ",";
        text += Poco::NumberFormatter::format(list[i]);
    }
    return text + "]";
}

} // namespace Tivor::Configuration
