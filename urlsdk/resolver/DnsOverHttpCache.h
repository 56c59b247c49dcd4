#pragma once

// The answers of the resolver service's DNS-over-HTTP endpoint, which the
// session broker asks (through the proxy) when the machine cannot resolve the
// centres' names itself. One answer holds every centre; it is kept for the
// smallest time-to-live it carries, at most 999 seconds.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace RAVOSDK {

class CDnsOverHttpCache {
public:
    // The endpoint's path and query for the centres' host names, in order.
    static std::string Query(const std::vector<std::string>& hosts);

    // Whether the endpoint is to be asked again at now (GMT seconds).
    bool IsDue(int64_t now) const { return now - m_tLastAnswer >= m_nTTL; }
    // Replaces the cache with the "domain" headers of an answer's body: host,
    // code (0: resolved), address, optional TTL. Lines that did not resolve or
    // lack values are skipped; the first line for a host wins.
    void Parse(const std::string& body, int64_t now);
    // One address per centre: the cached one, else the centre's current one.
    std::vector<std::string> Addresses(const std::vector<std::string>& hosts,
                                       const std::vector<std::string>& current) const;

    int32_t GetTTL() const { return m_nTTL; }
    const std::map<std::string, std::string>& GetEntries() const { return m_entries; }

    static constexpr int32_t kMaxTTL = 999;

private:
    std::map<std::string, std::string> m_entries;
    int64_t m_tLastAnswer = 0;
    int32_t m_nTTL = 0; // 0: the first call asks
};

} // namespace RAVOSDK
