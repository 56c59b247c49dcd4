#pragma once

// The rule set of one category record. The type mask remembers every kind of
// rule ever added, so the engine can skip a record without scanning its rules.
// Changes are not locked here: the category cache serialises them against
// readers.

#include "PCRERuleAct.h"

#include <cstdint>
#include <string>
#include <vector>

namespace RAVOSDK {

class CPCRERuleInstance : public CRefCountNumber {
public:
    // A rule that cannot be built (an illegal type, a pattern that does not
    // compile) is dropped with a trace; the set stays as it was.
    virtual bool LoadRule(RuleType type, const char* pattern, int count, const uint16_t* ids,
                          const char* replacement);
    virtual void AddRule(const CRefCount<CPCRERuleAct>& rule);
    virtual void DeleteRule(const CRefCount<CPCRERuleAct>& rule);
    virtual CRefCount<CPCRERuleAct> FindRule(const CRefCount<CPCRERuleAct>& rule) const;
    // The index of the rule whose action built output: the longest whole match
    // of the type wins, the earlier rule on equal spans; -1 when none.
    virtual int Execute(RuleType type, const char* text, int length, std::string& output) const;
    // Appends the index of every rule of the type that matches; the vector's size.
    virtual int Execute(RuleType type, const char* text, int length, std::vector<int>& matches) const;
    virtual CRefCount<CPCRERuleAct> GetRule(int index) const { return m_rules[static_cast<size_t>(index)]; }
    virtual int GetRuleCount() const { return static_cast<int>(m_rules.size()); }
    virtual bool HasCatRules() const { return (m_nTypeMask & 1u) != 0; }
    virtual bool HasDBKeyRules() const { return (m_nTypeMask & 2u) != 0; }
    virtual bool HasSubstitutionRules() const { return (m_nTypeMask & 4u) != 0; }

private:
    std::vector<CRefCount<CPCRERuleAct>> m_rules;
    uint16_t m_nTypeMask = 0;
};

} // namespace RAVOSDK
