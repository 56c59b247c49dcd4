#include "RozIzuUrlParser.h"

#include "drx/Format.h"

#include <clocale>
#include <exception>
#include <locale.h>

namespace RAVOSDK {

namespace {

// The host's characters are read in the environment's character type, as
// libidn expects, without touching the host process's locale: a locale of
// its own for LC_CTYPE only, made once and used on the converting thread.
locale_t EnvironmentCtype()
{
    static const locale_t s_ctype = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    return s_ctype;
}

bool ConvertInEnvironmentCtype(const drx::CLibIDNConvertor& idn, std::string& host)
{
    locale_t ctype = EnvironmentCtype();
    if (!ctype)
        return idn.Convert(host);
    locale_t previous = uselocale(ctype);
    bool converted = idn.Convert(host);
    uselocale(previous);
    return converted;
}

// Position after the n-th label (n >= 1) of text, or npos.
size_t AfterLabels(const std::string& text, int32_t labels)
{
    // For "a.b.example.com" and 2 the dots at 1 and 3 are passed and the answer is 4; for 0 labels
    // it is 0.
    size_t pos = 0;
    for (int32_t i = 0; i < labels; ++i) {
        pos = text.find('.', pos);
        if (pos == std::string::npos)
            return pos;
        ++pos;
    }
    return pos;
}

} // namespace

std::string UrlDisassembly::Key() const
{
    if (port == 80)
        return host + path;
    return host + ":" + std::to_string(port) + path;
}

CRozIzuUrlParser::CRozIzuUrlParser(const std::string& url, const CEffectiveTldService* tldService,
                                   bool validateHost, const CRefCount<drx::CLibIDNConvertor>& idn)
    : drx::CNewUrlParser(url, validateHost)
{
    if (m_bIsIP) {
        m_sFLD = m_host;
        SetPrivateIP();
    } else {
        // Conversion comes before the look-up, since FLD and key are taken from m_host; the
        // normalised URL is rebuilt because its host may have changed.
        if (idn) {
            ConvertInEnvironmentCtype(*idn, m_host);
            CreateNormalizedUrl();
        }
        if (tldService) {
            int32_t hostTokens = 0;
            tldService->GetFldAndDbKey(m_host, m_sFLD, hostTokens, m_nTldTokens, m_bTldFound);
            m_nHostTokens = hostTokens;
            removeWWW();
            m_nSubDomainTokens = m_nHostTokens - m_nTldTokens - 1;
            if (m_nSubDomainTokens > 0) {
                size_t end = AfterLabels(m_host, m_nSubDomainTokens);
                m_sSubDomain = end == std::string::npos ? m_host : m_host.substr(0, end - 1);
            }
        }
    }
    m_sKey = m_sFLD;
}

void CRozIzuUrlParser::removeWWW()
{
    bool hostWasFld = m_host == m_sFLD;
    if (m_host.size() >= 5 && m_nTldTokens < m_nHostTokens && m_host.compare(0, 4, "www.") == 0) {
        m_host.erase(0, 4);
        // The normalised URL begins with the host, without a scheme, so the same four characters
        // go.
        m_normalizedUrl.erase(0, 4);
        --m_nHostTokens;
        m_bWwwRemoved = true;
    }
    if (hostWasFld)
        m_sFLD = m_host;
}

void CRozIzuUrlParser::SetPrivateIP()
{
    uint32_t value = 0;
    if (m_bIsIPv6) {
        // The base writes IPv6 hosts with all eight groups in full, so the
        // short forms of loop-back and link-local are matched in that form too.
        m_bPrivateIP = m_host == "::1" || m_host == "0000:0000:0000:0000:0000:0000:0000:0001" ||
                       m_host.compare(0, 6, "fe80::") == 0 || m_host.compare(0, 20, "fe80:0000:0000:0000:") == 0;
        // An IPv4-mapped address reaches the IPv4 host it carries, private or not.
        static const std::string kMapped = "0000:0000:0000:0000:0000:ffff:";
        // After the 30 characters of the prefix come two groups and a colon, 9 in all: "c0a8:0001"
        // becomes 0xC0A80001, which is 192.168.0.1.
        if (m_bPrivateIP || m_host.size() != kMapped.size() + 9 || m_host.compare(0, kMapped.size(), kMapped) != 0)
            return;
        value = static_cast<uint32_t>(std::stoul(m_host.substr(kMapped.size(), 4), nullptr, 16) << 16 |
                                      std::stoul(m_host.substr(kMapped.size() + 5, 4), nullptr, 16));
    } else if (!ip2long(m_host, value)) {
        return;
    }
    m_bPrivateIP = (value >> 24) == 10 || (value >> 24) == 127 || (value & 0xFFF00000u) == 0xAC100000u ||
                   (value & 0xFFFF0000u) == 0xC0A80000u;
}

bool CRozIzuUrlParser::ip2long(const std::string& text, uint32_t& value)
{
    value = 0;
    int groups = 0;
    uint32_t group = 0;
    uint32_t scale = 1;
    bool digits = false;
    for (size_t i = text.size(); i-- > 0;) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            if (scale > 100)
                return false; // more than three digits cannot be 255 or less
            group += static_cast<uint32_t>(c - '0') * scale;
            scale *= 10;
            digits = true;
            if (group > 255)
                return false;
            continue;
        }
        if (c != '.' || !digits)
            return false;
        value |= group << (8 * groups);
        ++groups;
        group = 0;
        scale = 1;
        digits = false;
        // The dot ahead of the leftmost of four groups ends the reading.
        if (groups == 4)
            return true;
    }
    if (!digits)
        return false;
    value |= group << (8 * groups);
    ++groups;
    return groups == 4;
}

