/*
 * Cuts path, port and subdomain out of a lookup key by searching for its separators.
 */
#include "KeyFunctions.h"

#include <cstdlib>

namespace RAVOSDK {

std::string GetKeyPath(const std::string& key)
{
    size_t slash = key.find('/');
    return slash == std::string::npos ? std::string() : key.substr(slash);
}

int32_t GetKeyPort(const std::string& key)
{
    size_t mark = key.find_first_of("/:");
    if (mark == std::string::npos || key[mark] == '/')
        return 80;
    size_t end = key.find('/', mark + 1);
    // atoi gives 0 when no digits follow the colon, as in "h:x/".
    return std::atoi(key.substr(mark + 1, end == std::string::npos ? std::string::npos : end - mark - 1).c_str());
}

std::string GetKeySubDomain(uint32_t level, const std::string& key)
{
    if (level == 0)
        return std::string();
    std::string host = key.substr(0, key.find_first_of("/:"));
    uint64_t dots = 0;
    // Counts dots from the right: level 1 cuts "l1.l2.l3.l4" at the second one, giving "l1.l2".
    // Index 0 is not visited, so a leading dot doesn't count.
    for (size_t i = host.size(); i-- > 1;) {
        // Widened to 64 bits because 4294967295 + 1 would wrap to 0.
        if (host[i] == '.' && ++dots == uint64_t{level} + 1)
            return host.substr(0, i);
    }
    return std::string();
}

} // namespace RAVOSDK
