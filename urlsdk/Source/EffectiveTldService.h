#pragma once

// Where a host's public suffix begins, and so which part of it is the
// registrable domain (FLD) that keys the category cache and the questions to
// the centre. Rules have the public suffix list's three kinds: normal,
// wildcard ("*.") and exception ("!"). A service is never changed once
// built: a replacement is a new service, so a parse in progress keeps the
// one it started with.

#include "drx/RefCount.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace RAVOSDK {

class CEffectiveTldService : public CRefCountNumber {
public:
    // The host is the parser's normalised, lower-case host. Always succeeds:
    // a host no rule knows is split at its last label with found false.
    virtual void GetFldAndDbKey(const std::string& host, std::string& fld, int32_t& hostTokens,
                                int32_t& tldTokens, bool& found) const = 0;
};

class CMozillaEffectiveTldService : public CEffectiveTldService {
public:
    class CRule {
    public:
        enum e_Rule { WILDCARD = 0, NORMAL = 1, EXCEPTION = 2 };
        void Add(e_Rule kind);
        bool m_bWildcard = false;
        bool m_bNormal = false;
        bool m_bException = false;
    };

    // Downloaded and persisted lists are scrambled with kScrambleKey; the
    // built-in text is not.
    void LoadRulesFromBuffer(const char* text, int32_t length, bool scrambled);
    void AddDomainRules(const std::string& line);
    void AddDomainRule(const std::string& domain, CRule::e_Rule kind);

    void GetFldAndDbKey(const std::string& host, std::string& fld, int32_t& hostTokens, int32_t& tldTokens,
                        bool& found) const override;

    size_t GetRuleCount() const { return m_rules.size(); }
    const CRule* FindRule(const std::string& domain) const;

private:
    std::map<std::string, CRule> m_rules;
};

// The key that scrambles downloaded and persisted TLD lists. A wire-format
// constant shared with the service that publishes the lists (and with the
// test centre's fixture writer), not a secret.
inline constexpr unsigned char kTldScrambleKey[10] = {0x5A, 0x3C, 0x96, 0x21, 0xE7, 0x48, 0xB1, 0x0F, 0x7D, 0xC3};

// XOR with the key, byte i with key byte i mod 10; its own inverse.
void ScrambleTldBytes(std::string& bytes);

// The built-in rule list, one rule a line.
extern const std::string g_sRozIzuTlds;

} // namespace RAVOSDK
