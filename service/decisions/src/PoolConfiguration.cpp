#include "Tivor/Decisions/PoolConfiguration.h"

#include <Poco/StringTokenizer.h>

namespace Tivor {

std::map<int, int64_t> parsePoolConfiguration(const std::string& text)
{
    constexpr int options = Poco::StringTokenizer::TOK_IGNORE_EMPTY | Poco::StringTokenizer::TOK_TRIM;
    std::map<int, int64_t> threadsByPriority;
    for (const std::string& entry : Poco::StringTokenizer(text, ",", options)) {
        const Poco::StringTokenizer fields(entry, ":", Poco::StringTokenizer::TOK_TRIM);
        // The tokenizer's index check raises the range error for an entry with one field.
        const int priority = std::stoi(fields[0]);
        threadsByPriority[priority] = std::stoi(fields[1]);
    }
    return threadsByPriority;
}

} // namespace Tivor
