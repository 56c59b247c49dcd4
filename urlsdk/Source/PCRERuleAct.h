#pragma once

// One regular-expression rule of a category record: a category rule gives
// its own ids when it matches; a DB-key rule and a substitution rule build a
// text (another record's key, a rewritten URL) from the capture groups.

#include "PCRE.h"

#include <cstdint>
#include <memory>
#include <string>

namespace RAVOSDK {

enum RuleType : int32_t { eCatRule = 1, eDBKeyRule = 2, eSubstitutionRule = 3 };

class CPCRERuleAct : public CRefCountNumber {
public:
    // pattern, ids and replacement may each be absent. A pattern that does not
    // compile throws CPCREException; an empty one never matches.
    CPCRERuleAct(RuleType type, const char* pattern, int count, const uint16_t* ids, const char* replacement);

    virtual int Execute(const char* text, int length) const;
    virtual int ExecuteWithReturnData(const char* text, int length, uint32_t startOffset, PCRE2_SIZE** ovector,
                                      pcre2_match_data** matchData) const;
    virtual void Compile(const char* pattern, int options);
    virtual RuleType GetType() const = 0;
    virtual bool DoAction(int index, const char* subject, const PCRE2_SIZE* ovector, int matchCount,
                          std::string& output) const = 0;
    virtual void GetCategories(const uint16_t*& ids, uint16_t& count) const;
    virtual void SetCategories(const uint16_t* ids, uint16_t count);

    const std::string& GetPattern() const { return m_sPattern; }
    const std::string& GetReplacement() const { return m_sReplacement; }

protected:
    // The replacement with "$d" standing for capture group d.
    bool Substitute(const char* subject, const PCRE2_SIZE* ovector, int matchCount, std::string& output) const;

private:
    std::unique_ptr<uint16_t[]> m_pIds;
    uint16_t m_nCount = 0;
    std::string m_sPattern;
    std::string m_sReplacement;
    CRefCount<CPCRE> m_regex;
    RuleType m_type;
};

class CPCRECatRuleAct : public CPCRERuleAct {
public:
    using CPCRERuleAct::CPCRERuleAct;
    RuleType GetType() const override { return eCatRule; }
    bool DoAction(int, const char*, const PCRE2_SIZE*, int, std::string&) const override { return true; }
};

class CPCREDBKeyRuleAct : public CPCRERuleAct {
public:
    using CPCRERuleAct::CPCRERuleAct;
    RuleType GetType() const override { return eDBKeyRule; }
    bool DoAction(int, const char* subject, const PCRE2_SIZE* ovector, int matchCount,
                  std::string& output) const override
    {
        return Substitute(subject, ovector, matchCount, output);
    }
};

class CPCRESubstitutionRuleAct : public CPCRERuleAct {
public:
    using CPCRERuleAct::CPCRERuleAct;
    RuleType GetType() const override { return eSubstitutionRule; }
    bool DoAction(int, const char* subject, const PCRE2_SIZE* ovector, int matchCount,
                  std::string& output) const override
    {
        return Substitute(subject, ovector, matchCount, output);
    }
};

} // namespace RAVOSDK
