/*
 * Keeps rules in the order they were added and tries those of one type against a text. LoadRule
 * builds the rule class for the type and hands it to AddRule, which also records the type in the
 * mask. A rule's position in the set is its handle: both forms of Execute report positions that
 * GetRule takes, and a deletion shifts the later ones down.
 */
#include "PCRERuleInstance.h"

#include "drx/Trace.h"

namespace RAVOSDK {

bool CPCRERuleInstance::LoadRule(RuleType type, const char* pattern, int count, const uint16_t* ids,
                                 const char* replacement)
{
    try {
        CRefCount<CPCRERuleAct> rule;
        switch (type) {
        case eCatRule:
            rule = new CPCRECatRuleAct(type, pattern, count, ids, replacement);
            break;
        case eDBKeyRule:
            rule = new CPCREDBKeyRuleAct(type, pattern, count, ids, replacement);
            break;
        case eSubstitutionRule:
            rule = new CPCRESubstitutionRuleAct(type, pattern, count, ids, replacement);
            break;
        default:
            throw CPCREException("Illegal rule type");
        }
        AddRule(rule);
        return true;
    } catch (const CPCREException&) {
        DrxTrace("CPCRERuleInstance::LoadRule() dropped: %s", pattern ? pattern : "");
        return false;
    }
}

void CPCRERuleInstance::AddRule(const CRefCount<CPCRERuleAct>& rule)
{
    // Types 1, 2 and 3 become the bits 1, 2 and 4 that HasCatRules, HasDBKeyRules and
    // HasSubstitutionRules test.
    m_nTypeMask = static_cast<uint16_t>(m_nTypeMask | (1u << (rule->GetType() - 1)));
    m_rules.push_back(rule);
}

void CPCRERuleInstance::DeleteRule(const CRefCount<CPCRERuleAct>& rule)
{
    for (auto it = m_rules.begin(); it != m_rules.end(); ++it) {
        // Pattern text alone decides, whatever the type, ids or replacement, and just the first
        // hit is removed.
        if ((*it)->GetPattern() == rule->GetPattern()) {
            m_rules.erase(it);
            return;
        }
    }
}

CRefCount<CPCRERuleAct> CPCRERuleInstance::FindRule(const CRefCount<CPCRERuleAct>& rule) const
{
    for (const auto& candidate : m_rules) {
        if (candidate->GetPattern() == rule->GetPattern())
            return candidate;
    }
    return {};
}

int CPCRERuleInstance::Execute(RuleType type, const char* text, int length, std::string& output) const
{
    int result = -1;
    int32_t best = 0;
    for (size_t i = 0; i < m_rules.size(); ++i) {
        const CPCRERuleAct& rule = *m_rules[i];
        if (rule.GetType() != type)
            continue;
        PCRE2_SIZE* ovector = nullptr;
        pcre2_match_data* matchData = nullptr;
        int rc = rule.ExecuteWithReturnData(text, length, 0, &ovector, &matchData);
        if (rc <= -2)
            DrxTrace("CPCRERuleInstance::Execute Error: %d", rc);
        if (rc > 0) {
            int32_t span = static_cast<int32_t>(ovector[1]) - static_cast<int32_t>(ovector[0]);
            // With best starting at 0 and a strict comparison, an empty match cannot win and a tie
            // keeps the earlier rule: spans 2, 4, 4 pick the second.
            if (span > best) {
                // Only the winning rule's text is handed out.
                std::string built;
                if (rule.DoAction(static_cast<int>(i), text, ovector, rc, built)) {
                    result = static_cast<int>(i);
                    output = std::move(built);
                }
                // Raised even when the action failed, so a shorter match later on cannot win
                // instead.
                best = span;
            }
        }
        // Freed only after DoAction, which reads the ovector inside it; null is accepted when no
        // match data was made.
        pcre2_match_data_free(matchData);
    }
    return result;
}

int CPCRERuleInstance::Execute(RuleType type, const char* text, int length, std::vector<int>& matches) const
{
    for (size_t i = 0; i < m_rules.size(); ++i) {
        if (m_rules[i]->GetType() != type)
            continue;
        int rc = m_rules[i]->Execute(text, length);
        if (rc <= -2)
            DrxTrace("CPCRERuleInstance::Execute Error: %d", rc);
        if (rc > 0)
            matches.push_back(static_cast<int>(i));
    }
    return static_cast<int>(matches.size());
}

} // namespace RAVOSDK
