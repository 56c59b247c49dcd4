#pragma once

// One URL turned into the lookup keys of the web-security road: the base
// parser's normalised parts, the host in ASCII form, its registrable domain
// (FLD, the cache and centre key) split off by the effective-TLD service,
// one leading "www." label dropped, private addresses marked, and the cuts
// (host and path prefixes) from which children's keys are formed.

#include "EffectiveTldService.h"
#include "UrlDisassembly.h"
#include "drx/UrlParser.h"

#include <cstdint>
#include <string>

namespace RAVOSDK {

struct UrlDisassembly {
    std::string host;
    std::string path;
    uint32_t port = 80;
    // host and path, with ":" and the port between them unless it is 80.
    std::string Key() const;
};

class CRozIzuUrlParser : public drx::CNewUrlParser, public IUrlDisassembly {
public:
    // tldService and idn may be null. Throws what the base parser throws
    // (drx::CUrlException).
    CRozIzuUrlParser(const std::string& url, const CEffectiveTldService* tldService, bool validateHost,
                     const CRefCount<drx::CLibIDNConvertor>& idn);

    std::string DebugString() const override;

    // Levels 99 mean all; host level 0 gives the FLD, path level 0 no path.
    UrlDisassembly CreateDisassembly(int32_t subDomainLevels, int32_t pathLevels) const;
    static bool ip2long(const std::string& text, uint32_t& value);

    // What a child look-up reads.
    int GetHostTokens() const override { return m_nHostTokens; }
    int GetPathTokens() const override { return m_nPathTokens; }
    int GetPort() const override { return m_nPort; }
    void CreateDisassembly(unsigned subDomainLevels, unsigned pathLevels, std::string& host,
                           std::string& path) const override;

    std::string m_sSubDomain;
    std::string m_sFLD;
    std::string m_sKey;
    int32_t m_nTldTokens = 0;
    int32_t m_nSubDomainTokens = 0;
    bool m_bPrivateIP = false;
    bool m_bTldFound = false;
    bool m_bWwwRemoved = false;

private:
    void removeWWW();
    void SetPrivateIP();
};

} // namespace RAVOSDK
