#pragma once

#include <string>
#include <vector>

namespace Tivor::Process::detail {

// The texts as the null-terminated char* array that posix_spawn and execve take. Those take
// char* const[] for historical reasons and write nothing through the pointers.
inline std::vector<char*> argumentPointers(const std::vector<std::string>& texts)
{
    std::vector<char*> result;
    result.reserve(texts.size() + 1);
    for (const auto& text : texts)
        result.push_back(const_cast<char*>(text.c_str()));
    result.push_back(nullptr);
    return result;
}

} // namespace Tivor::Process::detail
