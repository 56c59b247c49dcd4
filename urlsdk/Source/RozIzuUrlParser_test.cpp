/*
 * Checks the URL parser against tables of URLs with the host, key, sub-domain or address kind
 * expected of them. The fixture loads a small TLD list of its own, so results do not depend on the
 * built-in one, and Parse builds a parser with that list or without any. Further cases cover
 * ip2long, the keys formed from cuts of host and path, and URLs the base parser refuses.
 */
#include "RozIzuUrlParser.h"

#include <gtest/gtest.h>

#include <string>

namespace RAVOSDK {
namespace {

class RozIzuUrlParserTest : public ::testing::Test {
protected:
    RozIzuUrlParserTest()
    {
        std::string rules = "com\nco.uk\nuk\n*.zz\n!city.zz\n";
        m_tld->LoadRulesFromBuffer(rules.data(), static_cast<int32_t>(rules.size()), false);
    }
    CRefCount<CRozIzuUrlParser> Parse(const std::string& url, bool withTld = true)
    {
        // No IDN converter is passed, so the "xn--" hosts expected below come from the base
        // parser.
        return new CRozIzuUrlParser(url, withTld ? m_tld.get() : nullptr, false, m_noIdn);
    }

    CRefCount<CMozillaEffectiveTldService> m_tld{new CMozillaEffectiveTldService};
    CRefCount<drx::CLibIDNConvertor> m_noIdn;
};

struct HostCase {
    const char* url;
    const char* host;
    const char* fld;
    const char* subDomain;
    int32_t hostTokens;
    int32_t subDomainTokens;
};

TEST_F(RozIzuUrlParserTest, WwwRemovalAndSubDomains)
{
    const HostCase cases[] = {
        {"http://www.example.com/", "example.com", "example.com", "", 2, 0},
        {"http://www.www.example.com/", "www.example.com", "example.com", "www", 3, 1},
        {"http://a.www.example.com/", "a.www.example.com", "example.com", "a.www", 4, 2},
        {"http://www.com/", "com", "com", "", 1, -1},
        {"http://a.b.example.co.uk:8080/x/y/z.html", "a.b.example.co.uk", "example.co.uk", "a.b", 5, 2},
    };
    for (const auto& c : cases) {
        auto p = Parse(c.url);
        EXPECT_EQ(p->GetHost(), c.host) << c.url;
        EXPECT_EQ(p->m_sFLD, c.fld) << c.url;
        EXPECT_EQ(p->m_sKey, c.fld) << c.url;
        EXPECT_EQ(p->m_sSubDomain, c.subDomain) << c.url;
        EXPECT_EQ(p->GetHostTokens(), c.hostTokens) << c.url;
        EXPECT_EQ(p->m_nSubDomainTokens, c.subDomainTokens) << c.url;
        EXPECT_TRUE(p->m_bTldFound) << c.url;
    }
    EXPECT_EQ(Parse("http://www.example.com/a")->GetNormalizedUrl(), "example.com/a");
}

// "www." is taken off the host a browser reads, however the host was typed: full-width letters
// and full stops, another case, percent-escapes, an internationalised label.
TEST_F(RozIzuUrlParserTest, WwwRemovalHoldsForTheHostAsRead)
{
    // The literals are split after a \x escape because a following "e", "c" or "B" would be read
    // as a further hex digit.
    const HostCase cases[] = {
        {"http://WWW.Example.COM/", "example.com", "example.com", "", 2, 0},
        {"http://\xEF\xBD\x97\xEF\xBD\x97\xEF\xBD\x97\xEF\xBC\x8E" "example\xEF\xBC\x8E" "com/", "example.com",
         "example.com", "", 2, 0},
        {"http://www\xE3\x80\x82" "B\xC3\x9C" "CHER.com/", "xn--bcher-kva.com", "xn--bcher-kva.com", "", 2, 0},
        {"http://%57ww.b%C3%BCcher.co.uk/", "xn--bcher-kva.co.uk", "xn--bcher-kva.co.uk", "", 3, 0},
        {"http:www.example.com", "example.com", "example.com", "", 2, 0},
    };
    for (const auto& c : cases) {
        auto p = Parse(c.url);
        EXPECT_EQ(p->GetHost(), c.host) << c.url;
        EXPECT_EQ(p->m_sFLD, c.fld) << c.url;
        EXPECT_EQ(p->m_sSubDomain, c.subDomain) << c.url;
        EXPECT_EQ(p->GetHostTokens(), c.hostTokens) << c.url;
        EXPECT_EQ(p->m_nSubDomainTokens, c.subDomainTokens) << c.url;
        EXPECT_TRUE(p->m_bWwwRemoved) << c.url;
    }
    EXPECT_EQ(Parse("http://www.b\xC3\xBC" "cher.com/a")->GetNormalizedUrl(), "xn--bcher-kva.com/a");
}

struct IpCase {
    const char* url;
    bool isPrivate;
};

TEST_F(RozIzuUrlParserTest, PrivateAddresses)
{
    const IpCase cases[] = {
        {"http://10.1.2.3/", true},       {"http://127.0.0.1/", true},   {"http://172.31.0.1/", true},
        {"http://192.168.1.1/", true},    {"http://172.16.0.1/", true},  {"http://172.32.0.1/", false},
        {"http://11.0.0.1/", false},      {"http://[::1]/", true},       {"http://[fe80::1]/", true},
        {"http://[fe81::1]/", false},     {"http://8.8.8.8:8080/", false},
        {"http://[::ffff:192.168.0.1]/", true}, {"http://[::ffff:c0a8:1]/", true},
        {"http://[::ffff:808:808]/", false},
    };
    for (const auto& c : cases) {
        auto p = Parse(c.url);
        EXPECT_TRUE(p->IsIP()) << c.url;
        EXPECT_EQ(p->m_bPrivateIP, c.isPrivate) << c.url;
        // An address has no registrable domain, so the whole host is the key.
        EXPECT_EQ(p->m_sKey, p->GetHost()) << c.url;
        EXPECT_FALSE(p->m_bTldFound) << c.url;
    }
}

TEST(RozIzuUrlParser, Ip2Long)
{
    uint32_t value = 1;
    EXPECT_TRUE(CRozIzuUrlParser::ip2long("192.168.1.2", value));
    EXPECT_EQ(value, 0xC0A80102u);
    EXPECT_TRUE(CRozIzuUrlParser::ip2long("0.0.0.0", value));
    // value still held 0xC0A80102 from the first call, so 0 shows that it is cleared before
    // reading.
    EXPECT_EQ(value, 0u);
    // Among the refusals: a group over 255, too few groups, an empty group, a letter, a dot at the
    // end and four digits in a group.
    for (const char* bad : {"256.1.1.1", "1.2.3", "1..2.3", "a.1.2.3", "1.2.3.4.", "", "1.2.3.1000"}) {
        EXPECT_FALSE(CRozIzuUrlParser::ip2long(bad, value)) << bad;
    }
    // Text left of the fourth group from the right is not examined.
    EXPECT_TRUE(CRozIzuUrlParser::ip2long("x.1.2.3.4", value));
    EXPECT_EQ(value, 0x01020304u);
}

struct CutCase {
    int32_t host;
    int32_t path;
    const char* key;
};

TEST_F(RozIzuUrlParserTest, DisassemblyKeys)
{
    auto p = Parse("http://a.b.example.co.uk:8080/x/y/z.html");
    // Host and path levels are independent. {5, 0} asks for more sub-domain labels than the 2
    // there are and gets the whole host; {0, 3} finds no fourth slash and keeps the whole path.
    const CutCase cases[] = {
        {0, 0, "example.co.uk:8080"},         {1, 2, "b.example.co.uk:8080/x/y"},
        {99, 99, "a.b.example.co.uk:8080/x/y/z.html"}, {2, 1, "a.b.example.co.uk:8080/x"},
        {5, 0, "a.b.example.co.uk:8080"},     {0, 3, "example.co.uk:8080/x/y/z.html"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(p->CreateDisassembly(c.host, c.path).Key(), c.key) << c.host << "," << c.path;
    EXPECT_EQ(Parse("https://example.com/x")->CreateDisassembly(0, 0).Key(), "example.com:443");
    EXPECT_EQ(Parse("http://m.example.com/x")->CreateDisassembly(99, 99).Key(), "m.example.com/x");
    std::string text = p->DebugString();
    EXPECT_NE(text.find("FLD:    \t\t\texample.co.uk\n"), std::string::npos) << text;
    EXPECT_NE(text.find("1,0:\t\tb.example.co.uk:8080\n"), std::string::npos) << text;
}

TEST_F(RozIzuUrlParserTest, WithoutTldServiceNothingIsSplit)
{
    auto p = Parse("http://a.b.example.com/x/y", false);
    EXPECT_TRUE(p->m_sKey.empty());
    EXPECT_FALSE(p->m_bTldFound);
    // With no sub-domain count, level 0 removes no labels, so the host stays whole while the path
    // is still cut.
    EXPECT_EQ(p->CreateDisassembly(0, 1).Key(), "a.b.example.com/x");
}

TEST_F(RozIzuUrlParserTest, RejectedUrlsThrowTheBaseException)
{
    EXPECT_THROW(Parse("h"), drx::CUrlException);
    EXPECT_THROW(Parse("http://.example.com/"), drx::CUrlException);
}

} // namespace
} // namespace RAVOSDK
