/*
 * Loads small rule sets and checks which index and text come back for short subjects. The cases
 * cover group substitution, the choice of a winner, dropped rules, deletion and the list form, and
 * the last one checks the regex wrapper directly. Every test builds its own objects, so none
 * depends on another's rules or on the order of the run.
 */
#include "PCRERuleInstance.h"

#include <gtest/gtest.h>

namespace RAVOSDK {
namespace {

struct SubstitutionCase {
    const char* pattern;
    const char* replacement;
    const char* subject;
    const char* expected;
};

TEST(PCRERuleInstance, SubstitutionFillsGroupsAndIgnoresOnesThatDoNotExist)
{
    // In rows two and three the match count is 3. "$7" fails the count test, while group 1 of
    // "^(a)?(b)$" passes it and is dropped because its slots are unset.
    const SubstitutionCase cases[] = {
        {"^(ab)(cd)$", "$1-$2", "abcd", "ab-cd"},
        {"^(ab)(cd)$", "x$7y", "abcd", "xy"},          // beyond the match count
        {"^(a)?(b)$", "[$1][$2]", "b", "[][b]"},       // group 1 took no part
        {"^(ab)$", "cost$", "ab", "cost$"},            // trailing dollar kept
        {"^(ab)$", "$x$1", "ab", "$xab"},              // dollar before a non-digit kept
        {"^(ab)$", "$0!", "ab", "ab!"},
    };
    for (const auto& c : cases) {
        CPCRERuleInstance rules;
        ASSERT_TRUE(rules.LoadRule(eDBKeyRule, c.pattern, 0, nullptr, c.replacement));
        std::string output;
        // Each row's rule is alone in its set, so a win is index 0.
        EXPECT_EQ(0, rules.Execute(eDBKeyRule, c.subject, static_cast<int>(strlen(c.subject)), output)) << c.pattern;
        EXPECT_EQ(c.expected, output) << c.pattern << " " << c.replacement;
    }
}

TEST(PCRERuleInstance, LongestMatchWinsAndEarlierStandsOnEqualSpans)
{
    CPCRERuleInstance rules;
    rules.LoadRule(eDBKeyRule, "(a)b", 0, nullptr, "short$1");
    rules.LoadRule(eDBKeyRule, "(a)bcd", 0, nullptr, "long$1");
    rules.LoadRule(eDBKeyRule, "(b)cde", 0, nullptr, "equal$1");
    // Its span of 6 would beat the DB-key rules if Execute did not filter by type.
    rules.LoadRule(eCatRule, "abcdef", 0, nullptr, nullptr);
    std::string output;
    EXPECT_EQ(1, rules.Execute(eDBKeyRule, "abcdef", 6, output));
    EXPECT_EQ("longa", output);

    std::string catOutput;
    // The index counts rules of all types, hence 3 for the only category rule. Its action succeeds
    // without building text.
    EXPECT_EQ(3, rules.Execute(eCatRule, "abcdef", 6, catOutput));
    EXPECT_TRUE(catOutput.empty());
    EXPECT_EQ(-1, rules.Execute(eSubstitutionRule, "abcdef", 6, catOutput));
}

TEST(PCRERuleInstance, FailedActionStillRaisesTheBarForLaterRules)
{
    CPCRERuleInstance rules;
    rules.LoadRule(eDBKeyRule, "abc", 0, nullptr, "nogroup");   // no capture group: action fails
    rules.LoadRule(eDBKeyRule, "(a)b", 0, nullptr, "g$1");      // shorter: never runs
    std::string output;
    // The spans are 3 and 2. If the failed action had left the bar at 0, the second rule would win
    // with "ga".
    EXPECT_EQ(-1, rules.Execute(eDBKeyRule, "abc", 3, output));
    EXPECT_TRUE(output.empty());
}

TEST(PCRERuleInstance, RejectedRulesAreDroppedAndTheRestLoad)
{
    CPCRERuleInstance rules;
    const uint16_t ids[] = {9};
    EXPECT_FALSE(rules.LoadRule(eCatRule, "^a(b", 1, ids, nullptr));
    // The value 4 has no rule class and is refused before anything is built.
    EXPECT_FALSE(rules.LoadRule(static_cast<RuleType>(4), "^a$", 1, ids, nullptr));
    EXPECT_TRUE(rules.LoadRule(eCatRule, "^a$", 1, ids, nullptr));
    // Rejected rules take up no position, so the good one sits at index 0, and they leave no bit
    // in the mask.
    EXPECT_EQ(1, rules.GetRuleCount());
    EXPECT_TRUE(rules.HasCatRules());
    EXPECT_FALSE(rules.HasDBKeyRules());
    EXPECT_FALSE(rules.HasSubstitutionRules());
    const uint16_t* got = nullptr;
    uint16_t count = 0;
    rules.GetRule(0)->GetCategories(got, count);
    ASSERT_EQ(1, count);
    EXPECT_EQ(9, got[0]);
}

TEST(PCRERuleInstance, DeleteRuleKeepsTheTypeMask)
{
    CPCRERuleInstance rules;
    rules.LoadRule(eSubstitutionRule, "^(x)$", 0, nullptr, "$1y");
    rules.LoadRule(eCatRule, "^x$", 0, nullptr, nullptr);
    // A separate object without the replacement: only its pattern ties it to the loaded rule.
    CRefCount<CPCRERuleAct> probe = new CPCRESubstitutionRuleAct(eSubstitutionRule, "^(x)$", 0, nullptr, nullptr);
    EXPECT_TRUE(rules.FindRule(probe));
    rules.DeleteRule(probe);
    EXPECT_EQ(1, rules.GetRuleCount());
    EXPECT_FALSE(rules.FindRule(probe));
    // The bit outlives the rule, so a set mask calls for a scan but does not promise a rule of
    // that type.
    EXPECT_TRUE(rules.HasSubstitutionRules());
    std::string output;
    EXPECT_EQ(-1, rules.Execute(eSubstitutionRule, "x", 1, output));
}

TEST(PCRERuleInstance, EmptyPatternNeverMatchesAndListFormCountsMatches)
{
    CPCRERuleInstance rules;
    // PCRE2 itself would match an empty pattern anywhere; the rule never compiles it and so
    // answers -1.
    rules.LoadRule(eCatRule, "", 0, nullptr, nullptr);
    rules.LoadRule(eCatRule, "b", 0, nullptr, nullptr);
    rules.LoadRule(eCatRule, "B", 0, nullptr, nullptr);   // case-sensitive
    // The 7 shows that results are appended: the returned 2 counts it along with index 1.
    std::vector<int> matches{7};
    EXPECT_EQ(2, rules.Execute(eCatRule, "abc", 3, matches));
    EXPECT_EQ((std::vector<int>{7, 1}), matches);
}

TEST(PCRE, CompileFailureCarriesThePcreErrorNumber)
{
    try {
        CPCRE regex("a(", 0);
        FAIL();
    } catch (const CPCREException& e) {
        // The two spaces are part of the text, where the message's two pieces meet.
        EXPECT_NE(std::string::npos, e.GetMessage().find("Compilation failed  - PCRE2 error number: "));
    }
    // Nothing is compiled here, which reads as no match, not as an error.
    CPCRE empty;
    EXPECT_EQ(-1, empty.Execute("a", 1));
}

} // namespace
} // namespace RAVOSDK
