// The effective-TLD list comes from the centre's download and from the copy persisted on disk:
// any bytes may reach the rule reader. The harness scrambles the input as the list is delivered,
// so mutations work on rule text; then every rule, and hosts one and two labels below it, are
// looked up. A lookup must split each host into whole labels of that host.
#include "EffectiveTldService.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using RAVOSDK::CMozillaEffectiveTldService;

size_t labels(const std::string& host)
{
    size_t n = 1;
    for (char c : host)
        n += c == '.' ? 1 : 0;
    return n;
}

// Names of non-empty labels only: the URL parser hands no other host to the service.
bool wellFormed(const std::string& host)
{
    return !host.empty() && host.front() != '.' && host.back() != '.' && host.find("..") == std::string::npos;
}

void lookUp(const CMozillaEffectiveTldService& service, const std::string& host)
{
    if (!wellFormed(host))
        return;
    std::string fld;
    int32_t hostTokens = -1;
    int32_t tldTokens = -1;
    bool found = false;
    service.GetFldAndDbKey(host, fld, hostTokens, tldTokens, found);
    const bool suffix = fld.size() <= host.size() && host.compare(host.size() - fld.size(), fld.size(), fld) == 0 &&
                        (fld.size() == host.size() || host[host.size() - fld.size() - 1] == '.');
    if (fld.empty() || !suffix || hostTokens != static_cast<int32_t>(labels(host)) || tldTokens < 1 ||
        tldTokens > hostTokens)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string plain(reinterpret_cast<const char*>(data), size);
    std::string delivered = plain;
    RAVOSDK::ScrambleTldBytes(delivered);
    CRefCount<CMozillaEffectiveTldService> service(new CMozillaEffectiveTldService);
    service->LoadRulesFromBuffer(delivered.data(), static_cast<int32_t>(delivered.size()), true);

    std::vector<std::string> names;
    size_t start = 0;
    while (start <= plain.size() && names.size() < 64) {
        size_t end = plain.find_first_of(std::string("\n\0\r \t", 5), start);
        if (end == std::string::npos)
            end = plain.size();
        std::string name = plain.substr(start, end - start);
        start = end + 1;
        if (name.rfind("*.", 0) == 0)
            name.erase(0, 2);
        else if (!name.empty() && (name[0] == '!' || name[0] == '.'))
            name.erase(0, 1);
        names.push_back(name);
    }
    for (const std::string& name : names) {
        lookUp(*service, name);
        lookUp(*service, "a." + name);
        lookUp(*service, "b.a." + name);
    }
    return 0;
}
