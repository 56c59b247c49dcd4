/*
 * Joins a rule's ids, its optional compiled pattern and its replacement text. Matching is passed
 * on to the regex, and a rule without one answers -1 as if nothing had matched. After a match,
 * DoAction of the DB-key and substitution rules gives the ovector and match count to Substitute,
 * which appends the captured pieces to the output.
 */
#include "PCRERuleAct.h"

#include <algorithm>

namespace RAVOSDK {

CPCRERuleAct::CPCRERuleAct(RuleType type, const char* pattern, int count, const uint16_t* ids,
                           const char* replacement)
    : m_nCount(static_cast<uint16_t>(count)), m_type(type)
{
    if (ids && m_nCount > 0) {
        m_pIds.reset(new uint16_t[m_nCount]);
        std::copy(ids, ids + m_nCount, m_pIds.get());
    } else {
        // Ids and count stay in step, so GetCategories cannot pair a null pointer with a positive
        // count.
        m_nCount = 0;
    }
    if (pattern && *pattern) {
        m_sPattern = pattern;
        m_regex = new CPCRE(pattern, 0);
    }
    if (replacement && *replacement)
        m_sReplacement = replacement;
}

int CPCRERuleAct::Execute(const char* text, int length) const
{
    return m_regex ? m_regex->Execute(text, length) : -1;
}

int CPCRERuleAct::ExecuteWithReturnData(const char* text, int length, uint32_t startOffset, PCRE2_SIZE** ovector,
                                        pcre2_match_data** matchData) const
{
    *matchData = nullptr;
    return m_regex ? m_regex->ExecuteWithReturnData(text, length, startOffset, ovector, matchData) : -1;
}

void CPCRERuleAct::Compile(const char* pattern, int options)
{
    if (!m_regex)
        m_regex = new CPCRE();
    m_regex->Compile(pattern, options);
}

void CPCRERuleAct::GetCategories(const uint16_t*& ids, uint16_t& count) const
{
    // Lends the rule's own array, valid until SetCategories or the end of the rule.
    ids = m_pIds.get();
    count = m_nCount;
}

void CPCRERuleAct::SetCategories(const uint16_t* ids, uint16_t count)
{
    m_pIds.reset();
    m_nCount = 0;
    if (ids && count > 0) {
        m_pIds.reset(new uint16_t[count]);
        std::copy(ids, ids + count, m_pIds.get());
        m_nCount = count;
    }
}

// A group outside the match count or one that took no part in the match
// yields nothing: its ovector slots are either beyond what the match filled
// or hold PCRE2_UNSET.
bool CPCRERuleAct::Substitute(const char* subject, const PCRE2_SIZE* ovector, int matchCount,
                              std::string& output) const
{
    // A count of 1 means no capture group took part, so even a "$0" replacement is refused;
    // "(a)?b" on "b" ends here.
    if (matchCount < 2)
        return false;
    const std::string& pattern = m_sReplacement;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        // Just one digit is read: "$12" is group 1 followed by a plain 2. A dollar at the end or
        // before a non-digit is copied as is.
        if (c == '$' && i + 1 < pattern.size() && pattern[i + 1] >= '0' && pattern[i + 1] <= '9') {
            int group = pattern[i + 1] - '0';
            ++i;
            if (group >= matchCount)
                continue;
            PCRE2_SIZE start = ovector[2 * group];
            PCRE2_SIZE end = ovector[2 * group + 1];
            if (start == PCRE2_UNSET || end == PCRE2_UNSET || end < start)
                continue;
            output.append(subject + start, end - start);
            continue;
        }
        output.push_back(c);
    }
    return true;
}

} // namespace RAVOSDK
