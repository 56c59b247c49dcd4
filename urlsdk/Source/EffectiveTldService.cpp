/*
 * Splits a host into its public suffix and the registrable domain above it, using a map from
 * domain to rule flags. LoadRulesFromBuffer cleans the list text and passes each remaining line to
 * AddDomainRules, which turns it into entries of m_rules. GetFldAndDbKey then walks the host from
 * its full form towards its last label and stops at the first entry that decides. Loading adds to
 * the map and does not clear it, so the rules of several buffers add up.
 */
#include "EffectiveTldService.h"

namespace RAVOSDK {

namespace {

const char kBuiltInTlds[] =
#include "tld_builtin.inc"
    ;

size_t CountLabels(const std::string& domain)
{
    size_t labels = 1;
    for (char c : domain)
        if (c == '.')
            ++labels;
    return labels;
}

std::string AfterFirstDot(const std::string& text)
{
    size_t dot = text.find('.');
    return dot == std::string::npos ? std::string() : text.substr(dot + 1);
}

} // namespace

// The explicit length keeps bytes after an embedded NUL and leaves out the literal's terminator.
const std::string g_sRozIzuTlds(kBuiltInTlds, sizeof(kBuiltInTlds) - 1);

// The key position restarts at 0 with each call, so a buffer has to be passed whole: byte 10 takes
// key byte 0 again.
void ScrambleTldBytes(std::string& bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ kTldScrambleKey[i % sizeof(kTldScrambleKey)]);
}

// Flags add up: "*.zz" and "!city.zz" together leave "zz" both wildcard and normal.
void CMozillaEffectiveTldService::CRule::Add(e_Rule kind)
{
    switch (kind) {
    case WILDCARD:
        m_bWildcard = true;
        break;
    case NORMAL:
        m_bNormal = true;
        break;
    case EXCEPTION:
        m_bException = true;
        break;
    }
}

void CMozillaEffectiveTldService::LoadRulesFromBuffer(const char* text, int32_t length, bool scrambled)
{
    if (!text || length <= 0)
        return;
    std::string bytes(text, static_cast<size_t>(length));
    if (scrambled)
        ScrambleTldBytes(bytes);
    size_t start = 0;
    while (start < bytes.size()) {
        // A NUL ends a line too; the length 2 keeps it in the search set.
        size_t end = bytes.find_first_of(std::string("\n\0", 2), start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        start = end + 1;
        size_t last = line.find_last_not_of(" \t");
        line.erase(last == std::string::npos ? 0 : last + 1);
        size_t first = line.find_first_not_of(" \t");
        line.erase(0, first == std::string::npos ? line.size() : first);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Tested after the trimming, so "h\r" counts as one character and is dropped.
        if (line.size() < 2 || line.compare(0, 2, "//") == 0)
            continue;
        if (line[0] == '.')
            line.erase(0, 1);
        size_t blank = line.find(' ');
        if (blank != std::string::npos)
            line.erase(blank);
        if (!line.empty())
            AddDomainRules(line);
    }
}

void CMozillaEffectiveTldService::AddDomainRules(const std::string& line)
{
    if (line.compare(0, 2, "*.") == 0) {
        AddDomainRule(line.substr(2), CRule::WILDCARD);
    } else if (line[0] == '!') {
        AddDomainRule(line.substr(1), CRule::EXCEPTION);
        // The "!" goes away with the first label, so "!city.zz" also makes "zz" a normal rule.
        std::string parent = AfterFirstDot(line);
        if (!parent.empty())
            AddDomainRule(parent, CRule::NORMAL);
    } else {
        AddDomainRule(line, CRule::NORMAL);
    }
}

void CMozillaEffectiveTldService::AddDomainRule(const std::string& domain, CRule::e_Rule kind)
{
    m_rules[domain].Add(kind);
}

const CMozillaEffectiveTldService::CRule* CMozillaEffectiveTldService::FindRule(const std::string& domain) const
{
    auto it = m_rules.find(domain);
    return it == m_rules.end() ? nullptr : &it->second;
}

void CMozillaEffectiveTldService::GetFldAndDbKey(const std::string& host, std::string& fld, int32_t& hostTokens,
                                                 int32_t& tldTokens, bool& found) const
{
    found = false;
    std::string candidate = host;
    std::string longer;    // the candidate one label longer
    std::string twoLonger; // two labels longer
    bool haveLonger = false;
    bool haveTwoLonger = false;
    int32_t dropped = 0;
    std::string suffix;
    for (;;) {
        bool lastLabel = candidate.find('.') == std::string::npos;
        if (const CRule* rule = FindRule(candidate)) {
            found = true;
            // Tested before the normal flag, so with both on "zz" the host foo.bar.zz gets the
            // suffix bar.zz. That suffix is one label longer than the candidate, so dropped goes
            // back by one.
            if (haveLonger && rule->m_bWildcard) {
                suffix = longer;
                --dropped;
                fld = haveTwoLonger ? twoLonger : longer;
                break;
            }
            if (lastLabel || rule->m_bNormal) {
                suffix = candidate;
                fld = haveLonger ? longer : candidate;
                break;
            }
            // An exception makes the suffix one label shorter: city.zz has the suffix zz and is
            // itself the fld.
            if (rule->m_bException) {
                suffix = AfterFirstDot(candidate);
                ++dropped;
                fld = candidate;
                break;
            }
        }
        if (lastLabel) {
            suffix = candidate;
            fld = haveLonger ? longer : candidate;
            break;
        }
        twoLonger = longer;
        haveTwoLonger = haveLonger;
        longer = candidate;
        haveLonger = true;
        candidate = AfterFirstDot(candidate);
        ++dropped;
    }
    // For a.b.example.co.uk the suffix has 2 labels and 3 were dropped, which gives 5 host labels.
    tldTokens = static_cast<int32_t>(CountLabels(suffix));
    hostTokens = tldTokens + dropped;
}

} // namespace RAVOSDK