UrlDisassembly CRozIzuUrlParser::CreateDisassembly(int32_t subDomainLevels, int32_t pathLevels) const
{
    try {
        UrlDisassembly cut;
        cut.port = static_cast<uint32_t>(m_nPort);
        if (subDomainLevels == 99 || m_bIsIP || subDomainLevels > m_nSubDomainTokens || subDomainLevels < 0) {
            cut.host = m_host;
        } else {
            // With 2 sub-domain labels and level 1, "a.b.example.co.uk" loses 2 - 1 = 1 label and
            // gives "b.example.co.uk".
            size_t start = AfterLabels(m_host, m_nSubDomainTokens - subDomainLevels);
            cut.host = start == std::string::npos ? m_host : m_host.substr(start);
        }
        if (pathLevels == 99 || pathLevels > m_nPathTokens || pathLevels < 0) {
            cut.path = m_path;
        } else {
            // Finds the slash that ends the last wanted level: for "/x/y/z.html" and 2 the slashes
            // are at 0, 2 and 4, so "/x/y" remains. Level 0 stops at the first slash and leaves
            // nothing.
            size_t slash = std::string::npos;
            size_t from = 0;
            for (int32_t i = 0; i <= pathLevels; ++i) {
                slash = m_path.find('/', from);
                if (slash == std::string::npos)
                    break;
                from = slash + 1;
            }
            cut.path = slash == std::string::npos ? m_path : m_path.substr(0, slash);
        }
        return cut;
    } catch (const std::exception&) {
        // Callers meet one exception type, and the password in the URL is masked before it enters
        // the message.
        throw drx::CUrlException("CNewUrlParser::CreateDisassembly()",
                                 "Unhandle std::exception in URL: " + drx::MaskUrlPassword(m_rawUrl));
    }
}

void CRozIzuUrlParser::CreateDisassembly(unsigned subDomainLevels, unsigned pathLevels, std::string& host,
                                         std::string& path) const
{
    UrlDisassembly cut = CreateDisassembly(static_cast<int32_t>(subDomainLevels), static_cast<int32_t>(pathLevels));
    host = cut.host;
    path = cut.path;
}

std::string CRozIzuUrlParser::DebugString() const
{
    std::string text = drx::CNewUrlParser::DebugString();
    text += drx::DRXSPrintf("FLD:    \t\t\t%s\nTLD:\t\t\t\t%s\nSubDomain\t\t\t%s\nKey:\t\t\t\t%s\nTld tokens:\t\t\t%d\n"
                            "Host tokens:         \t\t%d\nSubDomain tokens:\t\t%d\n",
                            m_sFLD.c_str(), "", m_sSubDomain.c_str(), m_sKey.c_str(), m_nTldTokens, m_nHostTokens,
                            m_nSubDomainTokens);
    text += "\n";
    static const int kCuts[][2] = {{99, 99}, {99, 4}, {99, 3}, {99, 2}, {99, 1}, {99, 0}, {2, 0}, {1, 0}, {0, 0}};
    for (const auto& levels : kCuts)
        text += drx::DRXSPrintf("%d,%d:\t\t%s\n", levels[0], levels[1], CreateDisassembly(levels[0], levels[1]).Key().c_str());
    return text;
}

} // namespace RAVOSDK
