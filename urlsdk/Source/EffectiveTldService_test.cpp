/*
 * Checks rule loading and host splitting on small hand-written lists, then on the built-in one.
 * ServiceOf builds a fresh service for each list, so no rules carry over from one test to the
 * next.
 */
#include "EffectiveTldService.h"

#include <gtest/gtest.h>

#include <string>

namespace RAVOSDK {
namespace {

// Passes the text by data and size, so a NUL inside it reaches the loader.
CRefCount<CMozillaEffectiveTldService> ServiceOf(const std::string& text, bool scrambled = false)
{
    CRefCount<CMozillaEffectiveTldService> service(new CMozillaEffectiveTldService);
    service->LoadRulesFromBuffer(text.data(), static_cast<int32_t>(text.size()), scrambled);
    return service;
}

// The table gives tldTokens before hostTokens, while GetFldAndDbKey takes hostTokens first; keep
// the two orders apart when adding a case.
struct SplitCase {
    const char* host;
    const char* fld;
    int32_t tldTokens;
    int32_t hostTokens;
    bool found;
};

TEST(EffectiveTldService, SplitsAtTheLongestKnownSuffix)
{
    // "zz" ends up wildcard and normal here, the second through "!city.zz". So bar.zz is itself a
    // suffix of 2 labels, while city.zz has only zz as its suffix.
    auto service = ServiceOf("com\nco.uk\nuk\n*.zz\n!city.zz");
    const SplitCase cases[] = {
        {"a.b.example.co.uk", "example.co.uk", 2, 5, true},
        {"example.com", "example.com", 1, 2, true},
        {"com", "com", 1, 1, true},
        {"foo.bar.zz", "foo.bar.zz", 2, 3, true},
        {"bar.zz", "bar.zz", 2, 2, true},
        {"city.zz", "city.zz", 1, 2, true},
        {"a.city.zz", "city.zz", 1, 3, true},
        {"host.example.qq", "example.qq", 1, 3, false},
        {"example.uk", "example.uk", 1, 2, true},
    };
    for (const auto& c : cases) {
        std::string fld;
        int32_t hostTokens = -1;
        int32_t tldTokens = -1;
        // Starts as the opposite of the expected value, so the check fails if the call leaves it
        // unset.
        bool found = !c.found;
        service->GetFldAndDbKey(c.host, fld, hostTokens, tldTokens, found);
        EXPECT_EQ(fld, c.fld) << c.host;
        EXPECT_EQ(tldTokens, c.tldTokens) << c.host;
        EXPECT_EQ(hostTokens, c.hostTokens) << c.host;
        EXPECT_EQ(found, c.found) << c.host;
    }
}

TEST(EffectiveTldService, LinesAreCleanedAsRules)
{
    // Trailing blanks, a carriage return, a leading dot, text after a blank,
    // a NUL line end and a last line without a line feed all give rules;
    // comments and one-character lines give none.
    using namespace std::string_literals;
    // The s suffix makes a std::string of the full literal; a plain char pointer would end at the
    // NUL after "ee".
    std::string text = "  aa \t\nbb\r\n.cc\ndd trailing words\nee\0ff\n// gg\nh\n*.ii\n  !x.jj"s;
    auto service = ServiceOf(text);
    for (const char* rule : {"aa", "bb", "cc", "dd", "ee", "ff", "jj"}) {
        const auto* found = service->FindRule(rule);
        ASSERT_TRUE(found) << rule;
        EXPECT_TRUE(found->m_bNormal) << rule;
    }
    EXPECT_FALSE(service->FindRule("// gg"));
    EXPECT_FALSE(service->FindRule("gg"));
    EXPECT_FALSE(service->FindRule("h"));
    ASSERT_TRUE(service->FindRule("ii"));
    EXPECT_TRUE(service->FindRule("ii")->m_bWildcard);
    EXPECT_FALSE(service->FindRule("ii")->m_bNormal);
    ASSERT_TRUE(service->FindRule("x.jj"));
    EXPECT_TRUE(service->FindRule("x.jj")->m_bException);
    // Seven normal rules, "ii" as a wildcard and "x.jj" as an exception make nine; "jj" is there
    // only as the parent of "x.jj".
    EXPECT_EQ(service->GetRuleCount(), 9u);
}

TEST(EffectiveTldService, ScrambledTextReadsAsTheClearOne)
{
    std::string text = "com\nexample.test\n";
    ScrambleTldBytes(text);
    // Shows that the text really was changed, so the lookups below depend on LoadRulesFromBuffer
    // undoing it.
    EXPECT_EQ(text.find("example"), std::string::npos);
    auto service = ServiceOf(text, true);
    EXPECT_TRUE(service->FindRule("example.test"));
    EXPECT_TRUE(service->FindRule("com"));
}

TEST(EffectiveTldService, BuiltInListKnowsCommonSuffixesByteForByte)
{
    auto service = ServiceOf(g_sRozIzuTlds);
    EXPECT_GT(service->GetRuleCount(), 3000u);
    EXPECT_EQ(g_sRozIzuTlds.back(), '\n');
    std::string fld;
    int32_t hostTokens = 0;
    int32_t tldTokens = 0;
    bool found = false;
    service->GetFldAndDbKey("a.b.example.co.uk", fld, hostTokens, tldTokens, found);
    EXPECT_EQ(fld, "example.co.uk");
    EXPECT_TRUE(found);
    // Internationalised suffixes are kept in UTF-8; their ASCII form is not a rule.
    EXPECT_TRUE(service->FindRule("\xe5\x85\xac\xe5\x8f\xb8.cn"));
    EXPECT_FALSE(service->FindRule("xn--55qx5d.cn"));
    // These variables still hold the earlier result, found being true, so the call has to reset
    // it.
    service->GetFldAndDbKey("a.b.notatld", fld, hostTokens, tldTokens, found);
    EXPECT_FALSE(found);
}

} // namespace
} // namespace RAVOSDK
