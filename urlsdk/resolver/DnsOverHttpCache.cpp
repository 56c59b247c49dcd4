/*
 * Builds the query for the centres' names, parses the answer as MIME-style headers into a
 * host-to-address map, and hands the addresses back in the order of the hosts given.
 */
#include "DnsOverHttpCache.h"

#include "drx/MimeHeaderParser.h"
#include "drx/Tokenizer.h"

#include <cstdlib>
#include <strings.h>

namespace RAVOSDK {

std::string CDnsOverHttpCache::Query(const std::vector<std::string>& hosts)
{
    std::string query = "/httpdns?domains=";
    for (size_t i = 0; i < hosts.size(); ++i)
        query += (i ? "," : "") + hosts[i];
    return query;
}

void CDnsOverHttpCache::Parse(const std::string& body, int64_t now)
{
    // Starts at the cap and is only lowered below: TTLs of 600 and 300 give 300, a lone 5000
    // leaves 999. An answer without a usable line leaves an empty map and 999 seconds.
    m_nTTL = kMaxTTL;
    m_entries.clear();
    m_tLastAnswer = now;
    drx::CMimeHeaderParser headers;
    headers.Assign(body.data(), static_cast<uint32_t>(body.size()), true);
    for (auto header = headers.begin(); header != headers.end(); ++header) {
        std::string name = header.GetName();
        // Matches the prefix in either case, so a name such as Domain1 counts too.
        if (name.size() < 6 || ::strncasecmp(name.c_str(), "domain", 6) != 0)
            continue;
        std::vector<std::string> tokens;
        drx::DRXTokenizer<> list(header.GetValue());
        for (auto token = list.begin(); token != list.end(); ++token) {
            std::string value;
            token.GetValue(value);
            tokens.push_back(value);
        }
        if (tokens.size() < 3 || std::atoi(tokens[1].c_str()) != 0)
            continue;
        if (tokens.size() > 3) {
            // A TTL that is no number counts as 0: the next call asks again.
            int32_t ttl = std::atoi(tokens[3].c_str());
            if (ttl < m_nTTL)
                m_nTTL = ttl;
        }
        // emplace keeps the address a host already has, but a repeated line's TTL has been counted
        // by now.
        m_entries.emplace(tokens[0], tokens[2]);
    }
}

std::vector<std::string> CDnsOverHttpCache::Addresses(const std::vector<std::string>& hosts,
                                                      const std::vector<std::string>& current) const
{
    std::vector<std::string> addresses;
    for (size_t i = 0; i < hosts.size(); ++i) {
        auto cached = m_entries.find(hosts[i]);
        // The result has one element per host even when current is shorter; the gap is filled with
        // an empty string.
        addresses.push_back(cached != m_entries.end() ? cached->second : i < current.size() ? current[i] : "");
    }
    return addresses;
}

} // namespace RAVOSDK
